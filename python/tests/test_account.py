"""The account service as coroutines, against the reference web server."""

import socket

import pytest

from conftest import ACCOUNTS, TIMEOUT

import parleybot
from parleybot.testing import ReferenceServer


async def test_retrieve_passy_gives_the_passy_the_chat_login_takes(server, bots):
    passy = await parleybot.retrieve_passy("alice", ACCOUNTS["alice"], timeout=TIMEOUT,
                                           **server.settings())
    assert passy
    bot = parleybot.Bot(**server.settings())
    bots.append(bot)
    await bot.connect(server.host, server.chat_port, "alice", passy=passy, timeout=TIMEOUT)
    assert bot.Connected


@pytest.mark.parametrize("name, password", [("alice", "not hers"), ("nobody", "x")])
async def test_retrieve_passy_with_a_wrong_password_is_login_refused(server, name, password):
    with pytest.raises(parleybot.LoginRefused):
        await parleybot.retrieve_passy(name, password, timeout=TIMEOUT, **server.settings())


async def test_retrieve_passy_from_no_server_is_a_connection_error():
    with socket.socket() as s:  # a loopback port nobody listens on
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    with pytest.raises(ConnectionError):
        await parleybot.retrieve_passy("alice", "x", timeout=TIMEOUT, registration_host="localhost",
                                       web_port=port)


async def test_signup_then_change_password_then_log_in_with_the_new_one(server, bots):
    await parleybot.signup("dora", "first pass&word", timeout=TIMEOUT, **server.settings())
    with pytest.raises(parleybot.Error, match="HTTP 4"):
        await parleybot.signup("dora", "again", timeout=TIMEOUT, **server.settings())
    await parleybot.change_password("dora", "first pass&word", "second", timeout=TIMEOUT,
                                    settings=server.settings())
    with pytest.raises(parleybot.LoginRefused):
        await parleybot.retrieve_passy("dora", "first pass&word", timeout=TIMEOUT,
                                       **server.settings())
    bot = parleybot.Bot(**server.settings())
    bots.append(bot)
    await bot.connect(server.host, server.chat_port, "dora", password="second", timeout=TIMEOUT)
    assert bot.Connected


async def test_a_change_with_the_wrong_password_is_refused(server):
    # the members server answers the wrong password with a page and a 200 status
    with pytest.raises(parleybot.LoginRefused):
        await parleybot.change_password("alice", "wrong", "new", timeout=TIMEOUT,
                                        **server.settings())
    assert await parleybot.retrieve_passy("alice", ACCOUNTS["alice"], timeout=TIMEOUT,
                                          **server.settings())
