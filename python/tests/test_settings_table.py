"""Every Python list of the settings follows the settings table: the
keywords and properties, the stubs and the README's flag list (which the C++
tests compare with the table itself) name the same settings in one order."""

import ast
import pathlib
import re

import pytest

import parleybot
from parleybot import _native

README = pathlib.Path(__file__).resolve().parents[2] / "README.md"
STUB = pathlib.Path(parleybot.__file__).with_name("__init__.pyi")


def readme_rows():
    """(flag, keyword, help) of each row of the README's settings flag list."""
    text = README.read_text(encoding="utf-8")
    section = text[text.index("<!-- settings flags:"):text.index("<!-- end of the settings flags -->")]
    rows = re.findall(r"^\| `(--[a-z-]+)` \| `([a-z_]+)` \| .*? \| (.*) \|$", section, re.M)
    assert rows, "the README has no settings flag list"
    return rows


def stub_settings_class():
    tree = ast.parse(STUB.read_text(encoding="utf-8"))
    return next(n for n in tree.body if isinstance(n, ast.ClassDef) and n.name == "Settings")


def test_the_keywords_are_the_readme_list_in_order():
    rows = readme_rows()
    assert list(_native.Settings.__fields__) == [keyword for _, keyword, _ in rows]
    assert [flag for flag, _, _ in rows] == ["--" + k.replace("_", "-") for _, k, _ in rows]


def test_each_keyword_has_a_property_documented_with_its_help():
    for _, keyword, help_text in readme_rows():
        assert _native.Settings.__field_help__[keyword] == help_text
        assert getattr(_native.Settings, keyword).__doc__ == help_text


def test_the_stubs_declare_each_setting_as_attribute_and_keyword_in_order():
    cls = stub_settings_class()
    attributes = [n.target.id for n in cls.body if isinstance(n, ast.AnnAssign)]
    init = next(n for n in cls.body if isinstance(n, ast.FunctionDef) and n.name == "__init__")
    assert attributes == list(_native.Settings.__fields__)
    assert [a.arg for a in init.args.kwonlyargs] == list(_native.Settings.__fields__)
    docs = [n.value.value for n in cls.body
            if isinstance(n, ast.Expr) and isinstance(n.value, ast.Constant)][1:]
    assert docs == [_native.Settings.__field_help__[f] for f in _native.Settings.__fields__]


def changed(value):
    """A value of the same kind as `value` that differs from it."""
    if isinstance(value, bool):
        return not value
    if isinstance(value, int):
        return value + 1000
    return value + " changed"


@pytest.mark.parametrize("keyword", _native.Settings.__fields__)
def test_each_keyword_writes_its_own_setting_only(keyword):
    defaults = _native.Settings()
    value = changed(getattr(defaults, keyword))
    given = parleybot.Settings(**{keyword: value})
    for other in _native.Settings.__fields__:
        expected = value if other == keyword else getattr(defaults, other)
        assert getattr(given, other) == expected, other
    assert f"{keyword}={value!r}" in repr(given)
