"""Every published method, property and event under its published name,
checked against the control's own tables (the descriptor table the module
is built from), and present in the generated type stubs."""

import ast
import inspect
import json
import pathlib

import pytest

import parleybot
from parleybot import _native

SURFACE = _native.surface()
STUB = pathlib.Path(parleybot.__file__).with_name("__init__.pyi")


def stub_bot():
    tree = ast.parse(STUB.read_text())
    bot = next(n for n in tree.body if isinstance(n, ast.ClassDef) and n.name == "Bot")
    return {f.name: f for f in bot.body if isinstance(f, (ast.FunctionDef, ast.AsyncFunctionDef))}


def test_the_tables_hold_the_whole_surface():
    assert (len(SURFACE["methods"]), len(SURFACE["properties"]), len(SURFACE["events"])) == (49, 9, 27)
    assert [e[0] for e in SURFACE["events"]] == list(range(1, 28))
    assert [e.name for e in parleybot.EVENTS] == [e[1] for e in SURFACE["events"]]


@pytest.mark.parametrize("name, result, doc, args", SURFACE["methods"], ids=lambda v: str(v)[:30])
def test_every_method_has_its_name_arguments_and_defaults(name, result, doc, args):
    method = getattr(parleybot.Bot, name)
    # help() shows the real signature: the published names, with their defaults
    params = list(inspect.signature(method).parameters.values())[1:]
    assert [p.name for p in params] == [a[0] for a in args]
    assert [p.default for p in params] == [
        json.loads(a[4]) if a[3] else inspect.Parameter.empty for a in args]
    assert all(p.kind is p.POSITIONAL_OR_KEYWORD for p in params)
    assert method.__name__ == name and method.__doc__.startswith(doc.splitlines()[0])
    # the native method underneath takes the same names
    first_line = getattr(_native.Control, name).__doc__.splitlines()[0 if name != "idRequestAV" else 3]
    shown = first_line[first_line.index("(") + 1:first_line.rindex(")")].split(", ")[1:]
    assert [s.split(":")[0] for s in shown] == [a[0] for a in args]
    stub = stub_bot()[name]
    assert [a.arg for a in stub.args.args[1:]] == [a[0] for a in args]
    assert ast.get_docstring(stub).startswith(doc.split("\n")[0])


@pytest.mark.parametrize("name, type_name, doc", SURFACE["properties"])
def test_every_property_is_read_only(name, type_name, doc):
    bot = parleybot.Bot()
    value = getattr(bot, name)
    assert isinstance(value, {"Text": str, "Boolean": bool, "Integer": int}[type_name])
    with pytest.raises(AttributeError):
        setattr(bot, name, value)
    assert isinstance(stub_bot()[name], ast.FunctionDef)


LAYER_HANDLED = {"cmdIn", "Connected", "roomChange", "usrEnterance", "roomExiting", "actMovement",
                 "idChange", "actTalking", "usrIM"}


def test_every_event_reaches_its_on_method_and_its_registered_handler():
    handlers = {f"on_{e.name}": (lambda self, *args: None) for e in parleybot.EVENTS}
    bot = type("AllEvents", (parleybot.Bot,), handlers)()
    plain = parleybot.Bot()
    for e in parleybot.EVENTS:
        # the bot's own handlers besides (its login, the bot layer's room model
        # and messages), as a bot without handlers of its own has them
        own = parleybot.Bot()._handler_count(e.id)
        assert own == (1 if e.name == "Connected" else 0) + (e.name in LAYER_HANDLED), e.name
        assert bot._handler_count(e.id) == own + 1, e.name
        plain.event(e.name)(lambda *args: None)
        assert plain._handler_count(e.id) == own + 1, e.name


@pytest.mark.parametrize("dispid, name, doc, params", SURFACE["events"], ids=lambda v: str(v)[:20])
def test_every_event_has_a_stub_handler_and_a_named_wait_result(dispid, name, doc, params):
    stub = stub_bot()[f"on_{name}"]
    assert [a.arg for a in stub.args.args[1:]] == [p[0] for p in params]
    info = next(e for e in parleybot.EVENTS if e.name == name)
    assert info.id == dispid and info.params == tuple(p[0] for p in params)


def test_an_unknown_event_name_is_refused():
    bot = parleybot.Bot()
    with pytest.raises(ValueError, match="no event named"):
        bot.event("actTalked")
    with pytest.raises(ValueError):
        bot.wait_for("nothing")


def test_every_record_has_its_published_fields():
    expected = {
        "sidNo": ["SidNo1", "SidNo2", "SidNo3", "SidNo4"],
        "userRef": ["userName", "userSID"],
        "groupParam": ["refNum", "value"],
        "Group": ["sidNo", "parentSid", "paramenters", "groupName", "groupSize", "groupResponse",
                  "groupType", "avnum"],
        "User": ["sidNo", "parentSid", "Nick", "name", "Location", "Email", "Version", "IP"],
        "Entity": ["Fullstring", "type", "sID", "XY", "name", "avnum", "param", "grpsize",
                   "grptype", "grpkids", "grpkidstring", "grpowner", "idNick", "idLoc", "idEmail",
                   "idversion", "idIP", "endCode"],
        "LocatedUser": ["sID", "type", "name", "XY", "idNick", "idLoc", "idEmail", "idIP", "Params",
                        "groupSize", "groupKids", "groupKidstring", "groupParentsID", "roomURL",
                        "roomName", "roomType", "roomNum", "parentSid", "parentName", "parentType",
                        "InObs", "Fullstring"],
    }
    for name, fields in expected.items():
        assert list(getattr(parleybot, name).__fields__) == fields, name
