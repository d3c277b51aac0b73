"""strovex.Analyzer: the stream library's field analysis (strovex_analysis.h)
over ctypes: which frames are combed, their field order, repeated fields and
cadence, from the pictures themselves rather than from the stream's tags."""

import ctypes
import threading

from . import _stream

# strovex_analyzer_format: numbered from 1, unlike StrovexStreamFormat.
FORMATS = {"I420": 1, "YV12": 2, "NV12": 3, "YUY2": 4, "UYVY": 5, "I422": 6, "GRAY8": 7}
SCANS = ("undetermined", "progressive", "tff", "bff")
REPEATED = ("none", "top", "bottom")
ORDERS = ("unknown", "tff", "bff")
CADENCES = ("none", "3:2", "2:2")


class _Result(ctypes.Structure):
    _fields_ = [("size", ctypes.c_uint32), ("frame", ctypes.c_int64), ("scan", ctypes.c_int),
                ("repeated", ctypes.c_int), ("combed", ctypes.c_int)] + [
        (name, ctypes.c_double) for name in ("motion", "own_prev", "tff_prev", "bff_prev", "own_next", "tff_next",
                                             "bff_next", "change_top", "change_bottom")] + [
        ("order", ctypes.c_int), ("order_confidence", ctypes.c_double), ("cadence", ctypes.c_int),
        ("cadence_phase", ctypes.c_int), ("frame_order", ctypes.c_int), ("frame_order_confidence", ctypes.c_double)]


class _Summary(ctypes.Structure):
    _fields_ = [("size", ctypes.c_uint32)] + [(name, ctypes.c_int64) for name in (
        "frames", "progressive", "tff", "bff", "undetermined", "combed", "repeated_top", "repeated_bottom")] + [
        ("order", ctypes.c_int), ("order_confidence", ctypes.c_double), ("cadence", ctypes.c_int),
        ("cadence_phase", ctypes.c_int)]


_lib = None


def use(library):
    """Declares the analysis functions of the stream library, where it has them."""
    global _lib
    if not hasattr(library, "strovex_analyzer_create"):
        return
    P, I = ctypes.c_void_p, ctypes.c_int
    table = {
        "strovex_analyzer_create": ([I, ctypes.c_int32, ctypes.c_int32, ctypes.POINTER(P)], I),
        "strovex_analyzer_destroy": ([P], None),
        "strovex_analyzer_push": ([P, ctypes.POINTER(P * 3), ctypes.POINTER(ctypes.c_ssize_t * 3)], I),
        "strovex_analyzer_flush": ([P], I),
        "strovex_analyzer_reset": ([P], I),
        "strovex_analyzer_next_result": ([P, ctypes.POINTER(_Result)], I),
        "strovex_analyzer_summary": ([P, ctypes.POINTER(_Summary)], I),
        "strovex_field_order_choose": ([I, ctypes.c_double, I], I),
    }
    for name, (argtypes, restype) in table.items():
        function = getattr(library, name)
        function.argtypes, function.restype = argtypes, restype
    _lib = library


def _need():
    _stream._need()
    if _lib is None:
        raise _stream.StreamError("the loaded stream library has no field analysis", _stream.ERROR_ARGUMENT)
    return _lib


def _name(table, value):
    return table[value] if 0 <= value < len(table) else table[0]


class FrameAnalysis:
    """The analysis of one frame: frame (its index, from 0), scan
    ("progressive": its fields are of one instant; "tff"/"bff": of two, that
    field first; "undetermined"), repeated ("none", "top", "bottom": that
    field repeats the previous frame's), combed (its fields are of two
    pictures that moved: deinterlace it), the scores (motion, own_prev,
    tff_prev, bff_prev, own_next, tff_next, bff_next, change_top,
    change_bottom; -1 where missing) and the stream's state after it: order
    ("tff", "bff", "unknown"), order_confidence (0..1), cadence ("none",
    "3:2", "2:2") and cadence_phase; frame_order and frame_order_confidence:
    the order for this frame by the content (the stream's once it is sure,
    before that the frame's own where its evidence is strong), for
    choose_field_order(frame_order, frame_order_confidence, tag)."""

    def __init__(self, raw):
        self.frame = raw.frame
        self.scan = _name(SCANS, raw.scan)
        self.repeated = _name(REPEATED, raw.repeated)
        self.combed = bool(raw.combed)
        for name in ("motion", "own_prev", "tff_prev", "bff_prev", "own_next", "tff_next", "bff_next", "change_top",
                     "change_bottom", "order_confidence", "cadence_phase", "frame_order_confidence"):
            setattr(self, name, getattr(raw, name))
        self.order = _name(ORDERS, raw.order)
        self.frame_order = _name(ORDERS, raw.frame_order)
        self.cadence = _name(CADENCES, raw.cadence)

    def __repr__(self):
        return "FrameAnalysis(frame=%d, scan=%r, combed=%r, order=%r)" % (self.frame, self.scan, self.combed,
                                                                          self.order)


