"""Events: the table the module carries, and how handlers' results and
failures are treated.

A handler is called synchronously while the control raises the event, with
the event's arguments in published order. An ``async def`` handler's
coroutine is made a task at that moment, so coroutines start in event
order; an exception in any handler (plain or coroutine) is logged through
``logging`` (logger ``parleybot``) and the bot goes on.
"""

from __future__ import annotations

import asyncio
import collections
import logging
from typing import Any, Dict, Literal, NamedTuple, Tuple

from . import _native

logger = logging.getLogger("parleybot")


class EventInfo(NamedTuple):
    """One event of the control's event table."""
    id: int                  #: the dispatch id
    name: str                #: the published name
    params: Tuple[str, ...]  #: the parameter names, in published order
    types: Tuple[str, ...]   #: their types (Text, Integer, Long, Boolean, Entity, ...)
    doc: str


EVENTS: Tuple[EventInfo, ...] = tuple(
    EventInfo(dispid, name, tuple(p[0] for p in params), tuple(p[1] for p in params), doc)
    for dispid, name, doc, params in _native.surface()["events"])
BY_NAME: Dict[str, EventInfo] = {e.name: e for e in EVENTS}

#: The name of an event (the stubs spell the names out).
EventName = Literal[tuple(BY_NAME)]  # type: ignore[valid-type]

# What wait_for returns: one named tuple per event, fields named as published.
RECORDS: Dict[str, type] = {
    e.name: collections.namedtuple(e.name, e.params, rename=True) for e in EVENTS
}


def event_info(name: str) -> EventInfo:
    try:
        return BY_NAME[name]
    except KeyError:
        raise _native.InvalidArgument(f"no event named {name!r} (parleybot.EVENTS lists them)") from None


class Dispatch:
    """The callbacks the native sink uses, for one bot."""

    def __init__(self, log: Any = logger) -> None:
        self._tasks: set = set()
        self._log = log  # the bot's (parleybot/_watch.py)

    def on_result(self, event: str, value: Any) -> None:
        if asyncio.iscoroutine(value):
            task = asyncio.get_running_loop().create_task(value)
            self._tasks.add(task)
            task.add_done_callback(lambda t: self._finished(event, t))

    def _finished(self, event: str, task: asyncio.Task) -> None:
        self._tasks.discard(task)
        if task.cancelled():
            return
        exc = task.exception()
        if exc is not None:
            self.on_error(event, exc)

    def on_error(self, event: str, exc: BaseException) -> None:
        self._log.error("handler of %s raised %s", event, type(exc).__name__,
                     exc_info=(type(exc), exc, exc.__traceback__))

    def cancel(self) -> None:
        """Cancels the handlers' tasks still running (but the caller's own)."""
        current = asyncio.current_task() if _loop_running() else None
        for task in list(self._tasks):
            if task is not current:
                task.cancel()


def _loop_running() -> bool:
    try:
        asyncio.get_running_loop()
    except RuntimeError:
        return False
    return True
