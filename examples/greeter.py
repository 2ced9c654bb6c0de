"""A greeter bot: welcomes everyone who enters its room and answers "hello"
with "hello, NAME". It stays online: after a drop it reconnects and goes
back to its room.

    PARLEYBOT_PASSY=... /usr/bin/python3 examples/greeter.py HOST PORT NAME ROOM-URL [ROOM-NUMBER]

(or PARLEYBOT_PASSWORD=..., whose passy is fetched from the registration
web server: --web-host and --web-port name it; with the reference server
add --web-port N and it is asked on localhost).
"""

import argparse
import asyncio
import logging
import os
import sys

import parleybot


class Greeter(parleybot.Bot):
    def __init__(self, **settings):
        super().__init__(**settings)
        self.names = {}
        self.frame = 0
        self.listing_frame = -1

    # Every inbound frame starts with cmdIn: the occupants a room listing
    # names arrive in the same frame as its roomChange and are not greeted.
    def on_cmdIn(self, incomingdata):
        self.frame += 1

    def on_roomChange(self, Roomcorridor, Roomoutsid, Roominsid, roomName, roomURL, isitpr,
                      prName, roomType, roomNum, roomProperties):
        self.listing_frame = self.frame

    def on_usrEnterance(self, User):
        sid = self.sidText(User.sID)
        self.names[sid] = User.name
        if self.frame != self.listing_frame and sid != self.sidMine:
            self.actTalk(f"Welcome, {User.name}!", "wave")

    def on_actTalking(self, sidFrom, sidTo, Messagetxt, Gesturetxt):
        if Messagetxt == "hello" and sidFrom != self.sidMine:
            self.actTalk(f"hello, {self.names.get(sidFrom, 'you')}", "")


def main(argv):
    parser = argparse.ArgumentParser(description="A greeter bot.")
    parser.add_argument("host")
    parser.add_argument("port", type=int)
    parser.add_argument("name")
    parser.add_argument("room")
    parser.add_argument("room_number", type=int, nargs="?", default=1)
    parser.add_argument("--web-host", help="the account web server (default: localhost with --web-port)")
    parser.add_argument("--web-port", type=int, help="the account web server's port")
    parser.add_argument("--max-attempts", type=int, default=0,
                        help="give up after this many failed attempts in a row (0: never)")
    args = parser.parse_args(argv)
    passy, password = os.environ.get("PARLEYBOT_PASSY"), os.environ.get("PARLEYBOT_PASSWORD")
    if bool(passy) == bool(password):
        parser.error("set one of PARLEYBOT_PASSY and PARLEYBOT_PASSWORD")
    settings = {}
    host = args.web_host or ("localhost" if args.web_port else None)
    if host:
        settings.update(registration_host=host, members_host=host)
    if args.web_port:
        settings["web_port"] = args.web_port
    logging.basicConfig(level=logging.INFO, format="%(asctime)s %(message)s")
    bot = Greeter(**settings)
    credentials = {"passy": passy} if passy else {"password": password}
    try:
        asyncio.run(bot.run(args.host, args.port, args.name, room=args.room,
                            room_number=args.room_number, max_attempts=args.max_attempts,
                            **credentials))
    except parleybot.LoginRefused as e:
        print(f"greeter: {e}", file=sys.stderr)
        return 3
    except parleybot.ConnectionFailed as e:
        print(f"greeter: {e}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
