"""strovex.Deinterlacer: the stream library (libstrovex_stream) over ctypes.

The stream library decides everything between a decoded frame and the six
exports (which frames are deinterlaced, which fields become outputs, field
order, timestamps, the motion method's neighbour, chroma, pixel formats,
odd sizes); this module only describes frames to it and renders its outputs
into PyAV VideoFrames or numpy arrays.
"""

import ctypes
import operator
import threading

import numpy as np

try:  # PyAV is optional: numpy arrays work without it
    import av as _av
except ImportError:  # pragma: no cover - PyAV is installed where the tests run
    _av = None

NO_TIME = -(2**63)
MAX_PARAMS = 16

OK, AGAIN = 0, 1
ERROR_ARGUMENT, ERROR_FORMAT, ERROR_SIZE, ERROR_LAYOUT, ERROR_NO_MEMORY, ERROR_LOAD = -1, -2, -3, -4, -5, -6

FRAME_INTERLACED, FRAME_TFF, FRAME_UNTAGGED = 1, 2, 4

# The stream library's pixel formats (StrovexStreamFormat).
FORMATS = {"I420": 0, "YV12": 1, "NV12": 2, "YUY2": 3, "UYVY": 4, "I422": 5, "GRAY8": 6}
# PyAV's names of the formats the stream library takes.
PYAV_FORMATS = {
    "yuv420p": "I420",
    "yuvj420p": "I420",
    "nv12": "NV12",
    "yuyv422": "YUY2",
    "uyvy422": "UYVY",
    "yuv422p": "I422",
    "yuvj422p": "I422",
    "gray": "GRAY8",
}
# For numpy arrays, PyAV's names are accepted as well as the library's.
FORMAT_ALIASES = dict(PYAV_FORMATS, gray8="GRAY8", yuy2="YUY2", uyvy="UYVY", i420="I420", yv12="YV12", i422="I422")

FIELDS = {"all": 0, "first": 1, "top": 2, "bottom": 3}
ORDERS = {"auto": 0, "tff": 1, "bff": 2, "detect": 3}
MODES = {"all": 0, "interlaced": 1, "none": 2, "combed": 3}
CHROMA = {"auto": 0, "on": 1, "off": 2}


class _Param(ctypes.Structure):
    _fields_ = [
        ("name", ctypes.c_char_p),
        ("description", ctypes.c_char_p),
        ("minimum", ctypes.c_int32),
        ("maximum", ctypes.c_int32),
        ("default_value", ctypes.c_int32),
    ]


class _Method(ctypes.Structure):
    _fields_ = [
        ("name", ctypes.c_char_p),
        ("export_name", ctypes.c_char_p),
        ("summary", ctypes.c_char_p),
        ("neighbours", ctypes.c_uint32),
        ("latency_frames", ctypes.c_int32),
        ("params", ctypes.c_uint32),
    ]


class _Config(ctypes.Structure):
    _fields_ = [
        ("size", ctypes.c_size_t),
        ("format", ctypes.c_int32),
        ("width", ctypes.c_int32),
        ("height", ctypes.c_int32),
        ("method", ctypes.c_int32),
        ("fields", ctypes.c_int32),
        ("order", ctypes.c_int32),
        ("mode", ctypes.c_int32),
        ("chroma", ctypes.c_int32),
        ("repeat_progressive", ctypes.c_int32),
        ("frame_duration", ctypes.c_int64),
        ("params", ctypes.c_int32 * MAX_PARAMS),
    ]


_RELEASE = ctypes.CFUNCTYPE(None, ctypes.c_void_p)
_LOAD = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)


class _Frame(ctypes.Structure):
    _fields_ = [
        ("size", ctypes.c_size_t),
        ("planes", ctypes.c_void_p * 3),
        ("strides", ctypes.c_int32 * 3),
        ("flags", ctypes.c_uint32),
        ("pts", ctypes.c_int64),
        ("duration", ctypes.c_int64),
        ("user", ctypes.c_void_p),
        ("release", _RELEASE),
        ("load", _LOAD),
    ]


class _Info(ctypes.Structure):
    _fields_ = [
        ("pts", ctypes.c_int64),
        ("duration", ctypes.c_int64),
        ("user", ctypes.c_void_p),
        ("frame_number", ctypes.c_int64),
        ("index", ctypes.c_int32),
        ("count", ctypes.c_int32),
        ("deinterlaced", ctypes.c_int32),
        ("top_field", ctypes.c_int32),
        ("chroma_step", ctypes.c_int32),
    ]


