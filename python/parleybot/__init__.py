"""ParleyBot for Python: chat bots on asyncio.

    import asyncio, parleybot

    class Echo(parleybot.Bot):
        async def on_actTalking(self, sidFrom, sidTo, Messagetxt, Gesturetxt):
            if sidFrom != self.sidMine:
                self.actTalk("you said: " + Messagetxt, "")

    asyncio.run(Echo().run("127.0.0.1", 7000, "alice", passy="..."))

Byte strings are str whose characters are U+0000..U+00FF, one per byte
(bytes are accepted too); a character above U+00FF raises InvalidArgument
(a ValueError). Every error the package raises for bad input or a failed
flow is a parleybot.Error.
"""

from typing import Union

from . import _native, testing
from ._account import change_password, retrieve_passy, signup
from ._bot import Bot
from ._commands import Command
from ._errors import Timeout
from ._layer import Context, Message
from ._sid import Sid
from ._store import Store, StoreError, StoreVersionTooNew
from ._world import Occupant, Room
from ._dispatch import EVENTS, EventInfo, EventName
from ._native import (ConnectionFailed, Entity, Error, Group, InvalidArgument, LocatedUser,
                      LoginRefused, Overflow, SendRefused, Settings, TimedOut, User, WrongThread,
                      WrongType, groupParam, roomList, sidNo, userRef)

__version__ = _native.__version__

#: A byte string: str of U+0000..U+00FF, one character per byte, or bytes.
Text = Union[str, bytes, bytearray]

__all__ = [
    "Bot", "Settings", "Error", "InvalidArgument", "Overflow", "WrongType", "LoginRefused",
    "SendRefused", "ConnectionFailed", "TimedOut", "WrongThread", "EventName", "Text", "testing", "Entity", "Group", "LocatedUser", "User", "groupParam", "roomList", "sidNo", "userRef",
    "retrieve_passy", "signup", "change_password", "EVENTS", "EventInfo", "__version__",
    "Sid", "Occupant", "Room", "Message", "Context", "Command", "Timeout", "Store", "StoreError",
    "StoreVersionTooNew",
]
