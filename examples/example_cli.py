"""What the Python examples share as programs: the server and account
arguments, the credentials from the environment, and running a bot to its
end with the exit codes a script can test (3: the login or its password was
refused, 1: the server could not be reached).

    PARLEYBOT_PASSY=... (or PARLEYBOT_PASSWORD=..., whose passy is fetched
    from the registration web server: --web-host and --web-port name it;
    with the reference server add --web-port N and it is asked on localhost)
"""

import argparse
import asyncio
import logging
import os
import sys

import parleybot


def program_parser(description):
    """A parser with the chat server, the bot's name and the web server."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("host")
    parser.add_argument("port", type=int)
    parser.add_argument("name")
    parser.add_argument("--web-host", help="the account web server (default: localhost with --web-port)")
    parser.add_argument("--web-port", type=int, help="the account web server's port")
    return parser


def web_settings(args):
    """The account web server the options name (none: the settings' default)."""
    settings = {}
    host = args.web_host or ("localhost" if args.web_port else None)
    if host:
        settings.update(registration_host=host, members_host=host)
    if args.web_port:
        settings["web_port"] = args.web_port
    return settings


def credentials(parser):
    """The passy or the password the environment gives: exactly one of them."""
    passy, password = os.environ.get("PARLEYBOT_PASSY"), os.environ.get("PARLEYBOT_PASSWORD")
    if bool(passy) == bool(password):
        parser.error("set one of PARLEYBOT_PASSY and PARLEYBOT_PASSWORD")
    return {"passy": passy} if passy else {"password": password}


def run_program(program, bot, args, login, **run_args):
    """Runs the bot online until it ends; the program's exit code."""
    logging.basicConfig(level=logging.INFO, format="%(asctime)s %(message)s")
    try:
        asyncio.run(bot.run(args.host, args.port, args.name, **login, **run_args))
    except parleybot.LoginRefused as e:
        print(f"{program}: {e}", file=sys.stderr)
        return 3
    except parleybot.ConnectionFailed as e:
        print(f"{program}: {e}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        pass
    return 0
