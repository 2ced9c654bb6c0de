"""The proxy settings: every connection (chat and web) goes through a real
SOCKS5 proxy (microsocks, with a user name and password), the address and
credentials are checked when the bot is built, and the proxy password is
never shown."""

import asyncio
import logging
import shutil
import socket
import subprocess
import time

import pytest

from conftest import ACCOUNTS, LOBBY, TIMEOUT, until

import parleybot

PROXY_USER, PROXY_PASSWORD = "proxyuser", "proxy-Secret-42"
QUICK = dict(backoff_base=0.05, backoff_cap=0.2, login_deadline=5, seed=7)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Microsocks:
    """microsocks on loopback, requiring the user name and password; its log
    lines ("client[4] 127.0.0.1: connected to HOST:PORT") say where it
    connected us."""

    def __init__(self, tmp_path):
        self.port = free_port()
        self.log_path = tmp_path / "microsocks.log"
        line_buffered = ["stdbuf", "-oL"] if shutil.which("stdbuf") else []
        self._log = open(self.log_path, "w")
        self._process = subprocess.Popen(
            line_buffered + ["microsocks", "-i", "127.0.0.1", "-p", str(self.port),
                             "-u", PROXY_USER, "-P", PROXY_PASSWORD],
            stdout=self._log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + TIMEOUT
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                break
            except OSError:
                if time.monotonic() > deadline or self._process.poll() is not None:
                    raise AssertionError("microsocks did not start")
                time.sleep(0.02)

    @property
    def url(self):
        return f"socks5://127.0.0.1:{self.port}"

    def connected_to(self):
        return [line.rsplit("connected to ", 1)[1].strip()
                for line in self.log_path.read_text().splitlines() if "connected to " in line]

    def close(self):
        self._process.terminate()
        self._process.wait(TIMEOUT)
        self._log.close()


@pytest.fixture
def proxy(tmp_path):
    if not shutil.which("microsocks"):
        pytest.fail("microsocks is not installed (./run installs it)")
    p = Microsocks(tmp_path)
    yield p
    p.close()


def proxied(server, proxy, **extra):
    return dict(server.settings(), proxy=proxy.url, proxy_user=PROXY_USER, **extra)


async def test_connect_goes_through_the_proxy_for_the_passy_and_the_chat(server, proxy, bots,
                                                                          caplog):
    caplog.set_level(logging.DEBUG, logger="parleybot")
    bot = parleybot.Bot(**proxied(server, proxy), proxy_password=PROXY_PASSWORD)
    bots.append(bot)
    await bot.connect(server.host, server.chat_port, "alice", password=ACCOUNTS["alice"],
                      timeout=TIMEOUT)
    assert bot.Connected
    await until(lambda: "alice" in server.logged_in(), what="the server to see alice")
    await until(lambda: len(proxy.connected_to()) >= 2, what="the proxy's log")
    assert proxy.connected_to() == [f"{server.web_host}:{server.web_port}",
                                    f"{server.host}:{server.chat_port}"]
    assert PROXY_PASSWORD not in caplog.text


async def test_run_goes_through_the_proxy_with_the_password_from_the_environment(
        server, proxy, bots, monkeypatch):
    monkeypatch.setenv("PARLEYBOT_PROXY_PASSWORD", PROXY_PASSWORD)
    bot = parleybot.Bot(**proxied(server, proxy))
    bots.append(bot)
    running = asyncio.create_task(bot.run(server.host, server.chat_port, "bob",
                                          password=ACCOUNTS["bob"], room=LOBBY, **QUICK))
    await until(lambda: server.room_of("bob") == (LOBBY, 1), what="bob in the lobby")
    assert f"{server.host}:{server.chat_port}" in proxy.connected_to()
    bot.stop()
    await asyncio.wait_for(running, TIMEOUT)


async def test_a_refused_proxy_login_names_the_proxy_and_not_the_password(server, proxy, bots):
    bot = parleybot.Bot(**proxied(server, proxy), proxy_password="wrong-" + PROXY_PASSWORD)
    bots.append(bot)
    with pytest.raises(parleybot.ConnectionFailed) as caught:
        await bot.connect(server.host, server.chat_port, "carol", passy="anything",
                          timeout=TIMEOUT)
    message = str(caught.value)
    assert f"the proxy 127.0.0.1:{proxy.port}" in message
    assert PROXY_PASSWORD not in message
    assert proxy.connected_to() == [] and "carol" not in server.logged_in()


async def test_the_account_functions_take_the_proxy_too(server, proxy):
    passy = await parleybot.retrieve_passy("alice", ACCOUNTS["alice"], timeout=TIMEOUT,
                                           proxy_password=PROXY_PASSWORD,
                                           **proxied(server, proxy))
    assert passy
    assert proxy.connected_to() == [f"{server.web_host}:{server.web_port}"]


@pytest.mark.parametrize("settings, message", [
    (dict(proxy="http://nonsense"), "the scheme must be socks5://"),
    (dict(proxy="socks5://"), "no host"),
    (dict(proxy="socks5://127.0.0.1:70000"), "the port must be 1 to 65535"),
    (dict(proxy="socks5://u:pw@127.0.0.1:1080"), "only a host and a port"),
    (dict(proxy_user="u", proxy_password="p"), "need proxy=socks5://HOST:PORT"),
    (dict(proxy="socks5://127.0.0.1:1080", proxy_user="u"), "proxy_user needs proxy_password"),
    (dict(proxy="socks5://127.0.0.1:1080", proxy_password="p"), "proxy_password needs proxy_user"),
    (dict(proxy="socks5://127.0.0.1:1080", proxy_user="u" * 256, proxy_password="p"),
     "proxy_user takes at most 255 bytes"),
    (dict(proxy="socks5://127.0.0.1:1080", proxy_user="u", proxy_password="p" * 256),
     "proxy_password takes at most 255 bytes"),
])
def test_the_proxy_is_checked_when_the_bot_is_built(settings, message, monkeypatch):
    monkeypatch.delenv("PARLEYBOT_PROXY_PASSWORD", raising=False)
    with pytest.raises(parleybot.InvalidArgument, match=message) as caught:
        parleybot.Bot(**settings)
    assert "pw" not in str(caught.value)


def test_the_proxy_password_is_never_shown():
    bot = parleybot.Bot(proxy="socks5://127.0.0.1:1080", proxy_user="u",
                        proxy_password=PROXY_PASSWORD)
    shown = [repr(bot), str(bot), repr(bot.settings), repr(bot._proxy), repr(vars(bot)),
             repr(bot._driver.__dict__)]
    assert not [s for s in shown if PROXY_PASSWORD in s]
    assert not hasattr(bot.settings, "proxy_password")
