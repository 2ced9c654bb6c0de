"""Conversations: the next message of one person in one channel, for whoever
asked them. Sans-I/O apart from the futures it hands out: the bot offers
each message, and a message someone waits for goes to the first waiter and
nowhere else."""

from __future__ import annotations

import asyncio
from collections import defaultdict, deque
from typing import Any, Deque, Dict, Tuple

Key = Tuple[str, str]  # (the author's SID, the channel)


class Conversations:
    def __init__(self) -> None:
        self._waiting: Dict[Key, Deque[asyncio.Future]] = defaultdict(deque)

    def expect(self, sid: str, channel: str) -> asyncio.Future:
        """A future for the next message of ``sid`` in ``channel``."""
        future = asyncio.get_running_loop().create_future()
        self._waiting[(str(sid), channel)].append(future)
        return future

    def offer(self, message: Any) -> bool:
        """Gives the message to its first waiter; False when nobody waits for it."""
        key = (str(message.author.sid), message.channel)
        waiters = self._waiting.get(key)
        while waiters:
            future = waiters.popleft()
            if not future.done():
                future.set_result(message)
                return True
        self._waiting.pop(key, None)
        return False
