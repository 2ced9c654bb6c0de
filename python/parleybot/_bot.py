"""parleybot.Bot: the control on the program's asyncio event loop."""

from __future__ import annotations

import asyncio
import concurrent.futures
import weakref
from typing import Any, Callable, Optional, Union

from . import _methods, _native
from ._dispatch import EVENTS, RECORDS, Dispatch, EventName, event_info
from ._methods import check_thread
from ._cassette import active_cassette
from ._proxy import proxy_for
from ._layer import BotLayer
from ._recording import Recorder, RecordingDriver
from ._transport import SocketDriver
from ._watch import BotLog, Counters, serve_metrics

LoginRefused = _native.LoginRefused


def _check_credentials(password: Optional[str], passy: Optional[str], guest: bool) -> None:
    given = (password is not None) + (passy is not None) + bool(guest)
    if given != 1:
        raise _native.InvalidArgument("give exactly one of password=, passy= and guest=True")
    if not guest and not (password or passy):
        raise _native.InvalidArgument("the password or passy is empty")


class Bot(BotLayer, _native.Control):
    """One bot: every published method and property, events as handlers.

    Handlers are methods named ``on_<Event>`` (plain or ``async def``) with
    the published parameters in published order, or callables registered
    with :meth:`event`. ``Bot(**settings)`` takes the fields of
    :class:`Settings` as keyword arguments (``registration_host``,
    ``web_port``, ...), the bot layer's ``prefix`` (of commands, "!" by
    default: a text, a list of texts or a callable given the message),
    ``encoding`` (of message texts and replies, "latin-1" by default),
    ``store`` (the path of the store file, see docs/bot_python.md; in
    memory without one), and
    ``record`` (a file the session is recorded to, docs/recording.md) and
    ``proxy_password``, the password at the SOCKS5
    proxy of ``proxy``/``proxy_user`` (default: the environment's
    ``PARLEYBOT_PROXY_PASSWORD``); it is kept apart from the settings and
    never shown. ``metrics="HOST:PORT"`` serves the bot's metrics there
    (``/metrics`` in Prometheus' text format, ``/healthz`` 200 while logged
    in; port 0: any free one, :attr:`metrics_port` says which).

    :attr:`logger` is the bot's ``parleybot`` logger: each record carries
    the bot's name and SID (``record.bot``, ``record.sid``).

    The bot belongs to the event loop it connects on: call its methods from
    that loop's thread, and from any other thread through :meth:`post`.
    """

    def __init__(self, *, proxy_password: Optional[str] = None, record: Optional[str] = None,
                 metrics: Optional[str] = None, **settings: Any) -> None:
        layer = BotLayer._layer_options(settings)
        fixed = _native.Settings(**settings)
        self._proxy = proxy_for(fixed, proxy_password)
        self._cassette = active_cassette()
        if self._cassette is not None:
            record, clock = self._cassette._bot_made()
            if clock is not None:
                layer["clock"] = clock
        self._recorder = None
        if record is not None:
            self._recorder = Recorder(record, (fixed.registration_host, fixed.members_host))
            self._recorder.add_secret(self._proxy.secret() if self._proxy else None)
        driver = self._new_driver()
        super().__init__(fixed, driver)
        driver.attach(self, self._socket_lost)
        self._driver = driver
        self._supervision = None
        self._log_name = ""  # the login name given, for the log
        self._log_sid = ""   # while logged in
        self.logger = BotLog(lambda: self._log_name, lambda: self._log_sid)
        self._counters = Counters()
        self._dispatch = Dispatch(self.logger)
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
            if _methods.is_handler(getattr(cls, "on_" + info.name, None)):
                self._add_handler(info.id, getattr(self, "on_" + info.name))
        me = weakref.ref(self)  # the server's thread keeps no bot alive
        self._counters.socket_open = lambda: me() is not None and me()._socket_state != 0
        self._metrics = serve_metrics(metrics, self._counters, lambda: me()._counts())
        if self._metrics is not None:
            weakref.finalize(self, self._metrics.close)

    @property
    def metrics_port(self) -> Optional[int]:
        """The port the metrics are served on; None without ``metrics=``."""
        return self._metrics.port if self._metrics is not None else None

    # --- recording and replay ----------------------------------------------

    def _new_driver(self) -> Any:
        """A socket driver for one of the bot's controls: the chat's, or a
        web flow's; recorded with record=, played by a replaying cassette."""
        if self._cassette is not None and not self._cassette.recording:
            return self._cassette._replay_driver()
        driver = SocketDriver(self._proxy)
        return RecordingDriver(self._recorder, driver) if self._recorder is not None else driver

    def _note_secrets(self, *secrets: Optional[str]) -> None:
        if self._recorder is not None:
            for secret in secrets:
                self._recorder.add_secret(secret)

    # --- what the host shows ----------------------------------------------

    def show_message(self, text: str) -> None:
        """A message box of the control; it counts as dismissed on return.

        Logged at INFO by default; override to show it elsewhere."""
        self.logger.info("message: %s", text)

    def diagnostic(self, text: str) -> None:
        """A failure inside a socket callback that ended the handling of one
        inbound unit. Logged at WARNING by default."""
        self.logger.warning("diagnostic: %s", text)

    # --- handlers ----------------------------------------------------------

    def event(self, name_or_handler: "Union[EventName, Callable, None]" = None) -> Any:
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

    def remove_handler(self, name: EventName, handler: Callable) -> bool:
        """Removes a handler added with :meth:`event`; False when it was not there."""
        return self._remove_handler(event_info(name).id, handler)

    def wait_for(self, name: EventName, check: Optional[Callable[..., bool]] = None,
                 timeout: Optional[float] = None) -> "asyncio.Future":
        """Waits for one event: ``args = await bot.wait_for("actTalking")``.

        Gives the event's arguments as a named tuple (fields named as
        published). ``check`` gets the arguments and says whether this is the
        one; after ``timeout`` seconds the wait raises :class:`TimedOut` (a
        TimeoutError). A wait nobody awaits is dropped quietly.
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
                    future.set_exception(_native.TimedOut(f"no {name} within {timeout} s"))
            timer = loop.call_later(timeout, expire)

        def finished(done: "asyncio.Future") -> None:
            self._remove_handler(info.id, handler)
            if timer is not None:
                timer.cancel()
            if not done.cancelled():
                done.exception()  # retrieved: an awaiter still gets it, nobody else is told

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
        or closes first raises :class:`ConnectionFailed`; no login within
        ``timeout`` seconds raises :class:`TimedOut`. A connect that fails,
        times out or is cancelled leaves the bot disconnected. No
        reconnecting: see :meth:`run`."""
        check_thread(self, "connect")
        _check_credentials(password, passy, guest)
        self._note_secrets(password, passy)
        self._store_begin()
        try:
            await asyncio.wait_for(
                self._fetch_and_log_in(address, port, userName, password, passy, guest, id_name,
                                       id_location, id_email, avatar, user_type, timeout), timeout)
        except asyncio.TimeoutError:
            raise _native.TimedOut(f"no login to {address}:{port} as {userName!r} within "
                                   f"{timeout} s") from None

    async def _fetch_and_log_in(self, address: str, port: int, userName: str,
                                password: Optional[str], passy: Optional[str], guest: bool,
                                id_name: str, id_location: str, id_email: str, avatar: str,
                                user_type: int, timeout: Optional[float]) -> None:
        if passy is None and not guest:
            from ._account import retrieve_passy_with
            passy = await retrieve_passy_with(self.settings, self._proxy, userName, password, timeout,
                                              new_driver=self._new_driver)
            self._note_secrets(passy)
        await self._log_in(address, port, userName, password or "", passy or "", guest, id_name,
                           id_location, id_email, avatar, user_type)

    async def _log_in(self, address: str, port: int, userName: str, password: str, passy: str,
                      guest: bool, id_name: str, id_location: str, id_email: str, avatar: str,
                      user_type: int) -> None:
        loop = asyncio.get_running_loop()
        login = self._login = loop.create_future()
        self._log_name = userName
        try:
            self.Connect(address, port, userName, password, passy, id_name, id_location, id_email,
                         "", avatar, user_type, guest)
            await login
        finally:
            if self._login is login:
                self._login = None
            # Failed, timed out or cancelled: no half-open session stays behind
            # to log in later.
            logged_in = login.done() and not login.cancelled() and login.exception() is None
            if not logged_in and self._socket_state != 0:
                self.Disconnect()

    def _logged_in(self, *args: str) -> None:
        self._log_sid = args[3]
        self._counters.online = True
        self._counters.logins += 1
        self.logger.info("logged in (SID %s)", args[3])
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
        self._counters.online = False
        self._log_sid = ""
        if self._login is not None and not self._login.done():
            self._login.set_exception(_native.ConnectionFailed(reason))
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
        :class:`LoginRefused`; giving up raises :class:`ConnectionFailed`.

        ``room`` is the one room to be in after each login: a ``rmgotoURL``
        into a room while running (from a ``Connected`` handler too) replaces
        it, so each login enters one room once."""
        from ._supervise import Supervision
        check_thread(self, "run")
        _check_credentials(password, passy, guest)
        self._note_secrets(password, passy)
        if self._supervision is not None:
            raise RuntimeError("this bot is already running")
        supervision_run = Supervision(self, dict(address=address, port=port, userName=userName,
                                                 password=password or "", passy=passy or "",
                                                 guest=guest, id_name=id_name,
                                                 id_location=id_location, id_email=id_email,
                                                 avatar=avatar, user_type=user_type),
                                      room, room_number, supervision)
        self._stopped = asyncio.Event()
        self._store_begin()
        try:
            await supervision_run.run(self._stopped)
        finally:
            self._stopped = None
            self._store_stop()

    def _driver_received(self, listener: Optional[Callable[[], None]]) -> None:
        self._driver.on_received = listener

    def stop(self) -> None:
        """Ends :meth:`run`: disconnects and makes it return. The handlers'
        tasks still running are cancelled."""
        check_thread(self, "stop")
        self._dispatch.cancel()
        self._cancel_layer_tasks()  # commands still running are handlers' tasks too
        if self._stopped is not None:
            self._stopped.set()
        elif self._socket_state != 0:
            self.Disconnect()
        self._store_stop()
        if self._recorder is not None:
            self._recorder.flush()

    def post(self, fn: Callable[..., Any], *args: Any) -> "concurrent.futures.Future":
        """Runs ``fn(*args)`` on the bot's event loop, from any thread; the
        way to call the bot's methods from another thread:
        ``bot.post(bot.actTalk, "hello", "")``. Gives a
        concurrent.futures.Future of its result (of the coroutine's result
        when ``fn`` returns one)."""
        loop = self._driver.loop
        if loop is None or loop.is_closed():
            raise _native.WrongThread("post() needs the bot's event loop: connect or run it first")
        result: concurrent.futures.Future = concurrent.futures.Future()

        def call() -> None:
            if not result.set_running_or_notify_cancel():
                return
            try:
                value = fn(*args)
            except BaseException as exc:  # the caller's to see, through the future
                result.set_exception(exc)
                return
            if asyncio.iscoroutine(value):
                task = loop.create_task(value)
                task.add_done_callback(lambda t: _settle(result, t))
            else:
                result.set_result(value)

        loop.call_soon_threadsafe(call)
        return result


def _settle(result: "concurrent.futures.Future", task: "asyncio.Task") -> None:
    if task.cancelled():
        result.cancel()
    elif task.exception() is not None:
        result.set_exception(task.exception())
    else:
        result.set_result(task.result())


def _names() -> set:
    return {e.name for e in EVENTS}


_methods.install(Bot)
_methods.install_event_handlers(Bot, EVENTS)
