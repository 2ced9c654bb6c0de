"""parleybot.Bot: the control on the program's asyncio event loop."""

from __future__ import annotations

import asyncio
import logging
from typing import Any, Callable, Optional

from . import _native
from ._dispatch import EVENTS, RECORDS, Dispatch, event_info, logger
from ._layer import BotLayer
from ._transport import SocketDriver

LoginRefused = _native.LoginRefused


def _check_credentials(password: Optional[str], passy: Optional[str], guest: bool) -> None:
    given = (password is not None) + (passy is not None) + bool(guest)
    if given != 1:
        raise ValueError("give exactly one of password=, passy= and guest=True")
    if not guest and not (password or passy):
        raise ValueError("the password or passy is empty")


class Bot(BotLayer, _native.Control):
    """One bot: every published method and property, events as handlers.

    Handlers are methods named ``on_<Event>`` (plain or ``async def``) with
    the published parameters in published order, or callables registered
    with :meth:`event`. ``Bot(**settings)`` takes the fields of
    :class:`Settings` as keyword arguments (``registration_host``,
    ``web_port``, ...), and the bot layer's ``prefix`` (of commands, "!" by
    default: a text, a list of texts or a callable given the message) and
    ``encoding`` (of message texts and replies, "latin-1" by default).
    """

    def __init__(self, **settings: Any) -> None:
        layer = BotLayer._layer_options(settings)
        driver = SocketDriver()
        super().__init__(_native.Settings(**settings), driver)
        driver.attach(self, self._socket_lost)
        self._driver = driver
        self._supervision = None
        self._dispatch = Dispatch()
        self._set_callbacks(self._dispatch.on_result, self._dispatch.on_error, self._notice,
                            self.show_message, self.diagnostic)
        self._login: Optional[asyncio.Future] = None
        self._closed_listeners: list = []
        self._stopped: Optional[asyncio.Event] = None
        # The login ends with Connected (or, refused, with the login notice).
        self._add_handler(event_info("Connected").id, self._logged_in)
        self._layer_start(**layer)
        cls = type(self)
        for info in EVENTS:
            if callable(getattr(cls, "on_" + info.name, None)):
                self._add_handler(info.id, getattr(self, "on_" + info.name))

    # --- what the host shows ----------------------------------------------

    def show_message(self, text: str) -> None:
        """A message box of the control; it counts as dismissed on return.

        Logged at INFO by default; override to show it elsewhere."""
        logger.info("message: %s", text)

    def diagnostic(self, text: str) -> None:
        """A failure inside a socket callback that ended the handling of one
        inbound unit. Logged at WARNING by default."""
        logger.warning("diagnostic: %s", text)

    # --- handlers ----------------------------------------------------------

    def event(self, name_or_handler: Any = None) -> Any:
        """Registers a handler: ``@bot.event("actTalking")``, or ``@bot.event``
        on a function named after the event (``actTalking`` or
        ``on_actTalking``)."""

        def register(handler: Callable, name: str) -> Callable:
            info = event_info(name[3:] if name.startswith("on_") and name[3:] in _names() else name)
            self._add_handler(info.id, handler)
            return handler

        if callable(name_or_handler):
            return register(name_or_handler, name_or_handler.__name__)
        if not isinstance(name_or_handler, str):
            raise TypeError("event() takes an event name or a function")
        event_info(name_or_handler)
        return lambda handler: register(handler, name_or_handler)

    def remove_handler(self, name: str, handler: Callable) -> bool:
        """Removes a handler added with :meth:`event`; False when it was not there."""
        return self._remove_handler(event_info(name).id, handler)

    def wait_for(self, name: str, check: Optional[Callable[..., bool]] = None,
                 timeout: Optional[float] = None) -> "asyncio.Future":
        """Waits for one event: ``args = await bot.wait_for("actTalking")``.

        Gives the event's arguments as a named tuple (fields named as
        published). ``check`` gets the arguments and says whether this is the
        one; after ``timeout`` seconds the wait raises asyncio.TimeoutError.
        The wait starts at the call, so an event raised between the call and
        the ``await`` is not missed."""
        info = event_info(name)
        record = RECORDS[name]
        loop = asyncio.get_running_loop()
        future = loop.create_future()

        def handler(*args: Any) -> None:
            if future.done():
                return
            try:
                if check is not None and not check(*args):
                    return
            except Exception as exc:  # the check's failure is the waiter's
                future.set_exception(exc)
                return
            future.set_result(record(*args))

        timer = None
        if timeout is not None:
            def expire() -> None:
                if not future.done():
                    future.set_exception(asyncio.TimeoutError(f"no {name} within {timeout} s"))
            timer = loop.call_later(timeout, expire)

        def finished(_: "asyncio.Future") -> None:
            self._remove_handler(info.id, handler)
            if timer is not None:
                timer.cancel()

        self._add_handler(info.id, handler)
        future.add_done_callback(finished)
        return future

    # --- one connection ----------------------------------------------------

    async def connect(self, address: str, port: int, userName: str, password: Optional[str] = None,
                      passy: Optional[str] = None, guest: bool = False, *, id_name: str = "",
                      id_location: str = "", id_email: str = "", avatar: str = "",
                      user_type: int = 0, timeout: Optional[float] = 30.0) -> None:
        """Connects and logs in once; returns when the bot is logged in.

        Give exactly one of ``password`` (the passy is fetched from the
        registration web server first), ``passy`` and ``guest=True``. A
        refused login raises :class:`LoginRefused`; a connection that fails
        or closes first raises ConnectionError. No reconnecting: see
        :meth:`run`."""
        _check_credentials(password, passy, guest)
        if passy is None and not guest:
            from ._account import retrieve_passy_with
            passy = await retrieve_passy_with(self.settings, userName, password, timeout)
        await asyncio.wait_for(
            self._log_in(address, port, userName, password or "", passy or "", guest, id_name,
                         id_location, id_email, avatar, user_type), timeout)

    async def _log_in(self, address: str, port: int, userName: str, password: str, passy: str,
                      guest: bool, id_name: str, id_location: str, id_email: str, avatar: str,
                      user_type: int) -> None:
        loop = asyncio.get_running_loop()
        login = self._login = loop.create_future()
        try:
            self.Connect(address, port, userName, password, passy, id_name, id_location, id_email,
                         "", avatar, user_type, guest)
            await login
        finally:
            if self._login is login:
                self._login = None

    def _logged_in(self, *args: str) -> None:
        if self._login is not None and not self._login.done():
            self._login.set_result(args[3])
        if self._supervision is not None:
            self._supervision.logged_in()

    def _notice(self, kind: str, fields: dict) -> None:
        if kind != "login" or fields["logged_in"]:
            return  # a login that succeeded also raises Connected
        if self._login is not None and not self._login.done():
            self._login.set_exception(LoginRefused("the chat server refused the login"))
        if self._supervision is not None:
            self._supervision.login_refused()

    def _socket_lost(self, reason: str) -> None:
        if self._on_web_server():
            return  # a web server closing after its reply is the normal end of it
        if self._login is not None and not self._login.done():
            self._login.set_exception(ConnectionError(reason))
        for listener in list(self._closed_listeners):
            listener(reason)

    def _on_web_server(self) -> bool:
        s = self.settings
        return self._remote_host in (s.registration_host, s.members_host)

    # --- staying online ----------------------------------------------------

    async def run(self, address: str, port: int, userName: str, password: Optional[str] = None,
                  passy: Optional[str] = None, guest: bool = False, *, room: Optional[str] = None,
                  room_number: int = 1, id_name: str = "", id_location: str = "",
                  id_email: str = "", avatar: str = "", user_type: int = 0,
                  **supervision: Any) -> None:
        """Connects, stays online and returns when :meth:`stop` is called.

        Reconnects after a drop, goes back to the room it was in (or to
        ``room``/``room_number`` after each login) and paces what it sends,
        by the supervision policy. Its settings are keyword arguments:
        ``login_deadline``, ``stable_session``, ``max_age`` and
        ``silence_timeout`` (seconds), ``rate`` (commands a second),
        ``burst``, ``queue_limit``, and the reconnect backoff
        ``backoff_base``, ``backoff_cap`` (seconds), ``max_attempts`` (0:
        never give up) and ``seed``. While it runs, the command methods
        (actTalk, trgIM, rmgotoURL, ...) wait their turn in the paced queue;
        a full queue raises :class:`SendRefused`. A refused login raises
        :class:`LoginRefused`; giving up raises ConnectionError."""
        from ._supervise import Supervision
        _check_credentials(password, passy, guest)
        if self._supervision is not None:
            raise RuntimeError("this bot is already running")
        supervision_run = Supervision(self, dict(address=address, port=port, userName=userName,
                                                 password=password or "", passy=passy or "",
                                                 guest=guest, id_name=id_name,
                                                 id_location=id_location, id_email=id_email,
                                                 avatar=avatar, user_type=user_type),
                                      room, room_number, supervision)
        self._stopped = asyncio.Event()
        try:
            await supervision_run.run(self._stopped)
        finally:
            self._stopped = None

    def _driver_received(self, listener: Optional[Callable[[], None]]) -> None:
        self._driver.on_received = listener

    def stop(self) -> None:
        """Ends :meth:`run`: disconnects and makes it return."""
        if self._stopped is not None:
            self._stopped.set()
        elif self._socket_state != 0:
            self.Disconnect()


def _names() -> set:
    return {e.name for e in EVENTS}


# While run() is active the command methods (no result, no in/out argument,
# not an account or connection method) go through the paced queue.
_DIRECT = {"accountRetrievePassy", "accountSignup", "accountchangePassword", "Connect", "Disconnect"}
PACED = tuple(name for name, result, _, args in _native.surface()["methods"]
              if result == "Void" and name not in _DIRECT and not any(a[2] == "inout" for a in args))


def _paced(name: str) -> Callable:
    native = getattr(_native.Control, name)

    def method(self: Bot, *args: Any, **kwargs: Any) -> None:
        supervision = self._supervision
        if supervision is None:
            return native(self, *args, **kwargs)
        supervision.send(name, native, args, kwargs)

    method.__name__ = method.__qualname__ = name
    method.__doc__ = (native.__doc__ or "") + (
        "\n\nWhile run() is active the call waits its turn in the paced queue.")
    return method


for _name in PACED:
    setattr(Bot, _name, _paced(_name))
