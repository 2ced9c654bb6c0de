"""The SOCKS5 proxy of a bot's connections (chat and web alike).

The address and the credentials are checked when the bot (or the account
request) is built; the handshake itself is the C++ socket's
(_native.Socks5Handshake). The password is a secret: it is kept here only,
never in Settings, and no repr, log line or error message shows it.
"""

from __future__ import annotations

import os
from typing import Optional

from . import _native

PASSWORD_VARIABLE = "PARLEYBOT_PROXY_PASSWORD"
_LIMIT = 255  # a user name or password in the SOCKS5 user/password method


class Proxy:
    """Where the connections go first, and how we log in there."""

    __slots__ = ("host", "port", "user", "_password")

    def __init__(self, host: str, port: int, user: str, password: str) -> None:
        self.host, self.port, self.user, self._password = host, port, user, password

    def handshake(self, target_host: str, target_port: int) -> "_native.Socks5Handshake":
        return _native.Socks5Handshake(target_host, target_port, self.user, self._password)

    def secret(self) -> str:
        """The password, for the recorder to keep out of its file."""
        return self._password

    def __repr__(self) -> str:
        secret = ", password=***" if self._password else ""
        return f"Proxy({self.host}:{self.port}, user={self.user!r}{secret})"


def _length(value: str) -> int:
    return len(value.encode("latin-1", "replace"))


def proxy_for(settings: "_native.Settings", password: Optional[str]) -> Optional[Proxy]:
    """The proxy the settings name, with its password (the argument, else the
    environment's PARLEYBOT_PROXY_PASSWORD); None to connect directly."""
    if password is not None and not isinstance(password, (str, bytes)):
        raise _native.WrongType(f"proxy_password takes a str, not {type(password).__name__}")
    if isinstance(password, bytes):
        password = password.decode("latin-1")
    user = settings.proxy_user
    if not settings.proxy:
        if user or password:
            raise _native.InvalidArgument("proxy_user and proxy_password need proxy=socks5://HOST:PORT")
        return None
    host, port = _native.proxy_address(settings.proxy)
    if password is None and user:
        password = os.environ.get(PASSWORD_VARIABLE)
    if password and not user:
        raise _native.InvalidArgument("proxy_password needs proxy_user")
    if user and not password:
        raise _native.InvalidArgument(
            f"proxy_user needs proxy_password (or {PASSWORD_VARIABLE} in the environment)")
    if _length(user) > _LIMIT:
        raise _native.InvalidArgument(f"proxy_user takes at most {_LIMIT} bytes")
    if password and _length(password) > _LIMIT:
        raise _native.InvalidArgument(f"proxy_password takes at most {_LIMIT} bytes")
    return Proxy(host, port, user, password or "")
