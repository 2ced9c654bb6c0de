"""An asyncio event loop on a virtual clock, for replays: whenever nothing
is ready to run, its time jumps to the next timer, so an hour of recorded
session takes no hour. Real file descriptors still work (they are polled
without waiting), and a loop with nothing at all to do asks its idle hook.
"""

from __future__ import annotations

import asyncio
import selectors
from typing import Callable, Optional


class _VirtualSelector(selectors.DefaultSelector):
    def __init__(self) -> None:
        super().__init__()
        self.loop: Optional["VirtualClockLoop"] = None

    def select(self, timeout: Optional[float] = None):
        events = super().select(0)
        if events or self.loop is None:
            return events
        if timeout is None:
            hook = self.loop.on_idle
            if hook is not None and hook():
                return []  # the hook scheduled something
            return super().select(None)  # only another thread can wake it now
        if timeout > 0:
            self.loop.advance(timeout)
        return []


class VirtualClockLoop(asyncio.SelectorEventLoop):
    """``time()`` starts at 0 and moves only when the loop would wait."""

    def __init__(self) -> None:
        selector = _VirtualSelector()
        super().__init__(selector)
        selector.loop = self
        self._now = 0.0
        #: Called when the loop has nothing ready and no timer; True when it
        #: scheduled something.
        self.on_idle: Optional[Callable[[], bool]] = None

    def time(self) -> float:
        return self._now

    def advance(self, seconds: float) -> None:
        self._now += seconds
