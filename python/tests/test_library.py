"""Where the package finds the library, and what it says when none loads.
Each case imports the package in a fresh interpreter."""

import os
import shutil
import subprocess
import sys

import pytest

import strovex

PACKAGE = os.path.dirname(strovex.__file__)
LIBRARY = os.path.realpath(strovex.library_path)
NAME = "libstrovex.so.1"
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

pytestmark = pytest.mark.skipif(not sys.platform.startswith("linux"), reason="library names of Linux")


def run_import(parent, env=None, cwd=None):
    """Imports strovex from parent; returns (place, path) or the error text."""
    environ = {k: v for k, v in os.environ.items()
               if k not in ("STROVEX_LIBRARY", "STROVEX_STREAM_LIBRARY", "LD_LIBRARY_PATH", "PYTHONPATH")}
    environ["PYTHONPATH"] = parent
    environ.update(env or {})
    code = "import strovex; print(strovex.library_place); print(strovex.library_path); print(strovex.__file__)"
    done = subprocess.run([sys.executable, "-c", code], env=environ, cwd=cwd or parent, capture_output=True, text=True)
    if done.returncode == 0:
        place, path, where = done.stdout.splitlines()
        assert where.startswith(parent)  # the copy under test, not another one
        return place, path
    return done.stderr


def copy_package(parent):
    shutil.copytree(PACKAGE, os.path.join(parent, "strovex"), ignore=shutil.ignore_patterns("__pycache__", "*.so*"))
    return parent


def system_has_library():
    # Asked in a fresh interpreter: this one has the library loaded already.
    code = "import ctypes, ctypes.util\ntry:\n ctypes.CDLL(%r)\nexcept OSError:\n" \
        " raise SystemExit(ctypes.util.find_library('strovex') is None)" % NAME
    environ = {k: v for k, v in os.environ.items() if k != "LD_LIBRARY_PATH"}
    return subprocess.run([sys.executable, "-c", code], env=environ).returncode == 0


@pytest.fixture
def tree(tmp_path):
    """A checkout: CMakeLists.txt, include/strovex.h, python/strovex and build/libstrovex.so.1."""
    (tmp_path / "include").mkdir()
    (tmp_path / "include" / "strovex.h").write_text("")
    (tmp_path / "CMakeLists.txt").write_text("")
    (tmp_path / "build").mkdir()
    shutil.copyfile(LIBRARY, tmp_path / "build" / NAME)
    (tmp_path / "python").mkdir()
    copy_package(str(tmp_path / "python"))
    return tmp_path


def test_order(tree, tmp_path_factory):
    python = str(tree / "python")
    assert run_import(python) == ("build tree", str(tree / "build" / NAME))

    beside = tree / "python" / "strovex" / NAME
    shutil.copyfile(LIBRARY, beside)
    assert run_import(python) == ("beside the package", str(beside))

    elsewhere = tmp_path_factory.mktemp("elsewhere") / "any-name.so"
    shutil.copyfile(LIBRARY, elsewhere)
    assert run_import(python, {"STROVEX_LIBRARY": str(elsewhere)}) == ("STROVEX_LIBRARY", str(elsewhere))
    # An empty variable counts as unset.
    assert run_import(python, {"STROVEX_LIBRARY": ""}) == ("beside the package", str(beside))


def test_a_wrong_variable_is_reported_not_replaced(tree):
    python = str(tree / "python")
    shutil.copyfile(LIBRARY, tree / "python" / "strovex" / NAME)  # would load, but is not tried
    not_a_library = tree / "notes.txt"
    not_a_library.write_text("not a library\n" * 40)
    for target, reason in [
        (str(not_a_library), "invalid ELF header"),
        (str(tree / "missing.so"), "no such file"),
    ]:
        error = run_import(python, {"STROVEX_LIBRARY": target})
        assert "LibraryNotFoundError: the strovex package needs libstrovex.so.1 (the Strovex library), and none " \
            "could be loaded; tried:" in error
        assert "  STROVEX_LIBRARY: %s: " % target in error and reason in error
        assert "beside the package" not in error and "build tree" not in error


def test_a_library_without_the_exports_is_skipped(tree):
    other = "/lib/x86_64-linux-gnu/libz.so.1"
    if not os.path.exists(other):
        pytest.skip("no " + other)
    error = run_import(str(tree / "python"), {"STROVEX_LIBRARY": other})
    words = "loads, but does not export DoubleLine_Deinterlace, Blending_Deinterlace"
    assert "STROVEX_LIBRARY: %s: %s" % (other, words) in error


