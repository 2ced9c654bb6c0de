"""Scheduled jobs: every so many seconds, at a time of day, once after a
delay. Sans-I/O: the driver says what time it is (seconds since the epoch)
and whether the bot is online, and runs what :meth:`Scheduler.tick` gives.

A job that falls due while the bot is offline does not run then; it runs
once when the bot is back, however many of its slots went by.
"""

from __future__ import annotations

import datetime as dt
import itertools
import re
from dataclasses import dataclass, field
from typing import Any, Callable, List, Optional, Set, Union

_DAYS = ["mon", "tue", "wed", "thu", "fri", "sat", "sun"]
_TIME = re.compile(r"^([01]?\d|2[0-3]):([0-5]\d)$")


def parse_days(days: Optional[str]) -> Set[int]:
    """Weekday numbers (Monday 0) of "mon-fri", "sat,sun", "daily" or None (every day)."""
    if days is None or days.strip().lower() in ("", "daily", "*"):
        return set(range(7))
    chosen: Set[int] = set()
    for part in days.lower().replace(" ", "").split(","):
        first, _, last = part.partition("-")
        if first not in _DAYS or (last and last not in _DAYS):
            raise ValueError(f"not days of the week: {days!r} (say, \"mon-fri\" or \"sat,sun\")")
        a, b = _DAYS.index(first), _DAYS.index(last or first)
        chosen.update((a + i) % 7 for i in range((b - a) % 7 + 1))
    return chosen


def _zone(tz: Union[None, str, dt.tzinfo]) -> Optional[dt.tzinfo]:
    if tz is None or isinstance(tz, dt.tzinfo):
        return tz
    from zoneinfo import ZoneInfo
    return ZoneInfo(tz)


def next_time_of_day(now: float, hour: int, minute: int, days: Set[int],
                     tz: Optional[dt.tzinfo]) -> float:
    """The first moment after ``now`` at hour:minute on one of ``days``, in
    the zone (local time without one)."""
    today = (dt.datetime.fromtimestamp(now, tz) if tz else dt.datetime.fromtimestamp(now)).date()
    for offset in range(8):
        day = today + dt.timedelta(days=offset)
        if day.weekday() not in days:
            continue
        at = dt.datetime(day.year, day.month, day.day, hour, minute, tzinfo=tz).timestamp()
        if at > now:
            return at
    raise AssertionError("a weekday set that is not empty matches within a week")


@dataclass(eq=False)
class Job:
    """A scheduled job; :meth:`cancel` removes it."""
    action: Callable[[], Any]
    due: float
    kind: str  # "every", "at" or "after"
    interval: float = 0.0
    hour: int = 0
    minute: int = 0
    days: Set[int] = field(default_factory=set)
    tz: Optional[dt.tzinfo] = None
    missed: bool = False
    cancelled: bool = False
    order: int = 0
    name: str = ""  # a persistent job's name in the store
    on_cancel: Optional[Callable[[], None]] = None  # a persistent job leaves the store

    def cancel(self) -> None:
        if not self.cancelled and self.on_cancel is not None:
            self.on_cancel()
        self.cancelled = True

    def advance(self, now: float) -> bool:
        """Moves the job past ``now``; False when it has no next slot."""
        if self.kind == "every":
            slots = int((now - self.due) // self.interval) + 1
            self.due += slots * self.interval
            return True
        if self.kind == "at":
            self.due = next_time_of_day(now, self.hour, self.minute, self.days, self.tz)
            return True
        return False


class Scheduler:
    def __init__(self) -> None:
        self._jobs: List[Job] = []
        self._order = itertools.count()

    def _add(self, job: Job) -> Job:
        job.order = next(self._order)
        self._jobs.append(job)
        return job

    def every(self, seconds: float, action: Callable[[], Any], now: float) -> Job:
        if not seconds > 0:
            raise ValueError("every() takes a positive number of seconds")
        return self._add(Job(action, now + seconds, "every", interval=float(seconds)))

    def at(self, time: str, action: Callable[[], Any], now: float, days: Optional[str] = None,
           tz: Union[None, str, dt.tzinfo] = None) -> Job:
        match = _TIME.match(time.strip())
        if not match:
            raise ValueError(f"not a time of day: {time!r} (say, \"09:30\")")
        hour, minute, weekdays, zone = int(match[1]), int(match[2]), parse_days(days), _zone(tz)
        due = next_time_of_day(now, hour, minute, weekdays, zone)
        return self._add(Job(action, due, "at", hour=hour, minute=minute, days=weekdays, tz=zone))

    def after(self, seconds: float, action: Callable[[], Any], now: float) -> Job:
        if seconds < 0:
            raise ValueError("after() takes a delay of 0 seconds or more")
        return self._add(Job(action, now + seconds, "after"))

    @property
    def jobs(self) -> List[Job]:
        return [j for j in self._jobs if not j.cancelled]

    def next_wakeup(self, online: bool) -> Optional[float]:
        """When tick should be called next (None: no job is waiting)."""
        live = self.jobs
        if online and any(j.missed for j in live):
            return float("-inf")
        return min((j.due for j in live), default=None)

    def tick(self, now: float, online: bool) -> List[Callable[[], Any]]:
        """The actions to run now, in order of their jobs."""
        self._jobs = self.jobs
        ready: List[Job] = []
        for job in self._jobs:
            if job.due <= now:
                if online:
                    ready.append(job)
                else:
                    job.missed = True
                if not job.advance(now) and not online:
                    job.due = float("inf")  # a one-off missed job waits for the return
            elif online and job.missed:
                ready.append(job)
        for job in ready:
            job.missed = False
            if job.kind == "after":
                job.cancelled = True
        self._jobs = self.jobs
        return [j.action for j in sorted(ready, key=lambda j: j.order)]
