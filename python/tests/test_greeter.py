"""The greeter example over loopback: it welcomes a newcomer (not those
its room listing names) and answers "hello" by name."""

import asyncio

from conftest import ACCOUNTS, LOBBY, TIMEOUT, enter_lobby, load_example, until

import parleybot


async def test_the_greeter_welcomes_a_newcomer_and_answers_hello(server, bots):
    early = parleybot.Bot(**server.settings())
    bots.append(early)
    await enter_lobby(early, server, "bob")  # in the room before the greeter: not welcomed

    greeter = load_example("greeter").Greeter(**server.settings())
    bots.append(greeter)
    heard = []
    early.event("actTalking")(lambda f, t, m, g: heard.append(m) if f == greeter.sidMine else None)
    running = asyncio.create_task(greeter.run(server.host, server.chat_port, "alice",
                                              password=ACCOUNTS["alice"], room=LOBBY,
                                              backoff_base=0.05, seed=1))
    await until(lambda: server.room_of("alice") == (LOBBY, 1), what="the greeter in the lobby")

    newcomer = parleybot.Bot(**server.settings())
    bots.append(newcomer)
    welcome = newcomer.wait_for("actTalking", check=lambda f, t, m, g: f == greeter.sidMine,
                                timeout=TIMEOUT)
    await enter_lobby(newcomer, server, "carol")
    assert (await welcome).Messagetxt.lower() == "welcome, carol!"
    answer = newcomer.wait_for("actTalking", check=lambda f, t, m, g: m.startswith("hello,"),
                               timeout=TIMEOUT)
    newcomer.actTalk("hello", "")
    assert (await answer).Messagetxt.lower() == "hello, carol"
    # bob was named by the greeter's room listing, not welcomed
    assert not any(m.lower().startswith("welcome, bob") for m in heard)
    greeter.stop()
    await asyncio.wait_for(running, TIMEOUT)