def test_system_loader(tmp_path):
    lib_dir = tmp_path / "lib"
    lib_dir.mkdir()
    shutil.copyfile(LIBRARY, lib_dir / NAME)
    parent = copy_package(str(tmp_path / "site"))
    assert run_import(parent, {"LD_LIBRARY_PATH": str(lib_dir)}) == ("system loader", NAME)


def test_every_attempt_is_listed_when_none_loads(tmp_path):
    if system_has_library():
        pytest.skip("a Strovex library is installed on this system")
    parent = copy_package(str(tmp_path / "site"))
    error = run_import(parent)
    beside = os.path.join(parent, "strovex", NAME)
    assert "needs libstrovex.so.1 (the Strovex library), and none could be loaded; tried:\n" in error
    lines = error.split("tried:\n", 1)[1].splitlines()
    assert lines[0] == "  beside the package: %s: no such file" % beside
    assert lines[1].startswith("  system loader: %s: " % NAME) and "cannot open shared object file" in lines[1]
    assert lines[2] == '  system loader: ctypes.util.find_library("strovex"): found nothing'
    assert "set STROVEX_LIBRARY" in lines[3]
    assert "build tree" not in error  # not a checkout


def test_the_checkouts_build_library_is_found():
    built = os.path.join(ROOT, "build", NAME)
    if not os.path.exists(built):
        pytest.skip("no " + built)
    assert run_import(os.path.join(ROOT, "python"), cwd=ROOT) == ("build tree", built)


STREAM_NAME = "libstrovex_stream.so.1"
STREAM_LIBRARY = os.path.realpath(strovex.stream_library_path) if strovex.stream_library_path else None
needs_stream = pytest.mark.skipif(STREAM_LIBRARY is None, reason="no stream library loaded")

STREAM_CODE = """
import strovex
print(strovex.stream_library_place)
print(strovex.stream_library_path)
try:
    strovex.Deinterlacer()
    print(strovex.library_version())
except strovex.LibraryNotFoundError as error:
    print(str(error).replace(chr(10), " | "))
"""


def run_stream_import(parent, env):
    environ = {k: v for k, v in os.environ.items()
               if k not in ("STROVEX_LIBRARY", "STROVEX_STREAM_LIBRARY", "LD_LIBRARY_PATH", "PYTHONPATH")}
    environ.update(env, PYTHONPATH=parent)
    done = subprocess.run([sys.executable, "-c", STREAM_CODE], env=environ, cwd=parent, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return done.stdout.splitlines()


@needs_stream
def test_the_stream_library_is_found_beside_libstrovex(tmp_path):
    lib_dir = tmp_path / "lib"
    lib_dir.mkdir()
    shutil.copyfile(LIBRARY, lib_dir / NAME)
    shutil.copyfile(STREAM_LIBRARY, lib_dir / STREAM_NAME)
    parent = copy_package(str(tmp_path / "site"))
    place, path, version = run_stream_import(parent, {"STROVEX_LIBRARY": str(lib_dir / NAME)})
    assert (place, path) == ("beside libstrovex.so.1", str(lib_dir / STREAM_NAME))
    assert version == strovex.library_version()

    elsewhere = tmp_path / "other" / "any-name.so"
    elsewhere.parent.mkdir()
    shutil.copyfile(STREAM_LIBRARY, elsewhere)
    place, path, _ = run_stream_import(parent, {"STROVEX_LIBRARY": str(lib_dir / NAME),
                                                "STROVEX_STREAM_LIBRARY": str(elsewhere)})
    assert (place, path) == ("STROVEX_STREAM_LIBRARY", str(elsewhere))


@needs_stream
def test_without_the_stream_library_the_import_works_and_deinterlacer_says_why(tmp_path):
    lib_dir = tmp_path / "lib"
    lib_dir.mkdir()
    shutil.copyfile(LIBRARY, lib_dir / NAME)
    parent = copy_package(str(tmp_path / "site"))
    missing = str(tmp_path / "missing.so")
    place, path, error = run_stream_import(parent, {"STROVEX_LIBRARY": str(lib_dir / NAME),
                                                    "STROVEX_STREAM_LIBRARY": missing})
    assert (place, path) == ("None", "None")
    assert "needs libstrovex_stream.so.1 (the Strovex stream library)" in error
    assert "STROVEX_STREAM_LIBRARY: %s: no such file" % missing in error

    # libstrovex itself is no stream library: named for what it lacks.
    _, _, error = run_stream_import(parent, {"STROVEX_LIBRARY": str(lib_dir / NAME),
                                             "STROVEX_STREAM_LIBRARY": str(lib_dir / NAME)})
    assert "loads, but does not export strovex_stream_version" in error
