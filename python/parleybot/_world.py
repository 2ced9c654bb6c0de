"""The room model: who is in the bot's room and where, kept from events.

Sans-I/O: the driver (parleybot.Bot) feeds it the published events in
stream order and raises the bot layer's events from what it answers. The
control raises usrEnterance both for each occupant of a room listing (in the
same inbound unit as the roomChange before them) and for an arrival (a unit
of its own); :meth:`World.unit` marks where each unit starts, which is what
tells the two apart.
"""

from __future__ import annotations

import re
from dataclasses import dataclass, field
from typing import Dict, List, Optional, Tuple

from ._sid import Sid

Position = Tuple[int, int]

GUEST_SUFFIX = "_guest"


@dataclass
class Occupant:
    """Someone in the room, or an instant message's sender (then without a
    position). ``avatar`` is the avatar number; ``nick``, ``location`` and
    ``email`` are the identity the occupant announced."""
    name: str
    sid: Sid
    position: Optional[Position] = None
    avatar: int = 0
    guest: bool = False
    nick: str = ""
    location: str = ""
    email: str = ""

    def distance_to(self, position: Position) -> float:
        """The straight-line distance from this occupant to a position."""
        if self.position is None:
            raise ValueError(f"{self.name}'s position is not known")
        return ((self.position[0] - position[0]) ** 2 + (self.position[1] - position[1]) ** 2) ** .5


@dataclass
class Room:
    """The room the bot is in: ``address`` and ``number`` (0 for a private
    room, whose name is ``private_name``), its ``name`` and who is in it."""
    address: str
    number: int
    name: str = ""
    private: bool = False
    private_name: str = ""
    _by_sid: Dict[Sid, Occupant] = field(default_factory=dict, repr=False)

    @property
    def occupants(self) -> List[Occupant]:
        """Everyone in the room (the bot included), in order of entry."""
        return list(self._by_sid.values())

    def get(self, sid: str) -> Optional[Occupant]:
        """The occupant with this SID, or None."""
        try:
            return self._by_sid.get(Sid(sid))
        except ValueError:
            return None

    def find(self, name: str) -> Optional[Occupant]:
        """The occupant of this name (letter case aside), or None."""
        wanted = name.lower()
        for occupant in self._by_sid.values():
            if occupant.name.lower() == wanted:
                return occupant
        return None

    def __contains__(self, sid: object) -> bool:
        return isinstance(sid, str) and self.get(sid) is not None


def position_of_entity(xy: str) -> Optional[Position]:
    """The point of an occupant record's raw position block (count first)."""
    return _point([ord(c) for c in xy])


def position_of_notation(xy: str) -> Optional[Position]:
    """The point of a position block in decimal byte notation ("2 1 44 0 200")."""
    try:
        return _point([int(n) for n in xy.split()])
    except ValueError:
        return None


def _point(block: List[int]) -> Optional[Position]:
    if len(block) < 5 or block[0] < 2:
        return None
    point = (block[1] << 8 | block[2], block[3] << 8 | block[4])
    # Coordinates run from 1: a listing that gives 0 0 tells no position.
    return None if point == (0, 0) else point


def occupant_of_entity(entity) -> Occupant:
    avnum = [ord(c) for c in entity.avnum[:2]]
    return Occupant(name=entity.name, sid=Sid(entity.sID), position=position_of_entity(entity.XY),
                    avatar=(avnum[0] << 8 | avnum[1]) if len(avnum) == 2 else 0,
                    guest=entity.name.lower().endswith(GUEST_SUFFIX), nick=entity.idNick,
                    location=entity.idLoc, email=entity.idEmail)


_NUMBERED = re.compile(r"^(.*) \[(\d+)\]$", re.S)


class World:
    """The room the bot is in, and whether the unit being read is a listing."""

    def __init__(self) -> None:
        self.room: Optional[Room] = None
        self._listing = False

    def unit(self) -> bool:
        """A new inbound unit starts; True when it ends a room listing."""
        ended, self._listing = self._listing, False
        return ended

    def room_changed(self, room_url: str, room_name: str, private: bool,
                     private_name: str) -> Room:
        """roomChange: a new room, whose listing follows in the same unit."""
        match = None if private else _NUMBERED.match(room_url)
        address, number = (match.group(1), int(match.group(2))) if match else (room_url, 0)
        self.room = Room(address, number, room_name, private, private_name)
        self._listing = True
        return self.room

    def entered(self, occupant: Occupant) -> bool:
        """usrEnterance: True for an arrival, False for a listed occupant."""
        if self.room is None:
            return False
        self.room._by_sid.pop(occupant.sid, None)
        self.room._by_sid[occupant.sid] = occupant
        return not self._listing

    def exited(self, sid: str) -> Optional[Occupant]:
        """roomExiting: the occupant who left, if it was known."""
        if self.room is None:
            return None
        return self.room._by_sid.pop(Sid(sid), None)

    def moved(self, sid: str, xy: str) -> Optional[Occupant]:
        """actMovement: the occupant who moved to a point, if it is known."""
        occupant = self.room.get(sid) if self.room is not None else None
        point = position_of_notation(xy)
        if occupant is None or point is None:
            return None
        occupant.position = point
        return occupant

    def identity_changed(self, sid: str, nick: str, location: str, email: str) -> None:
        occupant = self.room.get(sid) if self.room is not None else None
        if occupant is not None:
            occupant.nick, occupant.location, occupant.email = nick, location, email

    def left(self) -> None:
        """The session ended: the bot is in no room."""
        self.room = None
        self._listing = False
