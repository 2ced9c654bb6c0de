"""The layer bot authors write in, on parleybot.Bot: the room model and its
events, messages, commands, conversations, the scheduler and movement.

The room model, the router, the conversations and the scheduler are
sans-I/O (parleybot._world, _commands, _conversation, _scheduler); this
mixin feeds them the control's events and carries out what they answer.
"""

from __future__ import annotations

import asyncio
import logging
import time
from typing import Any, Callable, Dict, List, Optional, Sequence, Tuple, Union

from . import _native
from ._command_line import CommandLine, parse
from ._commands import Command, Router, UsageError
from ._conversation import Conversations
from ._dispatch import event_info
from ._errors import Timeout
from ._movement import Goal, next_step
from ._remembering import Remembering
from ._scheduler import Job, Scheduler
from ._sid import Sid
from ._token_bucket import TokenBucket
from ._world import Occupant, Room, World, occupant_of_entity, position_of_notation

logger = logging.getLogger("parleybot")

Prefix = Union[str, Sequence[str], Callable[["Message"], Union[str, Sequence[str]]]]
LAYER_EVENTS = ("arrival", "departure", "room", "message")
# The pacing's default rate (commands a second): movement goals step at most this often.
DEFAULT_MOVE_RATE = 8.0


class Message:
    """Room talk or an instant message to the bot, from someone else."""
    __slots__ = ("author", "text", "channel", "_bot")

    def __init__(self, bot: Any, author: Occupant, text: str, channel: str) -> None:
        self.author, self.text, self.channel, self._bot = author, text, channel, bot

    async def reply(self, text: str) -> None:
        """Answers in the same channel: in the room, or by instant message."""
        self._bot._say(self.channel, self.author, text)

    def __repr__(self) -> str:
        return f"Message({self.channel}, {self.author.name!r}, {self.text!r})"


class Context:
    """One use of a command."""

    def __init__(self, bot: Any, message: Message, command: Command, prefix: str) -> None:
        self.bot, self.message, self.command, self.prefix = bot, message, command, prefix

    author = property(lambda self: self.message.author)
    channel = property(lambda self: self.message.channel)
    room = property(lambda self: self.bot.room)

    @property
    def user_data(self) -> Dict[str, Any]:
        """The author's mapping in the store, keyed by account or guest name."""
        if not self.author.name:
            # One mapping for everyone unnamed would mix their data.
            raise LookupError("user_data: the author's name is not known (not in the bot's room)")
        return self.bot.store.user(self.author.name)

    @property
    def room_data(self) -> Dict[str, Any]:
        """The mapping of the room the bot is in, keyed by its address."""
        room = self.bot.room
        if room is None:
            raise LookupError("room_data: the bot is in no room")
        return self.bot.store.room(room.address)

    async def reply(self, text: str) -> None:
        await self.message.reply(text)

    async def ask(self, text: str, timeout: Optional[float] = 30,
                  resume: Optional[str] = None) -> Message:
        """Says ``text`` and gives the author's next message in this channel;
        raises parleybot.Timeout when none comes within ``timeout`` seconds.

        With ``resume="handler_name"`` the question is kept in the store: an
        answer that comes after a restart (within the timeout) goes to the
        function registered under that name, as ``handler(message)``."""
        bot = self.bot
        kept = None
        if resume is not None:
            if timeout is None:
                raise ValueError("a question kept for a restart needs a timeout")
            kept = bot._keep_question(self.author.name, bot._channel_key(self.channel), text,
                                      timeout, resume)
        answer = bot._conversations.expect(self.author.sid, self.channel)
        try:
            await self.reply(text)
            return await asyncio.wait_for(answer, timeout)
        except asyncio.TimeoutError:
            raise Timeout(f"{self.author.name} did not answer within {timeout} s") from None
        except asyncio.CancelledError:
            if kept is not None:  # stopping: the answer goes to the handler, now or after a restart
                bot._question_orphaned(kept)
                kept = None
            raise
        finally:
            if kept is not None:
                bot._question_done(kept)


