"""An echo bot: in the lobby, it answers every talk with what was said.

    PARLEYBOT_PASSY=... /usr/bin/python3 examples/echo.py 127.0.0.1 7000 alice

The passy (or the password, PARLEYBOT_PASSWORD, whose passy is fetched from
the registration web server first) comes from the environment, which other
users of the machine cannot read, unlike a command line. With a password,
--web-host and --web-port name the account web server (with the reference
server: --web-port N, on localhost); a failed attempt is logged with its
reason, and --max-attempts N gives up after N in a row.
"""

import argparse
import asyncio
import logging
import os
import sys

import parleybot

LOBBY = "http://rooms.parleychat.example/lobby.html"


class Echo(parleybot.Bot):
    # After each login (run() does not add a second entry for it).
    async def on_Connected(self, userName, Password, EncryptedPassword, sID):
        self.rmgotoURL(LOBBY, 1, True)

    async def on_actTalking(self, sidFrom, sidTo, Messagetxt, Gesturetxt):
        if sidFrom != self.sidMine:
            self.actTalk("you said: " + Messagetxt, "")


def web_settings(args):
    """The account web server the options name (none: the settings' default)."""
    settings = {}
    host = args.web_host or ("localhost" if args.web_port else None)
    if host:
        settings.update(registration_host=host, members_host=host)
    if args.web_port:
        settings["web_port"] = args.web_port
    return settings


def main(argv):
    parser = argparse.ArgumentParser(description="An echo bot.")
    parser.add_argument("host")
    parser.add_argument("port", type=int)
    parser.add_argument("name")
    parser.add_argument("--web-host", help="the account web server (default: localhost with --web-port)")
    parser.add_argument("--web-port", type=int, help="the account web server's port")
    parser.add_argument("--max-attempts", type=int, default=0,
                        help="give up after this many failed attempts in a row (0: never)")
    args = parser.parse_args(argv)
    passy, password = os.environ.get("PARLEYBOT_PASSY"), os.environ.get("PARLEYBOT_PASSWORD")
    if bool(passy) == bool(password):
        parser.error("set one of PARLEYBOT_PASSY and PARLEYBOT_PASSWORD")
    logging.basicConfig(level=logging.INFO, format="%(asctime)s %(message)s")
    bot = Echo(**web_settings(args))
    credentials = {"passy": passy} if passy else {"password": password}
    try:
        asyncio.run(bot.run(args.host, args.port, args.name, max_attempts=args.max_attempts,
                            **credentials))
    except parleybot.LoginRefused as e:
        print(f"echo: {e}", file=sys.stderr)
        return 3
    except parleybot.ConnectionFailed as e:
        print(f"echo: {e}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
