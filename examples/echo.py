"""An echo bot: in the lobby, it answers every talk with what was said.

    PARLEYBOT_PASSY=... /usr/bin/python3 examples/echo.py 127.0.0.1 7000 alice

The passy (or the password, PARLEYBOT_PASSWORD, whose passy is fetched from
the registration web server first) comes from the environment, which other
users of the machine cannot read, unlike a command line. With a password,
--web-host and --web-port name the account web server (with the reference
server: --web-port N, on localhost); a failed attempt is logged with its
reason, and --max-attempts N gives up after N in a row.
"""

import sys

import parleybot
from example_cli import credentials, program_parser, run_program, web_settings

LOBBY = "http://rooms.parleychat.example/lobby.html"


class Echo(parleybot.Bot):
    # After each login (run() does not add a second entry for it).
    async def on_Connected(self, userName, Password, EncryptedPassword, sID):
        self.rmgotoURL(LOBBY, 1, True)

    async def on_actTalking(self, sidFrom, sidTo, Messagetxt, Gesturetxt):
        if sidFrom != self.sidMine:
            self.actTalk("you said: " + Messagetxt, "")


def main(argv):
    parser = program_parser("An echo bot.")
    parser.add_argument("--max-attempts", type=int, default=0,
                        help="give up after this many failed attempts in a row (0: never)")
    args = parser.parse_args(argv)
    login = credentials(parser)
    return run_program("echo", Echo(**web_settings(args)), args, login,
                       max_attempts=args.max_attempts)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
