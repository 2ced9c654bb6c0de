"""Writes the package's type stubs (__init__.pyi) from what the module binds.

    python3 -m parleybot._stubgen OUT.pyi

The published methods, properties and events come from the descriptor
table the module carries (_native.surface()); the records and settings from
their bound fields; the package's own functions and Bot methods from their
Python signatures. Run at build time, so the stubs cannot drift from the
module.
"""

from __future__ import annotations

import inspect
import json
import sys
from typing import List

from . import _native

RECORDS = ("sidNo", "userRef", "groupParam", "Group", "User", "roomList", "Entity", "LocatedUser")
ERRORS = (("Error", "Exception"), ("InvalidArgument", "Error, ValueError"),
          ("Overflow", "Error, OverflowError"), ("WrongType", "Error, TypeError"),
          ("LoginRefused", "Error"), ("SendRefused", "Error"),
          ("ConnectionFailed", "Error, ConnectionError"), ("TimedOut", "Error, TimeoutError"),
          ("WrongThread", "Error, RuntimeError"))

ARG_TYPES = {
    "Text": "Text", "Integer": "int", "Long": "int", "Port": "int", "Boolean": "bool",
    "Tristate": "int | bool", "IntegerOrSid": "int | Text", "sidNo": "sidNo", "Entity": "Entity",
    "LocatedUser": "LocatedUser", "Group": "Group",
}
RESULT_TYPES = dict(ARG_TYPES, Text="str", IntegerOrSid="int", OptionalText="Optional[str]",
                    Void="None")


def _doc(text: str, indent: str) -> List[str]:
    text = text.strip().replace("\\", "\\\\").replace('"""', '\\"\\"\\"')
    lines = text.splitlines() or [""]
    if len(lines) == 1 and not text.endswith('"'):
        return [f'{indent}"""{lines[0]}"""']
    return [f'{indent}"""{lines[0]}'] + [f"{indent}{line}" if line else "" for line in lines[1:]] + \
        [f'{indent}"""']


def _default(default_json: str) -> str:
    return repr(json.loads(default_json))


def _method(name: str, result: str, doc: str, args: list) -> List[str]:
    params = ["self"]
    outs = []
    for arg, arg_type, direction, optional, default_json, _ in args:
        p = f"{arg}: {ARG_TYPES[arg_type]}"
        if optional:
            p += f" = {_default(default_json)}"
        params.append(p)
        if direction == "inout":
            outs.append("str")
    if outs:
        parts = ([] if result == "Void" else [RESULT_TYPES[result]]) + outs
        returns = parts[0] if len(parts) == 1 else f"Tuple[{', '.join(parts)}]"
    else:
        returns = RESULT_TYPES[result]
    body = doc
    if args:
        body += "\n\nArgs:\n" + "\n".join(f"    {a[0]}: {a[5]}" for a in args)
    if outs:
        body += "\n\nReturns the result, then the in/out arguments after the call."
    out = [f"    def {name}({', '.join(params)}) -> {returns}:"]
    out += _doc(body, "        ")
    return out


def _event_handler(name: str, doc: str, params: list) -> List[str]:
    args = ["self"] + [f"{p}: {RESULT_TYPES[t]}" for p, t, _ in params]
    body = doc
    if params:
        body += "\n\nArgs:\n" + "\n".join(f"    {p}: {d}" for p, _, d in params)
    out = [f"    def on_{name}({', '.join(args)}) -> Optional[Awaitable[None]]:"]
    out += _doc(f"Event {name}: {body}", "        ")
    return out


def _field_type(value: object) -> str:
    if isinstance(value, bool):
        return "bool"
    if isinstance(value, (int, str)):
        return type(value).__name__
    if isinstance(value, list):
        return "List[Any]"
    return type(value).__name__


def _record(name: str) -> List[str]:
    cls = getattr(_native, name)
    empty = cls()
    out = [f"class {name}:"] + _doc(cls.__doc__ or name, "    ")
    fields = cls.__fields__
    types = {"paramenters": "List[groupParam]", "people": "List[User]", "groups": "List[Group]"}
    for f in fields:
        out.append(f"    {f}: {types.get(f) or _field_type(getattr(empty, f))}")
    out.append(f"    def __init__(self, *, {', '.join(f'{f}: {types.get(f) or _field_type(getattr(empty, f))} = ...' for f in fields)}) -> None: ...")
    return out


def _settings() -> List[str]:
    s = _native.Settings()
    out = ["class Settings:"] + _doc(_native.Settings.__doc__ or "Settings", "    ")
    for f in _native.Settings.__fields__:
        out.append(f"    {f}: {_field_type(getattr(s, f))}")
        out += _doc(_native.Settings.__field_help__[f], "    ")
    out.append("    def __init__(self, *, " +
               ", ".join(f"{f}: {_field_type(getattr(s, f))} = ..." for f in _native.Settings.__fields__) +
               ") -> None: ...")
    return out


