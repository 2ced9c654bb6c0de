"""The command-line rules, from the table of cases the C++ router and host
mode follow too (tests/data/command_lines.json)."""

import json

import pytest

from conftest import REPO

from parleybot._command_line import parse

CASES = json.loads((REPO / "tests" / "data" / "command_lines.json").read_text(encoding="utf-8"))


@pytest.mark.parametrize("case", CASES, ids=[c["why"] for c in CASES])
def test_a_line_reads_as_the_table_says(case):
    line = parse(case["line"], case["prefix"])
    if case["command"] is None:
        assert line is None
        return
    assert line is not None
    assert (line.command, list(line.args), line.rest) == (case["command"], case["args"], case["rest"])
    assert line.error == case.get("error")
    if "rests" in case:
        assert list(line.rests) == case["rests"]


def test_the_prefix_is_given_as_the_line_spells_it():
    assert parse("BOT:say hi", ["bot:", "b"]).prefix == "BOT:"
