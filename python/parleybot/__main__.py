"""python3 -m parleybot --version"""

import argparse
import sys

from . import __version__


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(prog="python3 -m parleybot",
                                     description="ParleyBot for Python: chat bots on asyncio.")
    parser.add_argument("--version", action="version", version=f"parleybot {__version__}")
    parser.parse_args(argv)
    parser.print_help()
    return 0


if __name__ == "__main__":
    sys.exit(main())
