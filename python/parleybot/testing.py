"""parleybot.testing: the reference servers in the process, for tests.

    async with ReferenceServer(accounts={"alice": "secret"}) as server:
        bot = parleybot.Bot(**server.settings())
        await bot.connect(server.host, server.chat_port, "alice", password="secret")

The chat server and the account web server run on threads of the process,
on free loopback ports; no network is needed.
"""

from __future__ import annotations

from typing import Dict, List, Mapping, Optional, Tuple

from . import _native
from ._cassette import BadCassette, Cassette, CassetteMismatch

__all__ = ["ReferenceServer", "Cassette", "CassetteMismatch", "BadCassette"]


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
