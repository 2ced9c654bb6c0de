"""Bot.run: staying online by the supervision policy, over loopback."""

import asyncio

import pytest

from conftest import ACCOUNTS, LOBBY, TIMEOUT, load_example, until

import parleybot

QUICK = dict(backoff_base=0.05, backoff_cap=0.2, login_deadline=5, seed=7)


async def test_run_reconnects_after_a_restart_and_is_back_in_its_room(server, bots):
    bot = parleybot.Bot(**server.settings())
    bots.append(bot)
    logins = []
    bot.event("Connected")(lambda *args: logins.append(args[3]))
    running = asyncio.create_task(bot.run(server.host, server.chat_port, "alice",
                                          password=ACCOUNTS["alice"], room=LOBBY, **QUICK))
    await until(lambda: server.room_of("alice") == (LOBBY, 1), what="alice in the lobby")

    server.stop()
    await until(lambda: not bot.Connected, what="the drop to be seen")
    server.start()  # the same ports
    await until(lambda: len(logins) == 2 and server.room_of("alice") == (LOBBY, 1),
                what="alice back in the lobby")
    assert bot.Connected and not running.done()

    bot.stop()
    await asyncio.wait_for(running, TIMEOUT)
    assert not bot.Connected
    await until(lambda: "alice" not in server.logged_in(), what="the server to see alice leave")


async def test_run_goes_back_after_a_dropped_session_and_the_echo_keeps_answering(server, bots):
    echo = load_example("echo").Echo(**server.settings())
    talker = parleybot.Bot(**server.settings())
    bots += [echo, talker]
    running = asyncio.create_task(echo.run(server.host, server.chat_port, "alice",
                                           password=ACCOUNTS["alice"], **QUICK))
    await until(lambda: server.room_of("alice") == (LOBBY, 1), what="the echo in the lobby")
    assert server.drop_session("alice")
    await until(lambda: not echo.Connected, what="the drop to be seen")
    await until(lambda: server.room_of("alice") == (LOBBY, 1), what="the echo back")

    await talker.connect(server.host, server.chat_port, "bob", password=ACCOUNTS["bob"],
                         timeout=TIMEOUT)
    entered = talker.wait_for("roomChange", timeout=TIMEOUT)
    talker.rmgotoURL(LOBBY, 1, True)
    await entered
    answer = talker.wait_for("actTalking", check=lambda f, t, m, g: m.startswith("you said"),
                             timeout=TIMEOUT)
    talker.actTalk("are you back?", "")
    assert (await answer).Messagetxt == "you said: are you back?"
    echo.stop()
    await asyncio.wait_for(running, TIMEOUT)


async def test_run_paces_the_commands_it_sends(server, bots):
    speaker, listener = parleybot.Bot(**server.settings()), parleybot.Bot(**server.settings())
    bots += [speaker, listener]
    heard = []
    listener.event("actTalking")(lambda f, t, m, g: heard.append(m))
    await listener.connect(server.host, server.chat_port, "bob", password=ACCOUNTS["bob"],
                           timeout=TIMEOUT)
    entered = listener.wait_for("roomChange", timeout=TIMEOUT)
    listener.rmgotoURL(LOBBY, 1, True)
    await entered

    rate, burst = 20.0, 3
    running = asyncio.create_task(speaker.run(server.host, server.chat_port, "alice",
                                              password=ACCOUNTS["alice"], room=LOBBY, rate=rate,
                                              burst=burst, queue_limit=10, **QUICK))
    await until(lambda: server.room_of("alice") == (LOBBY, 1), what="the speaker in the lobby")
    await asyncio.sleep(burst / rate)  # the bucket refills after the room step
    loop = asyncio.get_running_loop()
    start = loop.time()
    for i in range(8):
        speaker.actTalk(f"line {i}", "")
    with pytest.raises(parleybot.SendRefused):
        for i in range(8, 30):
            speaker.actTalk(f"line {i}", "")
    await until(lambda: len(heard) >= 8, what="the paced lines")
    took = loop.time() - start
    assert heard[:8] == [f"line {i}" for i in range(8)]
    # a burst at once, the rest one per 1/rate: never all at once
    assert took >= (8 - burst - 1) / rate
    speaker.stop()
    await asyncio.wait_for(running, TIMEOUT)


async def test_run_with_a_refused_password_raises_login_refused(server, bots):
    bot = parleybot.Bot(**server.settings())
    bots.append(bot)
    with pytest.raises(parleybot.LoginRefused):
        await asyncio.wait_for(bot.run(server.host, server.chat_port, "alice",
                                       password="wrong", **QUICK), TIMEOUT)


def test_run_refuses_two_kinds_of_credentials_and_unknown_settings():
    bot = parleybot.Bot()
    with pytest.raises(ValueError, match="exactly one"):
        asyncio.run(bot.run("127.0.0.1", 1, "a", password="x", passy="y"))
    with pytest.raises(TypeError, match="unknown supervision setting"):
        asyncio.run(bot.run("127.0.0.1", 1, "a", password="x", rates=3))


async def test_run_with_a_room_and_a_connected_handler_enters_the_room_once_per_login(server, bots):
    class GoesToTheLobby(parleybot.Bot):
        async def on_Connected(self, userName, Password, EncryptedPassword, sID):
            self.rmgotoURL(LOBBY, 1, True)

    bot = GoesToTheLobby(**server.settings())
    bots.append(bot)
    entries, logins = [], []
    bot.event("roomChange")(lambda *args: entries.append(args[4]))
    bot.event("Connected")(lambda *args: logins.append(len(entries)))
    running = asyncio.create_task(bot.run(server.host, server.chat_port, "alice",
                                          password=ACCOUNTS["alice"], room=LOBBY, **QUICK))
    for login in range(1, 4):
        await until(lambda: len(logins) == login and len(entries) == login,
                    what=f"login {login} in the lobby")
        await asyncio.sleep(0.3)  # a second entry would follow at once
        assert len(entries) == login and all(e.startswith(LOBBY) for e in entries)
        assert logins == list(range(login))
        assert server.drop_session("alice")
        await until(lambda: not bot.Connected, what="the drop to be seen")
    bot.stop()
    await asyncio.wait_for(running, TIMEOUT)
