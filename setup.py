"""pip install --no-build-isolation . from the repository root: the Python
package, as python/setup.py builds it."""

import pathlib
import runpy

runpy.run_path(str(pathlib.Path(__file__).resolve().parent / "python" / "setup.py"),
               run_name="__main__")
