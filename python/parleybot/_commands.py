"""Commands: a function's signature read as its arguments, usage lines,
help texts, and the router that finds a command by name or alias.

Sans-I/O: the bot layer (parleybot.Bot) hands a parsed line and a context
to :meth:`Command.bind` and runs what it gives back.
"""

from __future__ import annotations

import inspect
import math
import typing
from dataclasses import dataclass
from typing import Any, Callable, Dict, List, Optional, Sequence, Tuple

from ._command_line import CommandLine, ascii_lower
from ._token_bucket import TokenBucket
from ._world import Occupant


class UsageError(Exception):
    """A wrong or missing argument: answered with the command's usage."""


_TRUE = {"true", "yes", "y", "on", "1"}
_FALSE = {"false", "no", "n", "off", "0"}


def _to_int(text: str, ctx: Any) -> int:
    try:
        return int(text, 10)
    except ValueError:
        raise UsageError(f"{text!r} is not a whole number") from None


def _to_float(text: str, ctx: Any) -> float:
    try:
        value = float(text)
    except ValueError:
        value = math.nan
    if not math.isfinite(value):
        raise UsageError(f"{text!r} is not a number")
    return value


def _to_bool(text: str, ctx: Any) -> bool:
    word = ascii_lower(text)
    if word in _TRUE or word in _FALSE:
        return word in _TRUE
    raise UsageError(f"{text!r} is not yes or no")


def _to_occupant(text: str, ctx: Any) -> Occupant:
    room = ctx.room
    found = room.find(text) if room is not None else None
    if found is None:
        raise UsageError(f"nobody named {text!r} is here")
    return found


# The argument types a command may declare: converter and usage label.
_CONVERTERS: Dict[Any, Tuple[Callable[[str, Any], Any], str]] = {
    str: (lambda text, ctx: text, ""),
    int: (_to_int, ":int"),
    float: (_to_float, ":number"),
    bool: (_to_bool, ":yes/no"),
    Occupant: (_to_occupant, ":name"),
}


@dataclass(frozen=True)
class Param:
    name: str
    convert: Callable[[str, Any], Any]
    label: str
    default: Any = inspect.Parameter.empty
    rest: bool = False

    @property
    def required(self) -> bool:
        return self.default is inspect.Parameter.empty

    def usage(self) -> str:
        shown = f"{self.name}..." if self.rest else f"{self.name}{self.label}"
        return f"<{shown}>" if self.required else f"[{shown}]"


def _unoptional(hint: Any) -> Any:
    """X for Optional[X]; the hint itself otherwise."""
    if typing.get_origin(hint) is typing.Union:
        kinds = [a for a in typing.get_args(hint) if a is not type(None)]
        if len(kinds) == 1:
            return kinds[0]
    return hint


def params_of(func: Callable) -> List[Param]:
    """The arguments a command function takes after its context."""
    signature = inspect.signature(func)
    hints = typing.get_type_hints(func)
    listed = list(signature.parameters.values())
    if not listed or listed[0].kind not in (inspect.Parameter.POSITIONAL_ONLY,
                                            inspect.Parameter.POSITIONAL_OR_KEYWORD):
        raise TypeError(f"command {func.__name__} must take the context first")
    params: List[Param] = []
    for p in listed[1:]:
        hint = _unoptional(hints.get(p.name, str))
        if hint not in _CONVERTERS:
            raise TypeError(f"command {func.__name__}: argument {p.name} has type {hint!r}; "
                            "a command takes str, int, float, bool or Occupant")
        convert, label = _CONVERTERS[hint]
        if p.kind is inspect.Parameter.KEYWORD_ONLY:
            if hint is not str or any(q.rest for q in params):
                raise TypeError(f"command {func.__name__}: only one keyword-only argument, "
                                "a str, which takes the rest of the line")
            params.append(Param(p.name, convert, label, p.default, rest=True))
        elif p.kind in (inspect.Parameter.POSITIONAL_ONLY, inspect.Parameter.POSITIONAL_OR_KEYWORD):
            params.append(Param(p.name, convert, label, p.default))
        else:
            raise TypeError(f"command {func.__name__}: *{p.name} and **{p.name} are not supported")
    return params


