"""The six exports over numpy arrays.

Every argument is checked here, before the library is called: the library
itself validates nothing, so a picture whose geometry it would ignore, a
buffer smaller than the picture, an out= that overlaps an input the export
reads while writing, or a value that does not fit its 32-bit slot never
reaches it.
"""

import ctypes
import operator

import numpy as np

from ._library import EXPORTS

PLANAR420 = 0
PACKED422 = 1

INT32_MIN = -(2**31)
INT32_MAX = 2**31 - 1

_P = ctypes.c_void_p
_I = ctypes.c_int32


def bind(library):
    """Declares the argument and result types of the six exports."""
    picture = [_P, _P, _I, _I, _I, _I, _I]
    for name in ("DoubleLine_Deinterlace", "Blending_Deinterlace", "Simple_Deinterlace", "ChromaCorrection"):
        getattr(library, name).argtypes = picture
    library.DeinterlaceBasedMotion.argtypes = [_P, _P, _P, _I, _I, _I, _I, _I]
    library.AreaBasedDeinterlace.argtypes = [_P, _P, _I, _I, _I, _I, _I, _I, _I]
    for name in EXPORTS:
        getattr(library, name).restype = _I


class Geometry:
    """Layout and size of a picture array; pitch equals width."""

    __slots__ = ("layout", "width", "height")

    def __init__(self, layout, width, height):
        self.layout = layout
        self.width = width
        self.height = height


def _array(name, value):
    if not isinstance(value, np.ndarray):
        try:
            value = np.asarray(value)
        except Exception as error:  # anything numpy cannot make an array of
            raise TypeError("%s must be a numpy.uint8 array, not %s" % (name, type(value).__name__)) from error
    if value.dtype != np.uint8:
        raise TypeError("%s must be a numpy.uint8 array, not dtype %s" % (name, value.dtype))
    return value


