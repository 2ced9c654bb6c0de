"""The control's one TCP connection, as an asyncio transport.

The native socket (PySocket) keeps what the control reads; this driver does
the I/O on the running event loop and reports back at once: the control's
connect handler runs in connection_made, its arrival handler in
data_received, and a close or a failed connection reaches it before the
bot's own close notice. Each connection carries a token: after close() or a
new connect(), whatever the old connection still reports is ignored, so
the control may close, reconnect or drop the bot from inside any callback.

With a proxy, the connection goes to the proxy first and the control hears
of it only once the SOCKS5 handshake has connected us to the target; the
bytes that came with the proxy's reply are the target's first bytes.
"""

from __future__ import annotations

import asyncio
import os
import re
import socket
import threading
from typing import Callable, Optional

from ._proxy import Proxy


class _Protocol(asyncio.Protocol):
    __slots__ = ("_driver", "_token", "_handshake", "_transport")

    def __init__(self, driver: "SocketDriver", token: int, handshake=None) -> None:
        self._driver = driver
        self._token = token
        self._handshake = handshake  # while the proxy connects us
        self._transport: Optional[asyncio.Transport] = None

    def connection_made(self, transport: asyncio.BaseTransport) -> None:
        self._transport = transport  # type: ignore[assignment]
        if self._handshake is None:
            self._driver._made(self._token, transport)
            return
        greeting = self._handshake.greeting()
        if self._handshake.state == "failed":
            self._proxy_failed(f"refused before connecting: {self._handshake.error}")
        else:
            transport.write(greeting)  # type: ignore[attr-defined]

    def data_received(self, data: bytes) -> None:
        if self._handshake is not None:
            self._proxy_step(data)
            return
        self._deliver(data)

    def _deliver(self, data: bytes) -> None:
        driver = self._driver
        if driver._token == self._token:
            if driver.on_received is not None:
                driver.on_received()
            driver._control._socket_arrived(data)

    def _proxy_step(self, data: bytes) -> None:
        handshake = self._handshake
        answer = handshake.receive(data)
        if answer:
            self._transport.write(answer)
        if handshake.state == "failed":
            self._proxy_failed(handshake.error)
        elif handshake.state == "done":
            self._handshake = None
            self._driver._made(self._token, self._transport)
            rest = handshake.take_target_bytes()
            if rest:
                self._deliver(rest)

    def _proxy_failed(self, why: str) -> None:
        self._driver._lost(self._token, f"{self._driver._proxy_name()}: {why}")
        self._transport.close()

    def eof_received(self) -> Optional[bool]:
        return False  # close our end too; connection_lost follows

    def connection_lost(self, exc: Optional[BaseException]) -> None:
        if self._handshake is not None:
            what = "closed during the handshake" if exc is None else str(exc)
            self._driver._lost(self._token, f"{self._driver._proxy_name()}: {what}")
            return
        target = self._driver.target
        self._driver._lost(self._token, f"{target} closed the connection" if exc is None
                           else f"the connection to {target} failed: {exc}")


class SocketDriver:
    """connect / close / send for the native socket, on the running loop."""

    def __init__(self, proxy: Optional[Proxy] = None) -> None:
        self._proxy = proxy
        self._control = None
        # The loop the connections run on and its thread, from the first
        # connect: the transport may be written from that thread only.
        self.loop: Optional[asyncio.AbstractEventLoop] = None
        self.thread: Optional[int] = None
        # Why the last connection failed or closed, as the close reported it.
        self.last_failure = ""
        self.target = ""  # the host:port of the last connect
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
        self.loop, self.thread = loop, threading.get_ident()
        self._drop()
        self.last_failure = ""
        self.target = f"{host}:{port}"
        token = self._token
        self._opening = loop.create_task(self._open(loop, host, port, token))

    def close(self) -> None:
        self._drop()

    def send(self, data: bytes) -> None:
        if self._transport is not None:
            self._transport.write(data)

    # --- the connection ----------------------------------------------------

    async def _open(self, loop: asyncio.AbstractEventLoop, host: str, port: int, token: int) -> None:
        proxy = self._proxy
        try:
            if proxy is None:
                await loop.create_connection(lambda: _Protocol(self, token), host, port)
            else:
                handshake = proxy.handshake(host, port)
                await loop.create_connection(lambda: _Protocol(self, token, handshake),
                                             proxy.host, proxy.port)
        except asyncio.CancelledError:
            pass
        except OSError as e:
            where = self._proxy_name() if proxy is not None else f"{host}:{port}"
            self._lost(token, f"cannot connect to {where}: {_cause(e)}")

    def _proxy_name(self) -> str:
        return f"the proxy {self._proxy.host}:{self._proxy.port}"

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
        self.last_failure = reason
        self._control._socket_closed()
        if self.on_closed is not None:
            self.on_closed(reason)


def _cause(e: OSError) -> str:
    """What went wrong, in the system's words ("Connection refused")."""
    if isinstance(e, socket.gaierror):  # an unknown host
        return f"cannot resolve the host ({e.strerror or e})"
    if e.errno:
        return os.strerror(e.errno)
    # One failure per address of the host: "Multiple exceptions: [Errno 111] ..."
    codes = re.findall(r"\[Errno (\d+)\]", str(e))
    if codes:
        return os.strerror(int(codes[0]))
    return str(e) or type(e).__name__
