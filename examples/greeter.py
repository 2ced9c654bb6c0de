"""A greeter bot: welcomes everyone who enters its room and answers "hello"
with "hello, NAME". It stays online: after a drop it reconnects and goes
back to its room.

    PARLEYBOT_PASSY=... /usr/bin/python3 examples/greeter.py HOST PORT NAME ROOM-URL [ROOM-NUMBER]

(or PARLEYBOT_PASSWORD=..., whose passy is fetched from the registration
web server: --web-host and --web-port name it; with the reference server
add --web-port N and it is asked on localhost).
"""

import sys

import parleybot
from example_cli import credentials, program_parser, run_program, web_settings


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
    parser = program_parser("A greeter bot.")
    parser.add_argument("room")
    parser.add_argument("room_number", type=int, nargs="?", default=1)
    parser.add_argument("--max-attempts", type=int, default=0,
                        help="give up after this many failed attempts in a row (0: never)")
    args = parser.parse_args(argv)
    login = credentials(parser)
    return run_program("greeter", Greeter(**web_settings(args)), args, login, room=args.room,
                       room_number=args.room_number, max_attempts=args.max_attempts)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
