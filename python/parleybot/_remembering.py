"""The bot layer's store: bot.data, persistent jobs and questions kept for
an answer after a restart, on parleybot._store.Store.

Persistent jobs and resumed answers name their functions: a function
registered with ``@bot.register`` under its name (or a method of the
program's own Bot subclass, never one of parleybot.Bot's),
so a restarted program finds it again. A stored job is rescheduled when the
bot first connects or runs, once every decorator has registered its function.
"""

from __future__ import annotations

import asyncio
from typing import Any, Callable, Dict, Optional, Set, Tuple

from ._scheduler import Job
from ._store import FLUSH_INTERVAL, KeptQuestion, Store, StoreError, dump, logger


class Remembering:
    """The store's part of parleybot.Bot (see Bot for the whole)."""

    def _store_start(self, store: Optional[str]) -> None:
        self._store = Store(store)
        self._registered: Dict[str, Callable] = {}
        self._claimed_jobs: Set[str] = set()  # rescheduled by name in this process
        self._asking: Set[Tuple[str, str]] = set()  # questions awaited in this process
        self._jobs_resumed = False
        self._flush_timer: Optional[asyncio.TimerHandle] = None

    @property
    def store(self) -> Store:
        """The store: ``Bot(store="greeter.sqlite")``, in memory without a path."""
        return self._store

    @property
    def data(self) -> Dict[str, Any]:
        """The bot's own mapping of JSON-able values, kept in the store."""
        return self._store.bot

    def register(self, func: Callable, name: Optional[str] = None) -> Callable:
        """Registers a function by name (``@bot.register``) for
        ``bot.after(seconds, "name", *args, persistent=True)`` and for
        ``ctx.ask(..., resume="name")``."""
        self._registered[name or func.__name__] = func
        return func

    def _named(self, name: str) -> Callable:
        func = self._registered.get(name)
        if func is None and not _framework_name(name):
            func = getattr(self, name, None)  # a method the program's own bot class defines
        if not callable(func):
            raise ValueError(f"no function registered as {name!r}: decorate it with @bot.register")
        return func

    def flush(self) -> None:
        """Writes the store's changes now (run() and stop() do it too)."""
        self._store.flush()

    # --- persistent jobs ---------------------------------------------------

    def _persist_every(self, job: Job, name: str) -> None:
        """Keeps an every-job under its function's name; after a restart it
        goes on from the time it was due then."""
        store = self._store
        stored = store.job(name)
        if stored is not None:
            job.due = stored.due
        store.keep_job(name, [], job.due)
        self._claimed_jobs.add(name)
        action = job.action

        def run() -> Any:
            store.keep_job(name, [], job.due)  # the scheduler has moved it on
            return action()
        job.action = run
        job.name = name
        job.on_cancel = lambda: store.drop_job(name)

    def _persistent_after(self, name: str, arguments: tuple, due: float) -> Job:
        func = self._named(name)
        dump(list(arguments))  # refused here, not at the flush
        store = self._store
        for earlier in self._scheduler.jobs:
            if earlier.name == name:  # one per name: its row is the new job's now
                earlier.on_cancel = None
                earlier.cancel()
        store.keep_job(name, list(arguments), due)
        self._claimed_jobs.add(name)

        def run() -> Any:
            store.drop_job(name)
            return func(*arguments)
        job = self._scheduler.after(max(0.0, due - self._clock()), run, self._clock())
        job.name = name
        job.on_cancel = lambda: store.drop_job(name)
        return job

    def _resume_jobs(self) -> None:
        if self._jobs_resumed:
            return
        self._jobs_resumed = True
        for stored in self._store.jobs():
            if stored.name in self._claimed_jobs:
                continue
            try:
                arguments = stored.arguments if isinstance(stored.arguments, list) else [stored.arguments]
                self._scheduled(self._persistent_after(stored.name, tuple(arguments), stored.due))
            except ValueError as e:
                logger.warning("store: the kept job %r is not rescheduled: %s", stored.name, e)

    # --- questions -----------------------------------------------------------

    def _keep_question(self, asked: str, channel: str, text: str, timeout: float,
                       handler: str) -> KeptQuestion:
        self._named(handler)  # a name that resolves to nothing fails at the ask
        question = KeptQuestion(asked, channel, text, self._clock() + timeout, handler)
        self._store.keep_question(question)
        self._asking.add((asked, channel))
        return question

    def _question_done(self, question: KeptQuestion) -> None:
        key = (question.asked, question.channel)
        if self._store.question(*key) is question:  # not replaced by a later ask
            self._store.drop_question(*key)
            self._asking.discard(key)

    def _question_orphaned(self, question: KeptQuestion) -> None:
        key = (question.asked, question.channel)
        if self._store.question(*key) is question:  # not replaced by a later ask
            self._asking.discard(key)

    def _resumed_answer(self, message: Any, channel: str) -> bool:
        """Gives an answer to a kept question nobody awaits (asked by an
        earlier process, or by a task since cancelled) to its handler; False
        when it is not one."""
        key = (message.author.name, channel)
        question = self._store.question(*key)
        if question is None or key in self._asking:
            return False
        self._store.drop_question(*key)
        if question.until < self._clock():
            return False
        try:
            handler = self._named(question.handler)
            self._dispatch.on_result(question.handler, handler(message))
        except Exception as exc:
            self._dispatch.on_error(question.handler, exc)
        return True

    # --- flushing ------------------------------------------------------------

    def _store_begin(self) -> None:
        """From connect() and run(): reschedules the kept jobs and flushes
        once a second from now on."""
        self._resume_jobs()
        if self._flush_timer is None:
            self._arm_flush()

    def _arm_flush(self) -> None:
        self._flush_timer = asyncio.get_running_loop().call_later(FLUSH_INTERVAL, self._flush_tick)

    def _flush_tick(self) -> None:
        try:
            self._store.tick()
        except StoreError as e:
            logger.error("%s", e)
        self._arm_flush()

    def _store_stop(self) -> None:
        """A clean stop: the changes go to the file now."""
        if self._flush_timer is not None:
            self._flush_timer.cancel()
            self._flush_timer = None
        self._store.flush()


def _framework_name(name: str) -> bool:
    """A name parleybot.Bot itself has (stop, actTalk, ...): a name kept in
    the store never selects one of those."""
    from ._bot import Bot
    return name.startswith("_") or hasattr(Bot, name)
