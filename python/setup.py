"""Installs the parleybot package: pip install --no-build-isolation ./python
(or the same from the repository root), into a virtual environment or with
--target DIR. No network is needed: the pip and setuptools that come with
the interpreter do it.

The extension module is built with CMake (the repository's own build,
target parleybot_python, Release, no sanitizers, for the interpreter that
runs this script), or taken ready-made: from the package directory named by
PARLEYBOT_PYTHON_PACKAGE (one holding _native*.so and its stubs, such as an
installed parleybot), or from a build directory named by
PARLEYBOT_PYTHON_BUILD (its pkg/parleybot holds them).

Everything the build writes goes to a directory of its own outside the
sources (build/ and the egg-info included), so an install leaves the tree
as it found it.
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = pathlib.Path(__file__).resolve().parent
REPO = HERE.parent


def project_version() -> str:
    text = (REPO / "CMakeLists.txt").read_text()
    return re.search(r"project\(parleybot VERSION ([0-9.]+)", text).group(1)


class CMakeModule(Extension):
    def __init__(self) -> None:
        super().__init__("parleybot._native", sources=[])


class BuildWithCMake(build_ext):
    """Builds (or finds) pkg/parleybot/_native*.so and copies it, with the
    generated stubs, into the package being installed."""

    def run(self) -> None:
        stage = self._staged_package()
        modules = sorted(stage.glob("_native*.so"))
        if not modules:
            raise RuntimeError(f"no extension module in {stage}")
        for ext in self.extensions:
            target = pathlib.Path(self.get_ext_fullpath(ext.name))
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(modules[-1], target)
            stub = stage / "__init__.pyi"
            if stub.exists():
                shutil.copyfile(stub, target.parent / "__init__.pyi")

    def _staged_package(self) -> pathlib.Path:
        package = os.environ.get("PARLEYBOT_PYTHON_PACKAGE")
        if package:
            return pathlib.Path(package).resolve()
        prebuilt = os.environ.get("PARLEYBOT_PYTHON_BUILD")
        if prebuilt:
            return pathlib.Path(prebuilt).resolve() / "pkg" / "parleybot"
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(min(4, os.cpu_count() or 2))
        subprocess.check_call(["cmake", "-S", str(REPO), "-B", str(build),
                               "-DCMAKE_BUILD_TYPE=Release", "-DPARLEYBOT_PYTHON=ON",
                               "-DPARLEYBOT_TESTS=OFF", "-DPARLEYBOT_SANITIZE=OFF",
                               f"-DPARLEYBOT_PYTHON_EXECUTABLE={sys.executable}"])
        subprocess.check_call(["cmake", "--build", str(build), "--target", "parleybot_python",
                               "-j", jobs])
        return build / "pkg" / "parleybot"


# Out of the source tree: pip builds a local directory in place otherwise.
OUT_OF_TREE = tempfile.mkdtemp(prefix="parleybot-build-")

# setuptools reads package_dir relative to the directory it runs in.
package_dir = os.path.relpath(HERE / "parleybot", os.getcwd())

setup(
    name="parleybot",
    version=project_version(),
    description="ParleyBot for Python: chat bots on asyncio",
    python_requires=">=3.9",
    packages=["parleybot"],
    package_dir={"parleybot": package_dir},
    package_data={"parleybot": ["py.typed"]},
    ext_modules=[CMakeModule()],
    cmdclass={"build_ext": BuildWithCMake},
    zip_safe=False,
    # The pytest fixtures (reference_server, bot_factory, cassette) for every
    # project that installs the package.
    entry_points={"pytest11": ["parleybot = parleybot.pytest_plugin"]},
    options={"build": {"build_base": os.path.join(OUT_OF_TREE, "build")},
             "egg_info": {"egg_base": OUT_OF_TREE}},
)
