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

_PLANAR420 = 0
_PACKED422 = 1

# The layout= values: the library's two layouts (and PyAV's names of them).
PLANAR420 = "planar420"
PACKED422 = "packed422"
LAYOUTS = {"planar420": _PLANAR420, "packed422": _PACKED422}
LAYOUT_ALIASES = {"yuv420p": "planar420", "yuvj420p": "planar420", "i420": "planar420", "yv12": "planar420",
                  "yuyv422": "packed422", "yuy2": "packed422"}
# Formats that look like a layout but are none: the stream library's name of each.
NOT_LAYOUTS = {"gray": "GRAY8", "gray8": "GRAY8", "y800": "GRAY8", "nv12": "NV12", "nv21": None,
               "uyvy422": "UYVY", "uyvy": "UYVY", "yuv422p": "I422", "yuvj422p": "I422", "i422": "I422"}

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


def layout_of(layout):
    """The export's layout value that layout= names, or ValueError."""
    if layout is None:
        return None
    if not isinstance(layout, str):
        raise TypeError("layout must be 'planar420' or 'packed422', not %s" % type(layout).__name__)
    key = layout.lower()
    key = LAYOUT_ALIASES.get(key, key)
    if key in LAYOUTS:
        return LAYOUTS[key]
    if key in NOT_LAYOUTS:
        fmt = NOT_LAYOUTS[key]
        where = ("strovex.Deinterlacer takes it (push(picture, format=%r))" % fmt) if fmt else \
            "convert it to one of them first"
        raise ValueError(
            "layout=%r: %s is not one of the library's two layouts (planar420: I420/YV12, packed422: YUY2), and "
            "processing it as one would mix its chroma or comb part of the picture; %s" % (layout, layout, where))
    raise ValueError("layout must be 'planar420' or 'packed422', got %r" % (layout,))


def geometry(name, array, layout=None):
    """The picture an array of that shape holds, or ValueError."""
    shape = array.shape
    layout = layout_of(layout)
    if layout == _PLANAR420 and array.ndim != 2:
        raise ValueError("%s: a Planar420 picture is a 2-D array (height*3//2, width), got shape %r" % (name, shape))
    if layout == _PACKED422 and array.ndim != 3:
        raise ValueError("%s: a Packed422 picture is an array (height, width, 2), got shape %r" % (name, shape))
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
        layout, height = _PLANAR420, rows // 3 * 2
    elif array.ndim == 3:
        if shape[2] != 2:
            raise ValueError(
                "%s: a Packed422 picture has shape (height, width, 2), got a third axis of %d" % (name, shape[2])
            )
        layout, height, width = _PACKED422, shape[0], shape[1]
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


def _input(name, value, layout):
    array = _array(name, value)
    geo = geometry(name, array, layout)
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


# What every picture function's docstring ends with: the field, the layout
# and the code path, the same for all six.
_PICTURE_FUNCTION_NOTES = """
    top_field=True keeps the top field (the even lines, 0, 2, ...) and rebuilds the odd
    ones; False keeps the bottom field (the odd lines). One call gives one picture from one
    field; for double rate call twice per frame, first with the field that comes first in
    time (top for top-field-first material, bottom for bottom-first such as DV), then with
    the other. Deinterlacer does this, and the field order, for a stream.

    layout: "planar420" or "packed422" (PyAV's "yuv420p" and "yuyv422" name the same); None
    takes it from the shape: a 2-D array is Planar420, a 3-D one Packed422. NV12, gray
    and UYVY pictures are not recognised by shape (NV12 has yuv420p's shape, a gray
    picture whose height is a multiple of 3 looks like a smaller Planar420 one, UYVY has
    YUY2's shape) and would be processed as the wrong layout: give them to
    strovex.Deinterlacer with their format; layout="nv12", "gray", "uyvy422" raise
    ValueError saying so.

    The export is called with pitch = width, and it chooses its code path from that: SSE2
    for widths that are multiples of 16, MMX for multiples of 8, portable otherwise (on a
    processor that has them). The paths round their averages differently, so the result
    depends on the width's alignment (see strovex.h).
    """


def _picture_function(function):
    """Appends the notes every picture function shares to its docstring (none under -OO)."""
    if function.__doc__ is not None:
        function.__doc__ = function.__doc__.rstrip() + "\n" + _PICTURE_FUNCTION_NOTES
    return function