def geometry(name, array):
    """The picture an array of that shape holds, or ValueError."""
    shape = array.shape
    if array.ndim == 2:
        rows, width = shape
        if rows % 3 == 1:
            raise ValueError(
                "%s: %d rows are a Planar420 picture of odd height %d; Planar420 needs an even height"
                % (name, rows, rows // 3 * 2 + 1)
            )
        if rows % 3 == 2:
            raise ValueError(
                "%s: %d rows are no Planar420 picture (height*3//2 rows of width bytes)" % (name, rows)
            )
        if width % 2:
            raise ValueError("%s: Planar420 needs an even width, got %d" % (name, width))
        layout, height = PLANAR420, rows // 3 * 2
    elif array.ndim == 3:
        if shape[2] != 2:
            raise ValueError(
                "%s: a Packed422 picture has shape (height, width, 2), got a third axis of %d" % (name, shape[2])
            )
        layout, height, width = PACKED422, shape[0], shape[1]
    else:
        raise ValueError(
            "%s: shape %r is no picture: Planar420 is (height*3//2, width), Packed422 (height, width, 2)"
            % (name, shape)
        )
    if width == 0 or height == 0:
        raise ValueError("%s: shape %r holds an empty picture" % (name, shape))
    if width > INT32_MAX or height > INT32_MAX:
        raise ValueError("%s: a picture of %d x %d exceeds the library's 32-bit sizes" % (name, width, height))
    return Geometry(layout, width, height)


def _input(name, value):
    array = _array(name, value)
    geo = geometry(name, array)
    return np.ascontiguousarray(array), geo


def _same_buffer(a, b):
    return a.ctypes.data == b.ctypes.data and a.nbytes == b.nbytes


def _output(out, src, in_place, readers):
    """A new array, or out checked against the inputs the export reads.

    in_place: the export allows out to be src itself. readers: the other
    (name, array) inputs out must not overlap.
    """
    if out is None:
        return np.empty_like(src)
    if not isinstance(out, np.ndarray):
        raise TypeError("out must be a numpy.uint8 array, not %s" % type(out).__name__)
    if out.dtype != np.uint8:
        raise TypeError("out must be a numpy.uint8 array, not dtype %s" % out.dtype)
    if out.shape != src.shape:
        raise ValueError("out has shape %r, src %r: they must be the same" % (out.shape, src.shape))
    if not out.flags.c_contiguous:
        raise ValueError("out must be C-contiguous (the library writes it as one buffer)")
    if not out.flags.writeable:
        raise ValueError("out is read-only")
    if np.may_share_memory(out, src) and not (in_place and _same_buffer(out, src)):
        if in_place:
            raise ValueError("out overlaps src without being src itself: give src for in place or a separate array")
        raise ValueError("out overlaps src: this function needs a separate output array")
    for name, array in readers:
        if np.may_share_memory(out, array):
            raise ValueError("out overlaps %s: this function needs a separate output array" % name)
    return out


def _field(top_field):
    if isinstance(top_field, (bool, np.bool_)):
        return 1 if top_field else 0
    try:
        value = operator.index(top_field)
    except TypeError:
        raise TypeError("top_field must be a bool, not %s" % type(top_field).__name__) from None
    if value not in (0, 1):
        raise ValueError("top_field must be True or False (or 1 or 0), got %d" % value)
    return value


def _int32(name, value):
    if isinstance(value, (bool, np.bool_)):
        raise TypeError("%s must be an integer, not bool" % name)
    try:
        value = operator.index(value)
    except TypeError:
        raise TypeError("%s must be an integer, not %s" % (name, type(value).__name__)) from None
    if not INT32_MIN <= value <= INT32_MAX:
        raise ValueError("%s must lie in %d..%d (a 32-bit argument), got %d" % (name, INT32_MIN, INT32_MAX, value))
    return value


def _needs_two_lines(function, geo):
    if geo.height < 2:
        raise ValueError("src: %s needs a picture of at least 2 lines, got 1" % function)


_lib = None


def use(library):
    """Makes the functions below call the exports of library."""
    global _lib
    bind(library)
    _lib = library


def double_line(src, *, top_field=True, out=None):
    """Line doubling (DoubleLine_Deinterlace): keeps one field, rebuilds the other as the average
    of the kept lines above and below. out must not overlap src. Needs at least 2 lines."""
    src, geo = _input("src", src)
    field = _field(top_field)
    _needs_two_lines("double_line", geo)
    out = _output(out, src, False, ())
    _lib.DoubleLine_Deinterlace(src.ctypes.data, out.ctypes.data, geo.width, geo.height, geo.width, field, geo.layout)
    return out


def blend(src, *, top_field=True, out=None):
    """Vertical blending (Blending_Deinterlace), weights 1/4, 1/2, 1/4. top_field is checked but
    does not change the result. out must not overlap src."""
    src, geo = _input("src", src)
    field = _field(top_field)
    out = _output(out, src, False, ())
    _lib.Blending_Deinterlace(src.ctypes.data, out.ctypes.data, geo.width, geo.height, geo.width, field, geo.layout)
    return out


def six_tap(src, *, top_field=True, out=None):
    """Six-tap field interpolation (Simple_Deinterlace). out may be src itself (in place, same
    result) but must not overlap it otherwise."""
    src, geo = _input("src", src)
    field = _field(top_field)
    out = _output(out, src, True, ())
    _lib.Simple_Deinterlace(src.ctypes.data, out.ctypes.data, geo.width, geo.height, geo.width, field, geo.layout)
    return out


def chroma_correction(src, *, top_field=True, out=None):
    """Chroma correction (ChromaCorrection) of src; luma is kept. Without out it corrects a copy
    of src; out=src corrects src in place; another out gets a copy of src first and is corrected.
    out must not overlap src unless it is src."""
    src, geo = _input("src", src)
    field = _field(top_field)
    if out is None:
        out = src.copy()
        src = out
    else:
        out = _output(out, src, True, ())
        if not _same_buffer(out, src):
            out[...] = src
    _lib.ChromaCorrection(src.ctypes.data, out.ctypes.data, geo.width, geo.height, geo.width, field, geo.layout)
    return out


def motion(src, prev, *, top_field=True, out=None):
    """Motion-adaptive deinterlacing (DeinterlaceBasedMotion) of src, with prev (a neighbouring
    picture of the same shape) used to find motion. out must overlap neither src nor prev.
    Needs at least 2 lines."""
    src, geo = _input("src", src)
    prev = _array("prev", prev)
    if prev.shape != src.shape:
        raise ValueError("prev has shape %r, src %r: they must be the same" % (prev.shape, src.shape))
    prev = np.ascontiguousarray(prev)
    field = _field(top_field)
    _needs_two_lines("motion", geo)
    out = _output(out, src, False, (("prev", prev),))
    _lib.DeinterlaceBasedMotion(
        prev.ctypes.data, src.ctypes.data, out.ctypes.data, geo.width, geo.height, field, geo.width, geo.layout
    )
    return out


def area(src, *, top_field=True, comb_threshold=16, edge_weight=16, out=None):
    """Area-based deinterlacing (AreaBasedDeinterlace): rebuilds the pixels of one field whose
    neighbourhood shows combing. comb_threshold and edge_weight take any 32-bit value (the
    library defines the result for each). out must not overlap src."""
    src, geo = _input("src", src)
    field = _field(top_field)
    comb_threshold = _int32("comb_threshold", comb_threshold)
    edge_weight = _int32("edge_weight", edge_weight)
    out = _output(out, src, False, ())
    _lib.AreaBasedDeinterlace(
        src.ctypes.data, out.ctypes.data, edge_weight, geo.width, geo.height, comb_threshold, geo.width, field,
        geo.layout
    )
    return out
