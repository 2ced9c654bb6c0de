"""Movement goals: where the bot steps next to stay near someone (follow)
or away from them (keep_away). Sans-I/O: positions in, the next point out.

One step is one move: the bot goes straight to the point. Following, it
goes to half its distance from the other, on the line between them, so a
walker who keeps going is caught up with in few moves; keeping away, it goes
to one and a half times the distance. Coordinates run from 1 to 65535.
"""

from __future__ import annotations

import math
from dataclasses import dataclass
from typing import Optional, Tuple

from ._sid import Sid

Position = Tuple[int, int]
LOWEST, HIGHEST = 1, 0xFFFF


@dataclass(frozen=True)
class Goal:
    target: Sid
    distance: float
    away: bool  # True: keep away; False: follow


def _clamp(v: float) -> int:
    return int(min(HIGHEST, max(LOWEST, round(v))))


def distance(a: Position, b: Position) -> float:
    return math.hypot(a[0] - b[0], a[1] - b[1])


def next_step(goal: Goal, mine: Optional[Position], theirs: Position) -> Optional[Position]:
    """The point to move to, or None when the bot is where the goal wants it."""
    if mine is not None:
        gap = distance(mine, theirs)
        if (gap >= goal.distance) if goal.away else (gap <= goal.distance):
            return None
    if mine is None or mine == theirs:
        direction = (1.0, 0.0)
    else:
        gap = distance(mine, theirs)
        direction = ((mine[0] - theirs[0]) / gap, (mine[1] - theirs[1]) / gap)
    reach = goal.distance * (1.5 if goal.away else 0.5)
    return (_clamp(theirs[0] + direction[0] * reach), _clamp(theirs[1] + direction[1] * reach))
