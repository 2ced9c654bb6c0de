"""pytest fixtures and helpers for testing bots, registered by the package's
``pytest11`` entry point (without an installed package: ``-p
parleybot.pytest_plugin``, or ``pytest_plugins = ["parleybot.pytest_plugin"]``
in the top conftest).

Fixtures:

- ``reference_server``: a fresh reference chat and web server per test, on
  loopback; its accounts and crowd come from the ``parleybot_server_options``
  fixture (override it: ``{"accounts": {"alice": "secret"}, "crowd": True}``).
- ``bot_factory``: ``bot_factory(MyBot, **settings)`` makes a bot (pointed at
  ``reference_server`` when the test uses it) and stops it after the test.
- ``cassette``: a :class:`parleybot.testing.Cassette` on
  ``cassettes/<test name>.jsonl`` beside the test file, in the mode of
  ``--parleybot-record-mode`` (once, none or all; "once" by default).

Helpers (from parleybot.testing; awaitable, and the wait starts at the
call, so call before acting):

- ``await expect_said(bot, text, timeout=5)``: the room hears the bot say ``text``.
- ``await expect_event(bot, name, timeout=5, **fields)``: the bot raises the
  event ``name`` with those fields; gives its arguments as a named tuple.
"""

from __future__ import annotations

import pathlib
import re
from typing import Any, Callable, Dict

import pytest

from ._bot import Bot
from .testing import Cassette, ReferenceServer, expect_event, expect_said

__all__ = ["expect_event", "expect_said"]


def pytest_addoption(parser: Any) -> None:
    parser.addoption("--parleybot-record-mode", default="once", choices=("once", "none", "all"),
                     help="the cassette fixture's mode: once (record when missing), none "
                          "(replay only), all (record again against a live server)")


@pytest.fixture
def parleybot_server_options() -> Dict[str, Any]:
    """The reference_server's keyword arguments (override this fixture)."""
    return {"accounts": {}, "crowd": False}


@pytest.fixture
def reference_server(parleybot_server_options):
    with ReferenceServer(**parleybot_server_options) as server:
        yield server


@pytest.fixture
def bot_factory(request):
    made = []

    def make(cls: Callable[..., Bot] = Bot, **settings: Any) -> Bot:
        if "reference_server" in request.fixturenames:
            settings = {**request.getfixturevalue("reference_server").settings(), **settings}
        bot = cls(**settings)
        made.append(bot)
        return bot
    yield make
    for bot in made:
        bot.stop()


@pytest.fixture
def cassette(request) -> Cassette:
    name = re.sub(r"[^A-Za-z0-9_.-]+", "_", request.node.name).strip("_")
    path = pathlib.Path(request.node.path).parent / "cassettes" / f"{name}.jsonl"
    return Cassette(str(path), mode=request.config.getoption("--parleybot-record-mode"))
