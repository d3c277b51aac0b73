"""Shared fixtures: a second, independent handle on the loaded library, and
pictures of both layouts."""

import ctypes
import os
import re
import sys

import numpy as np
import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON_DIR = os.path.dirname(HERE)
if PYTHON_DIR not in sys.path:
    sys.path.append(PYTHON_DIR)  # PYTHONPATH, when given, wins

import strovex  # noqa: E402

PLANAR, PACKED = 0, 1

# The library's operations, (name, export) in the order of the public
# header, as the tree's one list of them gives them.
OPERATION_LIST = os.path.join(os.path.dirname(PYTHON_DIR), "tests", "support", "operation_list.h")


def read_operations(path=OPERATION_LIST):
    with open(path) as f:
        found = re.findall(r"^STROVEX_OPERATION\((\w+), (\w+), ", f.read(), re.M)
    assert found, "no operations in " + path
    return found


OPERATIONS = read_operations()
EXPORTS = [export for _, export in OPERATIONS]
# The exports with an argument list of their own; every other one takes the
# single-picture list (src, dst, width, height, pitch, top_field, packed).
OWN_ARGUMENTS = ("DeinterlaceBasedMotion", "AreaBasedDeinterlace")


class Direct:
    """The exports called straight through ctypes with explicit geometry
    (pitch = width), on the buffers of the given arrays."""

    def __init__(self, path):
        self.lib = ctypes.CDLL(path)
        p, i = ctypes.c_void_p, ctypes.c_int32
        for name in EXPORTS:
            if name not in OWN_ARGUMENTS:
                getattr(self.lib, name).argtypes = [p, p, i, i, i, i, i]
        self.lib.DeinterlaceBasedMotion.argtypes = [p, p, p, i, i, i, i, i]
        self.lib.AreaBasedDeinterlace.argtypes = [p, p, i, i, i, i, i, i, i]

    @staticmethod
    def _ptr(a):
        assert a.flags.c_contiguous
        return a.ctypes.data

    def simple(self, name, src, dst, w, h, top, packed):
        getattr(self.lib, name)(self._ptr(src), self._ptr(dst), w, h, w, top, packed)

    def motion(self, prev, src, dst, w, h, top, packed):
        self.lib.DeinterlaceBasedMotion(self._ptr(prev), self._ptr(src), self._ptr(dst), w, h, top, w, packed)

    def area(self, src, dst, edge_weight, w, h, comb_threshold, top, packed):
        self.lib.AreaBasedDeinterlace(self._ptr(src), self._ptr(dst), edge_weight, w, h, comb_threshold, w, top,
                                      packed)


@pytest.fixture(scope="session")
def direct():
    return Direct(strovex.library_path)


def shape_of(layout, w, h):
    return (h * 3 // 2, w) if layout == PLANAR else (h, w, 2)


def picture(layout, w, h, seed):
    """An interlaced-looking picture: a random background whose two fields
    differ in a moving block, plus noise, so every export changes pixels."""
    rng = np.random.default_rng(seed)
    a = rng.integers(0, 256, shape_of(layout, w, h), dtype=np.uint8)
    luma = a[:h] if layout == PLANAR else a[:, :, 0]
    block = slice(w // 4, w // 4 + max(1, w // 3))
    luma[0::2, block] = 230
    luma[1::2, block] = 20
    return a


@pytest.fixture(scope="session")
def clips(tmp_path_factory):
    """clips(key) -> media.Clip, made by ffmpeg once per session."""
    import media

    if media.FFMPEG is None:
        pytest.skip("no ffmpeg to make test clips")
    directory = str(tmp_path_factory.mktemp("media"))
    return lambda key: media.make(directory, key)


@pytest.fixture(scope="session")
def media_dir(clips):
    return os.path.dirname(clips("tff_ts").path)
