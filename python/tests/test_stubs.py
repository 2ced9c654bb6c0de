"""The generated stubs and the package agree: what the stubs declare is
there at runtime, with the same parameters; help() shows real signatures;
event names are a Literal of the event table."""

import ast
import asyncio
import gc
import inspect
import logging
import pathlib
import pydoc
import subprocess
import sys
import typing

import parleybot

STUB = ast.parse(pathlib.Path(parleybot.__file__).with_name("__init__.pyi").read_text())


def declared(body):
    """The names a stub body declares: (name, node)."""
    for node in body:
        if isinstance(node, (ast.ClassDef, ast.FunctionDef, ast.AsyncFunctionDef)):
            yield node.name, node
        elif isinstance(node, ast.AnnAssign):
            yield node.target.id, node
        elif isinstance(node, ast.Assign):
            for target in node.targets:
                yield target.id, node
        elif isinstance(node, ast.ImportFrom) and node.module is None:
            for alias in node.names:
                yield alias.asname or alias.name, node


def parameters(node):
    a = node.args
    return [p.arg for p in a.posonlyargs + a.args + a.kwonlyargs] + \
        ([a.vararg.arg] if a.vararg else []) + ([a.kwarg.arg] if a.kwarg else [])


def test_every_name_the_stubs_declare_exists_at_runtime():
    missing = [name for name, _ in declared(STUB.body) if not hasattr(parleybot, name)]
    assert missing == []
    for name, node in declared(STUB.body):
        if not isinstance(node, ast.ClassDef):
            continue
        cls = getattr(parleybot, name)
        absent = [m for m, _ in declared(node.body) if not hasattr(cls, m)]
        assert absent == [], name


def test_the_python_functions_and_methods_have_the_stubs_parameters():
    for name, node in declared(STUB.body):
        if isinstance(node, (ast.FunctionDef, ast.AsyncFunctionDef)):
            assert parameters(node) == list(inspect.signature(getattr(parleybot, name)).parameters)
    bot = next(node for name, node in declared(STUB.body) if name == "Bot")
    for name, node in declared(bot.body):
        member = getattr(parleybot.Bot, name)
        if isinstance(node, ast.FunctionDef) and not node.decorator_list and callable(member) \
                and not name.startswith("on_"):
            assert parameters(node) == list(inspect.signature(member).parameters), name


def test_testing_is_reachable_after_import_parleybot():
    code = "import parleybot; print(parleybot.testing.ReferenceServer.__name__)"
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                         timeout=60, check=True)
    assert out.stdout.strip() == "ReferenceServer"


def test_help_shows_the_published_signatures_and_docstrings():
    text = pydoc.render_doc(parleybot.Bot, renderer=pydoc.plaintext)
    assert "(self, *args, **kwargs)" not in text
    assert "__init__(self, *, proxy_password" in text
    assert "rmgotoURL(self, URL, roomNum, Enterroom" in text
    assert "actTalk(self, Msg, Gest, sidTo=''" in text
    assert inspect.getdoc(parleybot.Bot.actTalk).startswith("Says a message")
    assert "on_actTalking(self, sidFrom, sidTo, Messagetxt, Gesturetxt)" in text


def test_event_names_are_a_literal_of_the_event_table():
    names = tuple(e.name for e in parleybot.EVENTS)
    assert typing.get_args(parleybot.EventName) == names
    alias = next(node for name, node in declared(STUB.body) if name == "EventName")
    assert tuple(ast.literal_eval(e) for e in alias.value.slice.elts) == names
    wait_for = next(node for name, node in declared(
        next(n for m, n in declared(STUB.body) if m == "Bot").body) if name == "wait_for")
    assert ast.unparse(wait_for.args.args[1].annotation) == "EventName"


async def test_a_wait_for_never_awaited_is_dropped_quietly(caplog):
    caplog.set_level(logging.ERROR)
    bot = parleybot.Bot()
    waiting = bot.wait_for("actTalking", timeout=0.01)
    await asyncio.sleep(0.1)
    assert waiting.done()
    del waiting
    gc.collect()
    await asyncio.sleep(0)
    assert "never retrieved" not in caplog.text
    # an awaited one still raises
    with __import__("pytest").raises(parleybot.TimedOut, match="no actTalking within"):
        await bot.wait_for("actTalking", timeout=0.01)
