"""What a bot remembers across restarts, in one SQLite file (docs/store.md;
the C++ parleybot::Store opens the same file, and the tables are made by the
C++ side's own statements, parleybot._native.store_upgrades()).

The mappings are plain dicts, changed in place however the program likes
(nested values too). :meth:`Store.flush` writes what differs from the last
flush in one transaction; :meth:`Store.tick` flushes at most once a second.
Without a path the store lives in memory and is gone with the process.
"""

from __future__ import annotations

import json
import logging
import sqlite3
import time
from dataclasses import dataclass
from typing import Any, Dict, Iterator, List, Optional, Tuple

from . import _native

logger = logging.getLogger("parleybot")

SCHEMA_VERSION: int = _native.store_schema_version
FLUSH_INTERVAL = 1.0  # seconds
SCOPES = ("bot", "user", "room")

Row = Tuple[str, str, str]  # scope, owner, key


class StoreError(_native.Error):
    """A store file that cannot be opened, read or written."""


class StoreVersionTooNew(StoreError):
    """A store file written by a newer version, whose tables this one does not know."""


@dataclass
class StoredJob:
    """A persistent job: the registered function's name, its JSON-able
    arguments, and when it runs next (seconds since the epoch)."""
    name: str
    arguments: Any
    due: float


@dataclass
class KeptQuestion:
    """A question waiting for its answer, which goes to ``handler``."""
    asked: str    # the account or guest name
    channel: str  # a room address, or "im"
    text: str
    until: float  # seconds since the epoch
    handler: str


def dump(value: Any) -> str:
    """One JSON text, written as the C++ side writes it (compact, UTF-8)."""
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False, allow_nan=False)


def _ms(seconds: float) -> int:
    return int(round(seconds * 1000))


class Store:
    def __init__(self, path: Optional[str] = None, clock=time.monotonic) -> None:
        self.path = path
        self._clock = clock
        self._db = self._open(path or ":memory:")
        self.bot: Dict[str, Any] = {}
        self.users: Dict[str, Dict[str, Any]] = {}
        self.rooms: Dict[str, Dict[str, Any]] = {}
        self._jobs: Dict[str, StoredJob] = {}
        self._questions: Dict[Tuple[str, str], KeptQuestion] = {}
        # What the file holds, as of the last flush (or the load).
        self._written: Dict[Row, str] = {}
        self._written_jobs: Dict[str, Tuple[str, int]] = {}
        self._written_questions: Dict[Tuple[str, str], Tuple[str, int, str]] = {}
        self._last_flush: Optional[float] = None
        self._load()

    # --- the mappings ------------------------------------------------------

    def user(self, name: str) -> Dict[str, Any]:
        """The mapping of one account or guest name."""
        return self.users.setdefault(name, {})

    def room(self, address: str) -> Dict[str, Any]:
        """The mapping of one room address."""
        return self.rooms.setdefault(address, {})

    # --- jobs and questions ------------------------------------------------

    def keep_job(self, name: str, arguments: Any, due: float) -> None:
        """Adds, or replaces the job of that name."""
        dump(arguments)  # refused now, not at a later flush
        self._jobs[name] = StoredJob(name, arguments, due)

    def drop_job(self, name: str) -> None:
        self._jobs.pop(name, None)

    def job(self, name: str) -> Optional[StoredJob]:
        return self._jobs.get(name)

    def jobs(self) -> List[StoredJob]:
        return [self._jobs[name] for name in sorted(self._jobs)]

    def keep_question(self, question: KeptQuestion) -> None:
        """Replaces a question to the same person in the same channel."""
        self._questions[(question.asked, question.channel)] = question

    def drop_question(self, asked: str, channel: str) -> None:
        self._questions.pop((asked, channel), None)

    def question(self, asked: str, channel: str) -> Optional[KeptQuestion]:
        return self._questions.get((asked, channel))

    def questions(self) -> List[KeptQuestion]:
        return [self._questions[k] for k in sorted(self._questions)]

    # --- writing -----------------------------------------------------------

    def tick(self) -> bool:
        """Flushes when the last flush is a flush interval ago (or there was
        none); True when it wrote."""
        now = self._clock()
        if self._last_flush is not None and now - self._last_flush < FLUSH_INTERVAL:
            return False
        return self.flush()

    def flush(self) -> bool:
        """Writes every change now, in one transaction; True when there was one.

        A value JSON cannot write is logged and left out (the file keeps its
        earlier value), so one bad value never holds the others back."""
        values = dict(self._rows())
        jobs = {j.name: (dump(j.arguments), _ms(j.due)) for j in self._jobs.values()}
        questions = {k: (q.text, _ms(q.until), q.handler) for k, q in self._questions.items()}
        self._last_flush = self._clock()
        changes = _changes(self._written, values) + _changes(self._written_jobs, jobs) \
            + _changes(self._written_questions, questions)
        if not changes:
            return False
        try:
            self._db.execute("BEGIN IMMEDIATE")
            self._write_values(values)
            self._write_jobs(jobs)
            self._write_questions(questions)
            self._db.execute("COMMIT")
        except sqlite3.Error as e:
            if self._db.in_transaction:
                self._db.execute("ROLLBACK")
            raise StoreError(f"store: cannot write {self.path or 'the memory store'}: {e}") from e
        self._written, self._written_jobs, self._written_questions = values, jobs, questions
        return True

    def close(self) -> None:
        """Flushes (a clean stop) and closes the file."""
        try:
            self.flush()
        finally:
            self._db.close()

    def _rows(self) -> Iterator[Tuple[Row, str]]:
        for scope, owners in (("bot", {"": self.bot}), ("user", self.users), ("room", self.rooms)):
            for owner, mapping in owners.items():
                for key, value in mapping.items():
                    try:
                        yield (scope, owner, str(key)), dump(value)
                    except (TypeError, ValueError) as e:
                        logger.error("store: %s %r key %r is not JSON-able (%s); not written",
                                     scope, owner, key, e)
                        old = self._written.get((scope, owner, str(key)))
                        if old is not None:
                            yield (scope, owner, str(key)), old

    def _write_values(self, values: Dict[Row, str]) -> None:
        gone = [row for row in self._written if row not in values]
        self._db.executemany("DELETE FROM data WHERE scope = ? AND owner = ? AND key = ?", gone)
        self._db.executemany(
            "INSERT OR REPLACE INTO data (scope, owner, key, value) VALUES (?, ?, ?, ?)",
            [(*row, text) for row, text in values.items() if self._written.get(row) != text])

    def _write_jobs(self, jobs: Dict[str, Tuple[str, int]]) -> None:
        self._db.executemany("DELETE FROM jobs WHERE name = ?",
                             [(name,) for name in self._written_jobs if name not in jobs])
        self._db.executemany(
            "INSERT OR REPLACE INTO jobs (name, arguments, due_ms) VALUES (?, ?, ?)",
            [(name, *v) for name, v in jobs.items() if self._written_jobs.get(name) != v])

    def _write_questions(self, questions: Dict[Tuple[str, str], Tuple[str, int, str]]) -> None:
        self._db.executemany("DELETE FROM questions WHERE asked = ? AND channel = ?",
                             [k for k in self._written_questions if k not in questions])
        self._db.executemany(
            "INSERT OR REPLACE INTO questions (asked, channel, text, until_ms, handler) "
            "VALUES (?, ?, ?, ?, ?)",
            [(*k, *v) for k, v in questions.items() if self._written_questions.get(k) != v])

    # --- opening -------------------------------------------------------------

    def _open(self, path: str) -> sqlite3.Connection:
        try:
            db = sqlite3.connect(path, isolation_level=None, timeout=5.0)
            db.execute("PRAGMA journal_mode = WAL")
            # In WAL mode NORMAL loses no commit to a killed process, only to a
            # power cut, and spares a sync per flush.
            db.execute("PRAGMA synchronous = NORMAL")
            _prepare_schema(db, path)
        except sqlite3.Error as e:
            raise StoreError(f"store: cannot open {path}: {e}") from e
        return db

    def _load(self) -> None:
        db = self._db
        try:
            for scope, owner, key, text in db.execute("SELECT scope, owner, key, value FROM data"):
                value = _parse(text, "data")
                if scope == "bot":
                    self.bot[key] = value
                else:
                    (self.users if scope == "user" else self.rooms).setdefault(owner, {})[key] = value
                self._written[(scope, owner, key)] = text
            for name, arguments, due_ms in db.execute("SELECT name, arguments, due_ms FROM jobs"):
                self._jobs[name] = StoredJob(name, _parse(arguments, "jobs"), due_ms / 1000)
                self._written_jobs[name] = (arguments, due_ms)
            for asked, channel, text, until_ms, handler in db.execute(
                    "SELECT asked, channel, text, until_ms, handler FROM questions"):
                self._questions[(asked, channel)] = KeptQuestion(asked, channel, text,
                                                                 until_ms / 1000, handler)
                self._written_questions[(asked, channel)] = (text, until_ms, handler)
        except sqlite3.Error as e:
            raise StoreError(f"store: cannot read {self.path}: {e}") from e