class AnalysisSummary:
    """The whole input so far: frames; progressive, tff, bff, undetermined
    (frames by scan verdict); combed; repeated_top, repeated_bottom; order
    ("tff", "bff", "unknown"; for film the order that keeps the fields in
    time) and order_confidence; cadence and cadence_phase."""

    def __init__(self, raw):
        for name in ("frames", "progressive", "tff", "bff", "undetermined", "combed", "repeated_top",
                     "repeated_bottom", "order_confidence", "cadence_phase"):
            setattr(self, name, getattr(raw, name))
        self.order = _name(ORDERS, raw.order)
        self.cadence = _name(CADENCES, raw.cadence)

    def __repr__(self):
        return "AnalysisSummary(frames=%d, order=%r, confidence=%.2f, cadence=%r)" % (
            self.frames, self.order, self.order_confidence, self.cadence)


def choose_field_order(detected, confidence, tag=None):
    """The field order to deinterlace with ("tff", "bff" or None), from an
    analysis's order and confidence and the stream's tag ("tff", "bff" or
    None): the content's where there is no tag, the tag where the content
    says nothing, and the content's against the tag only with a confidence
    of at least 0.75 (the stream library's rule: a frame's frame_order has
    confidence 1 where its own evidence decides)."""
    lib = _need()
    values = {None: 0, "unknown": 0, "tff": 1, "bff": 2}
    for name, value in (("detected", detected), ("tag", tag)):
        if value not in values:
            raise ValueError("%s must be 'tff', 'bff' or None, got %r" % (name, value))
    chosen = lib.strovex_field_order_choose(values[detected], float(confidence), values[tag])
    return {1: "tff", 2: "bff"}.get(chosen)


class Analyzer:
    """Field analysis of one stream over the stream library.

    Push the frames in order (PyAV VideoFrames, or numpy arrays with
    format=, as Deinterlacer takes them; only the luma is read, and it is
    copied); iterating gives the FrameAnalysis of each frame once ready:
    frame k's once frame k+1 was pushed, the last one after flush().
    summary() describes the input so far; reset() forgets everything. The
    first frame fixes the format and size (1 to 32768 pixels each way);
    other frames raise ValueError. Its calls take a lock: one thread at a
    time.
    """

    def __init__(self):
        _need()
        self._lock = threading.Lock()
        self._handle = None
        self._geometry = None

    def push(self, frame, *, format=None, width=None, height=None):
        """Takes the next frame (see the class)."""
        with self._lock:
            source, planes, _, _, _, _, keep = _stream.describe(frame, format, width, height, True, True, None,
                                                                None)
            geometry = (source.fmt, source.width, source.height)
            if self._handle is None:
                handle = ctypes.c_void_p()
                status = _lib.strovex_analyzer_create(FORMATS[source.fmt], source.width, source.height,
                                                      ctypes.byref(handle))
                if status != 0:
                    raise (MemoryError if status == -2 else ValueError)(
                        "the analyzer cannot take %dx%d %s frames" % (source.width, source.height, source.fmt))
                self._handle, self._geometry = handle, geometry
            elif geometry != self._geometry:
                raise ValueError("an Analyzer takes frames of one format and size: %dx%d %s, not %dx%d %s"
                                 % (self._geometry[1], self._geometry[2], self._geometry[0], source.width,
                                    source.height, source.fmt))
            pointers = (ctypes.c_void_p * 3)(*[p for p, _ in planes] + [None] * (3 - len(planes)))
            pitches = (ctypes.c_ssize_t * 3)(*[s for _, s in planes] + [0] * (3 - len(planes)))
            status = _lib.strovex_analyzer_push(self._handle, ctypes.byref(pointers), ctypes.byref(pitches))
            del keep
            if status != 0:
                raise (MemoryError if status == -2 else ValueError)("the analyzer refused the frame (%d)" % status)

    def __iter__(self):
        """The analyses ready now, in order."""
        while True:
            with self._lock:
                if self._handle is None:
                    return
                raw = _Result(size=ctypes.sizeof(_Result))
                status = _lib.strovex_analyzer_next_result(self._handle, ctypes.byref(raw))
            if status < 0:
                raise ValueError("the analyzer failed (%d)" % status)
            if status == 0:
                return
            yield FrameAnalysis(raw)

    def flush(self):
        """End of the stream: the last frame's analysis becomes ready. The
        next push starts a new stream (compared with no frame before);
        frame indices and the summary go on counting."""
        with self._lock:
            if self._handle is not None:
                _lib.strovex_analyzer_flush(self._handle)

    def reset(self):
        """Forgets every frame, the summary and the analyses not taken."""
        with self._lock:
            if self._handle is not None:
                _lib.strovex_analyzer_reset(self._handle)

    def summary(self):
        """The AnalysisSummary of the input so far."""
        with self._lock:
            raw = _Summary(size=ctypes.sizeof(_Summary))
            if self._handle is not None:
                _lib.strovex_analyzer_summary(self._handle, ctypes.byref(raw))
        return AnalysisSummary(raw)

    def close(self):
        with self._lock:
            if self._handle is not None:
                _lib.strovex_analyzer_destroy(self._handle)
                self._handle = None

    def __del__(self):
        handle = getattr(self, "_handle", None)
        if handle is not None and _lib is not None:
            _lib.strovex_analyzer_destroy(handle)
