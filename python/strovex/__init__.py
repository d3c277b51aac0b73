"""Strovex deinterlacing and picture repair over numpy arrays.

Pictures are numpy.uint8 arrays in the shapes PyAV's VideoFrame.to_ndarray()
gives, and the layout follows from the shape:

- Planar420 (yuv420p): a 2-D array of height*3//2 rows of width bytes, the
  Y plane followed by the U and V planes (each height/2 lines of width/2
  bytes). Width and height must be even.
- Packed422 (yuyv422, YUY2 byte order): a 3-D array (height, width, 2).

The library's pitch is the width in both layouts (no slack bytes). Every
function returns a new array, or writes into out= (same shape, uint8,
C-contiguous, writeable) and returns it. top_field=True keeps the even lines
(rebuilds the odd ones), False keeps the odd lines. Arguments are checked
before the library is called; a wrong one raises TypeError or ValueError
naming it. Input arrays that are not C-contiguous are copied first.

The library calls release the GIL, so threads can process pictures in
parallel.

The shared library is looked for, in this order (the first that loads is
used; strovex.library_path and strovex.library_place tell which):

1. the path in the environment variable STROVEX_LIBRARY (when set, the only
   place tried);
2. libstrovex.so.1 beside this package (a copy bundled at install time);
3. when running from a source checkout (PYTHONPATH=python), the checkout's
   build/libstrovex.so.1;
4. the system loader: libstrovex.so.1 by name, then
   ctypes.util.find_library("strovex").

If none loads, importing raises LibraryNotFoundError (an ImportError) that
lists each attempt and why it failed.
"""

from ._library import LibraryNotFoundError, load as _load
from . import _api
from ._api import area, blend, chroma_correction, double_line, motion, six_tap

__all__ = [
    "double_line",
    "blend",
    "six_tap",
    "chroma_correction",
    "motion",
    "area",
    "library_path",
    "library_place",
    "LibraryNotFoundError",
]

LibraryNotFoundError.__module__ = __name__

_cdll, library_path, library_place = _load()
_api.use(_cdll)
