"""An echo bot: in the lobby, it answers every talk with what was said.

    PARLEYBOT_PASSY=... /usr/bin/python3 examples/echo.py 127.0.0.1 7000 alice

The passy (or the password, PARLEYBOT_PASSWORD, whose passy is fetched from
the registration web server first) comes from the environment, which other
users of the machine cannot read, unlike a command line.
"""

import asyncio
import os
import sys

import parleybot

LOBBY = "http://rooms.parleychat.example/lobby.html"


class Echo(parleybot.Bot):
    async def on_Connected(self, userName, Password, EncryptedPassword, sID):
        self.rmgotoURL(LOBBY, 1, True)

    async def on_actTalking(self, sidFrom, sidTo, Messagetxt, Gesturetxt):
        if sidFrom != self.sidMine:
            self.actTalk("you said: " + Messagetxt, "")


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    host, port, name = argv[0], int(argv[1]), argv[2]
    secret = {"passy": os.environ.get("PARLEYBOT_PASSY") or None,
              "password": os.environ.get("PARLEYBOT_PASSWORD") or None}
    if not any(secret.values()):
        print("set PARLEYBOT_PASSY or PARLEYBOT_PASSWORD", file=sys.stderr)
        return 2
    bot = Echo()
    try:
        asyncio.run(bot.run(host, port, name, **{k: v for k, v in secret.items() if v}))
    except parleybot.LoginRefused as e:
        print(f"echo: {e}", file=sys.stderr)
        return 3
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