_lib = None
_missing = None


def missing(error):
    """Records why the stream library could not be loaded."""
    global _missing
    _missing = error


def use(library):
    """Declares the stream library's functions and makes this module use it."""
    global _lib
    P, I, S, C = ctypes.c_void_p, ctypes.c_int, ctypes.c_size_t, ctypes.c_char_p
    table = {
        "strovex_stream_version": ([], C),
        "strovex_stream_status_text": ([I], C),
        "strovex_stream_method_count": ([], I),
        "strovex_stream_method": ([I], ctypes.POINTER(_Method)),
        "strovex_stream_default_method": ([], I),
        "strovex_stream_param_count": ([], I),
        "strovex_stream_param": ([I], ctypes.POINTER(_Param)),
        "strovex_stream_format_name": ([I], C),
        "strovex_stream_config_init": ([ctypes.POINTER(_Config)], None),
        "strovex_stream_latency": ([ctypes.POINTER(_Config), ctypes.POINTER(ctypes.c_int32)], I),
        "strovex_stream_create": ([ctypes.POINTER(_Config), ctypes.POINTER(P), C, S], I),
        "strovex_stream_destroy": ([P], None),
        "strovex_stream_configure": ([P, ctypes.POINTER(_Config)], I),
        "strovex_stream_last_error": ([P], C),
        "strovex_stream_push": ([P, ctypes.POINTER(_Frame)], I),
        "strovex_stream_flush": ([P], I),
        "strovex_stream_reset": ([P], I),
        "strovex_stream_pull": ([P, ctypes.POINTER(P)], I),
        "strovex_stream_output_info": ([P], ctypes.POINTER(_Info)),
        "strovex_stream_render": ([P, ctypes.POINTER(P * 3), ctypes.POINTER(ctypes.c_int32 * 3)], I),
        "strovex_stream_output_error": ([P], C),
        "strovex_stream_output_free": ([P], None),
    }
    for name, (argtypes, restype) in table.items():
        function = getattr(library, name)
        function.argtypes = argtypes
        function.restype = restype
    _lib = library
    _fill_tables()


def _need():
    if _lib is None:
        raise _missing
    return _lib


def library_version():
    """The version of the loaded stream library, "MAJOR.MINOR.PATCH" (the
    project's version: libstrovex and libstrovex_stream are built together).
    Raises LibraryNotFoundError when the stream library is not loaded."""
    return _need().strovex_stream_version().decode()


class StreamError(Exception):
    """The stream library refused a call; status is its StrovexStreamStatus."""

    def __init__(self, message, status):
        super().__init__(message)
        self.status = status


def _raise(status, message):
    text = message or _lib.strovex_stream_status_text(status).decode()
    if status in (ERROR_ARGUMENT, ERROR_FORMAT, ERROR_SIZE, ERROR_LAYOUT):
        raise ValueError(text)
    if status == ERROR_NO_MEMORY:
        raise MemoryError(text)
    raise StreamError(text, status)


class Parameter:
    """A method parameter of the stream library's table: name (the library's,
    e.g. "comb-threshold"; as a keyword of Deinterlacer with "_" for "-"),
    description, minimum, maximum, default."""

    __slots__ = ("index", "name", "keyword", "description", "minimum", "maximum", "default")

    def __init__(self, index, raw):
        self.index = index
        self.name = raw.name.decode()
        self.keyword = self.name.replace("-", "_")
        self.description = raw.description.decode()
        self.minimum, self.maximum, self.default = raw.minimum, raw.maximum, raw.default_value

    def __repr__(self):
        return "Parameter(%r, %d..%d, default %d)" % (self.name, self.minimum, self.maximum, self.default)


class Method:
    """A method of the stream library's table: name, export (the libstrovex
    function it calls), summary, latency_frames (the frames the method
    makes a stream wait; a Deinterlacer's: its latency_frames()),
    needs_neighbour, parameters."""

    __slots__ = ("index", "name", "export", "summary", "latency_frames", "needs_neighbour", "parameters")

    def __init__(self, index, raw, parameters):
        self.index = index
        self.name = raw.name.decode()
        self.export = raw.export_name.decode()
        self.summary = raw.summary.decode()
        self.latency_frames = raw.latency_frames
        self.needs_neighbour = bool(raw.neighbours)
        self.parameters = tuple(p for p in parameters if raw.params & (1 << p.index))

    def __repr__(self):
        return "Method(%r, %s)" % (self.name, ", ".join(p.keyword for p in self.parameters) or "no parameters")


