"""The Python store on its own: values, jobs and questions through the file
and back, in both directions with the C++ store (parleybot._native.NativeStore
is the C++ Store itself); flushes at most once a second; the schema's
version: a new file made as the C++ side makes it, an older one upgraded, a
newer one refused and left as it was."""

import logging
import sqlite3

import pytest

from parleybot import _native
from parleybot._store import KeptQuestion, Store, StoreError, StoreVersionTooNew


class Clock:
    def __init__(self):
        self.now = 1000.0

    def __call__(self):
        return self.now


@pytest.fixture
def path(tmp_path):
    return str(tmp_path / "bot.sqlite")


def rows(path, table="data"):
    """What another process reading the file sees now."""
    with sqlite3.connect(path) as db:
        return sorted(db.execute(f"SELECT * FROM {table}"))


VALUES = [
    ("an int", 42), ("a float", 2.5), ("true", True), ("null", None), ("a text", "hello"),
    ("non-ASCII", "Grüße, 世界"), ("a list", [1, "two", [3]]),
    ("nested", {"greeted": ["alice", "bob"], "count": {"alice": 2}}), ("empty", {}),
]
SCOPES = [("bot", ""), ("user", "alice"), ("user", "Guest_1234_guest"),
          ("room", "http://rooms.parleychat.example/lobby.html")]


def mapping(store, scope, owner):
    return store.bot if scope == "bot" else getattr(store, scope)(owner)


@pytest.mark.parametrize("what, value", VALUES)
@pytest.mark.parametrize("scope, owner", SCOPES)
def test_a_value_written_by_either_side_is_read_by_the_other(path, tmp_path, scope, owner, what, value):
    python_side = Store(path)
    mapping(python_side, scope, owner)["k"] = value
    python_side.close()
    assert mapping(Store(path), scope, owner) == {"k": value}
    cpp_side = _native.NativeStore(path)
    assert cpp_side.get(scope, owner, "k") is not None
    other = str(tmp_path / "cpp.sqlite")
    written = _native.NativeStore(other)
    written.set(scope, owner, "k", cpp_side.get(scope, owner, "k"))
    written.flush()
    del written, cpp_side
    assert mapping(Store(other), scope, owner) == {"k": value}


def test_jobs_and_questions_cross_between_the_two_sides(path):
    cpp_side = _native.NativeStore(path)
    cpp_side.keep_job("remind", '["alice",3]', 1_700_000_000_250)
    cpp_side.flush()
    del cpp_side
    store = Store(path)
    [job] = store.jobs()
    assert (job.name, job.arguments, job.due) == ("remind", ["alice", 3], 1_700_000_000.25)
    store.keep_job("hourly", [], 1_700_000_360.5)
    store.keep_question(KeptQuestion("bob", "im", "your colour?", 1_700_000_100.0, "on_colour"))
    store.close()
    assert _native.NativeStore(path).jobs() == [("hourly", "[]", 1_700_000_360_500),
                                                  ("remind", '["alice",3]', 1_700_000_000_250)]
    assert rows(path, "questions") == [("bob", "im", "your colour?", 1_700_000_100_000, "on_colour")]
    assert Store(path).questions() == [KeptQuestion("bob", "im", "your colour?", 1_700_000_100.0,
                                                    "on_colour")]


def test_changes_in_place_removals_and_drops_reach_the_file(path):
    store = Store(path)
    store.bot["greeted"] = ["alice"]
    store.user("alice")["score"] = 1
    store.keep_job("remind", ["x"], 5.0)
    store.keep_question(KeptQuestion("bob", "im", "?", 9.0, "h"))
    store.flush()
    store.bot["greeted"].append("bob")     # a nested change, no assignment
    del store.user("alice")["score"]
    store.drop_job("remind")
    store.drop_question("bob", "im")
    store.flush()
    assert rows(path) == [("bot", "", "greeted", '["alice","bob"]')]
    assert rows(path, "jobs") == [] and rows(path, "questions") == []


def test_changes_are_flushed_at_most_once_a_second(path):
    clock = Clock()
    store = Store(path, clock=clock)
    store.bot["n"] = 1
    assert store.tick() and rows(path) == [("bot", "", "n", "1")]
    store.bot["n"] = 2
    clock.now += 0.5
    assert not store.tick() and rows(path) == [("bot", "", "n", "1")]
    clock.now += 0.5
    assert store.tick() and rows(path) == [("bot", "", "n", "2")]
    clock.now += 5
    assert not store.tick()  # nothing changed: no transaction


def test_a_value_json_cannot_write_is_logged_and_holds_no_other_back(path, caplog):
    store = Store(path)
    store.bot["good"] = 1
    store.bot["bad"] = {1, 2}
    store.user("alice")["nan"] = float("nan")
    with caplog.at_level(logging.ERROR, logger="parleybot"):
        store.flush()
    assert rows(path) == [("bot", "", "good", "1")]
    assert "'bad' is not JSON-able" in caplog.text and "'nan' is not JSON-able" in caplog.text
    with pytest.raises(TypeError):
        store.keep_job("remind", [object()], 1.0)


def test_without_a_path_the_store_is_in_memory(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    store = Store()
    store.bot["n"] = 1
    store.close()
    assert list(tmp_path.iterdir()) == []
    assert Store().bot == {}


def schema(path):
    with sqlite3.connect(path) as db:
        return (db.execute("PRAGMA user_version").fetchone()[0],
                sorted(db.execute("SELECT type, name, sql FROM sqlite_master")))


def test_a_new_file_has_the_cpp_schema_in_wal_mode(path, tmp_path):
    Store(path).close()
    cpp_made = str(tmp_path / "cpp.sqlite")
    _native.NativeStore(cpp_made).flush()
    assert schema(path) == schema(cpp_made) and schema(path)[0] == 1
    with sqlite3.connect(path) as db:
        assert db.execute("PRAGMA journal_mode").fetchone()[0] == "wal"


def test_an_older_file_is_upgraded_in_place_keeping_what_else_it_holds(path, tmp_path):
    with sqlite3.connect(path) as db:  # version 0, with another program's table
        db.execute("CREATE TABLE notes (text TEXT)")
        db.execute("INSERT INTO notes VALUES ('kept')")
    store = Store(path)
    store.bot["n"] = 1
    store.close()
    cpp_made = str(tmp_path / "cpp.sqlite")
    _native.NativeStore(cpp_made).flush()
    version, tables = schema(path)
    assert version == 1
    assert [t for t in tables if t[1] != "notes"] == schema(cpp_made)[1]
    assert rows(path, "notes") == [("kept",)] and Store(path).bot == {"n": 1}


def test_a_newer_file_is_refused_and_left_untouched(path):
    with sqlite3.connect(path) as db:
        db.execute("PRAGMA user_version = 2")
        db.execute("CREATE TABLE future (x)")
    before = schema(path)
    with pytest.raises(StoreVersionTooNew, match="format version 2; this build reads up to version 1"):
        Store(path)
    assert schema(path) == before
    assert issubclass(StoreVersionTooNew, StoreError) and issubclass(StoreError, _native.Error)


def test_a_file_that_is_not_a_database_is_a_store_error(path):
    with open(path, "wb") as f:
        f.write(b"not sqlite at all, " * 100)
    with pytest.raises(StoreError, match="cannot open"):
        Store(path)
