"""parleybot.testing.Cassette: a recorded session (docs/recording.md) played
back to a Python bot with no server, or recorded from a live one.

While a cassette runs a scenario, every Bot made in it is wired to it: when
recording, its connections are recorded to the file (as Bot(record=...));
when replaying, the cassette is its socket and the loop runs on a virtual
clock. The replay hands the bot the recorded inbound steps in order, each at
its recorded time, until the next step is one the bot must produce; each
connect, close and frame of the bot must be the next recorded outbound step.
Compared: a chat frame byte for byte but its sequence byte (the login frame
field by field, the recorded passy placeholder matching any passy); a web
request by its request line; a connect not by where to.
"""

from __future__ import annotations

import asyncio
import json
import os
import threading
from dataclasses import dataclass, field
from typing import Any, Awaitable, Callable, List, Optional

from . import _native
from ._virtual_clock import VirtualClockLoop

MODES = ("once", "none", "all")
# A replay that runs this long past the recording's end on its virtual clock
# is stuck in its timers.
OVERRUN = 3600.0

_active: Optional["Cassette"] = None


def active_cassette() -> Optional["Cassette"]:
    """The cassette running a scenario now, if any (Bot asks at construction)."""
    return _active


class BadCassette(_native.Error):
    """A file that is not a recording this build can read, or none where a
    replay needs one."""


class CassetteMismatch(AssertionError):
    """The bot did not do what the recording says: the first difference."""


@dataclass
class Step:
    t: int
    out: bool
    kind: str
    data: bytes = b""
    names: List[str] = field(default_factory=list)


def load(path: str) -> "tuple[List[Step], int]":
    try:
        with open(path, encoding="utf-8") as f:
            # Lines end at "\n" only: a byte such as 0x85 is a line break to splitlines().
            lines = [line for line in f.read().split("\n") if line]
    except OSError as e:
        raise BadCassette(f"cassette: cannot read {path}: {e.strerror}") from None
    steps: List[Step] = []
    seed = 0
    backoff_seed: Optional[int] = None
    for number, text in enumerate(lines, 1):
        try:
            line = json.loads(text)
            if number == 1:
                version = line.get("version", 0)
                if line.get("format") != _native.recording_format or \
                        not 1 <= version <= _native.recording_version:
                    raise BadCassette(f"cassette {path}: not a recording of version 1 to "
                                      f"{_native.recording_version}")
                seed = int(line.get("guest_seed", 0))
                if "backoff_seed" in line:
                    backoff_seed = int(line["backoff_seed"])
                continue
            steps.append(Step(int(line["t"]), line["dir"] == "out", line["kind"],
                              line.get("bytes", "").encode("latin-1"), line.get("names", [])))
        except (ValueError, KeyError, TypeError, UnicodeEncodeError) as e:
            raise BadCassette(f"cassette {path}, line {number}: {type(e).__name__}: {e}") from None
    if not lines:
        raise BadCassette(f"cassette {path}: empty")
    return steps, seed, backoff_seed


def describe(step: Step) -> str:
    if step.kind == "frame":
        return ("sends " if step.out else "receives ") + _native.describe_frame(step.data)
    first = step.data[:80].decode("latin-1")
    return step.kind + (f' "{first}"' if first else "")


class _ReplayDriver:
    """The socket driver of one control, played by the cassette."""

    def __init__(self, cassette: "Cassette") -> None:
        self._cassette = cassette
        self._control = None
        self.loop: Optional[asyncio.AbstractEventLoop] = None
        self.thread: Optional[int] = None
        self.last_failure = ""
        self.target = ""
        self.on_closed: Optional[Callable[[str], None]] = None
        self.on_received: Optional[Callable[[], None]] = None

    def attach(self, control: Any, on_closed: Callable[[str], None]) -> None:
        self._control, self.on_closed = control, on_closed

    def connect(self, host: str, port: int) -> None:
        self.loop, self.thread = asyncio.get_running_loop(), threading.get_ident()
        self.target, self.last_failure = f"{host}:{port}", ""
        self._cassette._connect(self)

    def close(self) -> None:
        self._cassette._close(self)

    def send(self, data: bytes) -> None:
        self._cassette._send(self, bytes(data))

    def add_secret(self, secret: Optional[str]) -> None:
        pass  # nothing is written