_METHODS = {}
_PARAMETERS = ()
_DEFAULT_METHOD = None


def _fill_tables():
    global _METHODS, _PARAMETERS, _DEFAULT_METHOD
    _PARAMETERS = tuple(Parameter(i, _lib.strovex_stream_param(i).contents) for i in range(_lib.strovex_stream_param_count()))
    _METHODS = {}
    for i in range(_lib.strovex_stream_method_count()):
        method = Method(i, _lib.strovex_stream_method(i).contents, _PARAMETERS)
        _METHODS[method.name] = method
    _DEFAULT_METHOD = next(m.name for m in _METHODS.values() if m.index == _lib.strovex_stream_default_method())
    lines = ["", "Methods (from the stream library's table; default %s):" % _DEFAULT_METHOD, ""]
    for method in _METHODS.values():
        lines.append("- %s (%s): %s." % (method.name, method.export, method.summary))
        for p in method.parameters:
            lines.append("    %s=%d: %s (%d..%d)." % (p.keyword, p.default, p.description, p.minimum, p.maximum))
    Deinterlacer.__doc__ = _DOC + "\n".join("    " + line if line else "" for line in lines) + "\n"


def methods():
    """The stream library's methods, {name: Method}, in the table's order."""
    _need()
    return dict(_METHODS)


def default_method():
    """The name of the method the stream library takes when none is given."""
    _need()
    return _DEFAULT_METHOD


# Plane geometry: (lines, bytes per line) of each plane in memory order.
def plane_shapes(fmt, width, height):
    cw, ch = (width + 1) // 2, (height + 1) // 2
    if fmt in ("I420", "YV12"):
        return [(height, width), (ch, cw), (ch, cw)]
    if fmt == "NV12":
        return [(height, width), (ch, 2 * cw)]
    if fmt in ("YUY2", "UYVY"):
        return [(height, 4 * cw)]
    if fmt == "I422":
        return [(height, width), (height, cw), (height, cw)]
    return [(height, width)]  # GRAY8


