"""The published command methods of Bot, as Python wrappers of the native
ones: each has its real signature and docstring (help() shows the published
argument names and defaults), refuses a call from a thread other than the
bot's event loop's before anything is sent, names the argument whose type
does not fit, and, while run() is active, waits its turn in the paced queue.
"""

from __future__ import annotations

import inspect
import json
import threading
from typing import Any, Callable, Dict, Tuple

from . import _native

# What each argument type takes, for a message naming the one that did not.
_TAKES: Dict[str, Tuple[Tuple[type, ...], str]] = {
    "Text": ((str, bytes, bytearray), "a str or bytes"),
    "Integer": ((int,), "an int"),
    "Long": ((int,), "an int"),
    "Port": ((int,), "an int 1..65535"),
    "Boolean": ((bool, int), "True or False"),
    "Tristate": ((bool, int), "True, False or an int"),
    "IntegerOrSid": ((int, str, bytes, bytearray), "an int or a SID text"),
    "sidNo": ((_native.sidNo,), "a parleybot.sidNo"),
    "Entity": ((_native.Entity,), "a parleybot.Entity"),
    "LocatedUser": ((_native.LocatedUser,), "a parleybot.LocatedUser"),
    "Group": ((_native.Group,), "a parleybot.Group"),
}

# Not paced while run() is active: the account requests and the connection.
_DIRECT = {"accountRetrievePassy", "accountSignup", "accountchangePassword", "Connect", "Disconnect"}
METHODS = _native.surface()["methods"]
PACED = frozenset(name for name, result, _, args in METHODS
                  if result == "Void" and name not in _DIRECT and not any(a[2] == "inout" for a in args))


def check_thread(bot: Any, what: str) -> None:
    """Raises WrongThread when called off the thread of the bot's loop."""
    driver = bot._driver
    loop = driver.loop
    if loop is None or loop.is_closed() or driver.thread == threading.get_ident():
        return
    raise _native.WrongThread(
        f"{what} was called from a thread other than the bot's event loop's; nothing was sent. "
        "Call it through bot.post(fn) (or loop.call_soon_threadsafe)")


def _signature(args: list) -> inspect.Signature:
    params = [inspect.Parameter("self", inspect.Parameter.POSITIONAL_OR_KEYWORD)]
    for name, _, _, optional, default_json, _ in args:
        default = json.loads(default_json) if optional else inspect.Parameter.empty
        params.append(inspect.Parameter(name, inspect.Parameter.POSITIONAL_OR_KEYWORD,
                                        default=default))
    return inspect.Signature(params)


def _misfit(name: str, sig: inspect.Signature, types: Dict[str, str], self: Any, args: tuple,
            kwargs: dict) -> Exception:
    """The error for arguments the native method did not take."""
    try:
        bound = sig.bind(self, *args, **kwargs)
    except TypeError as e:
        return _native.WrongType(f"{name}(): {e}")
    for arg, value in list(bound.arguments.items())[1:]:
        accepted, takes = _TAKES[types[arg]]
        if not isinstance(value, accepted):
            return _native.WrongType(
                f"{name}(): the argument {arg} takes {takes}, not {type(value).__name__}")
    return _native.WrongType(f"{name}(): the arguments do not fit {name}{sig}")


def _wrapper(name: str, doc: str, args: list) -> Callable:
    native = getattr(_native.Control, name)
    sig = _signature(args)
    types = {a[0]: a[1] for a in args}
    paced = name in PACED

    def method(self: Any, *call_args: Any, **call_kwargs: Any) -> Any:
        check_thread(self, name)
        supervision = self._supervision
        if paced and supervision is not None:
            sig.bind(self, *call_args, **call_kwargs)  # a wrong call fails now, not in the queue
            return supervision.send(name, native, call_args, call_kwargs)
        try:
            return native(self, *call_args, **call_kwargs)
        except TypeError as e:
            if isinstance(e, _native.Error) or "incompatible function arguments" not in str(e):
                raise
            raise _misfit(name, sig, types, self, call_args, call_kwargs) from None

    method.__name__ = method.__qualname__ = name
    method.__signature__ = sig  # type: ignore[attr-defined]
    text = doc
    if args:
        text += "\n\nArgs:\n" + "\n".join(f"    {a[0]}: {a[5]}" for a in args)
    if paced:
        text += "\n\nWhile run() is active the call waits its turn in the paced queue."
    method.__doc__ = text
    return method


def install(cls: type) -> None:
    """Puts a wrapper of every published method on the class."""
    for name, _, doc, args in METHODS:
        setattr(cls, name, _wrapper(name, doc, args))


def _default_handler(name: str, params: tuple, doc: str) -> Callable:
    def handler(self: Any, *args: Any) -> None:
        return None

    handler.__name__ = handler.__qualname__ = "on_" + name
    handler.__signature__ = inspect.Signature(  # type: ignore[attr-defined]
        [inspect.Parameter(p, inspect.Parameter.POSITIONAL_OR_KEYWORD) for p in ("self",) + params])
    handler.__doc__ = (f"Event {name}: {doc}\n\nDefine it in a subclass (plain or async def) to "
                       "handle the event; this one does nothing and is not registered.")
    handler.is_default_handler = True  # type: ignore[attr-defined]
    return handler


def install_event_handlers(cls: type, events: tuple) -> None:
    """Puts a documented, do-nothing on_<Event> of every event on the class."""
    for info in events:
        setattr(cls, "on_" + info.name, _default_handler(info.name, info.params, info.doc))


def is_handler(fn: Any) -> bool:
    """A handler of the program's own (not one of the defaults)."""
    return callable(fn) and not getattr(fn, "is_default_handler", False)
