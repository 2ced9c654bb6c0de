"""Connects and account requests that fail: the error names the host, the
port and the cause; a connect that times out or is cancelled leaves nothing
behind; run() logs each failed attempt with its reason."""

import asyncio
import logging
import socket

import pytest

from conftest import ACCOUNTS, TIMEOUT, until

import parleybot

QUICK = dict(backoff_base=0.05, backoff_cap=0.1, login_deadline=2, seed=7)


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@pytest.fixture
def silent_port():
    """A port that accepts connections and never answers."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        s.listen(8)
        yield s.getsockname()[1]


@pytest.mark.parametrize("flow", ["retrieve_passy", "signup", "change_password"])
@pytest.mark.parametrize("where, cause", [("refused", "refused"), ("unknown", "resolve")])
async def test_an_account_request_that_cannot_connect_names_host_port_and_cause(flow, where, cause):
    port = closed_port()
    host = "localhost" if where == "refused" else "no-such-host.invalid"
    settings = dict(registration_host=host, members_host=host, web_port=port)
    args = ("alice", "wonderland") + (("newpass",) if flow == "change_password" else ())
    with pytest.raises(parleybot.ConnectionFailed) as caught:
        await getattr(parleybot, flow)(*args, timeout=TIMEOUT, **settings)
    message = str(caught.value)
    assert f"{host}:{port}" in message and cause in message.lower()
    assert "closed before replying" not in message


async def test_a_chat_connect_that_is_refused_names_the_server(bots):
    bot = parleybot.Bot()
    bots.append(bot)
    port = closed_port()
    with pytest.raises(parleybot.ConnectionFailed, match=f"127.0.0.1:{port}.*refused"):
        await bot.connect("127.0.0.1", port, "alice", passy="p", timeout=TIMEOUT)


async def test_a_timed_out_connect_says_so_and_leaves_the_bot_disconnected(bots, silent_port):
    bot = parleybot.Bot()
    bots.append(bot)
    with pytest.raises(parleybot.TimedOut, match=f"no login to 127.0.0.1:{silent_port}.*0.2 s"):
        await bot.connect("127.0.0.1", silent_port, "alice", passy="p", timeout=0.2)
    assert bot._socket_state == 0 and not bot.Connected


@pytest.mark.parametrize("turns", [1, 2, 3, 4, 6])
async def test_a_cancelled_connect_never_logs_in_later(server, bots, turns):
    passy = await parleybot.retrieve_passy("alice", ACCOUNTS["alice"], timeout=TIMEOUT,
                                           **server.settings())
    bot = parleybot.Bot(**server.settings())
    bots.append(bot)
    # With the passy the chat connection starts at once; cancelled at some
    # point of its login.
    connecting = asyncio.create_task(bot.connect(server.host, server.chat_port, "alice",
                                                 passy=passy, timeout=TIMEOUT))
    for _ in range(turns):
        await asyncio.sleep(0)
    connecting.cancel()
    with pytest.raises(asyncio.CancelledError):
        await connecting
    assert bot._socket_state == 0
    # Another bot's whole login: the cancelled one had the time to finish its own.
    other = parleybot.Bot(**server.settings())
    bots.append(other)
    await other.connect(server.host, server.chat_port, "bob", password=ACCOUNTS["bob"],
                        timeout=TIMEOUT)
    await asyncio.sleep(0.5)
    assert "alice" not in server.logged_in() and not bot.Connected


async def test_run_with_an_unknown_web_host_logs_each_failed_attempt_and_gives_up(bots, caplog):
    caplog.set_level(logging.WARNING, logger="parleybot")
    bot = parleybot.Bot(registration_host="no-such-host.invalid", web_port=closed_port())
    bots.append(bot)
    with pytest.raises(parleybot.ConnectionFailed):
        await asyncio.wait_for(bot.run("127.0.0.1", closed_port(), "alice", password="pw",
                                       max_attempts=2, **QUICK), TIMEOUT)
    failures = [r for r in caplog.records if "attempt" in r.getMessage() and "failed" in r.getMessage()]
    assert failures and all(r.levelno == logging.WARNING for r in failures)
    assert "no-such-host.invalid" in failures[0].getMessage()
    assert "resolve" in failures[0].getMessage()


async def test_run_with_a_refused_web_port_logs_the_reason(server, bots, caplog):
    caplog.set_level(logging.WARNING, logger="parleybot")
    port = closed_port()
    bot = parleybot.Bot(registration_host="localhost", members_host="localhost", web_port=port)
    bots.append(bot)
    running = asyncio.create_task(bot.run(server.host, server.chat_port, "alice",
                                          password=ACCOUNTS["alice"], **QUICK))
    await until(lambda: any(f"localhost:{port}" in r.getMessage() for r in caplog.records),
                what="the failed attempt in the log")
    assert "refused" in caplog.text.lower()
    bot.stop()
    await asyncio.wait_for(running, TIMEOUT)
