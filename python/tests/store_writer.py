"""The crash test's writer: opens the store at argv[1], says "open" on
stdout, then writes to it as fast as it can until it is killed, ticking the
store (a flush at most once a second). Every change sets the same counter
in several values, so a reader can tell one committed state from a mixture
of two."""

import sys
import time

from parleybot import Store


def main(path):
    store = Store(path)
    counter = store.bot.get("counter", 0)
    print("open", flush=True)
    while True:
        counter += 1
        store.bot["counter"] = counter
        store.bot["written_at_ms"] = int(time.time() * 1000)
        store.user("writer")["counter"] = counter
        store.room("room")["text"] = "x" * (counter % 512) + str(counter)
        store.tick()


if __name__ == "__main__":
    main(sys.argv[1])
