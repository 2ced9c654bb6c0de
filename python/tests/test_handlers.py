"""Event delivery: on_<Event> methods and registered handlers, plain and
async, in event order; a handler that raises is logged and the bot goes on;
wait_for with a check and a timeout."""

import asyncio
import logging

import pytest

from conftest import TIMEOUT, enter_lobby

import parleybot


async def talk_and_hear(speaker, listener, texts):
    """Has `speaker` say each text and waits until `listener` heard the last."""
    last = listener.wait_for("actTalking", check=lambda f, t, m, g: m == texts[-1], timeout=TIMEOUT)
    for text in texts:
        speaker.actTalk(text, "")
    await last


async def test_a_raising_handler_is_logged_and_the_bot_goes_on(server, bots, caplog):
    class Fragile(parleybot.Bot):
        heard = []

        def on_actTalking(self, sidFrom, sidTo, Messagetxt, Gesturetxt):
            if Messagetxt == "break":
                raise RuntimeError("handler broke on purpose")
            self.heard.append(Messagetxt)

    listener, speaker = Fragile(**server.settings()), parleybot.Bot(**server.settings())
    bots += [listener, speaker]
    failing_async = []

    @listener.event("actTalking")
    async def also_async(sidFrom, sidTo, Messagetxt, Gesturetxt):
        if Messagetxt == "break":
            failing_async.append(Messagetxt)
            raise KeyError("async handler broke too")

    await enter_lobby(listener, server, "alice")
    await enter_lobby(speaker, server, "bob")
    with caplog.at_level(logging.ERROR, logger="parleybot"):
        await talk_and_hear(speaker, listener, ["before", "break", "after"])
        await asyncio.sleep(0)  # lets the async handler's task finish
    assert listener.heard == ["before", "after"]
    assert failing_async == ["break"]
    failures = [r for r in caplog.records if r.name == "parleybot" and r.exc_info]
    assert {type(r.exc_info[1]) for r in failures} == {RuntimeError, KeyError}
    assert all("actTalking" in r.getMessage() for r in failures)
    # still connected and still answering
    assert listener.Connected
    await talk_and_hear(speaker, listener, ["still there"])


async def test_coroutine_handlers_start_in_event_order(server, bots):
    order = []

    class Ordered(parleybot.Bot):
        async def on_actTalking(self, sidFrom, sidTo, Messagetxt, Gesturetxt):
            order.append(Messagetxt)
            await asyncio.sleep(0.01 if Messagetxt == "1" else 0)
            order.append("end " + Messagetxt)

    listener, speaker = Ordered(**server.settings()), parleybot.Bot(**server.settings())
    bots += [listener, speaker]
    await enter_lobby(listener, server, "alice")
    await enter_lobby(speaker, server, "bob")
    texts = [str(i) for i in range(1, 6)]
    await talk_and_hear(speaker, listener, texts)
    await asyncio.sleep(0.05)
    assert [o for o in order if not o.startswith("end")] == texts
    assert sorted(o for o in order if o.startswith("end")) == ["end " + t for t in texts]


async def test_handlers_may_be_registered_by_name_or_by_function_name(server, bots):
    bot = parleybot.Bot(**server.settings())
    bots.append(bot)
    seen = []

    @bot.event
    def Changestatus():
        seen.append(("plain", bot.status))

    @bot.event
    async def on_Connected(userName, Password, EncryptedPassword, sID):
        seen.append(("async", sID))

    await bot.connect(server.host, server.chat_port, "alice", password="wonderland",
                      timeout=TIMEOUT)
    await asyncio.sleep(0)
    assert ("plain", "Connected to server") in seen
    assert ("async", bot.sidMine) in seen
    assert bot.remove_handler("Changestatus", Changestatus)
    assert not bot.remove_handler("Changestatus", Changestatus)


async def test_wait_for_checks_and_times_out(server, bots):
    alice, bob = parleybot.Bot(**server.settings()), parleybot.Bot(**server.settings())
    bots += [alice, bob]
    await enter_lobby(alice, server, "alice")
    await enter_lobby(bob, server, "bob")
    own = alice._handler_count(parleybot.EVENTS[21].id)  # the bot layer's, for messages
    second = alice.wait_for("actTalking", check=lambda f, t, m, g: m == "two", timeout=TIMEOUT)
    bob.actTalk("one", "")
    bob.actTalk("two", "")
    got = await second
    assert (got.sidFrom, got.Messagetxt) == (bob.sidMine, "two")
    assert got == (got.sidFrom, got.sidTo, "two", got.Gesturetxt)  # a named tuple
    with pytest.raises(asyncio.TimeoutError):
        await alice.wait_for("usrIM", timeout=0.05)
    assert alice._handler_count(parleybot.EVENTS[21].id) == own  # the waits cleaned up


async def test_a_refused_login_raises_login_refused(server, bots):
    bot = parleybot.Bot(**server.settings())
    bots.append(bot)
    with pytest.raises(parleybot.LoginRefused):
        await bot.connect(server.host, server.chat_port, "alice", password="not the password",
                          timeout=TIMEOUT)
    with pytest.raises(parleybot.LoginRefused):
        await bot.connect(server.host, server.chat_port, "alice", passy="0123456789abcdef",
                          timeout=TIMEOUT)


async def test_raw_units_reach_a_handler_that_asks_for_them(server, bots):
    class Raw(parleybot.Bot):
        units = []

        def on_cmdIn(self, incomingdata):
            self.units.append(incomingdata)

    listener, speaker = Raw(**server.settings()), parleybot.Bot(**server.settings())
    bots += [listener, speaker]
    await enter_lobby(listener, server, "alice")
    await enter_lobby(speaker, server, "bob")
    listener.units.clear()
    await talk_and_hear(speaker, listener, ["raw \x00\xff bytes"])
    # the whole unit, header included, as the byte-string str of its bytes
    talk = [u for u in listener.units if "raw \x00\xff bytes" in u]
    assert len(talk) == 1 and len(talk[0]) > len("raw \x00\xff bytes")


async def test_stop_cancels_the_handler_tasks_still_running(server, bots):
    listener, speaker = parleybot.Bot(**server.settings()), parleybot.Bot(**server.settings())
    bots += [listener, speaker]
    started, ended = asyncio.Event(), []

    @listener.event("actTalking")
    async def slow(sidFrom, sidTo, Messagetxt, Gesturetxt):
        started.set()
        try:
            await asyncio.sleep(3600)
        except asyncio.CancelledError:
            ended.append("cancelled")
            raise

    await enter_lobby(listener, server, "alice")
    await enter_lobby(speaker, server, "bob")
    speaker.actTalk("take your time", "")
    await asyncio.wait_for(started.wait(), TIMEOUT)
    listener.stop()
    for _ in range(3):
        await asyncio.sleep(0)
    assert ended == ["cancelled"] and not listener.Connected
