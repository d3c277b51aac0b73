"""Finding and loading the Strovex shared libraries.

Two libraries: ``libstrovex`` (the six picture functions, needed at import)
and the stream library ``libstrovex_stream`` (needed by
:class:`strovex.Deinterlacer` and :func:`strovex.library_version`). For
``libstrovex`` the places tried are, in order (the first library that loads
and exports all six functions is used):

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

The stream library is looked for the same way with ``STROVEX_STREAM_LIBRARY``
and ``libstrovex_stream.so.1``, first in the directory ``libstrovex`` was
loaded from (the two are built and installed side by side). It links
``libstrovex.so.1``, which is loaded first, so the loader takes that copy.
"""

import ctypes
import ctypes.util
import os
import sys

if sys.platform == "win32":
    LIBRARY_NAME, STREAM_LIBRARY_NAME = "strovex.dll", "strovex_stream.dll"
elif sys.platform == "darwin":
    LIBRARY_NAME, STREAM_LIBRARY_NAME = "libstrovex.1.dylib", "libstrovex_stream.1.dylib"
else:
    LIBRARY_NAME, STREAM_LIBRARY_NAME = "libstrovex.so.1", "libstrovex_stream.so.1"

PACKAGE_DIR = os.path.dirname(os.path.abspath(__file__))

EXPORTS = (
    "DoubleLine_Deinterlace",
    "Blending_Deinterlace",
    "Simple_Deinterlace",
    "ChromaCorrection",
    "DeinterlaceBasedMotion",
    "AreaBasedDeinterlace",
)

# What the package calls of the stream library (a library missing one of them
# is of another version and not used).
STREAM_EXPORTS = (
    "strovex_stream_version",
    "strovex_stream_config_init",
    "strovex_stream_create",
    "strovex_stream_push",
    "strovex_stream_pull",
    "strovex_stream_render",
    "strovex_stream_method_count",
    "strovex_stream_param_count",
)


class Kind:
    """One of the two libraries: its name, its exports, its variable."""

    def __init__(self, title, name, variable, exports, hint):
        self.title, self.name, self.variable, self.exports, self.hint = title, name, variable, exports, hint


STROVEX = Kind("Strovex library", LIBRARY_NAME, "STROVEX_LIBRARY", EXPORTS, "strovex")
STREAM = Kind("Strovex stream library", STREAM_LIBRARY_NAME, "STROVEX_STREAM_LIBRARY", STREAM_EXPORTS,
              "strovex_stream")


class LibraryNotFoundError(ImportError):
    """A Strovex library could not be loaded; the message lists every attempt."""

    def __init__(self, attempts, kind=STROVEX):
        self.attempts = list(attempts)
        lines = ["the strovex package needs %s (the %s), and none could be loaded; tried:" % (kind.name, kind.title)]
        lines += ["  %s: %s: %s" % attempt for attempt in self.attempts]
        lines.append(
            "Build it in a checkout (cmake -B build && cmake --build build) and install it (cmake --install build), "
            "bundle it into the package when installing (STROVEX_BUNDLE_LIBRARY, see the README), "
            "or set %s to the path of %s." % (kind.variable, kind.name)
        )
        super().__init__("\n".join(lines))


def source_tree_library(package_dir, name=LIBRARY_NAME):
    """The build-tree library of the checkout holding package_dir, or None."""
    root = os.path.dirname(os.path.dirname(package_dir))
    if not (
        os.path.isfile(os.path.join(root, "CMakeLists.txt"))
        and os.path.isfile(os.path.join(root, "include", "strovex.h"))
    ):
        return None
    return os.path.join(root, "build", name)


def candidates(environ=None, package_dir=PACKAGE_DIR, kind=STROVEX, beside=None):
    """The (place, path or name) pairs to try, in order. beside: a directory
    tried first (the one the other library came from)."""
    environ = os.environ if environ is None else environ
    explicit = environ.get(kind.variable, "")
    if explicit:
        return [(kind.variable, explicit)]
    places = []
    if beside:
        places.append(("beside %s" % LIBRARY_NAME, os.path.join(beside, kind.name)))
    places.append(("beside the package", os.path.join(package_dir, kind.name)))
    tree = source_tree_library(package_dir, kind.name)
    if tree is not None:
        places.append(("build tree", tree))
    places.append(("system loader", kind.name))
    seen, unique = set(), []
    for place in places:
        key = os.path.realpath(place[1]) if place[0] != "system loader" else place[1]
        if key not in seen:
            seen.add(key)
            unique.append(place)
    return unique


def _open(path_or_name, is_path, kind=STROVEX):
    if is_path and not os.path.exists(path_or_name):
        raise OSError("no such file")
    library = ctypes.CDLL(path_or_name)
    missing = [name for name in kind.exports if not hasattr(library, name)]
    if missing:
        raise OSError("loads, but does not export " + ", ".join(missing))
    return library


def loaded_directory(library, target):
    """The directory a loaded library lies in, where it is known."""
    if os.path.sep in target:
        return os.path.dirname(os.path.realpath(target))
    return None


def load(environ=None, package_dir=PACKAGE_DIR, kind=STROVEX, beside=None):
    """Loads the library; returns (CDLL, path or name, place)."""
    attempts = []
    places = candidates(environ, package_dir, kind, beside)
    index = 0
    while index < len(places):
        place, target = places[index]
        index += 1
        try:
            return _open(target, place != "system loader", kind), target, place
        except OSError as error:
            attempts.append((place, target, str(error) or type(error).__name__))
        if place == "system loader" and target == kind.name:
            found = ctypes.util.find_library(kind.hint)
            if found is None:
                attempts.append((place, 'ctypes.util.find_library("%s")' % kind.hint, "found nothing"))
            elif found != kind.name:
                places.append((place, found))
    raise LibraryNotFoundError(attempts, kind)
