"""ParleyBot for Python: chat bots on asyncio.

    import asyncio, parleybot

    class Echo(parleybot.Bot):
        async def on_actTalking(self, sidFrom, sidTo, Messagetxt, Gesturetxt):
            if sidFrom != self.sidMine:
                self.actTalk("you said: " + Messagetxt, "")

    asyncio.run(Echo().run("127.0.0.1", 7000, "alice", passy="..."))

Byte strings are str whose characters are U+0000..U+00FF, one per byte
(bytes are accepted too); a character above U+00FF raises ValueError.
"""

from . import _native
from ._account import change_password, retrieve_passy, signup
from ._bot import Bot
from ._commands import Command
from ._errors import Timeout
from ._layer import Context, Message
from ._sid import Sid
from ._world import Occupant, Room
from ._dispatch import EVENTS, EventInfo
from ._native import (Entity, Error, Group, InvalidArgument, LocatedUser, LoginRefused, Overflow,
                      SendRefused, Settings, User, groupParam, roomList, sidNo, userRef)

__version__ = _native.__version__

__all__ = [
    "Bot", "Settings", "Error", "InvalidArgument", "Overflow", "LoginRefused", "SendRefused",
    "Entity", "Group", "LocatedUser", "User", "groupParam", "roomList", "sidNo", "userRef",
    "retrieve_passy", "signup", "change_password", "EVENTS", "EventInfo", "__version__",
    "Sid", "Occupant", "Room", "Message", "Context", "Command", "Timeout",
]
