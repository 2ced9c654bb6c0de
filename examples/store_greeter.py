"""A greeter that greets each person once, ever: those it finds in its room
and those who arrive. Who was greeted is kept in its store, so a restarted
greeter greets nobody twice.

    PARLEYBOT_PASSY=... /usr/bin/python3 examples/store_greeter.py HOST PORT NAME ROOM-URL \\
        [--store greeter.sqlite]

(or PARLEYBOT_PASSWORD=..., whose passy is fetched from the registration
web server: --web-host and --web-port name it, as for examples/greeter.py).
"""

import sys

import parleybot
from example_cli import credentials, program_parser, run_program, web_settings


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
    parser = program_parser("A greeter that greets each person once.")
    parser.add_argument("room")
    parser.add_argument("--store", default="greeter.sqlite", help="the store file")
    args = parser.parse_args(argv)
    login = credentials(parser)
    bot = StoreGreeter(store=args.store, **web_settings(args))
    return run_program("store_greeter", bot, args, login, room=args.room)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
