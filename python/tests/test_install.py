"""Installation without network: pip install --no-build-isolation, from
./python and from the repository root, into a virtual environment of
Debian's interpreter and with --target; the module comes ready-made from
the package under test, whichever is imported (a build's staged package or
an installed one: PARLEYBOT_PYTHON_PACKAGE). Then `python3 -m parleybot
--version` from the installed copy, and the source tree is left as it was."""

import os
import pathlib
import subprocess
import sys

import pytest

from conftest import REPO

import parleybot

PYTHON = "/usr/bin/python3"
# The directory of the module imported here: the one the installs copy.
PACKAGE = pathlib.Path(parleybot._native.__file__).resolve().parent
# What an in-place build would leave in the sources.
IN_TREE = [REPO / "python" / "build", REPO / "python" / "parleybot.egg-info",
           REPO / "build" / "lib", REPO / "parleybot.egg-info"]


def run(args, cwd, **env):
    clean = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "PYTHONHOME")}
    clean.update(env)
    return subprocess.run(args, cwd=cwd, env=clean, capture_output=True, text=True, timeout=300)


@pytest.fixture(scope="module")
def venv(tmp_path_factory):
    path = tmp_path_factory.mktemp("venv") / "env"
    result = run([PYTHON, "-m", "venv", "--system-site-packages", str(path)], cwd=path.parent)
    assert result.returncode == 0, result.stderr
    return path


@pytest.mark.parametrize("source", ["./python", "."])
@pytest.mark.parametrize("form", ["venv", "target"])
def test_pip_installs_the_package_and_it_runs(tmp_path, venv, source, form):
    pip = [str(venv / "bin" / "python"), "-m", "pip", "install", "--no-build-isolation",
           "--no-index", "--no-cache-dir", "--force-reinstall", "--no-deps"]
    if form == "target":
        target = tmp_path / "target"
        pip += ["--target", str(target)]
    before = {p for p in IN_TREE if p.exists()}
    result = run(pip + [source], cwd=REPO, PARLEYBOT_PYTHON_PACKAGE=str(PACKAGE))
    assert result.returncode == 0, result.stdout + result.stderr
    assert {p for p in IN_TREE if p.exists()} == before, "the install wrote into the sources"

    if form == "venv":
        interpreter, env = str(venv / "bin" / "python"), {}
    else:
        interpreter, env = PYTHON, {"PYTHONPATH": str(target)}
    version = run([interpreter, "-m", "parleybot", "--version"], cwd=tmp_path, **env)
    assert version.returncode == 0, version.stderr
    assert version.stdout.strip() == f"parleybot {parleybot.__version__}"
    plugins = run([interpreter, "-c", "import importlib.metadata as m; print([e.value for e in "
                   "m.entry_points(group='pytest11') if e.name == 'parleybot'])"], cwd=tmp_path, **env)
    assert plugins.stdout.strip() == "['parleybot.pytest_plugin']", plugins.stderr
    where = run([interpreter, "-c", "import parleybot, pathlib; "
                 "p = pathlib.Path(parleybot.__file__).parent; "
                 "print(p); print(sorted(f.name for f in p.iterdir()))"], cwd=tmp_path, **env)
    installed, files = where.stdout.splitlines()
    assert not installed.startswith(str(REPO))  # the installed copy, not the sources
    assert "__init__.pyi" in files and "py.typed" in files