class Cooldown:
    """``uses`` uses per ``seconds``, counted per user or per room, on a
    token bucket of its own for each (separate from the outbound pacing)."""

    def __init__(self, uses: int, seconds: float, per: str = "user") -> None:
        if per not in ("user", "room"):
            raise ValueError('a cooldown is counted per "user" or per "room"')
        if uses < 1 or not seconds > 0:
            raise ValueError("a cooldown takes at least one use in a positive number of seconds")
        self.uses, self.seconds, self.per = int(uses), float(seconds), per
        self._buckets: Dict[Any, TokenBucket] = {}

    def key_of(self, ctx: Any) -> Any:
        if self.per == "user" or ctx.room is None or ctx.channel == "im":
            return ("user", ascii_lower(ctx.author.name))
        return ("room", ctx.room.address, ctx.room.number)

    def use(self, key: Any, now: float) -> Optional[float]:
        """None when the use may go ahead (and is counted); else the seconds
        until it may."""
        bucket = self._buckets.setdefault(key, TokenBucket(self.uses / self.seconds, self.uses))
        bucket.refill(now)
        if bucket.take():
            return None
        return max(0.0, bucket.next_token() - now)


class Command:
    """One command: its names, arguments, help and the rules of its use."""

    def __init__(self, func: Callable, name: Optional[str] = None, aliases: Sequence[str] = (),
                 help: Optional[str] = None, cooldown: Optional[Tuple] = None,
                 check: Optional[Callable] = None) -> None:
        self.func = func
        self.name = ascii_lower(name or func.__name__)
        self.aliases = tuple(ascii_lower(a) for a in aliases)
        for n in (self.name, *self.aliases):
            if not n or any(c.isspace() for c in n):
                raise ValueError(f"a command name is one word: {n!r}")
        doc = inspect.getdoc(func) or ""
        self.help = help if help is not None else (doc.splitlines()[0] if doc else "")
        self.params = params_of(func)
        self.cooldown = Cooldown(*cooldown) if cooldown is not None else None
        self.check = check

    def usage(self, prefix: str) -> str:
        return " ".join([prefix + self.name] + [p.usage() for p in self.params])

    def bind(self, line: CommandLine, ctx: Any) -> Tuple[list, dict]:
        """The function's arguments from the line; UsageError when they do not fit."""
        if line.error is not None:
            raise UsageError("a quote is not closed" if line.error == "unterminated_quote"
                             else "text follows a closing quote")
        positional = [p for p in self.params if not p.rest]
        rest = next((p for p in self.params if p.rest), None)
        if rest is None and len(line.args) > len(positional):
            raise UsageError("too many arguments")
        args: list = []
        for i, p in enumerate(positional):
            if i < len(line.args):
                args.append(p.convert(line.args[i], ctx))
            elif p.required:
                raise UsageError(f"{p.name} is missing")
            else:
                args.append(p.default)
        kwargs: dict = {}
        if rest is not None:
            text = line.rests[len(positional)] if len(line.args) > len(positional) else ""
            if text:
                kwargs[rest.name] = text
            elif rest.required:
                raise UsageError(f"{rest.name} is missing")
        return args, kwargs


class Router:
    """The commands of one bot, by name and alias."""

    def __init__(self) -> None:
        self._by_name: Dict[str, Command] = {}
        self._commands: List[Command] = []

    def add(self, command: Command) -> None:
        names = (command.name, *command.aliases)
        taken = [n for n in names if n in self._by_name]
        if taken:
            raise ValueError(f"a command is already named {taken[0]!r}")
        for n in names:
            self._by_name[n] = command
        self._commands.append(command)

    def get(self, name: str) -> Optional[Command]:
        return self._by_name.get(ascii_lower(name))

    @property
    def commands(self) -> List[Command]:
        return list(self._commands)

    def help(self, prefix: str, name: Optional[str] = None) -> str:
        """The help text: the list of commands, or one command's usage."""
        if name is None:
            names = ", ".join([c.name for c in self._commands] + ["help"])
            return f"commands: {names}. {prefix}help NAME tells more."
        if ascii_lower(name) == "help" and self.get("help") is None:
            return f"{prefix}help [name]: the commands, or how to use one"
        command = self.get(name)
        if command is None:
            return f"there is no command {name!r}"
        text = command.usage(prefix)
        return f"{text}: {command.help}" if command.help else text
