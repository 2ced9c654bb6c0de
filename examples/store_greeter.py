"""A greeter that greets each person once, ever: those it finds in its room
and those who arrive. Who was greeted is kept in its store, so a restarted
greeter greets nobody twice.

    PARLEYBOT_PASSY=... /usr/bin/python3 examples/store_greeter.py HOST PORT NAME ROOM-URL \\
        [--store greeter.sqlite]

(or PARLEYBOT_PASSWORD=..., whose passy is fetched from the registration
web server: --web-host and --web-port name it, as for examples/greeter.py).
"""

import argparse
import asyncio
import logging
import os
import sys

import parleybot


class StoreGreeter(parleybot.Bot):
    def greeting(self, name):
        return f"Welcome, {name}!"

    def greet(self, occupant):
        greeted = self.data.setdefault("greeted", [])
        if occupant.sid == self.sidMine or occupant.name in greeted:
            return
        greeted.append(occupant.name)
        self.actTalk(self.greeting(occupant.name), "")

    def on_room(self, room):
        for occupant in room.occupants:
            self.greet(occupant)

    def on_arrival(self, occupant):
        self.greet(occupant)


def main(argv):
    parser = argparse.ArgumentParser(description="A greeter that greets each person once.")
    parser.add_argument("host")
    parser.add_argument("port", type=int)
    parser.add_argument("name")
    parser.add_argument("room")
    parser.add_argument("--store", default="greeter.sqlite", help="the store file")
    parser.add_argument("--web-host", help="the account web server (default: localhost with --web-port)")
    parser.add_argument("--web-port", type=int, help="the account web server's port")
    args = parser.parse_args(argv)
    passy, password = os.environ.get("PARLEYBOT_PASSY"), os.environ.get("PARLEYBOT_PASSWORD")
    if bool(passy) == bool(password):
        parser.error("set one of PARLEYBOT_PASSY and PARLEYBOT_PASSWORD")
    settings = {"store": args.store}
    host = args.web_host or ("localhost" if args.web_port else None)
    if host:
        settings.update(registration_host=host, members_host=host)
    if args.web_port:
        settings["web_port"] = args.web_port
    logging.basicConfig(level=logging.INFO, format="%(asctime)s %(message)s")
    bot = StoreGreeter(**settings)
    credentials = {"passy": passy} if passy else {"password": password}
    try:
        asyncio.run(bot.run(args.host, args.port, args.name, room=args.room, **credentials))
    except (parleybot.LoginRefused, parleybot.ConnectionFailed) as e:
        print(f"store_greeter: {e}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
