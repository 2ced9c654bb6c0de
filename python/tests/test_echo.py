"""The echo example against the reference server over loopback: a second
bot talks, the echo answers, the second bot hears the answer."""

from conftest import TIMEOUT, enter_lobby, load_example

import parleybot


async def test_the_echo_answers_a_talk_and_the_talker_hears_it(server, bots):
    echo_module = load_example("echo")
    echo = echo_module.Echo(**server.settings())
    bots.append(echo)
    entered = echo.wait_for("roomChange", timeout=TIMEOUT)
    await echo.connect(server.host, server.chat_port, "alice", password="wonderland",
                       timeout=TIMEOUT)
    await entered  # its on_Connected took it to the lobby

    talker = parleybot.Bot(**server.settings())
    bots.append(talker)
    await enter_lobby(talker, server, "bob")
    answer = talker.wait_for("actTalking", check=lambda sidFrom, sidTo, msg, gest:
                             sidFrom == echo.sidMine, timeout=TIMEOUT)
    talker.actTalk("hello there", "")
    heard = await answer
    assert heard.Messagetxt == "you said: hello there"
    assert heard.sidFrom == echo.sidMine
