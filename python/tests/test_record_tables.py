"""Each record's Python class follows its field table: the stubs declare its
fields in the table's order, and the keyword constructor and the repr take
and name each of them."""

import ast
import pathlib
import re

import pytest

import parleybot
from parleybot import _stubgen

STUB = ast.parse(pathlib.Path(parleybot.__file__).with_name("__init__.pyi").read_text())


def stub_class(name):
    return next(n for n in STUB.body if isinstance(n, ast.ClassDef) and n.name == name)


@pytest.mark.parametrize("name", _stubgen.RECORDS)
def test_the_stub_declares_the_fields_in_order(name):
    cls = stub_class(name)
    fields = list(getattr(parleybot, name).__fields__)
    assert [n.target.id for n in cls.body if isinstance(n, ast.AnnAssign)] == fields
    init = next(n for n in cls.body if isinstance(n, ast.FunctionDef) and n.name == "__init__")
    assert [a.arg for a in init.args.kwonlyargs] == fields


@pytest.mark.parametrize("name", _stubgen.RECORDS)
def test_the_constructor_and_repr_cover_every_field_in_order(name):
    cls = getattr(parleybot, name)
    empty = cls()
    rebuilt = cls(**{f: getattr(empty, f) for f in cls.__fields__})
    assert rebuilt == empty
    text = repr(rebuilt)
    positions = [re.search(rf"\b{f}=", text).start() for f in cls.__fields__]
    assert positions == sorted(positions)
