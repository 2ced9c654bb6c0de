"""Bot.run: the supervision policy driven from asyncio.

The policy (parleybot._native.Supervisor, the same state machine the C++
Runner drives) decides; this driver tells it what happened, carries out its
actions in order and keeps one timer armed for its next wakeup:

- fetch_passy: the account coroutine, on a control of its own;
- connect: the bot's Connect with the passy; the login ends with Connected
  (login_succeeded) or the login notice (login_refused);
- close: Disconnect; send: a rejoin step or the program's queued call;
- retry, back_online, dropped: logged; end: run() returns (stopped) or
  raises (LoginRefused, ConnectionFailed).

While run() is active the bot's command methods go through the paced
queue (see Bot): rmgotoURL into a room, idSetID, idLoadAV and
palSubmitUserList are also remembered, and sent again after every login.
"""

from __future__ import annotations

import asyncio
from typing import Any, Callable, Dict, Optional, Tuple

from . import _native
from ._virtual_clock import VirtualClockLoop
from ._watch import calls_summary

# The policy's settings, as run() takes them (seconds for durations).
SETTINGS = ("login_deadline", "stable_session", "rate", "burst", "queue_limit", "max_age",
            "silence_timeout", "backoff_base", "backoff_cap", "max_attempts", "seed")


def _jitter_seed(bot) -> Optional[int]:
    """The backoff jitter's seed a recording keeps, or the one a replayed
    recording kept, so a replay waits as the recorded run did."""
    recorder = getattr(bot, "_recorder", None)
    if recorder is not None:
        return recorder.backoff_seed
    cassette = getattr(bot, "_cassette", None)
    if cassette is not None and not cassette.recording:
        return cassette.backoff_seed
    return None