class Cassette:
    """``Cassette("cassettes/greeter.jsonl", mode="once")``; then
    ``cassette.run(scenario)`` with a coroutine function that makes the bot,
    runs it, ``await cassette.until(condition)`` and stops it.

    Modes: ``"once"`` records when the file is missing and replays it
    otherwise; ``"none"`` only replays (a missing file is a BadCassette);
    ``"all"`` always records, against a live server. ``recording`` says which
    this run does: a scenario starts a server only then."""

    def __init__(self, path: str, mode: str = "once") -> None:
        if mode not in MODES:
            raise ValueError(f"a cassette's mode is one of {', '.join(MODES)}, not {mode!r}")
        self.path = str(path)
        self.mode = mode
        if mode == "none" and not os.path.exists(self.path):
            raise BadCassette(f"cassette {self.path} is missing: record it with mode=\"once\" or "
                              f"\"all\" against a live server")
        self.recording = mode == "all" or (mode == "once" and not os.path.exists(self.path))
        self.steps: List[Step] = []
        # The reconnect jitter's seed the recording was made with, if it kept one.
        self.backoff_seed: Optional[int] = None
        self.failure: Optional[str] = None
        self._next = 0
        self._bots = 0
        if not self.recording:
            self.steps, self._seed, self.backoff_seed = load(self.path)
        self._current: Optional[_ReplayDriver] = None
        self._connected = False
        self._in_web_request = False
        self._playing: Optional[asyncio.TimerHandle] = None
        self._played: Optional[asyncio.Future] = None
        self._loop: Optional[VirtualClockLoop] = None
        self._overrun_armed = False

    # --- the scenario ----------------------------------------------------------

    def run(self, scenario: Callable[[], Awaitable[Any]]) -> Any:
        """Runs ``scenario()``: on a plain loop when recording; on a virtual
        clock against the recording otherwise, raising CassetteMismatch for
        the first difference (or for recorded steps the bot left undone)."""
        global _active
        if _active is not None:
            raise RuntimeError("a cassette is running already")
        try:
            asyncio.get_running_loop()
        except RuntimeError:
            pass
        else:
            raise RuntimeError("Cassette.run() runs a loop of its own: call it from a plain "
                               "(not async) test function")
        _active = self
        try:
            if self.recording:
                os.makedirs(os.path.dirname(os.path.abspath(self.path)), exist_ok=True)
                return asyncio.run(scenario())
            return self._replay(scenario)
        finally:
            _active = None

    async def until(self, condition: Callable[[], bool], timeout: float = 30.0) -> None:
        """Recording: waits until ``condition()`` holds (the moment the
        scenario then stops the bot ends the recording). Replaying: waits
        until the recording has been played up to the bot's last close."""
        if not self.recording:
            await self._played_future()
            return
        loop = asyncio.get_running_loop()
        deadline = loop.time() + timeout
        while not condition():
            if loop.time() > deadline:
                raise TimeoutError(f"recording {self.path}: the condition did not hold within "
                                   f"{timeout} s")
            await asyncio.sleep(0.01)

    @property
    def elapsed(self) -> float:
        """The seconds the replay's virtual clock ran (0 when recording)."""
        return self._loop.time() if self._loop is not None else 0.0

    def finish(self) -> None:
        """Raises CassetteMismatch for the first difference, or when recorded
        steps are left over."""
        if self.recording:
            return
        if self.failure is None and self._next < len(self.steps):
            self.failure = (f"step {self._next + 2}: the recording goes on: the bot "
                            f"{describe(self.steps[self._next])}\n  but the replay ended there")
        if self.failure is not None:
            raise CassetteMismatch(f"cassette {self.path}: {self.failure}")

    # --- wiring a bot ------------------------------------------------------------

    def _bot_made(self) -> "tuple[Optional[str], Optional[Callable[[], float]]]":
        """A bot made while the cassette runs (one a cassette): the file it
        records to, or the wall clock of the replay's virtual time."""
        self._bots += 1
        if self._bots > 1:
            raise RuntimeError(f"cassette {self.path}: one bot a cassette")
        if self.recording:
            return self.path, None
        loop = self._loop
        return None, lambda: self._wall_start + loop.time()

    def _replay_driver(self) -> "_ReplayDriver":
        return _ReplayDriver(self)

    # --- the replay ---------------------------------------------------------------

    def _replay(self, scenario: Callable[[], Awaitable[Any]]) -> Any:
        import time
        _native.seed_guest_names(self._seed)
        self._wall_start = time.time()
        loop = self._loop = VirtualClockLoop()
        loop.on_idle = self._idle
        try:
            main = loop.create_task(scenario())
            loop.run_until_complete(main)
            result = main.result()
        finally:
            _cancel_all(loop)
            loop.close()
        self.finish()
        return result

    def _played_future(self) -> asyncio.Future:
        if self._played is None:
            self._played = asyncio.get_running_loop().create_future()
            self._check_played()
        return self._played

    def _check_played(self) -> None:
        done = self.failure is not None or all(s.kind in ("close", "closed")
                                               for s in self.steps[self._next:])
        if done and self._played is not None and not self._played.done():
            self._played.set_result(None)

    def _fail(self, text: str) -> None:
        if self.failure is None:
            self.failure = text
        self._check_played()

    def _idle(self) -> bool:
        if self.failure is not None or self._played is None or self._played.done():
            return False
        waiting = describe(self.steps[self._next]) if self._next < len(self.steps) else "end"
        self._fail(f"step {self._next + 2}: the bot did nothing more, where the recording: "
                   f"the bot {waiting}")
        return True

    def _expect(self, kind: str, data: bytes = b"") -> bool:
        """The bot did ``kind``: it must be the recording's next step."""
        if self.failure is not None:
            return False
        steps, at = self.steps, self._next
        next_is_web = at < len(steps) and steps[at].out and steps[at].kind == "web"
        if kind == "web" and self._in_web_request and not next_is_web:
            return True  # a request written in pieces was recorded as one step
        self._in_web_request = kind == "web"
        sent = "sends " + _native.describe_frame(data) if kind == "frame" else kind
        if at == len(steps) or not steps[at].out:
            where = "has ended" if at == len(steps) else describe(steps[at])
            self._fail(f"step {at + 2}: the bot {sent}\n  where the recording {where}")
            return False
        recorded = steps[at]
        if kind == "frame":
            same = recorded.kind == kind and _native.same_frame(recorded.data, data)
        elif kind == "web":
            same = recorded.kind == kind and \
                recorded.data.split(b"\r")[0] == data.split(b"\r")[0]
        else:
            same = recorded.kind == kind
        if not same:
            self._fail(f"step {at + 2} differs:\n  recorded: the bot {describe(recorded)}\n"
                       f"  replayed: the bot {sent}")
            return False
        self._next += 1
        self._schedule()
        return True

    def _connect(self, driver: _ReplayDriver) -> None:
        # Where to is not compared: a replay's servers have other ports.
        self._current, self._connected = driver, False
        self._expect("connect")

    def _close(self, driver: _ReplayDriver) -> None:
        if driver is self._current:
            self._current, self._connected = None, False
            self._expect("close")

    def _send(self, driver: _ReplayDriver, data: bytes) -> None:
        if driver is not self._current or not self._connected:
            return
        at = self._next
        web = self._in_web_request or (at < len(self.steps) and self.steps[at].kind == "web")
        self._expect("web" if web else "frame", data)

    def _schedule(self) -> None:
        if self._playing is None and self._loop is not None:
            self._playing = self._loop.call_soon(self._play)

    def _play(self) -> None:
        """Hands the bot every inbound step that is due, up to the next one
        the bot must produce; the next comes at its recorded time."""
        self._playing = None
        loop = self._loop
        while self.failure is None and self._next < len(self.steps) and not self.steps[self._next].out:
            step = self.steps[self._next]
            due = step.t / 1000
            if loop.time() < due:
                self._playing = loop.call_at(due, self._play)
                break
            self._next += 1
            self._deliver(step)
        if self._next == len(self.steps) and self.steps and not self._overrun_armed:
            self._overrun_armed = True
            loop.call_at(self.steps[-1].t / 1000 + OVERRUN, self._overrun)
        self._check_played()

    def _deliver(self, step: Step) -> None:
        driver = self._current
        if driver is None:
            return
        control = driver._control
        if step.kind == "connected":
            self._connected = True
            control._socket_connected()
        elif step.kind == "closed":
            self._current, self._connected = None, False
            driver.last_failure = f"{driver.target} closed the connection"
            control._socket_closed()
            if driver.on_closed is not None:
                driver.on_closed(driver.last_failure)
        else:
            if driver.on_received is not None:
                driver.on_received()
            control._socket_arrived(step.data)

    def _overrun(self) -> None:
        if self._played is not None and not self._played.done():
            self._fail(f"the replay ran {OVERRUN:.0f} s of virtual time past the recording's end")


def _cancel_all(loop: asyncio.AbstractEventLoop) -> None:
    tasks = [t for t in asyncio.all_tasks(loop) if not t.done()]
    for task in tasks:
        task.cancel()
    if tasks:
        loop.run_until_complete(asyncio.gather(*tasks, return_exceptions=True))