def _single_shape(fmt, width, height):
    """The shape of a one-array picture (PyAV's to_ndarray form), or None
    where the format's planes do not fit one array of that form."""
    if fmt in ("I420", "YV12", "NV12"):
        return (height * 3 // 2, width) if width % 2 == 0 and height % 2 == 0 else None
    if fmt in ("YUY2", "UYVY"):
        return (height, width, 2) if width % 2 == 0 else None
    if fmt == "I422":
        return (height * 2, width) if width % 2 == 0 else None
    return (height, width)


def _size_of_single(fmt, shape):
    """(width, height) of a one-array picture of that shape."""
    if fmt in ("YUY2", "UYVY"):
        if len(shape) != 3 or shape[2] != 2:
            raise ValueError("a %s array has shape (height, width, 2), got %r" % (fmt, shape))
        return shape[1], shape[0]
    if len(shape) != 2:
        raise ValueError("a %s array is 2-D (or give a list of its planes), got shape %r" % (fmt, shape))
    rows, width = shape
    if fmt in ("I420", "YV12", "NV12"):
        if rows % 3:
            raise ValueError("a %s array has height*3//2 rows of width bytes (even sizes), got shape %r"
                             % (fmt, shape))
        return width, rows // 3 * 2
    if fmt == "I422":
        if rows % 2:
            raise ValueError("an I422 array has height*2 rows of width bytes (even width), got shape %r" % (shape,))
        return width, rows // 2
    return width, rows


def _format_name(value, aliases):
    if not isinstance(value, str):
        raise TypeError("format must be a string such as 'I420', not %s" % type(value).__name__)
    if value in FORMATS:
        return value
    name = aliases.get(value.lower()) or (value.upper() if value.upper() in FORMATS else None)
    if name is None:
        raise ValueError("format %r is not one the stream library takes (%s)" % (value, ", ".join(FORMATS)))
    return name


def _choice(name, value, table):
    """The key of table that value names (any case), or ValueError."""
    if isinstance(value, str) and value.lower() in table:
        return value.lower()
    raise ValueError("%s must be one of %s, got %r" % (name, ", ".join(repr(k) for k in table), value))


def _time(name, value):
    if value is None:
        return NO_TIME
    if isinstance(value, (bool, np.bool_)):
        raise TypeError("%s must be an integer or None, not bool" % name)
    try:
        value = operator.index(value)
    except TypeError:
        raise TypeError("%s must be an integer or None, not %s" % (name, type(value).__name__)) from None
    if not NO_TIME < value < 2**63:
        raise ValueError("%s must fit a signed 64-bit integer (other than its smallest value)" % name)
    return value


class _Source:
    """What a pushed frame was: enough to build its outputs."""

    __slots__ = ("kind", "fmt", "width", "height", "av_format", "time_base", "shape")

    def __init__(self, kind, fmt, width, height, av_format=None, time_base=None, shape=None):
        self.kind, self.fmt, self.width, self.height = kind, fmt, width, height
        self.av_format, self.time_base, self.shape = av_format, time_base, shape


class Output:
    """One output frame of a Deinterlacer, not yet rendered.

    pts, duration (None where unknown), time_base (of a PyAV input, else
    None), frame_number (of the source frame, from 0), index and count (which
    of that frame's one or two outputs), deinterlaced (False: the frame's own
    bytes), top_field (which field was kept) and chroma_step (whether chroma
    correction ran). render() makes the frame; it may run on any thread, also
    while the Deinterlacer goes on (the stream library allows it), and once.
    """

    __slots__ = ("_handle", "_source", "_lock", "pts", "duration", "time_base", "frame_number", "index", "count",
                 "deinterlaced", "top_field", "chroma_step")

    def __init__(self, handle, source):
        self._handle, self._source, self._lock = handle, source, threading.Lock()
        info = _lib.strovex_stream_output_info(handle).contents
        self.pts = None if info.pts == NO_TIME else info.pts
        self.duration = None if info.duration == NO_TIME else info.duration
        self.time_base = source.time_base
        self.frame_number, self.index, self.count = info.frame_number, info.index, info.count
        self.deinterlaced, self.top_field = bool(info.deinterlaced), bool(info.top_field)
        self.chroma_step = bool(info.chroma_step)

    def render(self):
        """The output frame: an av.VideoFrame in the input's format with pts
        and time_base set, for a PyAV input; for a numpy input an array of
        the input's shape (or a list of plane arrays, as pushed)."""
        with self._lock:
            if self._handle is None:
                raise RuntimeError("this output was rendered already")
            handle, self._handle = self._handle, None
        try:
            source = self._source
            if source.kind == "av":
                frame = _av.VideoFrame(source.width, source.height, source.av_format)
                planes = [(p.buffer_ptr, p.line_size) for p in frame.planes]
                result = frame
            else:
                arrays = [np.empty(shape, np.uint8) for shape in plane_shapes(source.fmt, source.width, source.height)]
                planes = [(a.ctypes.data, a.shape[1]) for a in arrays]
                result = arrays
            pointers = (ctypes.c_void_p * 3)(*[p for p, _ in planes] + [None] * (3 - len(planes)))
            strides = (ctypes.c_int32 * 3)(*[s for _, s in planes] + [0] * (3 - len(planes)))
            status = _lib.strovex_stream_render(handle, ctypes.byref(pointers), ctypes.byref(strides))
            if status != OK:
                _raise(status, _lib.strovex_stream_output_error(handle).decode())
        finally:
            _lib.strovex_stream_output_free(handle)
        if source.kind == "av":
            result.pts = self.pts
            if source.time_base is not None:
                result.time_base = source.time_base
            if self.duration is not None and hasattr(result, "duration"):
                try:  # PyAV versions whose frames carry a duration
                    result.duration = self.duration
                except (AttributeError, TypeError):
                    pass
            return result
        if source.kind == "single":
            return np.concatenate([a.reshape(-1) for a in result]).reshape(source.shape)
        return result

    def __del__(self):
        handle = getattr(self, "_handle", None)
        if handle is not None and _lib is not None:
            _lib.strovex_stream_output_free(handle)


_DOC = """Deinterlaces a stream of frames over the stream library.

    Deinterlacer(method=..., fields="all", order="auto", mode="interlaced",
                 chroma_fix="auto", repeat_progressive=False,
                 frame_duration=None, **method parameters)

    Push frames in presentation order with push(frame); iterating over the
    Deinterlacer gives the output frames ready so far (pull() gives them
    unrendered, for rendering on other threads). flush() at the end of the
    stream (or a discontinuity) gives every frame pushed its outputs; reset()
    (after a seek) drops the frames waiting and the outputs not yet taken.

    Frames: PyAV VideoFrames in yuv420p, yuvj420p, nv12, yuyv422, uyvy422,
    yuv422p, yuvj422p or gray (their format, size, planes, strides,
    interlaced_frame flag, pts and time_base are taken from the frame), or
    numpy.uint8 arrays with an explicit format= ("I420", "YV12", "NV12",
    "YUY2", "UYVY", "I422", "GRAY8", or PyAV's names): one array of the
    shape PyAV's to_ndarray gives (I420, YV12, NV12: (height*3//2, width);
    YUY2, UYVY: (height, width, 2); I422: (height*2, width), the Y, U and V
    planes one after another; GRAY8: (height, width)), or a list of its
    planes in memory order (2-D arrays of (lines, bytes), any row stride),
    which takes any size. Other formats (10-bit, 4:4:4, RGB, ...) raise
    ValueError: nothing is converted. Any size from 1x1 to 16384x16384; the
    format and size may change between frames (the frames before get their
    outputs first). Outputs are PyAV VideoFrames in the input's format with
    pts and time_base set, or arrays of the input's form.

    method: the method's name (below). Its parameters are keywords (the
    table's names with "_" for "-"), checked against the table's ranges.
    fields: which fields become output frames. "all": one output per field,
      in temporal order (double rate; the second at pts + duration/2);
      "first": one output per frame from the field first in time; "top" or
      "bottom": one output from that field (top: the even lines). An output
      from a field keeps that field's lines and rebuilds the other's.
    order: the field order. "auto" takes it from each frame (PyAV frames
      where PyAV reports it, see push()); "tff" (top field first) or "bff"
      (bottom first, e.g. DV) force it; "detect" takes it from the pictures
      (the stream library's field analysis, see strovex.Analyzer): a
      frame's tag (its top_field_first, with interlaced) where the pictures
      say nothing, the pictures' order where the frame has no tag, and
      against a tag once the stream's order is sure or where the frame's
      own evidence is strong, so a mis-tagged stream is right from its
      first frame.
    mode: which frames are deinterlaced. "interlaced": frames flagged
      interlaced (PyAV's interlaced_frame); "all": every frame; "combed":
      the frames the field analysis finds combed (their fields are of two
      instants and the picture moved), whatever their flags, so that
      progressive and still frames pass untouched; "none": no frame. A
      frame not deinterlaced passes through untouched (one output with its
      own timing at fields="all", two with repeat_progressive=True).
      "combed" and order="detect" judge each frame with the one after it:
      its outputs come one push later (latency_frames() is 1), and flush()
      gives the last frame's.
    chroma_fix: every method but blend and mocomp leaves the chroma lines
      of a 4:2:0 picture woven, so the chroma of moving edges stays combed
      (blend mixes chroma lines itself, mocomp rebuilds them with its
      motion; 4:2:2 methods rebuild chroma with luma). "auto" (the default)
      runs the stream library's motion-adaptive chroma step after every
      method but blend and mocomp on 4:2:0 formats: woven chroma where it
      is still, rebuilt from the kept field where it moved (compared with
      the neighbouring frame). True ("on") runs ChromaCorrection (the other
      field's chroma rebuilt everywhere) after every method on every format
      with chroma; False ("off") nothing.
    frame_duration: the duration of frames that carry none, in their time
      base. PyAV frames carry none; without it a frame's duration comes from
      the next frame's pts (so its outputs wait for that push) and, at a
      flush, from the frame before. At fields="all" the outputs of PyAV
      frames have half the input's time_base (pts and durations doubled),
      so the second field's pts, at pts + duration/2, is exact.

    The motion method compares each frame with the frame before it; the
    first frame of a stream (or after flush() or reset()) with the frame
    after it, so its outputs come one push later. The chroma step of
    chroma_fix="auto" does the same after every method it follows;
    latency_frames() tells how many pushes a configuration may wait. The
    output does not depend on the input's strides: the stream library
    always calls the exports with a pitch of its own choosing (the width
    made even), so the code path follows from the width alone.

    One Deinterlacer is used from one thread at a time (its calls take a
    lock); outputs from pull() render on any thread.
"""


def describe(frame, fmt, width, height, interlaced, top_field_first, pts, duration):
    """(source, planes [(array or None, pointer, stride)], flags, pts, duration, keep-alive)."""
    if _av is not None and isinstance(frame, _av.VideoFrame):
        if fmt is not None:
            raise TypeError("format= is for numpy arrays: a VideoFrame has its own format")
        name = frame.format.name
        fmt = PYAV_FORMATS.get(name)
        if fmt is None:
            raise ValueError("pixel format %s is not one the stream library takes (%s); convert the frame "
                             "yourself if a conversion is what you want" % (name, ", ".join(PYAV_FORMATS)))
        width, height = frame.width, frame.height
        planes = [(p.buffer_ptr, p.line_size) for p in frame.planes]
        if interlaced is None:
            interlaced = bool(frame.interlaced_frame)
        if top_field_first is None:
            top_field_first = getattr(frame, "top_field_first", None)
        if pts is None:
            pts = frame.pts
        if duration is None:
            duration = getattr(frame, "duration", None)
        source = _Source("av", fmt, width, height, av_format=name, time_base=frame.time_base)
        return source, planes, interlaced, top_field_first, pts, duration, frame
    if fmt is None:
        raise TypeError("a numpy picture needs format= (one of %s): its shape does not tell the format"
                        % ", ".join(FORMATS))
    fmt = _format_name(fmt, FORMAT_ALIASES)
    if interlaced is None:
        interlaced = True
    if isinstance(frame, np.ndarray):
        array = frame
        if array.dtype != np.uint8:
            raise TypeError("the picture must be a numpy.uint8 array, not dtype %s" % array.dtype)
        w, h = _size_of_single(fmt, array.shape)
        if _single_shape(fmt, w, h) != array.shape:
            raise ValueError("shape %r is no %s picture of one array (odd sizes: give a list of planes)"
                             % (array.shape, fmt))
        array = np.ascontiguousarray(array)
        flat = array.reshape(-1)
        arrays, offset = [], 0
        for lines, line_bytes in plane_shapes(fmt, w, h):
            arrays.append(flat[offset:offset + lines * line_bytes].reshape(lines, line_bytes))
            offset += lines * line_bytes
        source = _Source("single", fmt, w, h, shape=array.shape)
    elif isinstance(frame, (list, tuple)):
        arrays = []
        for i, plane in enumerate(frame):
            if not isinstance(plane, np.ndarray) or plane.dtype != np.uint8:
                raise TypeError("plane %d must be a numpy.uint8 array" % i)
            if plane.ndim == 3 and fmt in ("YUY2", "UYVY") and plane.shape[2] == 2:
                plane = plane.reshape(plane.shape[0], -1) if plane.flags.c_contiguous else \
                    np.ascontiguousarray(plane).reshape(plane.shape[0], -1)
            if plane.ndim != 2:
                raise ValueError("plane %d must be 2-D (lines, bytes), got shape %r" % (i, plane.shape))
            if plane.strides[1] != 1 or plane.strides[0] < plane.shape[1]:
                plane = np.ascontiguousarray(plane)
            arrays.append(plane)
        if not arrays:
            raise ValueError("no planes given")
        h = arrays[0].shape[0]
        w = arrays[0].shape[1] if fmt not in ("YUY2", "UYVY") else arrays[0].shape[1] // 2
        if width is not None:
            w = width
        if height is not None:
            h = height
        wanted = plane_shapes(fmt, w, h)
        if len(arrays) != len(wanted):
            raise ValueError("%s has %d planes, got %d" % (fmt, len(wanted), len(arrays)))
        for i, (plane, (lines, line_bytes)) in enumerate(zip(arrays, wanted)):
            if plane.shape[0] < lines or plane.shape[1] < line_bytes:
                raise ValueError("plane %d of a %dx%d %s picture needs %d lines of %d bytes, got shape %r"
                                 % (i, w, h, fmt, lines, line_bytes, plane.shape))
        source = _Source("planes", fmt, w, h)
    else:
        raise TypeError("push takes an av.VideoFrame or a numpy.uint8 array (or a list of planes), not %s"
                        % type(frame).__name__)
    planes = [(a.ctypes.data, a.strides[0]) for a in arrays]
    return source, planes, interlaced, top_field_first, pts, duration, arrays


class Deinterlacer:
    __doc__ = _DOC

    def __init__(self, method=None, *, fields="all", order="auto", mode="interlaced", chroma_fix="auto",
                 repeat_progressive=False, frame_duration=None, **parameters):
        _need()
        if method is None:
            method = _DEFAULT_METHOD
        if not isinstance(method, str) or method not in _METHODS:
            raise ValueError("method must be one of %s, got %r" % (", ".join(_METHODS), method))
        self.method = _METHODS[method]
        self.fields = _choice("fields", fields, FIELDS)
        self.order = _choice("order", order, ORDERS)
        self.mode = _choice("mode", mode, MODES)
        if chroma_fix is True:
            chroma_fix = "on"
        elif chroma_fix is False:
            chroma_fix = "off"
        elif chroma_fix is None:
            chroma_fix = "auto"
        self.chroma_fix = _choice("chroma_fix", chroma_fix, CHROMA)
        if not isinstance(repeat_progressive, (bool, np.bool_)):
            raise TypeError("repeat_progressive must be a bool")
        self.repeat_progressive = bool(repeat_progressive)
        duration = _time("frame_duration", frame_duration)
        if duration != NO_TIME and duration <= 0:
            raise ValueError("frame_duration must be positive (or None), got %d" % duration)
        self.frame_duration = None if duration == NO_TIME else duration
        by_keyword = {p.keyword: p for p in _PARAMETERS}
        self.parameters = {p.keyword: p.default for p in self.method.parameters}
        for keyword, value in parameters.items():
            p = by_keyword.get(keyword)
            if p is None:
                raise TypeError("unknown parameter %r (the table has %s)"
                                % (keyword, ", ".join(by_keyword) or "none"))
            if p not in self.method.parameters:
                raise ValueError("method %s takes no %s (its parameters: %s)"
                                 % (self.method.name, keyword, ", ".join(q.keyword for q in self.method.parameters)
                                    or "none"))
            if isinstance(value, (bool, np.bool_)):
                raise TypeError("%s must be an integer, not bool" % keyword)
            try:
                value = operator.index(value)
            except TypeError:
                raise TypeError("%s must be an integer, not %s" % (keyword, type(value).__name__)) from None
            if not p.minimum <= value <= p.maximum:
                raise ValueError("%s must lie in %d..%d, got %d" % (keyword, p.minimum, p.maximum, value))
            self.parameters[keyword] = value
        self._lock = threading.Lock()
        self._stream = None
        self._geometry = None  # (format, width, height) of the configured stream
        self._sources = {}
        self._next_user = 1
        self._kind = None  # True: av.VideoFrames, False: arrays (fixed by the first push)
        self._scale = 1

    def _config(self, fmt, width, height):
        config = _Config()
        _lib.strovex_stream_config_init(ctypes.byref(config))
        config.format, config.width, config.height = FORMATS[fmt], width, height
        config.method = self.method.index
        config.fields, config.order = FIELDS[self.fields], ORDERS[self.order]
        config.mode, config.chroma = MODES[self.mode], CHROMA[self.chroma_fix]
        config.repeat_progressive = int(self.repeat_progressive)
        config.frame_duration = (self.frame_duration or 0) * self._scale
        for p in self.method.parameters:
            config.params[p.index] = self.parameters[p.keyword]
        return config

    def _ensure(self, fmt, width, height):
        if self._geometry == (fmt, width, height):
            return
        config = self._config(fmt, width, height)
        if self._stream is None:
            handle = ctypes.c_void_p()
            message = ctypes.create_string_buffer(512)
            status = _lib.strovex_stream_create(ctypes.byref(config), ctypes.byref(handle), message, len(message))
            if status != OK:
                _raise(status, message.value.decode())
            self._stream = handle
        else:
            status = _lib.strovex_stream_configure(self._stream, ctypes.byref(config))
            if status != OK:
                _raise(status, _lib.strovex_stream_last_error(self._stream).decode())
        self._geometry = (fmt, width, height)

    def latency_frames(self, format=None):
        """The frames this Deinterlacer may take before a frame's outputs
        come (0 or 1): one where its method needs a neighbour (motion,
        mocomp), where, on 4:2:0, the default chroma step follows the method
        (the first frame of a run then waits for the next), or where
        mode="combed" or order="detect" run the field analysis; none
        otherwise.
        format: of the frames ("I420", PyAV's names, ...); by default that
        of the frames pushed so far (ValueError before the first push).
        """
        with self._lock:
            if format is None:
                if self._geometry is None:
                    raise ValueError("no frame pushed yet: give latency_frames(format=...)")
                fmt = self._geometry[0]
            else:
                fmt = _format_name(format, FORMAT_ALIASES)
            config = self._config(fmt, 2, 2)
            frames = ctypes.c_int32()
            status = _lib.strovex_stream_latency(ctypes.byref(config), ctypes.byref(frames))
            if status != OK:
                _raise(status, "invalid configuration")
            return frames.value

    def push(self, frame, *, format=None, width=None, height=None, pts=None, duration=None, interlaced=None,
             top_field_first=None):
        """Takes one frame (its bytes are copied before push returns).

        frame: an av.VideoFrame, or a numpy.uint8 array (or list of planes)
        with format=. width/height: of a list of planes whose luma plane
        is wider or longer than the picture (an odd-width YUY2 line holds
        (width+1)/2 pairs). pts, duration: in any unit (a VideoFrame's pts
        and time_base are its own). interlaced: whether the frame holds two
        fields (a VideoFrame's interlaced_frame; arrays count as
        interlaced). top_field_first: the frame's field order, used with
        order="auto"; a VideoFrame's own where PyAV reports it (PyAV 10
        does not: give order= then, or this). With order="auto", a frame
        to deinterlace at fields "all" or "first" whose order is unknown
        raises ValueError rather than guess.
        """
        with self._lock:
            source, planes, interlaced, tff, pts, duration, keep = describe(
                frame, format, width, height, interlaced, top_field_first, pts, duration)
            flags = FRAME_INTERLACED if interlaced else 0
            deinterlaced = self.mode in ("all", "combed") or (self.mode == "interlaced" and interlaced)
            if tff is None:
                if self.order == "detect":
                    flags |= FRAME_UNTAGGED
                elif self.order == "auto" and deinterlaced and self.fields in ("all", "first"):
                    raise ValueError(
                        "the field order of this frame is unknown (PyAV %s does not report it): give "
                        "Deinterlacer(order='tff' or 'bff') or push(..., top_field_first=True or False)"
                        % (getattr(_av, "__version__", "?"),))
            elif tff:
                flags |= FRAME_TFF
            pts, duration = _time("pts", pts), _time("duration", duration)
            kind = source.kind == "av"
            if self._kind is None:
                self._kind = kind
                self._scale = 2 if kind and self.fields == "all" else 1
            elif self._kind != kind:
                raise TypeError("a Deinterlacer takes either av.VideoFrames or numpy arrays, not both")
            if self._scale != 1:
                # Half the frames' time base, so that the second field's pts is exact.
                pts = pts if pts == NO_TIME else pts * self._scale
                duration = duration if duration == NO_TIME else duration * self._scale
                if source.time_base is not None:
                    source.time_base = source.time_base / self._scale
            self._ensure(source.fmt, source.width, source.height)
            user = self._next_user
            self._next_user += 1
            record = _Frame()
            record.size = ctypes.sizeof(_Frame)
            for i, (pointer, stride) in enumerate(planes):
                record.planes[i] = pointer
                record.strides[i] = stride
            record.flags, record.pts, record.duration, record.user = flags, pts, duration, user
            status = _lib.strovex_stream_push(self._stream, ctypes.byref(record))
            del keep
            if status != OK:
                _raise(status, _lib.strovex_stream_last_error(self._stream).decode())
            self._sources[user] = source

    def pull(self):
        """The next output as an Output (render() it, on any thread), or None
        when no output is ready."""
        with self._lock:
            if self._stream is None:
                return None
            handle = ctypes.c_void_p()
            status = _lib.strovex_stream_pull(self._stream, ctypes.byref(handle))
            if status == AGAIN:
                return None
            if status != OK:
                _raise(status, _lib.strovex_stream_last_error(self._stream).decode())
            user = _lib.strovex_stream_output_info(handle).contents.user
            output = Output(handle, self._sources[user])
            if output.index == output.count - 1:
                del self._sources[user]
            return output

    def __iter__(self):
        """The output frames ready now, rendered, in order."""
        while True:
            output = self.pull()
            if output is None:
                return
            yield output.render()

    def flush(self):
        """End of stream or discontinuity: every frame pushed gets its
        outputs (iterate to take them); the next push starts a new run."""
        with self._lock:
            if self._stream is not None:
                status = _lib.strovex_stream_flush(self._stream)
                if status != OK:
                    _raise(status, _lib.strovex_stream_last_error(self._stream).decode())

    def reset(self):
        """Seek: drops the frames waiting and the outputs not yet pulled;
        the next push starts a new run. Outputs already pulled stay valid."""
        with self._lock:
            if self._stream is not None:
                status = _lib.strovex_stream_reset(self._stream)
                if status != OK:
                    _raise(status, _lib.strovex_stream_last_error(self._stream).decode())
            self._sources.clear()

    def close(self):
        """Frees the stream (also done when the Deinterlacer is collected)."""
        with self._lock:
            if self._stream is not None:
                _lib.strovex_stream_destroy(self._stream)
                self._stream = None
                self._geometry = None
                self._sources.clear()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        stream = getattr(self, "_stream", None)
        if stream is not None and _lib is not None:
            _lib.strovex_stream_destroy(stream)
