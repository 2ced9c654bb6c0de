"""The command-line rules shared with the C++ router and host mode
(tests/data/command_lines.json holds the cases both follow).

The prefix starts the talk (letter case aside, ASCII only; of several, the
longest that matches); the command name follows at once, up to the first
blank, and is given in lower case (ASCII letters only). Arguments are
separated by runs of blanks (space, tab, CR, LF, VT, FF). An argument that
starts with a double quote runs to the closing quote and may hold blanks;
inside it a backslash escapes a quote or a backslash, and stays as it is
before anything else. Elsewhere quotes and backslashes are ordinary.
"""

from __future__ import annotations

from dataclasses import dataclass
from typing import Iterable, Optional, Tuple, Union

BLANKS = " \t\r\n\v\f"
_ASCII_LOWER = str.maketrans("ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz")

UNTERMINATED_QUOTE = "unterminated_quote"
TEXT_AFTER_QUOTE = "text_after_quote"


@dataclass(frozen=True)
class CommandLine:
    """One line read as a command.

    ``rest`` is everything after the name, blanks at both ends dropped;
    ``rests[i]`` is the line from argument i on (what a rest-of-line
    parameter after i arguments gets). With ``error`` set (a quote left
    open, text right after a closing quote) ``args`` and ``rests`` are
    empty, and the name is still there so the command's usage can answer."""
    prefix: str
    command: str
    args: Tuple[str, ...]
    rest: str
    rests: Tuple[str, ...]
    error: Optional[str] = None


def ascii_lower(text: str) -> str:
    return text.translate(_ASCII_LOWER)


def parse(line: str, prefix: Union[str, Iterable[str]]) -> Optional[CommandLine]:
    """The command in a line of talk, or None when the line is no command."""
    prefixes = [prefix] if isinstance(prefix, str) else list(prefix)
    head = ascii_lower(line)
    matched = None
    for p in prefixes:
        if head.startswith(ascii_lower(p)) and (matched is None or len(p) > len(matched)):
            matched = p
    if matched is None:
        return None
    start = end = len(matched)
    while end < len(line) and line[end] not in BLANKS:
        end += 1
    if end == start:
        return None
    name = ascii_lower(line[start:end])
    rest = line[end:].strip(BLANKS)
    try:
        args, starts = _split(line, end)
    except _Malformed as e:
        return CommandLine(line[:len(matched)], name, (), rest, (), e.args[0])
    rests = tuple(line[s:].rstrip(BLANKS) for s in starts)
    return CommandLine(line[:len(matched)], name, tuple(args), rest, rests)


class _Malformed(Exception):
    pass


def _split(line: str, pos: int):
    args, starts, n = [], [], len(line)
    while True:
        while pos < n and line[pos] in BLANKS:
            pos += 1
        if pos >= n:
            return args, starts
        starts.append(pos)
        if line[pos] == '"':
            text, pos = _quoted(line, pos + 1)
            if pos < n and line[pos] not in BLANKS:
                raise _Malformed(TEXT_AFTER_QUOTE)
            args.append(text)
        else:
            begin = pos
            while pos < n and line[pos] not in BLANKS:
                pos += 1
            args.append(line[begin:pos])


def _quoted(line: str, pos: int):
    """The text of a quoted argument from after its opening quote, and the
    position after its closing quote."""
    out, n = [], len(line)
    while pos < n:
        c = line[pos]
        if c == "\\" and pos + 1 < n and line[pos + 1] in '"\\':
            out.append(line[pos + 1])
            pos += 2
        elif c == '"':
            return "".join(out), pos + 1
        else:
            out.append(c)
            pos += 1
    raise _Malformed(UNTERMINATED_QUOTE)