class Supervision:
    def __init__(self, bot, login: Dict[str, Any], room: Optional[str], room_number: int,
                 settings: Dict[str, Any]) -> None:
        unknown = set(settings) - set(SETTINGS)
        if unknown:
            raise _native.WrongType(f"unknown supervision setting(s): {', '.join(sorted(unknown))} "
                                    f"(run() takes {', '.join(SETTINGS)})")
        self.bot = bot
        self.login = login
        self.passy = login["passy"]
        if "seed" not in settings and _jitter_seed(bot) is not None:
            settings = {**settings, "seed": _jitter_seed(bot)}
        self.policy = _native.Supervisor(**settings)
        loop = asyncio.get_running_loop()
        if isinstance(loop, VirtualClockLoop):
            self.policy.use_clock(loop.time)
        if room is not None:
            self.policy.go_to_room(room, room_number, 0, 0, False, "")
        self.pending: Dict[int, Tuple[Callable, tuple, dict]] = {}
        self.fetching: Optional[asyncio.Task] = None
        self.timer: Optional[asyncio.TimerHandle] = None
        self.ended: Optional[asyncio.Future] = None
        self.online = False
        self.log = bot.logger
        self.counters = bot._counters
        bot._log_name = login["userName"]

    # --- the run -------------------------------------------------------------

    async def run(self, stopped: asyncio.Event) -> None:
        loop = asyncio.get_running_loop()
        self.ended = loop.create_future()
        bot = self.bot
        bot._supervision = self
        bot._closed_listeners.append(self.socket_closed)
        bot._driver_received(self.received)
        self.counters.queued = lambda: self.policy.queued
        stopping = loop.create_task(stopped.wait())
        try:
            self.step(lambda p: p.start(not self.passy and not self.login["guest"]))
            await asyncio.wait([self.ended, stopping], return_when=asyncio.FIRST_COMPLETED)
            if not self.ended.done():
                self.step(lambda p: p.stop())
            await self.ended
        finally:
            stopping.cancel()
            if self.timer is not None:
                self.timer.cancel()
            if self.fetching is not None:
                self.fetching.cancel()
            bot._supervision = None
            bot._closed_listeners.remove(self.socket_closed)
            bot._driver_received(None)
            self.counters.queued = lambda: 0
            if bot._socket_state != 0:
                bot.Disconnect()

    # --- inputs -----------------------------------------------------------

    def step(self, tell: Callable[[Any], None]) -> None:
        """Tells the policy one thing, then carries out what it answers."""
        if self.ended is None or self.ended.done():
            return
        tell(self.policy)
        self.carry_out()

    def received(self) -> None:
        self.policy.received()  # only moves the silence deadline; no action follows

    def socket_closed(self, reason: str) -> None:
        self.online = False
        self.step(lambda p: p.socket_closed(reason))

    def logged_in(self) -> None:
        self.online = True
        self.step(lambda p: p.login_succeeded())

    def login_refused(self) -> None:
        self.step(lambda p: p.login_refused())

    def send(self, call: str, method: Callable, args: tuple, kwargs: dict) -> None:
        """Queues a command method of the bot; it runs when the bucket lets it out."""
        rejoin = _REMEMBERED.get(call)
        if rejoin is not None:
            remember = rejoin(args, kwargs)
            if remember is not None:
                self.step(remember)
                return
        ident = self.policy.send(call)
        self.pending[ident] = (method, args, kwargs)
        self.carry_out()
        if self.online and ident in self.pending:
            self.counters.throttled += 1

    # --- actions -----------------------------------------------------------

    def carry_out(self) -> None:
        for action in self.policy.take_actions():
            getattr(self, "do_" + action[0])(*action[1:])
        self.arm()

    def arm(self) -> None:
        if self.timer is not None:
            self.timer.cancel()
            self.timer = None
        if self.ended is None or self.ended.done():
            return
        due = self.policy.next_wakeup()
        if due is not None:
            loop = asyncio.get_running_loop()
            self.timer = loop.call_later(max(0.0, due), lambda: self.step(lambda p: p.timer_fired()))

    def do_fetch_passy(self, attempt: int) -> None:
        from ._account import retrieve_passy_with
        if self.fetching is not None:
            self.fetching.cancel()

        async def fetch() -> None:
            try:
                self.passy = await retrieve_passy_with(self.bot.settings, self.bot._proxy,
                                                       self.login["userName"],
                                                       self.login["password"], None,
                                                       new_driver=self.bot._new_driver)
                self.bot._note_secrets(self.passy)
            except asyncio.CancelledError:
                return
            except _native.LoginRefused:
                self.step(lambda p: p.password_refused())
            except Exception as exc:
                self.step(lambda p: p.passy_not_fetched(str(exc) or type(exc).__name__))
            else:
                self.step(lambda p: p.passy_fetched())
            finally:
                if self.fetching is asyncio.current_task():
                    self.fetching = None

        self.fetching = asyncio.get_running_loop().create_task(fetch())

    def do_connect(self, attempt: int) -> None:
        login = self.login
        try:
            self.bot.Connect(login["address"], login["port"], login["userName"], login["password"],
                             self.passy, login["id_name"], login["id_location"],
                             login["id_email"], "", login["avatar"], login["user_type"],
                             login["guest"])
        except Exception as exc:
            self.step(lambda p: p.cannot_connect(str(exc)))

    def do_close(self, reason: str) -> None:
        self.online = False
        self.log.info("closing the connection: %s", reason)
        self.bot.Disconnect()

    def do_send(self, ident: int, call: str, step: Optional[Any]) -> None:
        try:
            if step is not None:
                _native.perform(self.bot, step)
            else:
                method, args, kwargs = self.pending.pop(ident)
                method(self.bot, *args, **kwargs)
        except Exception as exc:
            self.log.error("%s raised %s", call, type(exc).__name__, exc_info=exc)

    def do_retry(self, attempt: int, delay: float, reason: str) -> None:
        if self.fetching is not None:
            self.fetching.cancel()
            self.fetching = None
        self.log.warning("attempt %d failed (%s); the next in %.1f s", attempt, reason, delay)

    def do_back_online(self, attempts: int, offline: float) -> None:
        self.counters.reconnects += 1
        self.log.info("back online after %d attempt(s), %.1f s offline", attempts, offline)

    def do_dropped(self, reason: str, ids: list, calls: list) -> None:
        for ident in ids:
            self.pending.pop(ident, None)
        self.counters.dropped += len(calls)
        # Summed up: a full queue is a thousand calls.
        self.log.warning("%d queued call(s) dropped (%s): %s", len(calls), reason,
                         calls_summary(calls))

    def do_end(self, reason: str, text: str) -> None:
        if self.ended is None or self.ended.done():
            return
        if reason == "stopped":
            self.ended.set_result(None)
        elif reason in ("login_refused", "password_refused"):
            self.ended.set_exception(_native.LoginRefused(text or reason.replace("_", " ")))
        else:
            self.ended.set_exception(_native.ConnectionFailed(text or reason.replace("_", " ")))


# The published argument names of each method, from the descriptor table.
_ARGS = {name: tuple(a[0] for a in args) for name, _, _, args in _native.surface()["methods"]}


def _given(call: str, args: tuple, kwargs: dict) -> dict:
    given = dict(zip(_ARGS[call], args))
    given.update(kwargs)
    return given


def _room_step(args: tuple, kwargs: dict) -> Optional[Callable]:
    given = _given("rmgotoURL", args, kwargs)
    # Only the bot's own entry into a room is a place to go back to.
    if not given.get("Enterroom") or given.get("CustomXY") or given.get("sidFrom"):
        return None
    return lambda p: p.go_to_room(given["URL"], given["roomNum"], given.get("x", 0),
                                  given.get("y", 0), given.get("Privateroom", False),
                                  given.get("PrivateName", ""))


def _identity_step(args: tuple, kwargs: dict) -> Callable:
    given = _given("idSetID", args, kwargs)
    return lambda p: p.set_identity(given["name"], given["Location"], given["Email"])


def _avatar_step(args: tuple, kwargs: dict) -> Callable:
    given = _given("idLoadAV", args, kwargs)
    return lambda p: p.set_avatar(given["filePath"], given.get("AVnumber", ""))


def _buddy_step(args: tuple, kwargs: dict) -> Callable:
    given = _given("palSubmitUserList", args, kwargs)
    return lambda p: p.submit_buddy_list(given["usernum"], given["users"])


# The calls the policy remembers for the rejoin plan.
_REMEMBERED = {"rmgotoURL": _room_step, "idSetID": _identity_step, "idLoadAV": _avatar_step,
               "palSubmitUserList": _buddy_step}
