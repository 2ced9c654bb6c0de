"""parleybot.testing.ReferenceServer as a user's tests meet it: an async
context manager on free loopback ports, with or without the crowd."""

import pytest

from conftest import LOBBY, TIMEOUT, until

import parleybot
from parleybot.testing import ReferenceServer


async def test_an_async_server_with_a_crowd_fills_the_room_and_talks():
    async with ReferenceServer(accounts={"dora": "explorer"}, crowd=True,
                               crowd_interval=0.05) as server:
        assert server.running and server.chat_port and server.web_port
        bot = parleybot.Bot(**server.settings())
        arrivals, talk = [], []
        bot.event("usrEnterance")(lambda user: arrivals.append(user.name))
        bot.event("actTalking")(lambda f, t, m, g: talk.append(f))
        await bot.connect(server.host, server.chat_port, "dora", password="explorer",
                          timeout=TIMEOUT)
        bot.rmgotoURL(LOBBY, 1, True)
        await until(lambda: {"Mara", "Tobin", "Quill"} <= set(arrivals) and talk,
                    what="the crowd to arrive and talk")
        assert server.room_of("dora") == (LOBBY, 1)
        assert all(f != bot.sidMine for f in talk)
        bot.Disconnect()
    assert not server.running


async def test_two_servers_at_once_keep_their_own_accounts():
    async with ReferenceServer(accounts={"a": "1"}) as first, \
            ReferenceServer(accounts={"b": "2"}) as second:
        assert first.chat_port != second.chat_port
        assert await parleybot.retrieve_passy("a", "1", timeout=TIMEOUT, **first.settings())
        with pytest.raises(parleybot.LoginRefused):
            await parleybot.retrieve_passy("a", "1", timeout=TIMEOUT, **second.settings())
