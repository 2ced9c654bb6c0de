"""The control's one TCP connection, as an asyncio transport.

The native socket (PySocket) keeps what the control reads; this driver does
the I/O on the running event loop and reports back at once: the control's
connect handler runs in connection_made, its arrival handler in
data_received, and a close or a failed connection reaches it before the
bot's own close notice. Each connection carries a token: after close() or a
new connect(), whatever the old connection still reports is ignored, so
the control may close, reconnect or drop the bot from inside any callback.
"""

from __future__ import annotations

import asyncio
from typing import Callable, Optional


class _Protocol(asyncio.Protocol):
    __slots__ = ("_driver", "_token")

    def __init__(self, driver: "SocketDriver", token: int) -> None:
        self._driver = driver
        self._token = token

    def connection_made(self, transport: asyncio.BaseTransport) -> None:
        self._driver._made(self._token, transport)

    def data_received(self, data: bytes) -> None:
        driver = self._driver
        if driver._token == self._token:
            if driver.on_received is not None:
                driver.on_received()
            driver._control._socket_arrived(data)

    def eof_received(self) -> Optional[bool]:
        return False  # close our end too; connection_lost follows

    def connection_lost(self, exc: Optional[BaseException]) -> None:
        self._driver._lost(self._token, "closed by the server" if exc is None else str(exc))


class SocketDriver:
    """connect / close / send for the native socket, on the running loop."""

    def __init__(self) -> None:
        self._control = None
        self._token = 0
        self._transport: Optional[asyncio.Transport] = None
        self._opening: Optional[asyncio.Task] = None
        # Told after the control has heard of a close it did not ask for:
        # the peer closed, the connection failed or was refused.
        self.on_closed: Optional[Callable[[str], None]] = None
        # Told when bytes arrive, before the control reads them.
        self.on_received: Optional[Callable[[], None]] = None

    def attach(self, control, on_closed: Callable[[str], None]) -> None:
        self._control = control
        self.on_closed = on_closed

    # --- called by the control ---------------------------------------------

    def connect(self, host: str, port: int) -> None:
        loop = asyncio.get_running_loop()
        self._drop()
        token = self._token
        self._opening = loop.create_task(self._open(loop, host, port, token))

    def close(self) -> None:
        self._drop()

    def send(self, data: bytes) -> None:
        if self._transport is not None:
            self._transport.write(data)

    # --- the connection ----------------------------------------------------

    async def _open(self, loop: asyncio.AbstractEventLoop, host: str, port: int, token: int) -> None:
        try:
            await loop.create_connection(lambda: _Protocol(self, token), host, port)
        except asyncio.CancelledError:
            pass
        except OSError as e:
            self._lost(token, e.strerror or str(e))

    def _drop(self) -> None:
        self._token += 1
        if self._opening is not None:
            self._opening.cancel()
            self._opening = None
        if self._transport is not None:
            self._transport.close()  # sends what is queued, then closes
            self._transport = None

    def _made(self, token: int, transport: asyncio.BaseTransport) -> None:
        if token != self._token:
            transport.close()
            return
        self._opening = None
        self._transport = transport  # type: ignore[assignment]
        self._control._socket_connected()

    def _lost(self, token: int, reason: str) -> None:
        if token != self._token:
            return
        self._token += 1
        self._opening = None
        self._transport = None
        self._control._socket_closed()
        if self.on_closed is not None:
            self.on_closed(reason)
