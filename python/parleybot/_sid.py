"""parleybot.Sid: a participant's SID as a value."""

from __future__ import annotations

from typing import Any


class Sid(str):
    """A SID in its text form, such as ``"1 0 200 7"``.

    A Sid is a ``str`` equal to its text form, so it goes wherever a
    published method takes a SID text (``bot.trgIM(occupant.sid, ...)``) and
    compares equal to the SID texts events carry. It is made from that text,
    from the four raw bytes of the wire form (:meth:`from_wire`, as ``usrIM``
    gives them) or from a ``sidNo`` record; anything else raises ValueError.
    """

    __slots__ = ()

    def __new__(cls, value: Any) -> "Sid":
        if isinstance(value, Sid):
            return value
        if hasattr(value, "SidNo1"):  # a sidNo record
            parts = [value.SidNo1, value.SidNo2, value.SidNo3, value.SidNo4]
        else:
            try:
                parts = [int(p) for p in str(value).split()]
            except ValueError:
                raise ValueError(f"not a SID text: {value!r}") from None
        if len(parts) != 4 or not all(0 <= p <= 255 for p in parts):
            raise ValueError(f"not a SID text: {value!r}")
        return super().__new__(cls, " ".join(str(p) for p in parts))

    @classmethod
    def from_wire(cls, raw: Any) -> "Sid":
        """The SID of four raw bytes (a byte-string str or bytes)."""
        data = raw.encode("latin-1") if isinstance(raw, str) else bytes(raw)
        if len(data) < 4:
            raise ValueError("a SID takes four bytes")
        return cls(" ".join(str(b) for b in data[:4]))

    @property
    def wire(self) -> str:
        """The four bytes of the wire form, as a byte-string str."""
        return "".join(chr(int(p)) for p in self.split())

    def __repr__(self) -> str:
        return f"Sid({str(self)!r})"


NO_SID = Sid("0 0 0 0")
