"""Talk events per second: the Python package beside `parleybot host`.

The reference server (in this process) sends COUNT talk frames to a bot in
the lobby, and the time from the first frame queued to the last event
handled gives events per second, two ways:

  package  a parleybot.Bot with a plain handler that counts (no cmdIn or
           cmdSplit* handler, so those raw events build no Python object);
  host     the `parleybot host` program printing every event as a JSON
           line (no subscribe), read and parsed by this program.

    cmake -S . -B build/python -DPARLEYBOT_PYTHON=ON -DPARLEYBOT_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
    cmake --build build/python -j4 --target parleybot_python parleybot-cli
    PYTHONPATH=build/python/pkg /usr/bin/python3 bench/python_events.py
"""

import argparse
import asyncio
import json
import pathlib
import subprocess
import sys
import time

import parleybot
from parleybot.testing import ReferenceServer

LOBBY = "http://rooms.parleychat.example/lobby.html"
NAME, PASSWORD = "alice", "wonderland"
TEXT = "Hello, bench! A line of talk of an ordinary length."
REPO = pathlib.Path(__file__).resolve().parents[1]


class Counter(parleybot.Bot):
    count = 0

    def on_actTalking(self, sidFrom, sidTo, Messagetxt, Gesturetxt):
        self.count += 1


async def through_package(server, count):
    bot = Counter(**server.settings())
    await bot.connect(server.host, server.chat_port, NAME, password=PASSWORD, timeout=10)
    entered = bot.wait_for("roomChange", timeout=10)
    bot.rmgotoURL(LOBBY, 1, True)
    await entered
    loop = asyncio.get_running_loop()
    done = loop.create_future()
    bot.count = 0

    def counted(*_):
        if bot.count >= count and not done.done():
            done.set_result(None)

    bot.event("actTalking")(counted)
    start = time.perf_counter()
    sending = loop.run_in_executor(None, server.talk_to, NAME, TEXT, count)
    await asyncio.wait_for(done, 600)
    elapsed = time.perf_counter() - start
    await sending
    bot.Disconnect()
    return elapsed


def through_host(server, count, cli, passy):
    proc = subprocess.Popen([str(cli), "host", "--registration-host", "localhost", "--web-port",
                             str(server.web_port)], stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def send(request):
        proc.stdin.write((json.dumps(request) + "\n").encode())
        proc.stdin.flush()

    def until_event(name):
        for line in proc.stdout:
            if json.loads(line).get("event") == name:
                return
        raise RuntimeError(f"parleybot host ended before {name}")

    try:
        until_event("ready")
        send({"id": 1, "call": "Connect", "args": [server.host, server.chat_port, NAME, "", passy]})
        until_event("Connected")
        send({"id": 2, "call": "rmgotoURL", "args": [LOBBY, 1, True]})
        until_event("roomChange")
        import threading
        start = time.perf_counter()
        sender = threading.Thread(target=server.talk_to, args=(NAME, TEXT, count))
        sender.start()
        seen = 0
        for line in proc.stdout:
            if json.loads(line).get("event") == "actTalking":
                seen += 1
                if seen == count:
                    break
        elapsed = time.perf_counter() - start
        sender.join()
        return elapsed
    finally:
        proc.stdin.close()
        proc.wait(timeout=10)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--count", type=int, default=100_000)
    parser.add_argument("--cli", type=pathlib.Path, default=REPO / "build/python/tools/parleybot",
                        help="the parleybot program (default: %(default)s)")
    parser.add_argument("--no-host", action="store_true", help="measure the package only")
    args = parser.parse_args(argv)

    with ReferenceServer(accounts={NAME: PASSWORD}) as server:
        elapsed = asyncio.run(through_package(server, args.count))
        print(f"package: {args.count} talk events in {elapsed:.3f} s = "
              f"{args.count / elapsed:,.0f} events/s")
        if args.no_host:
            return 0
        if not args.cli.exists():
            print(f"host: {args.cli} is not built (--cli PATH, or --no-host)", file=sys.stderr)
            return 1
        passy = asyncio.run(parleybot.retrieve_passy(NAME, PASSWORD, **server.settings()))
        elapsed = through_host(server, args.count, args.cli, passy)
        print(f"host:    {args.count} talk events in {elapsed:.3f} s = "
              f"{args.count / elapsed:,.0f} events/s (parleybot host, every event printed, "
              f"read and parsed by Python)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
