"""The READMEs' install commands, run as written (no network) from the
directory each README is read in: the repository root for README.md, python/
for python/README.md, in a copy of the checkout with its built libraries."""

import os
import re
import shutil
import subprocess
import sys

import pytest

import strovex

PYTHON_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ROOT = os.path.dirname(PYTHON_DIR)
LIBRARY = os.path.realpath(strovex.library_path)
STREAM = os.path.realpath(strovex.stream_library_path) if strovex.stream_library_path else None

CHECK = "import strovex; d = strovex.Deinterlacer(); print(strovex.__version__, strovex.library_version())"


def pip_available():
    return subprocess.run([sys.executable, "-m", "pip", "--version"], capture_output=True).returncode == 0


pytestmark = [
    pytest.mark.skipif(not pip_available(), reason="no pip for " + sys.executable),
    pytest.mark.skipif(STREAM is None, reason="no stream library"),
    pytest.mark.skipif(not sys.platform.startswith("linux"), reason="library names of Linux"),
]


def install_commands(readme):
    """The lines of the README's sh block that installs the package."""
    with open(readme) as f:
        blocks = re.findall(r"```sh\n(.*?)```", f.read(), re.S)
    found = [b for b in blocks if "pip install" in b]
    assert len(found) == 1, readme
    return [line for line in found[0].splitlines() if line.strip()]


@pytest.fixture
def checkout(tmp_path):
    """A copy of the checkout: its sources for pip, its READMEs, and build/
    with the two libraries as cmake -B build leaves them."""
    root = tmp_path / "strovex"
    shutil.copytree(PYTHON_DIR, root / "python",
                    ignore=shutil.ignore_patterns("__pycache__", "build", "*.egg-info", "tests"))
    for name in ("README.md", "LICENSE", "CMakeLists.txt"):
        shutil.copyfile(os.path.join(ROOT, name), root / name)
    (root / "include").mkdir()
    shutil.copyfile(os.path.join(ROOT, "include", "strovex.h"), root / "include" / "strovex.h")
    (root / "build").mkdir()
    for library in (LIBRARY, STREAM):
        soname = os.path.basename(library).split(".so")[0] + ".so.1"
        shutil.copyfile(library, root / "build" / os.path.basename(library))
        os.symlink(os.path.basename(library), root / "build" / soname)
    # python3 in the commands is this interpreter (with its numpy).
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    os.symlink(sys.executable, bin_dir / "python3")
    return root, str(bin_dir)


def environment(bin_dir, cwd, **extra):
    env = {k: v for k, v in os.environ.items()
           if k not in ("STROVEX_LIBRARY", "STROVEX_STREAM_LIBRARY", "PYTHONPATH", "STROVEX_BUNDLE_LIBRARY",
                        "LD_LIBRARY_PATH")}
    env.update(PATH=bin_dir + os.pathsep + env.get("PATH", ""), PWD=str(cwd), PIP_NO_INDEX="1",
               PIP_DISABLE_PIP_VERSION_CHECK="1", PYTHONDONTWRITEBYTECODE="1")
    env.update(extra)
    return env


def run_as_written(command, cwd, bin_dir):
    done = subprocess.run(["bash", "-c", command], cwd=str(cwd), env=environment(bin_dir, cwd), capture_output=True,
                          text=True)
    assert done.returncode == 0, "%s\n%s%s" % (command, done.stdout, done.stderr)
    return done.stdout


def import_in(python, cwd, bin_dir, **extra):
    return subprocess.run([python, "-c", CHECK], cwd=str(cwd), env=environment(bin_dir, cwd, **extra),
                          capture_output=True, text=True)


def system_has_library():
    code = "import ctypes\ntry:\n ctypes.CDLL('libstrovex.so.1')\nexcept OSError:\n raise SystemExit(1)"
    return subprocess.run([sys.executable, "-c", code]).returncode == 0


