"""Shared fixtures: a second, independent handle on the loaded library, and
pictures of both layouts."""

import ctypes
import os
import sys

import numpy as np
import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON_DIR = os.path.dirname(HERE)
if PYTHON_DIR not in sys.path:
    sys.path.append(PYTHON_DIR)  # PYTHONPATH, when given, wins

import strovex  # noqa: E402

PLANAR, PACKED = 0, 1


class Direct:
    """The six exports called straight through ctypes with explicit geometry
    (pitch = width), on the buffers of the given arrays."""

    def __init__(self, path):
        self.lib = ctypes.CDLL(path)
        p, i = ctypes.c_void_p, ctypes.c_int32
        for name in ("DoubleLine_Deinterlace", "Blending_Deinterlace", "Simple_Deinterlace", "ChromaCorrection"):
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
