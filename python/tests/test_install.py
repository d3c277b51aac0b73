"""pip installs the package from the tree without network: into a target
directory, with the library bundled, and into a virtual environment that
sees the system's numpy."""

import os
import shutil
import subprocess
import sys

import numpy as np
import pytest

import strovex

PYTHON_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LIBRARY = os.path.realpath(strovex.library_path)

CHECK = """
import sys, numpy as np, strovex
a = np.arange(12 * 16, dtype=np.uint8).reshape(12, 16)
print(strovex.__file__)
print(strovex.library_place)
sys.stdout.write(strovex.motion(a, a[::-1].copy(), top_field=False).tobytes().hex())
"""


def pip_available():
    return subprocess.run([sys.executable, "-m", "pip", "--version"], capture_output=True).returncode == 0


pytestmark = pytest.mark.skipif(not pip_available(), reason="no pip for " + sys.executable)


@pytest.fixture
def source(tmp_path):
    # A copy of python/ as it is in the tree: pip builds in the source
    # directory, which must not leave build files in the checkout.
    copy = tmp_path / "src"
    shutil.copytree(PYTHON_DIR, copy, ignore=shutil.ignore_patterns("__pycache__", "build", "*.egg-info", "tests"))
    return copy


def clean_env(**extra):
    env = {k: v for k, v in os.environ.items() if k not in ("STROVEX_LIBRARY", "PYTHONPATH", "STROVEX_BUNDLE_LIBRARY")}
    env["PIP_NO_INDEX"] = "1"  # never the network
    env.update(extra)
    return env


def pip(python, *args, env):
    done = subprocess.run([python, "-m", "pip", "install", "--no-build-isolation", "--no-index", *args],
                          env=env, capture_output=True, text=True)
    assert done.returncode == 0, done.stdout + done.stderr


def check(python, cwd, env):
    done = subprocess.run([python, "-c", CHECK], env=env, cwd=cwd, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    where, place, result = done.stdout.splitlines()
    a = np.arange(12 * 16, dtype=np.uint8).reshape(12, 16)
    assert result == strovex.motion(a, a[::-1].copy(), top_field=False).tobytes().hex()
    return where, place


def test_target_directory(source, tmp_path):
    target = tmp_path / "target"
    pip(sys.executable, "--no-deps", "--target", str(target), str(source), env=clean_env())
    assert not (target / "strovex" / "libstrovex.so.1").exists()
    where, place = check(sys.executable, tmp_path, clean_env(PYTHONPATH=str(target), STROVEX_LIBRARY=LIBRARY))
    assert where == str(target / "strovex" / "__init__.py") and place == "STROVEX_LIBRARY"


def test_bundled_library(source, tmp_path):
    target = tmp_path / "target"
    pip(sys.executable, "--no-deps", "--target", str(target), str(source),
        env=clean_env(STROVEX_BUNDLE_LIBRARY=LIBRARY))
    bundled = target / "strovex" / "libstrovex.so.1"
    assert bundled.read_bytes() == open(LIBRARY, "rb").read()
    where, place = check(sys.executable, tmp_path, clean_env(PYTHONPATH=str(target)))
    assert place == "beside the package"

    # The same source tree built again without bundling leaves the copy out.
    again = tmp_path / "again"
    pip(sys.executable, "--no-deps", "--target", str(again), str(source), env=clean_env())
    assert not (again / "strovex" / "libstrovex.so.1").exists()


def test_virtual_environment(source, tmp_path):
    venv = tmp_path / "venv"
    done = subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], capture_output=True,
                          text=True)
    if done.returncode != 0:
        pytest.skip("no venv module: " + done.stderr.strip().splitlines()[-1])
    python = str(venv / "bin" / "python")
    pip(python, str(source), env=clean_env())  # numpy comes from the system's packages
    where, place = check(python, tmp_path, clean_env(STROVEX_LIBRARY=LIBRARY))
    assert where.startswith(str(venv)) and place == "STROVEX_LIBRARY"
