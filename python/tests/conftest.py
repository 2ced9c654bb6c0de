"""Shared fixtures: a reference server on loopback and bots that log in to
it and go to the lobby. Every wait is bounded (TIMEOUT seconds)."""

import asyncio
import pathlib
import sys

import pytest

import parleybot
from parleybot.testing import ReferenceServer

TIMEOUT = 10.0
LOBBY = "http://rooms.parleychat.example/lobby.html"
ACCOUNTS = {"alice": "wonderland", "bob": "builder", "carol": "lantern"}
REPO = pathlib.Path(__file__).resolve().parents[2]


@pytest.fixture
def server():
    with ReferenceServer(accounts=ACCOUNTS) as s:
        yield s


@pytest.fixture
def bots():
    """Bots made through this list are disconnected at the end of the test."""
    made = []
    yield made
    for bot in made:
        bot.stop()
        if bot._socket_state != 0:
            bot.Disconnect()


async def enter_lobby(bot, server, name, **credentials):
    """Logs `bot` in as `name` and waits until it is in the lobby."""
    if not credentials:
        credentials = {"password": ACCOUNTS[name]}
    await bot.connect(server.host, server.chat_port, name, timeout=TIMEOUT, **credentials)
    entered = bot.wait_for("roomChange", timeout=TIMEOUT)
    bot.rmgotoURL(LOBBY, 1, True)
    await entered
    return bot


async def until(condition, timeout=TIMEOUT, what="the condition"):
    """Polls `condition` on the loop until it holds."""
    loop = asyncio.get_running_loop()
    deadline = loop.time() + timeout
    while not condition():
        if loop.time() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        await asyncio.sleep(0.01)


def load_example(name):
    """Imports examples/<name>.py as a module."""
    import importlib.machinery
    import types
    import sys
    examples = str(REPO / "examples")
    if examples not in sys.path:
        sys.path.append(examples)  # the examples import what they share (example_cli)
    path = REPO / "examples" / f"{name}.py"
    loader = importlib.machinery.SourceFileLoader(f"example_{name}", str(path))
    module = types.ModuleType(loader.name)
    module.__file__ = str(path)
    loader.exec_module(module)
    return module