def _annotation(a: object) -> str:
    # The package's modules postpone their annotations: these are the
    # source texts, written in the names the stub imports.
    return a.strip("'\"") if isinstance(a, str) else getattr(a, "__name__", repr(a))


def _python_signature(fn) -> str:
    sig = inspect.signature(fn)
    params = []
    star_done = False
    for p in sig.parameters.values():
        text = p.name
        if p.kind is p.VAR_POSITIONAL:
            text, star_done = "*" + text, True
        elif p.kind is p.VAR_KEYWORD:
            text = "**" + text
        elif p.kind is p.KEYWORD_ONLY and not star_done:
            params.append("*")
            star_done = True
        if p.annotation is not p.empty:
            text += f": {_annotation(p.annotation)}"
        if p.default is not p.empty:
            text += f" = {p.default!r}"
        params.append(text)
    returns = "" if sig.return_annotation is sig.empty else f" -> {_annotation(sig.return_annotation)}"
    return f"({', '.join(params)}){returns}"


def _python_members(cls, skip: set) -> List[str]:
    out = []
    for name, member in cls.__dict__.items():
        if name.startswith("_") and name != "__init__" or name in skip:
            continue
        if isinstance(member, property):
            out.append(f"    @property\n    def {name}(self) -> Any: ...")
            continue
        if not callable(member):
            continue
        prefix = "async " if inspect.iscoroutinefunction(member) else ""
        out.append(f"    {prefix}def {name}{_python_signature(member)}:")
        out += _doc(inspect.getdoc(member) or name, "        ")
    return out


def generate() -> str:
    from . import _account, _bot, testing  # noqa: F401  (the package's own Python parts)

    surface = _native.surface()
    lines = [
        '"""Type stubs of the parleybot package, generated by parleybot._stubgen."""',
        "",
        "import asyncio",
        "import concurrent.futures",
        "from typing import (Any, Awaitable, Callable, Dict, List, Literal, NamedTuple, Optional, Tuple,",
        "                    Union)",
        "",
        "from . import testing as testing",
        "",
        "#: A byte string: str of U+0000..U+00FF, one character per byte, or bytes.",
        "Text = Union[str, bytes, bytearray]",
        "",
        f"__version__: str",
        "",
    ]
    for name, bases in ERRORS:
        lines += [f"class {name}({bases}):"] + _doc(getattr(_native, name).__doc__ or name, "    ")
        lines.append("")
    lines += ["#: The name of an event, as parleybot.EVENTS lists them.",
              "EventName = Literal[" + ", ".join(repr(e[1]) for e in surface["events"]) + "]", ""]
    for name in RECORDS:
        lines += _record(name) + [""]
    lines += _settings() + [""]
    lines += ["class EventInfo(NamedTuple):", "    id: int", "    name: EventName",
              "    params: Tuple[str, ...]", "    types: Tuple[str, ...]", "    doc: str", "",
              "EVENTS: Tuple[EventInfo, ...]", ""]

    lines += ["class Bot:"] + _doc(inspect.getdoc(_bot.Bot), "    ")
    lines += [f"    def __init__{_python_signature(_bot.Bot.__init__)}: ...",
              "    @property",
              "    def settings(self) -> Settings:",
              '        """The settings the bot was built with (a copy)."""']
    for name, result, doc, args in surface["methods"]:
        lines += _method(name, result, doc, args)
    for name, type_name, doc in surface["properties"]:
        lines += ["    @property", f"    def {name}(self) -> {RESULT_TYPES[type_name]}:"]
        lines += _doc(doc + " Read-only.", "        ")
    for _, name, doc, params in surface["events"]:
        lines += _event_handler(name, doc, params)
    lines += _python_members(_bot.Bot, {"__init__"} | {m[0] for m in surface["methods"]} |
                             {"on_" + e[1] for e in surface["events"]})
    lines.append("")
    for fn in (_account.retrieve_passy, _account.signup, _account.change_password):
        lines.append(f"async def {fn.__name__}{_python_signature(fn)}:")
        lines += _doc(inspect.getdoc(fn) or fn.__name__, "    ")
        lines.append("")
    return "\n".join(lines) + "\n"


def main(argv: List[str]) -> int:
    if len(argv) != 1:
        print("usage: python3 -m parleybot._stubgen OUT.pyi", file=sys.stderr)
        return 2
    text = generate()
    with open(argv[0], "w", encoding="utf-8") as out:
        out.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
