"""parleybot.testing: the reference servers in the process, cassettes
(recorded sessions replayed with no server) and waits for tests.

    async with ReferenceServer(accounts={"alice": "secret"}) as server:
        bot = parleybot.Bot(**server.settings())
        await bot.connect(server.host, server.chat_port, "alice", password="secret")

The chat server and the account web server run on threads of the process,
on free loopback ports; no network is needed.
"""

from __future__ import annotations

import asyncio
from typing import Any, Callable, Dict, List, Mapping, Optional, Tuple, Union

from . import _native
from ._cassette import BadCassette, Cassette, CassetteMismatch

__all__ = ["ReferenceServer", "Cassette", "CassetteMismatch", "BadCassette", "expect_event",
           "expect_said"]

DEFAULT_TIMEOUT = 5.0


class ReferenceServer:
    """The reference chat and web servers on loopback, as a context manager
    (``async with`` or ``with``).

    ``accounts`` maps names to passwords; ``crowd`` puts simulated occupants
    (Mara, Tobin, Quill) in every room a client enters. ``stop()`` and
    ``start()`` restart it on the same ports (its accounts kept)."""

    #: The address both servers listen on.
    host = "127.0.0.1"
    #: The name bots use for the web servers. The control tells a web
    #: connection from the chat connection by host name, so it differs from
    #: ``host`` while naming the same loopback address.
    web_host = "localhost"

    def __init__(self, accounts: Optional[Mapping[str, str]] = None, crowd: bool = False, *,
                 crowd_interval: float = 4.0, chat_port: int = 0, web_port: int = 0) -> None:
        self._native = _native.ReferenceServer(list((accounts or {}).items()), crowd, chat_port,
                                               web_port, True, int(crowd_interval * 1000), self.host)

    # --- lifetime ------------------------------------------------------------

    def start(self) -> "ReferenceServer":
        self._native.start()
        return self

    def stop(self) -> None:
        self._native.stop()

    @property
    def running(self) -> bool:
        return self._native.running

    def __enter__(self) -> "ReferenceServer":
        return self.start()

    def __exit__(self, *exc) -> None:
        self.stop()

    async def __aenter__(self) -> "ReferenceServer":
        return self.start()

    async def __aexit__(self, *exc) -> None:
        self.stop()

    # --- where it is ----------------------------------------------------------

    @property
    def chat_port(self) -> int:
        return self._native.chat_port

    @property
    def web_port(self) -> int:
        return self._native.web_port

    def settings(self) -> Dict[str, object]:
        """The settings that point a bot's account requests at these servers:
        ``parleybot.Bot(**server.settings())``."""
        return {"registration_host": self.web_host, "members_host": self.web_host,
                "web_port": self.web_port}

    # --- looking in -------------------------------------------------------------

    def logged_in(self) -> List[str]:
        """The names of the clients that have completed their login."""
        return self._native.logged_in()

    def room_of(self, name: str) -> Optional[Tuple[str, int]]:
        """The (address, number) of the room a client is in, or None."""
        return self._native.room_of(name)

    def drop_session(self, name: str) -> bool:
        """Drops a client's session as a network failure would."""
        return self._native.drop_session(name)

    def talk_to(self, name: str, text: str, count: int = 1) -> bool:
        """Sends ``count`` talk frames from one speaker to a client in its room."""
        return self._native.talk_to(name, text, count)


# --- waiting in tests ----------------------------------------------------------

def expect_event(bot: Any, name: str, timeout: float = DEFAULT_TIMEOUT,
                 **fields: Any) -> "asyncio.Future":
    """The next ``name`` event of the bot whose fields equal ``fields``."""
    def check(*args: Any) -> bool:
        record = _records()[name](*args)
        return all(getattr(record, k) == v for k, v in fields.items())
    if fields:
        unknown = set(fields) - set(_records()[name]._fields)
        if unknown:
            raise TypeError(f"{name} has no field {', '.join(sorted(unknown))}")
    wanted = f"{name}" + (f" with {fields}" if fields else "")
    return _asserting(bot.wait_for(name, check=check if fields else None, timeout=timeout),
                      f"no {wanted} within {timeout} s")


def expect_said(bot: Any, text: Union[str, Callable[[str], bool]],
                timeout: float = DEFAULT_TIMEOUT) -> "asyncio.Future":
    """The room hears the bot say ``text`` (a text, or a test of the text)."""
    matches = text if callable(text) else (lambda said: said == text)

    def check(sidFrom: str, sidTo: str, Messagetxt: str, Gesturetxt: str) -> bool:
        return sidFrom == bot.sidMine and matches(Messagetxt)
    return _asserting(bot.wait_for("actTalking", check=check, timeout=timeout),
                      f"the bot did not say {text!r} within {timeout} s")


def _asserting(waiting: "asyncio.Future", failure: str) -> "asyncio.Future":
    """The wait, failing a test with ``failure`` instead of TimedOut."""
    async def wait() -> Any:
        try:
            return await waiting
        except _native.TimedOut:
            raise AssertionError(failure) from None
    return asyncio.ensure_future(wait())


def _records() -> Dict[str, Any]:
    from ._dispatch import RECORDS
    return RECORDS
