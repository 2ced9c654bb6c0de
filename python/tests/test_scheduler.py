"""The scheduler on a virtual clock: every, at (weekdays, a zone) and after;
nothing runs offline, and what fell due offline runs once on return."""

import datetime as dt

import pytest

from parleybot._scheduler import Scheduler, parse_days

UTC = dt.timezone.utc
# Monday 2024-01-01 09:00 UTC
MONDAY_9 = dt.datetime(2024, 1, 1, 9, 0, tzinfo=UTC).timestamp()


def run(scheduler, now, online=True):
    return [action() for action in scheduler.tick(now, online)]


def test_every_runs_per_interval_and_once_after_an_offline_spell():
    s = Scheduler()
    s.every(10, lambda: "tick", now=0)
    assert run(s, 9) == [] and s.next_wakeup(True) == 10
    assert run(s, 10) == ["tick"] and run(s, 20) == ["tick"]
    assert run(s, 30, online=False) == [] and run(s, 55, online=False) == []  # offline
    assert run(s, 57) == ["tick"]  # back: once, not once per missed slot
    assert s.next_wakeup(True) == 60 and run(s, 60) == ["tick"]


def test_after_runs_once_and_waits_for_the_return_when_due_offline():
    s = Scheduler()
    s.after(5, lambda: "once", now=0)
    job = s.after(5, lambda: "cancelled", now=0)
    job.cancel()
    assert run(s, 6, online=False) == []
    assert s.next_wakeup(False) == float("inf") and s.next_wakeup(True) == float("-inf")
    assert run(s, 100) == ["once"]
    assert run(s, 200) == [] and s.jobs == []


def test_at_runs_on_the_chosen_weekdays_in_the_zone():
    s = Scheduler()
    s.at("09:30", lambda: "standup", now=MONDAY_9, days="mon-fri", tz=UTC)
    s.at("10:00", lambda: "weekend", now=MONDAY_9, days="sat,sun", tz="UTC")
    assert s.next_wakeup(True) == MONDAY_9 + 1800
    due = []
    now = MONDAY_9
    while now < MONDAY_9 + 7 * 86400:
        due += [(dt.datetime.fromtimestamp(now, UTC).strftime("%a %H:%M"), a) for a in run(s, now)]
        now = s.next_wakeup(True)
    assert due == [(f"{d} 09:30", "standup") for d in ("Mon", "Tue", "Wed", "Thu", "Fri")] + \
                  [("Sat 10:00", "weekend"), ("Sun 10:00", "weekend")]


def test_at_missed_over_a_weekend_offline_runs_once_on_return():
    s = Scheduler()
    s.at("09:30", lambda: "standup", now=MONDAY_9, days="mon-fri", tz=UTC)
    assert run(s, MONDAY_9 + 3 * 86400, online=False) == []   # Thursday, offline
    assert run(s, MONDAY_9 + 3.5 * 86400) == ["standup"]       # back on Thursday evening
    assert s.next_wakeup(True) == MONDAY_9 + 4 * 86400 + 1800  # Friday 09:30


@pytest.mark.parametrize("days, expected", [
    (None, set(range(7))), ("daily", set(range(7))), ("mon-fri", {0, 1, 2, 3, 4}),
    ("sat,sun", {5, 6}), ("fri-mon", {4, 5, 6, 0}), ("Wed", {2}),
])
def test_days_of_the_week(days, expected):
    assert parse_days(days) == expected


@pytest.mark.parametrize("call", [
    lambda s: s.at("25:00", print, now=0), lambda s: s.at("9.30", print, now=0),
    lambda s: s.at("09:30", print, now=0, days="someday"), lambda s: s.every(0, print, now=0),
    lambda s: s.after(-1, print, now=0),
])
def test_bad_schedules_are_refused(call):
    with pytest.raises(ValueError):
        call(Scheduler())


async def test_a_bot_runs_a_job_that_fell_due_offline_once_it_is_logged_in(server, bots):
    import asyncio
    import parleybot
    from conftest import ACCOUNTS, TIMEOUT, until
    bot = parleybot.Bot(**server.settings())
    bots.append(bot)
    ran = []

    async def job():
        ran.append(bot.Connected)
    bot.after(0.01, job())
    bot.every(0.02)(lambda: ran.append("every"))
    await asyncio.sleep(0.1)
    assert ran == []  # offline
    await bot.connect(server.host, server.chat_port, "alice", password=ACCOUNTS["alice"],
                      timeout=TIMEOUT)
    await until(lambda: True in ran and "every" in ran, what="the jobs on return")
    assert ran[:2].count("every") <= 1 and ran.count(True) == 1