def _changes(old: Dict, new: Dict) -> List:
    return [k for k in new if old.get(k) != new[k]] + [k for k in old if k not in new]


def _parse(text: str, table: str) -> Any:
    try:
        return json.loads(text)
    except ValueError as e:
        raise StoreError(f"store: a value in table {table} is not JSON: {e}") from None


def _refuse_newer(version: int, path: str) -> None:
    if version > SCHEMA_VERSION:
        raise StoreVersionTooNew(f"store: {path} has format version {version}; this build reads "
                                 f"up to version {SCHEMA_VERSION}: open it with a newer ParleyBot")


def _prepare_schema(db: sqlite3.Connection, path: str) -> None:
    """Brings the file to the current version in one transaction (a new
    file counts as version 0); refuses a newer one, leaving it untouched."""
    _refuse_newer(db.execute("PRAGMA user_version").fetchone()[0], path)
    if db.execute("PRAGMA user_version").fetchone()[0] == SCHEMA_VERSION:
        return
    # Another process may be upgrading the same file: decide under its lock.
    db.execute("BEGIN IMMEDIATE")
    try:
        version = db.execute("PRAGMA user_version").fetchone()[0]
        _refuse_newer(version, path)
        upgrades = _native.store_upgrades()
        for step in range(version, SCHEMA_VERSION):
            for statement in _statements(upgrades[step]):
                db.execute(statement)
        db.execute(f"PRAGMA user_version = {SCHEMA_VERSION}")
        db.execute("COMMIT")
    except BaseException:
        db.execute("ROLLBACK")
        raise


def _statements(script: str) -> List[str]:
    """The statements of a script, one at a time (executescript would commit
    the transaction the upgrade runs in)."""
    statements, current = [], ""
    for line in script.splitlines(keepends=True):
        current += line
        if sqlite3.complete_statement(current):
            statements.append(current.strip())
            current = ""
    return [s for s in statements if s]