def use(library):
    """Makes the functions below call the exports of library."""
    global _lib
    bind(library)
    _lib = library


@_picture_function
def double_line(src, *, top_field=True, layout=None, out=None):
    """Line doubling (DoubleLine_Deinterlace): keeps one field and rebuilds each line of the
    other as the average of the kept lines above and below (at the top or bottom edge a copy of
    its one kept neighbour). Planar420 chroma is copied unchanged: it stays woven (combed where
    things move) unless chroma_correction runs after. out must not overlap src. Needs at least
    2 lines.

    """
    src, geo = _input("src", src, layout)
    field = _field(top_field)
    _needs_two_lines("double_line", geo)
    out = _output(out, src, False, ())
    _lib.DoubleLine_Deinterlace(src.ctypes.data, out.ctypes.data, geo.width, geo.height, geo.width, field, geo.layout)
    return out


@_picture_function
def blend(src, *, top_field=True, layout=None, out=None):
    """Vertical blending (Blending_Deinterlace): every interior line of each plane becomes
    1/4, 1/2, 1/4 of the lines above, itself and below, chroma planes included (so blend needs
    no chroma correction). top_field is checked but does not change the result. out must not
    overlap src.

    """
    src, geo = _input("src", src, layout)
    field = _field(top_field)
    out = _output(out, src, False, ())
    _lib.Blending_Deinterlace(src.ctypes.data, out.ctypes.data, geo.width, geo.height, geo.width, field, geo.layout)
    return out


@_picture_function
def six_tap(src, *, top_field=True, layout=None, out=None):
    """Six-tap field interpolation (Simple_Deinterlace): keeps one field and rebuilds the other
    with a six-tap filter, keeping a woven pixel where it agrees with the filter. Planar420
    chroma passes through unchanged (woven unless chroma_correction runs after). out may be src
    itself (in place, same result) but must not overlap it otherwise.

    """
    src, geo = _input("src", src, layout)
    field = _field(top_field)
    out = _output(out, src, True, ())
    _lib.Simple_Deinterlace(src.ctypes.data, out.ctypes.data, geo.width, geo.height, geo.width, field, geo.layout)
    return out


@_picture_function
def chroma_correction(src, *, top_field=True, layout=None, out=None):
    """Chroma correction (ChromaCorrection): rebuilds the chroma lines of the other field
    from the chroma of the field top_field names, so the chroma follows the kept field; luma is
    kept. Run it after double_line, six_tap, motion or area on Planar420 pictures (those leave
    chroma woven). Without out it corrects a copy of src; out=src corrects src in place; another
    out gets a copy of src first and is corrected. out must not overlap src unless it is src.

    """
    src, geo = _input("src", src, layout)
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


@_picture_function
def motion(src, prev, *, top_field=True, layout=None, out=None):
    """Motion-adaptive deinterlacing (DeinterlaceBasedMotion) of src: still areas keep src's
    woven lines, moving pixels of the other field are rebuilt along edges. prev (a neighbouring
    picture of the same shape, before or after src) is used only to find motion: give the
    previous frame, and for the first frame of a stream, which has none, the next one (as
    Deinterlacer does). Planar420 chroma is copied unchanged (woven unless chroma_correction
    runs after). The export takes scratch memory for the call; when it cannot allocate it, the
    result is the woven picture (src's lines copied, as if nothing moved) and no error is
    raised. out must overlap neither src nor prev. Needs at least 2 lines.

    """
    src, geo = _input("src", src, layout)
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


@_picture_function
def area(src, *, top_field=True, comb_threshold=16, edge_weight=16, layout=None, out=None):
    """Area-based deinterlacing (AreaBasedDeinterlace): rebuilds the pixels of the other field
    whose neighbourhood shows combing. comb_threshold and edge_weight take any 32-bit value (the
    library defines the result for each; the stream library's table gives their useful ranges).
    Planar420 chroma is copied unchanged (woven unless chroma_correction runs after). out must
    not overlap src.

    """
    src, geo = _input("src", src, layout)
    field = _field(top_field)
    comb_threshold = _int32("comb_threshold", comb_threshold)
    edge_weight = _int32("edge_weight", edge_weight)
    out = _output(out, src, False, ())
    _lib.AreaBasedDeinterlace(
        src.ctypes.data, out.ctypes.data, edge_weight, geo.width, geo.height, comb_threshold, geo.width, field,
        geo.layout
    )
    return out