def test_the_root_readme_commands(checkout):
    root, bin_dir = checkout
    commands = install_commands(os.path.join(ROOT, "README.md"))
    outputs = [run_as_written(command, root, bin_dir) for command in commands]
    version = "%s %s" % (strovex.__version__, strovex.library_version())
    assert outputs[-1].strip() == version  # the bundled copy imports and runs

    # The venv has no library: the import says what it needs, and works
    # once it is given.
    library = str(root / "build" / "libstrovex.so.1")
    venv = str(root / "venv" / "bin" / "python")
    if not system_has_library():
        done = import_in(venv, root.parent, bin_dir)
        assert done.returncode == 1
        assert "LibraryNotFoundError: the strovex package needs libstrovex.so.1 (the Strovex library)" in done.stderr
    done = import_in(venv, root.parent, bin_dir, STROVEX_LIBRARY=library)
    assert done.returncode == 0 and done.stdout.strip() == version, done.stderr
    # pylib/ lies in the checkout's root, as python/ does: it finds build/.
    assert not (root / "pylib" / "strovex" / "libstrovex.so.1").exists()
    done = subprocess.run([sys.executable, "-c", "import strovex; print(strovex.library_place)"], cwd=str(root.parent),
                          env=environment(bin_dir, root.parent, PYTHONPATH=str(root / "pylib")), capture_output=True,
                          text=True)
    assert done.stdout.strip() == "build tree", done.stderr

    bundled = root / "pylib-bundled"
    for name, source in (("libstrovex.so.1", LIBRARY), ("libstrovex_stream.so.1", STREAM)):
        assert (bundled / "strovex" / name).read_bytes() == open(source, "rb").read()
    info = bundled / ("strovex-%s.dist-info" % strovex.__version__)
    assert re.search(r"^Tag: py3-none-linux_\w+$", (info / "WHEEL").read_text(), re.M)
    metadata = (info / "METADATA").read_text()
    for line in ["Summary: Deinterlacing of video frames from PyAV and numpy over the Strovex libraries",
                 "Home-page: Strovex", "Author: the Strovex authors", "License: BSD-2-Clause",
                 "Classifier: License :: OSI Approved :: BSD License"]:
        assert line + "\n" in metadata
    assert "# strovex: deinterlacing for Python" in metadata  # the long description
    assert (bundled / "strovex" / "LICENSE").read_text() == open(os.path.join(ROOT, "LICENSE")).read()

    # Built again in the same tree without bundling: no copy left behind.
    run_as_written("python3 -m pip install --no-build-isolation --no-index --no-deps --target again ./python", root,
                   bin_dir)
    assert not list((root / "again" / "strovex").glob("*.so*"))
    tag = (root / "again" / ("strovex-%s.dist-info" % strovex.__version__) / "WHEEL").read_text()
    assert "Tag: py3-none-any" in tag


def test_the_package_readme_commands(checkout):
    root, bin_dir = checkout
    commands = install_commands(os.path.join(PYTHON_DIR, "README.md"))
    outputs = [run_as_written(command, root / "python", bin_dir) for command in commands]
    assert outputs[-1].strip() == "%s %s" % (strovex.__version__, strovex.library_version())
    assert (root / "pylib" / "strovex" / "libstrovex_stream.so.1").exists()


def test_a_bundle_path_that_does_not_exist(checkout):
    root, bin_dir = checkout
    done = subprocess.run(["bash", "-c", "STROVEX_BUNDLE_LIBRARY=nowhere/libstrovex.so.1 python3 -m pip install "
                           "--no-build-isolation --no-index --no-deps --target t ./python"], cwd=str(root),
                          env=environment(bin_dir, root), capture_output=True, text=True)
    assert done.returncode != 0
    assert "STROVEX_BUNDLE_LIBRARY: no such file: nowhere/libstrovex.so.1 (looked for %s" \
        % (root / "nowhere" / "libstrovex.so.1") in done.stdout + done.stderr
