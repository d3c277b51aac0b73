"""Strovex deinterlacing of video frames and pictures.

Two levels:

- strovex.Deinterlacer deinterlaces a stream: PyAV VideoFrames (or numpy
  arrays with an explicit format) are pushed in presentation order and the
  output frames come out, with field order, double rate, progressive
  passthrough, the motion method's neighbour, chroma correction, timestamps,
  seven pixel formats (I420, YV12, NV12, YUY2, UYVY, I422, GRAY8) and any
  size handled by the stream library (libstrovex_stream).
- strovex.Analyzer runs the stream library's field analysis: which frames
  are combed, their field order, repeated fields and cadence, from the
  pictures (choose_field_order weighs it against a stream's tag).
- Six functions, one per export of libstrovex, for callers who process one
  picture at a time: double_line, blend, six_tap, chroma_correction, motion,
  area. They know the library's two picture layouts only:

  - Planar420 (yuv420p): a 2-D array of height*3//2 rows of width bytes, the
    Y plane followed by the U and V planes (each height/2 lines of width/2
    bytes). Width and height must be even.
  - Packed422 (yuyv422, YUY2 byte order): a 3-D array (height, width, 2).

  layout="planar420" or "packed422" says which one an array holds; without
  it a 2-D array is Planar420 and a 3-D one Packed422. The shape cannot tell
  other formats apart: a gray or luma-only picture, NV12 (the shape of
  yuv420p) and UYVY (the shape of YUY2) would be processed as the wrong
  layout. Give those to Deinterlacer with their format; given as layout=
  ("gray", "nv12", "uyvy422", ...) they raise ValueError.

The library's pitch is the width in both layouts (no slack bytes). Every
function returns a new array, or writes into out= (same shape, uint8,
C-contiguous, writeable) and returns it. top_field=True keeps the even lines
(rebuilds the odd ones), False keeps the odd lines. Arguments are checked
before the library is called; a wrong one raises TypeError or ValueError
naming it. Input arrays that are not C-contiguous are copied first.

The library calls release the GIL, so threads can process pictures in
parallel. The functions call the exports with pitch = width, so the code
path (and the rounding of its averages) follows from the width: SSE2 for
widths that are multiples of 16, MMX for multiples of 8, portable otherwise
(see strovex.h); Deinterlacer does the same for every frame.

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
lists each attempt and why it failed. The stream library
(libstrovex_stream.so.1, which Deinterlacer and library_version() need) is
looked for the same way (STROVEX_STREAM_LIBRARY, then first beside the
libstrovex that loaded); when it is missing the import still succeeds and
those raise LibraryNotFoundError.

strovex.__version__ is the package's version, strovex.library_version() the
loaded stream library's.
"""

from ._library import LibraryNotFoundError, STREAM, load as _load, loaded_directory as _loaded_directory
from . import _api
from ._api import PACKED422, PLANAR420, area, blend, chroma_correction, double_line, motion, six_tap
from . import _stream
from ._stream import Deinterlacer, Method, Parameter, StreamError, default_method, library_version, methods
from . import _analysis
from ._analysis import AnalysisSummary, Analyzer, FrameAnalysis, choose_field_order

__version__ = "1.0.0"

__all__ = [
    "Deinterlacer",
    "Analyzer",
    "FrameAnalysis",
    "AnalysisSummary",
    "choose_field_order",
    "methods",
    "default_method",
    "Method",
    "Parameter",
    "StreamError",
    "library_version",
    "double_line",
    "blend",
    "six_tap",
    "chroma_correction",
    "motion",
    "area",
    "PLANAR420",
    "PACKED422",
    "library_path",
    "library_place",
    "stream_library_path",
    "stream_library_place",
    "LibraryNotFoundError",
]

LibraryNotFoundError.__module__ = __name__

_cdll, library_path, library_place = _load()
_api.use(_cdll)

try:
    _stream_cdll, stream_library_path, stream_library_place = _load(
        kind=STREAM, beside=_loaded_directory(_cdll, library_path)
    )
except LibraryNotFoundError as _missing:
    stream_library_path = stream_library_place = None
    _stream.missing(_missing)
else:
    _stream.use(_stream_cdll)
    _analysis.use(_stream_cdll)
