"""A writer killed with SIGKILL again and again: the file always opens,
holds one committed state, and lacks at most the last flush interval plus a
second of what was written. PARLEYBOT_STORE_CRASH_RUNS sets the number of
kills (12 by default, to keep the suite short; the C++ store's test kills
100 times)."""

import os
import pathlib
import signal
import subprocess
import sys
import time

from parleybot._store import FLUSH_INTERVAL, Store

WRITER = pathlib.Path(__file__).with_name("store_writer.py")


def kill_delay(run):
    """Most kills come within the first flush interval, some after a later flush."""
    return 1.3 if run % 10 == 9 else 0.03 + (run * 37 % 250) / 1000


def test_a_killed_writer_leaves_a_committed_recent_state(tmp_path):
    path = str(tmp_path / "crash.sqlite")
    env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
    last_counter = 0
    for run in range(int(os.environ.get("PARLEYBOT_STORE_CRASH_RUNS", "12"))):
        writer = subprocess.Popen([sys.executable, "-P", str(WRITER), path], env=env,
                                  stdout=subprocess.PIPE)
        try:
            assert writer.stdout.readline() == b"open\n", f"run {run}: the writer did not open"
            time.sleep(kill_delay(run))
            killed_at_ms = time.time() * 1000
            writer.send_signal(signal.SIGKILL)
        finally:
            writer.kill()
            status = writer.wait(timeout=10)
            writer.stdout.close()
        assert status == -signal.SIGKILL, f"run {run}: the writer ended before it was killed"

        store = Store(path)
        counter = store.bot.get("counter", 0)
        assert counter > last_counter, f"run {run}: the run's first flush is missing"
        assert store.user("writer") == {"counter": counter}
        assert store.room("room") == {"text": "x" * (counter % 512) + str(counter)}
        lost_ms = killed_at_ms - store.bot["written_at_ms"]
        assert lost_ms <= (FLUSH_INTERVAL + 1) * 1000, f"run {run}: lost {lost_ms} ms"
        store.close()
        last_counter = counter
