"""The token bucket of the pacing (src/supervise/token_bucket.h), in Python.

``rate`` tokens a second flow in continuously, up to ``burst``; each use
takes one. It starts full. Time is whatever the caller says it is (seconds
on any monotonic scale); the bucket never reads a clock.
"""

from __future__ import annotations

import math
from typing import Optional

# Far below one token: absorbs the rounding of rates such as 3 a second.
_TOLERANCE = 1e-9


class TokenBucket:
    def __init__(self, rate: float, burst: int) -> None:
        if not (rate > 0 and math.isfinite(rate)) or burst < 1:
            raise ValueError("a token bucket takes a positive rate and a burst of at least 1")
        self.rate = float(rate)
        self.burst = float(burst)
        self.tokens = float(burst)
        self._at: Optional[float] = None

    def refill(self, now: float) -> None:
        """Adds what flowed in since the last refill (nothing the first time)."""
        if self._at is not None and now > self._at:
            self.tokens = min(self.burst, self.tokens + self.rate * (now - self._at))
        if self._at is None or now > self._at:
            self._at = now

    def take(self) -> bool:
        """Takes one token if one is there."""
        if self.tokens < 1 - _TOLERANCE:
            return False
        self.tokens = max(0.0, self.tokens - 1)
        return True

    def next_token(self) -> float:
        """When the next whole token will be there, counted from the last refill."""
        start = self._at if self._at is not None else 0.0
        if self.tokens >= 1 - _TOLERANCE:
            return start
        return start + (1 - self.tokens) / self.rate