class BotLayer(Remembering):
    """The bot layer's part of parleybot.Bot (see Bot for the whole)."""

    @staticmethod
    def _layer_options(settings: Dict[str, Any]) -> Dict[str, Any]:
        """Takes the layer's own keyword arguments out of Bot(**settings)."""
        return {k: settings.pop(k) for k in ("prefix", "encoding", "store") if k in settings}

    def _layer_start(self, prefix: Prefix = "!", encoding: str = "latin-1",
                     clock: Callable[[], float] = time.time, store: Optional[str] = None) -> None:
        "".encode(encoding)  # an unknown encoding fails here, not at the first message
        self.prefix, self.encoding = prefix, encoding
        self._world = World()
        self._router = Router()
        self._conversations = Conversations()
        self._scheduler = Scheduler()
        self._clock = clock
        self._store_start(store)
        self._schedule_timer: Optional[asyncio.TimerHandle] = None
        self._listeners: Dict[str, List[Callable]] = {name: [] for name in LAYER_EVENTS}
        self._room_pending = False
        self._own_moves: List[Tuple[Tuple[int, int], asyncio.Future]] = []
        self._changed: Optional[asyncio.Event] = None
        self._goal_task: Optional[asyncio.Task] = None
        self._layer_tasks: set = set()
        for name, handler in (("cmdIn", self._unit), ("Connected", self._online),
                              ("roomChange", self._room_change), ("usrEnterance", self._entrance),
                              ("roomExiting", self._exiting), ("actMovement", self._movement),
                              ("idChange", self._identity), ("actTalking", self._talk),
                              ("usrIM", self._im)):
            self._add_handler(event_info(name).id, handler)
        self._closed_listeners.append(lambda reason: self._world.left())

    # --- the room model ----------------------------------------------------

    @property
    def room(self) -> Optional[Room]:
        """The room the bot is in, with its occupants; None outside a room."""
        return self._world.room if self.Connected else None

    @property
    def me(self) -> Optional[Occupant]:
        """The bot as an occupant of its room."""
        room = self.room
        return room.get(self.sidMine) if room is not None else None

    def listen(self, handler: Callable) -> Callable:
        """Registers a handler of on_arrival, on_departure, on_room or on_message,
        named after it: ``@bot.listen async def on_message(message): ...``"""
        name = handler.__name__[3:] if handler.__name__.startswith("on_") else handler.__name__
        if name not in self._listeners:
            raise ValueError(f"no bot event named {handler.__name__!r}; "
                             f"there are on_{', on_'.join(LAYER_EVENTS)}")
        self._listeners[name].append(handler)
        return handler

    def _emit(self, name: str, *args: Any) -> None:
        handlers = list(self._listeners[name])
        method = getattr(self, "on_" + name, None)
        if method is not None:
            handlers.insert(0, method)
        for handler in handlers:
            try:
                self._dispatch.on_result("on_" + name, handler(*args))
            except Exception as exc:
                self._dispatch.on_error("on_" + name, exc)

    def _unit(self, incomingdata: str) -> None:
        if self._world.unit():
            self._listing_read()

    def _listing_read(self) -> None:
        if self._room_pending and self._world.room is not None:
            self._room_pending = False
            self._emit("room", self._world.room)
            self._changed_now()

    def _room_change(self, Roomcorridor, Roomoutsid, Roominsid, roomName, roomURL, isitpr,
                     prName, roomType, roomNum, roomProperties) -> None:
        self._world.room_changed(roomURL, roomName, isitpr, prName)
        self._room_pending = True
        # The listing ends with its unit: at the next cmdIn, or when this read ends.
        asyncio.get_running_loop().call_soon(self._listing_read)

    def _entrance(self, User) -> None:
        occupant = occupant_of_entity(User)
        if self._world.entered(occupant) and occupant.sid != self.sidMine:
            self._emit("arrival", occupant)
            self._changed_now()

    def _exiting(self, idSid, URL) -> None:
        occupant = self._world.exited(idSid)
        if occupant is not None and occupant.sid != self.sidMine:
            self._emit("departure", occupant)
        self._changed_now()

    def _movement(self, sidFrom, sidTo, XY) -> None:
        self._world.moved(sidFrom, XY)
        if sidFrom == self.sidMine:
            point = position_of_notation(XY)
            for waited, future in list(self._own_moves):
                if waited == point and not future.done():
                    future.set_result(point)
        self._changed_now()

    def _identity(self, sidFrom, tmNick, tmLoc, tmEmail) -> None:
        self._world.identity_changed(sidFrom, tmNick, tmLoc, tmEmail)

    # --- messages ------------------------------------------------------------

    def _decode(self, text: str) -> str:
        if self.encoding == "latin-1":
            return text
        return text.encode("latin-1").decode(self.encoding, errors="replace")

    def _encode(self, text: str) -> str:
        return text.encode(self.encoding, errors="replace").decode("latin-1")

    def _say(self, channel: str, to: Occupant, text: str) -> None:
        if channel == "im":
            self.trgIM(to.sid, self._encode(text), "")
        else:
            self.actTalk(self._encode(text), "")

    def _talk(self, sidFrom, sidTo, Messagetxt, Gesturetxt) -> None:
        if sidFrom == self.sidMine:
            return
        room = self._world.room
        author = room.get(sidFrom) if room is not None else None
        if author is None:
            author = Occupant(name="", sid=Sid(sidFrom))
        self._message(Message(self, author, self._decode(Messagetxt), "room"))

    def _im(self, sidFrom, sidTo, nickFrom, nameFrom, sidType, Msg, Gest) -> None:
        sid = Sid.from_wire(sidFrom)
        if sid == self.sidMine or not Msg:
            return  # an empty one is a request for more information, not a message
        room = self._world.room
        author = room.get(sid) if room is not None else None
        if author is None:
            author = Occupant(name=nameFrom, sid=sid, nick=nickFrom,
                              guest=nameFrom.lower().endswith("_guest"))
        self._message(Message(self, author, self._decode(Msg), "im"))

    def _channel_key(self, channel: str) -> str:
        """Where a message was, as the store keeps it: the room address, or "im"."""
        room = self._world.room
        return "im" if channel == "im" or room is None else room.address

    def _message(self, message: Message) -> None:
        if self._conversations.offer(message):
            return  # an answer to ctx.ask goes to the one who asked
        if self._resumed_answer(message, self._channel_key(message.channel)):
            return
        self._emit("message", message)
        prefix = self.prefix(message) if callable(self.prefix) else self.prefix
        line = parse(message.text, prefix)
        if line is not None:
            self._start(self._use(message, line))

    def _cancel_layer_tasks(self) -> None:
        for task in list(self._layer_tasks):
            task.cancel()

    def _start(self, coroutine) -> None:
        task = asyncio.get_running_loop().create_task(coroutine)
        self._layer_tasks.add(task)
        task.add_done_callback(self._layer_tasks.discard)

    # --- commands ------------------------------------------------------------

    def command(self, name: Optional[str] = None, aliases: Sequence[str] = (),
                help: Optional[str] = None, cooldown: Optional[Tuple] = None,
                check: Optional[Callable] = None) -> Callable:
        """Makes a function a command: ``@bot.command()``, then
        ``async def add(ctx, a: int, b: int)``. See docs/bot_python.md."""
        if callable(name):  # @bot.command without parentheses
            self._router.add(Command(name))
            return name

        def register(func: Callable) -> Callable:
            self._router.add(Command(func, name, aliases, help, cooldown, check))
            return func
        return register

    @property
    def commands(self) -> List[Command]:
        return self._router.commands

    async def _use(self, message: Message, line: CommandLine) -> None:
        command = self._router.get(line.command)
        if command is None:
            if line.command == "help":
                name = line.args[0] if line.args else None
                await message.reply(self._router.help(line.prefix, name))
            return
        ctx = Context(self, message, command, line.prefix)
        try:
            refusal = await self._refusal(command, ctx)
            if refusal is not None:
                await ctx.reply(refusal)
                return
            try:
                args, kwargs = command.bind(line, ctx)
            except UsageError as e:
                await ctx.reply(f"usage: {command.usage(line.prefix)} ({e})")
                return
            if command.cooldown is not None:
                wait = command.cooldown.use(command.cooldown.key_of(ctx), self._clock())
                if wait is not None:
                    await ctx.reply(f"{line.prefix}{command.name} is cooling down: "
                                    f"try again in {max(1, round(wait))} s")
                    return
            result = command.func(ctx, *args, **kwargs)
            if asyncio.iscoroutine(result):
                result = await result
            if isinstance(result, str):
                await ctx.reply(result)
        except Exception as exc:
            self.logger.error("command %s raised %s", command.name, type(exc).__name__, exc_info=exc)
            try:
                await ctx.reply(f"sorry, {line.prefix}{command.name} failed")
            except Exception:
                pass

    async def _refusal(self, command: Command, ctx: Context) -> Optional[str]:
        if command.check is None:
            return None
        verdict = command.check(ctx)
        if asyncio.iscoroutine(verdict):
            verdict = await verdict
        if verdict is True:
            return None
        return verdict if isinstance(verdict, str) and verdict else "you may not use that command"

    # --- the scheduler -----------------------------------------------------

    def every(self, seconds: float, persistent: bool = False) -> Callable:
        """``@bot.every(seconds=60)``: runs the function every so many seconds
        while the bot is online (once on return for what fell due offline).
        ``persistent=True`` keeps its next time in the store under the
        function's name: after a restart it goes on from there."""
        def register(func: Callable) -> Callable:
            job = self._scheduler.every(seconds, func, self._clock())
            if persistent:
                self._persist_every(job, func.__name__)
            self._scheduled(job)
            return func
        return register

    def at(self, time_of_day: str, days: Optional[str] = None, tz: Any = None) -> Callable:
        """``@bot.at("09:30", days="mon-fri", tz=None)``: at a time of day, local
        time unless a zone (a name such as "Europe/Paris", or a tzinfo)."""
        def register(func: Callable) -> Callable:
            self._scheduled(self._scheduler.at(time_of_day, func, self._clock(), days, tz))
            return func
        return register

    def after(self, seconds: float, action: Any, *args: Any, persistent: bool = False) -> Job:
        """Runs a coroutine (or a function) once after ``seconds``; gives the
        job, whose cancel() removes it.

        ``bot.after(seconds, "name", *args, persistent=True)`` runs the
        function registered under that name (see :meth:`register`) with
        JSON-able arguments, and keeps it in the store: rescheduled after a
        restart. One persistent job per name: a new one replaces it."""
        if persistent or isinstance(action, str):
            if not isinstance(action, str):
                raise TypeError("a persistent job is named: bot.after(seconds, \"name\", *args, "
                                "persistent=True)")
            if seconds < 0:
                raise ValueError("after() takes a delay of 0 seconds or more")
            if not persistent:
                func = self._named(action)
                return self._scheduled(self._scheduler.after(seconds, lambda: func(*args),
                                                             self._clock()))
            return self._scheduled(self._persistent_after(action, args, self._clock() + seconds))
        if args:
            raise TypeError("arguments go with a named job: bot.after(seconds, \"name\", *args)")
        if asyncio.iscoroutine(action):
            coroutine = action
            action = lambda: coroutine  # noqa: E731 - awaited once, when it runs
        return self._scheduled(self._scheduler.after(seconds, action, self._clock()))

    def _scheduled(self, job: Job) -> Job:
        self._arm_schedule()
        return job

    def _online(self, userName, Password, EncryptedPassword, sID) -> None:
        self._tick()

    def _tick(self) -> None:
        for action in self._scheduler.tick(self._clock(), bool(self.Connected)):
            try:
                self._dispatch.on_result("scheduled job", action())
            except Exception as exc:
                self._dispatch.on_error("scheduled job", exc)
        self._arm_schedule()

    def _arm_schedule(self) -> None:
        try:
            loop = asyncio.get_running_loop()
        except RuntimeError:
            return  # armed at the login
        if self._schedule_timer is not None:
            self._schedule_timer.cancel()
            self._schedule_timer = None
        due = self._scheduler.next_wakeup(bool(self.Connected))
        if due is not None:
            self._schedule_timer = loop.call_later(max(0.0, due - self._clock()), self._tick)

    # --- movement ------------------------------------------------------------

    async def goto(self, x: int, y: int, timeout: Optional[float] = 10.0) -> None:
        """Moves the bot to (x, y), coordinates from 1; returns when the server
        tells the room of the move, or raises parleybot.Timeout."""
        for v in (x, y):
            if not isinstance(v, int) or not 1 <= v <= 0xFFFF:
                raise _native.InvalidArgument(f"a coordinate runs from 1 to 65535, not {v!r}")
        entry = ((x, y), asyncio.get_running_loop().create_future())
        self._own_moves.append(entry)
        try:
            self.actEnterRoom("", x, y)
            await asyncio.wait_for(entry[1], timeout)
        except asyncio.TimeoutError:
            raise Timeout(f"no notice of the move to ({x}, {y}) within {timeout} s") from None
        finally:
            self._own_moves.remove(entry)

    def follow(self, occupant: Occupant, distance: float = 50,
               rate: float = DEFAULT_MOVE_RATE) -> asyncio.Task:
        """Stays within ``distance`` of an occupant: one move per pacing slot
        (``rate`` moves a second at most), re-aimed when they move; ends when
        they leave or stop_moving() is called. Replaces any other goal."""
        return self._pursue(Goal(Sid(occupant.sid), float(distance), away=False), rate)

    def keep_away(self, occupant: Occupant, distance: float = 100,
                  rate: float = DEFAULT_MOVE_RATE) -> asyncio.Task:
        """Stays at least ``distance`` away from an occupant, as follow() does."""
        return self._pursue(Goal(Sid(occupant.sid), float(distance), away=True), rate)

    def stop_moving(self) -> None:
        """Ends the movement goal, if there is one."""
        if self._goal_task is not None:
            self._goal_task.cancel()
            self._goal_task = None

    def _pursue(self, goal: Goal, rate: float) -> asyncio.Task:
        if goal.distance <= 0:
            raise _native.InvalidArgument("the distance must be positive")
        self.stop_moving()
        self._goal_task = asyncio.get_running_loop().create_task(self._steps(goal, rate))
        return self._goal_task

    def _changed_now(self) -> None:
        if self._changed is not None:
            self._changed.set()

    async def _steps(self, goal: Goal, rate: float) -> None:
        loop = asyncio.get_running_loop()
        bucket = TokenBucket(rate, 1)
        self._changed = asyncio.Event()
        while True:
            self._changed.clear()
            room = self.room
            target = room.get(goal.target) if room is not None else None
            if target is None:
                return  # they left (or we did)
            me = room.get(self.sidMine)
            mine = me.position if me is not None else None
            step = next_step(goal, mine, target.position) if target.position else None
            if step is None or step == mine:
                await self._changed.wait()
                continue
            bucket.refill(loop.time())
            if not bucket.take():
                await asyncio.sleep(max(0.0, bucket.next_token() - loop.time()))
                continue
            try:
                await self.goto(*step)
            except Timeout:
                self.logger.warning("the move to %s was not confirmed", step)
