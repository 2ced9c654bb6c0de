"""Bot(record="FILE"): the session a bot has with its servers, as the
JSON-lines recording the C++ recorder writes (docs/recording.md).

A RecordingDriver sits between a control and its socket driver. Inbound
chat bytes reach the control one unit at a time (a frame, or the single
byte 128), so each line names the events its unit raised, and what the
control sends while it handles a unit is written after that unit. Web
bytes go on as they arrive; one line holds what went one way until the
other way speaks or the connection ends. Secrets are replaced on the way
into the file by the C++ scrubber (_native.SecretScrubber).
"""

from __future__ import annotations

import json
import random
import time
import weakref
from typing import Any, Callable, Dict, List, Optional

from . import _native

# Raised for every unit, so named by no line.
STREAM_EVENTS = frozenset({"cmdIn", "cmdSplitin", "cmdSplitgotLength", "cmdSplitProgress",
                           "Changestatus"})
_HEADER = 5
_SINGLE_BYTE_UNIT = 128


def text_of(data: bytes) -> str:
    """Bytes as a recording holds them: one character U+0000..U+00FF a byte."""
    return data.decode("latin-1")


def unit_length(data: bytes) -> int:
    """The length of the whole chat unit at the start of ``data``; 0 when it
    is not all there yet."""
    if not data:
        return 0
    if data[0] == _SINGLE_BYTE_UNIT:
        return 1
    if len(data) < _HEADER:
        return 0
    length = _HEADER + int.from_bytes(data[2:5], "big")
    return length if len(data) >= length else 0


class Recorder:
    """One recording file, shared by the drivers of a bot's connections."""

    def __init__(self, path: str, web_hosts: tuple) -> None:
        self.path = path
        self.web_hosts = web_hosts
        self.scrubber = _native.SecretScrubber()
        seed = random.getrandbits(32)
        _native.seed_guest_names(seed)
        # The reconnect jitter's seed: a replay draws the same delays.
        self.backoff_seed = random.getrandbits(64)
        self._file = open(path, "w", encoding="utf-8", newline="\n")
        weakref.finalize(self, self._file.close)  # every line is flushed as it is written
        self._start = time.monotonic()
        self._write({"format": _native.recording_format, "version": _native.recording_version,
                     "guest_seed": seed, "backoff_seed": self.backoff_seed})
        self._pending_web: Optional[Dict[str, Any]] = None
        self.names: Optional[List[str]] = None  # of the unit being handled
        self._held: List[Callable[[], None]] = []

    def add_secret(self, secret: Optional[str]) -> None:
        if secret:
            self.scrubber.add(secret.encode("latin-1"))

    def note_event(self, name: str) -> None:
        if self.names is not None and name not in STREAM_EVENTS:
            self.names.append(name)

    def now(self) -> int:
        """Milliseconds since the recording began."""
        return int((time.monotonic() - self._start) * 1000)

    def line(self, direction: str, kind: str, t: Optional[int] = None, **fields: Any) -> Dict[str, Any]:
        return {"t": self.now() if t is None else t, "dir": direction, "kind": kind, **fields}

    def emit(self, entry: Dict[str, Any]) -> None:
        self._write_pending_web()
        self._write(entry)

    def when_handled(self, record: Callable[[], None]) -> None:
        """Runs now, or after the unit being handled when one is."""
        if self.names is not None:
            self._held.append(record)
        else:
            record()

    def deliver(self, deliver: Callable[[], None], entry: Optional[Dict[str, Any]]) -> None:
        """Hands a unit to the control; ``entry`` (None: the web line being
        gathered) is written with the events it raised, then what the control
        did meanwhile."""
        self.names = []
        try:
            deliver()
        finally:
            names, self.names = self.names, None
            if entry is None:
                if self._pending_web is not None:
                    self._pending_web["names"] += names
            else:
                self.emit(dict(entry, names=names))
            held, self._held = self._held, []
            for record in held:
                record()

    def append_web(self, direction: str, data: bytes) -> None:
        if self._pending_web is not None and self._pending_web["dir"] != direction:
            self._write_pending_web()
        if self._pending_web is None:
            self._pending_web = dict(self.line(direction, "web"), names=[], raw=b"")
        self._pending_web["raw"] += data

    def flush(self) -> None:
        """Writes the web line being gathered (at a stop)."""
        self._write_pending_web()

    def _write_pending_web(self) -> None:
        pending, self._pending_web = self._pending_web, None
        if pending is not None:
            raw = pending.pop("raw")
            self._write(dict(pending, bytes=text_of(self.scrubber.scrub(raw))))

    def _write(self, entry: Dict[str, Any]) -> None:
        if self._file.closed:
            return
        self._file.write(json.dumps(entry, ensure_ascii=False, separators=(",", ":")) + "\n")
        self._file.flush()


