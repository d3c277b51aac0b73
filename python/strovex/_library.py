"""Finding and loading the Strovex shared library.

The places tried, in order (the first library that loads and exports all six
functions is used):

1. ``STROVEX_LIBRARY``: when this environment variable is set (and not
   empty), it is the path of the library and the only place tried, so that a
   wrong path is reported instead of quietly replaced by another library.
2. Beside the package: ``libstrovex.so.1`` in the package directory (a copy
   bundled at install time, see the README).
3. The build tree: when the package runs from the source tree
   (``python/strovex`` inside a checkout), ``build/libstrovex.so.1`` of that
   checkout, the library ``cmake -B build`` builds.
4. The system loader: ``libstrovex.so.1`` by name (``LD_LIBRARY_PATH``, the
   loader's cache and default directories), then whatever
   ``ctypes.util.find_library("strovex")`` names.

When none loads, :class:`LibraryNotFoundError` lists every attempt and why it
failed.
"""

import ctypes
import ctypes.util
import os
import sys

if sys.platform == "win32":
    LIBRARY_NAME = "strovex.dll"
elif sys.platform == "darwin":
    LIBRARY_NAME = "libstrovex.1.dylib"
else:
    LIBRARY_NAME = "libstrovex.so.1"

PACKAGE_DIR = os.path.dirname(os.path.abspath(__file__))

EXPORTS = (
    "DoubleLine_Deinterlace",
    "Blending_Deinterlace",
    "Simple_Deinterlace",
    "ChromaCorrection",
    "DeinterlaceBasedMotion",
    "AreaBasedDeinterlace",
)


class LibraryNotFoundError(ImportError):
    """No Strovex library could be loaded; the message lists every attempt."""

    def __init__(self, attempts):
        self.attempts = list(attempts)
        lines = ["no Strovex library could be loaded; tried:"]
        lines += ["  %s: %s: %s" % attempt for attempt in self.attempts]
        lines.append(
            "Build it (cmake -B build && cmake --build build), install it "
            "(cmake --install build), or set STROVEX_LIBRARY to the path of %s." % LIBRARY_NAME
        )
        super().__init__("\n".join(lines))


def source_tree_library(package_dir):
    """The build-tree library of the checkout holding package_dir, or None."""
    root = os.path.dirname(os.path.dirname(package_dir))
    if not (
        os.path.isfile(os.path.join(root, "CMakeLists.txt"))
        and os.path.isfile(os.path.join(root, "include", "strovex.h"))
    ):
        return None
    return os.path.join(root, "build", LIBRARY_NAME)


def candidates(environ=None, package_dir=PACKAGE_DIR):
    """The (place, path or name) pairs to try, in order."""
    environ = os.environ if environ is None else environ
    explicit = environ.get("STROVEX_LIBRARY", "")
    if explicit:
        return [("STROVEX_LIBRARY", explicit)]
    places = [("beside the package", os.path.join(package_dir, LIBRARY_NAME))]
    tree = source_tree_library(package_dir)
    if tree is not None:
        places.append(("build tree", tree))
    places.append(("system loader", LIBRARY_NAME))
    return places


def _open(path_or_name, is_path):
    if is_path and not os.path.exists(path_or_name):
        raise OSError("no such file")
    library = ctypes.CDLL(path_or_name)
    missing = [name for name in EXPORTS if not hasattr(library, name)]
    if missing:
        raise OSError("loads, but does not export " + ", ".join(missing))
    return library


def load(environ=None, package_dir=PACKAGE_DIR):
    """Loads the library; returns (CDLL, path or name, place)."""
    attempts = []
    places = candidates(environ, package_dir)
    index = 0
    while index < len(places):
        place, target = places[index]
        index += 1
        try:
            return _open(target, place != "system loader"), target, place
        except OSError as error:
            attempts.append((place, target, str(error) or type(error).__name__))
        if place == "system loader" and target == LIBRARY_NAME:
            found = ctypes.util.find_library("strovex")
            if found is None:
                attempts.append((place, 'ctypes.util.find_library("strovex")', "found nothing"))
            elif found != LIBRARY_NAME:
                places.append((place, found))
    raise LibraryNotFoundError(attempts)
