"""The echo example against the reference server over loopback: a second
bot talks, the echo answers, the second bot hears the answer."""

import os
import socket
import subprocess
import sys

from conftest import ACCOUNTS, LOBBY, REPO, TIMEOUT, enter_lobby, load_example, until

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


def start_echo(*args):
    """examples/echo.py as a program, with a password from the environment."""
    env = dict(os.environ, PARLEYBOT_PASSWORD=ACCOUNTS["alice"])
    env.pop("PARLEYBOT_PASSY", None)
    return subprocess.Popen([sys.executable, str(REPO / "examples" / "echo.py"), *args], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


async def test_the_echo_program_takes_the_web_port_and_logs_in_with_a_password(server):
    echo = start_echo(server.host, str(server.chat_port), "alice", "--web-port",
                      str(server.web_port))
    try:
        await until(lambda: server.room_of("alice") == (LOBBY, 1), what="the echo in the lobby")
    finally:
        echo.terminate()
        echo.communicate(timeout=TIMEOUT)


def test_the_echo_program_gives_up_naming_the_web_server_it_could_not_reach():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    echo = start_echo("127.0.0.1", str(port), "alice", "--web-port", str(port),
                      "--max-attempts", "2")
    out, _ = echo.communicate(timeout=60)
    assert echo.returncode == 1, out
    assert f"localhost:{port}" in out and "refused" in out.lower()