class RecordingDriver:
    """A socket driver that records what passes through it to ``inner``."""

    def __init__(self, recorder: Recorder, inner: Any) -> None:
        self._recorder = recorder
        self._inner = inner
        self._control = None
        self._web = False
        self._connection = 0  # counts connects and closes, so delivery stops at one
        self._tail = b""
        self._open = False  # a close of a connection that is not open is no step

    def attach(self, control: Any, on_closed: Callable[[str], None]) -> None:
        from ._dispatch import EVENTS  # the event table, once the package is imported
        self._control = control
        self._inner.attach(self, on_closed)  # the inner driver reports to us
        recorder = self._recorder
        for info in EVENTS:  # each line names the events its bytes raised
            if info.name not in STREAM_EVENTS:
                control._add_handler(info.id, lambda *args, name=info.name: recorder.note_event(name))

    def add_secret(self, secret: Optional[str]) -> None:
        self._recorder.add_secret(secret)

    def __getattr__(self, name: str) -> Any:
        return getattr(self._inner, name)  # loop, thread, target, last_failure, ...

    @property
    def on_received(self) -> Any:
        return self._inner.on_received

    @on_received.setter
    def on_received(self, listener: Any) -> None:
        self._inner.on_received = listener

    # --- from the control ----------------------------------------------------

    def connect(self, host: str, port: int) -> None:
        recorder = self._recorder
        entry = recorder.line("out", "connect", host=host, port=port)

        def record() -> None:
            recorder.emit(entry)
            self._web = host in recorder.web_hosts
        recorder.when_handled(record)
        self._connection += 1
        self._tail = b""
        self._open = True
        self._inner.connect(host, port)

    def close(self) -> None:
        recorder = self._recorder
        if self._open:
            entry = recorder.line("out", "close")
            recorder.when_handled(lambda: recorder.emit(entry))
        self._open = False
        self._connection += 1
        self._tail = b""
        self._inner.close()

    def send(self, data: bytes) -> None:
        recorder = self._recorder
        entry = recorder.line("out", "frame")

        def record() -> None:
            if self._web:
                recorder.append_web("out", data)
                return
            frame = recorder.scrubber.scrub_frame(data)
            recorder.emit(dict(entry, bytes=text_of(frame), names=[_native.command_name(data)]))
        recorder.when_handled(record)
        self._inner.send(data)

    # --- from the inner driver (it takes us for the control) ----------------

    def _socket_connected(self) -> None:
        self._recorder.emit(self._recorder.line("in", "connected"))
        self._control._socket_connected()

    def _socket_arrived(self, data: bytes) -> None:
        if self._web:
            self._recorder.append_web("in", data)
            self._recorder.deliver(lambda: self._control._socket_arrived(data), None)
            return
        self._tail += data
        connection, used = self._connection, 0
        # The units of one read share its time: a replay hands them over together,
        # as the control had them, before any task their events started runs.
        arrived = self._recorder.now()
        while True:
            length = unit_length(self._tail[used:])
            if not length:
                break
            unit = self._tail[used:used + length]
            used += length
            entry = self._recorder.line("in", "frame", arrived,
                                        bytes=text_of(self._recorder.scrubber.scrub_frame(unit)))
            self._recorder.deliver(lambda: self._control._socket_arrived(unit), entry)
            if self._connection != connection:
                return  # a connect or close while the unit was handled starts afresh
        self._tail = self._tail[used:]

    def _socket_closed(self) -> None:
        recorder = self._recorder
        recorder.when_handled(lambda: recorder.emit(recorder.line("in", "closed")))
        self._open = False
        self._tail = b""
        self._control._socket_closed()
