"""Watching a bot: its log records name it, a dropped queue is summed up in
one short line, and Bot(metrics=...) serves its numbers over HTTP."""

import asyncio
import logging
import urllib.error
import urllib.request

import pytest

from conftest import ACCOUNTS, LOBBY, TIMEOUT, until

import parleybot
from parleybot._watch import calls_summary

QUICK = dict(backoff_base=0.05, backoff_cap=0.2, login_deadline=5, seed=7)


def fetch(port, path):
    """(status, body) of a GET on the loopback port."""
    try:
        with urllib.request.urlopen(f"http://127.0.0.1:{port}{path}", timeout=TIMEOUT) as reply:
            return reply.status, reply.read().decode()
    except urllib.error.HTTPError as error:
        return error.code, error.read().decode()


@pytest.mark.parametrize("calls, summary", [
    ([], ""),
    (["actTalk"], "actTalk x1"),
    (["actTalk"] * 998 + ["rmgotoURL"] * 2, "actTalk x998, rmgotoURL x2"),
    (["b", "a", "b"], "b x2, a x1"),
    (["n" * 500], "and 1 more names"),
])
def test_calls_summary_counts_each_name_once(calls, summary):
    assert calls_summary(calls) == summary


def test_calls_summary_of_many_names_stays_short():
    many = calls_summary(f"call{i}" for i in range(100))
    assert many.startswith("call0 x1, call1 x1") and many.endswith(" more names")
    assert len(many) <= 200


async def test_every_record_names_the_bot_and_a_login_is_logged_at_info(server, bots, caplog):
    caplog.set_level(logging.INFO, logger="parleybot")
    alice = parleybot.Bot(**server.settings())
    bots.append(alice)
    await alice.connect(server.host, server.chat_port, "alice", password=ACCOUNTS["alice"],
                        timeout=TIMEOUT)
    alice.diagnostic("something odd")
    records = [r for r in caplog.records if r.name == "parleybot"]
    login = [r for r in records if r.levelno == logging.INFO and "logged in" in r.getMessage()]
    assert login, [r.getMessage() for r in records]
    assert login[0].bot == "alice" and login[0].sid == alice.sidMine
    odd = [r for r in records if "something odd" in r.getMessage()]
    assert odd and odd[0].bot == "alice" and odd[0].sid == alice.sidMine
    assert odd[0].getMessage().startswith("alice: ")
    assert ACCOUNTS["alice"] not in caplog.text


async def test_a_stop_with_a_full_queue_logs_one_short_line(server, bots, caplog):
    caplog.set_level(logging.WARNING, logger="parleybot")
    bot = parleybot.Bot(**server.settings())
    bots.append(bot)
    running = asyncio.create_task(bot.run(server.host, server.chat_port, "alice",
                                          password=ACCOUNTS["alice"], rate=0.001, burst=1,
                                          queue_limit=1000, **QUICK))
    await until(lambda: "alice" in server.logged_in(), what="alice online")
    for i in range(1000):
        bot.actTalk(f"queued talk {i} " + "x" * 20, "")
    bot.stop()
    await asyncio.wait_for(running, TIMEOUT)
    dropped = [r for r in caplog.records if "dropped" in r.getMessage()]
    assert len(dropped) == 1, [r.getMessage() for r in caplog.records]
    line = dropped[0].getMessage()
    assert "actTalk x" in line and len(line) < 300, line
    assert dropped[0].bot == "alice"


async def test_metrics_follow_a_reconnect_and_health_the_login(server, bots):
    bot = parleybot.Bot(metrics="127.0.0.1:0", **server.settings())
    bots.append(bot)
    port = bot.metrics_port
    assert port and fetch(port, "/healthz")[0] == 503
    running = asyncio.create_task(bot.run(server.host, server.chat_port, "alice",
                                          password=ACCOUNTS["alice"], room=LOBBY, **QUICK))
    await until(lambda: server.room_of("alice") == (LOBBY, 1), what="alice in the lobby")
    assert server.drop_session("alice")
    await until(lambda: not bot.Connected, what="the drop to be seen")
    await until(lambda: server.room_of("alice") == (LOBBY, 1), what="alice back")

    status, text = await asyncio.to_thread(fetch, port, "/metrics")
    assert status == 200
    for line in ("parleybot_connected 1.0", "parleybot_logins_total 2.0",
                 "parleybot_reconnects_total 1.0", "parleybot_dropped_total 0.0",
                 'parleybot_events_total{event="Connected"} 2.0',
                 'parleybot_events_total{event="roomChange"} 2.0'):
        assert line + "\n" in text, (line, text)
    assert 'parleybot_frames_total{direction="out"}' in text
    assert "parleybot_handler_seconds_count" in text
    assert (await asyncio.to_thread(fetch, port, "/healthz"))[0] == 200
    assert (await asyncio.to_thread(fetch, port, "/other"))[0] == 404
    bot.stop()
    await asyncio.wait_for(running, TIMEOUT)
    assert (await asyncio.to_thread(fetch, port, "/healthz"))[0] == 503
