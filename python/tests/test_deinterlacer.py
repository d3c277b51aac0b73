"""strovex.Deinterlacer against the stream library's own results: the same
frames pushed straight through a separate ctypes binding (tightly packed
planes, the clip's true field order as flags), on real PyAV frames of clips
made by ffmpeg, compared byte for byte, with the output count and every
output's timestamps."""

import ctypes
import fractions

import numpy as np
import pytest

import strovex

av = pytest.importorskip("av")
pytestmark = pytest.mark.skipif(strovex.stream_library_path is None, reason="no stream library")

NO_TIME = -(2**63)
FORMATS = {"I420": 0, "YV12": 1, "NV12": 2, "YUY2": 3, "UYVY": 4, "I422": 5, "GRAY8": 6}
PYAV = {"yuv420p": "I420", "nv12": "NV12", "yuyv422": "YUY2", "uyvy422": "UYVY", "yuv422p": "I422", "gray": "GRAY8"}


class Config(ctypes.Structure):
    _fields_ = [("size", ctypes.c_size_t)] + [(n, ctypes.c_int32) for n in (
        "format", "width", "height", "method", "fields", "order", "mode", "chroma", "repeat_progressive")] + [
        ("frame_duration", ctypes.c_int64), ("params", ctypes.c_int32 * 16)]


class Frame(ctypes.Structure):
    _fields_ = [("size", ctypes.c_size_t), ("planes", ctypes.c_void_p * 3), ("strides", ctypes.c_int32 * 3),
                ("flags", ctypes.c_uint32), ("pts", ctypes.c_int64), ("duration", ctypes.c_int64),
                ("user", ctypes.c_void_p), ("release", ctypes.c_void_p), ("load", ctypes.c_void_p)]


class Info(ctypes.Structure):
    _fields_ = [("pts", ctypes.c_int64), ("duration", ctypes.c_int64), ("user", ctypes.c_void_p),
                ("frame_number", ctypes.c_int64)] + [(n, ctypes.c_int32) for n in (
                    "index", "count", "deinterlaced", "top_field", "chroma_step")]


@pytest.fixture(scope="module")
def lib():
    library = ctypes.CDLL(strovex.stream_library_path)
    library.strovex_stream_config_init.argtypes = [ctypes.POINTER(Config)]
    library.strovex_stream_create.argtypes = [ctypes.POINTER(Config), ctypes.POINTER(ctypes.c_void_p),
                                              ctypes.c_char_p, ctypes.c_size_t]
    library.strovex_stream_find_method.argtypes = [ctypes.c_char_p]
    library.strovex_stream_find_param.argtypes = [ctypes.c_char_p]
    library.strovex_stream_push.argtypes = [ctypes.c_void_p, ctypes.POINTER(Frame)]
    library.strovex_stream_flush.argtypes = [ctypes.c_void_p]
    library.strovex_stream_destroy.argtypes = [ctypes.c_void_p]
    library.strovex_stream_pull.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_void_p)]
    library.strovex_stream_output_info.argtypes = [ctypes.c_void_p]
    library.strovex_stream_output_info.restype = ctypes.POINTER(Info)
    library.strovex_stream_render.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p]
    library.strovex_stream_output_free.argtypes = [ctypes.c_void_p]
    return library


def plane_shapes(fmt, w, h):
    cw, ch = (w + 1) // 2, (h + 1) // 2
    return {"I420": [(h, w), (ch, cw), (ch, cw)], "YV12": [(h, w), (ch, cw), (ch, cw)], "NV12": [(h, w), (ch, 2 * cw)],
            "YUY2": [(h, 4 * cw)], "UYVY": [(h, 4 * cw)], "I422": [(h, w), (h, cw), (h, cw)],
            "GRAY8": [(h, w)]}[fmt]


def planes_of(frame):
    """The picture bytes of each plane of a VideoFrame, tightly packed."""
    fmt = PYAV[frame.format.name]
    result = []
    for plane, (lines, line_bytes) in zip(frame.planes, plane_shapes(fmt, frame.width, frame.height)):
        rows = np.frombuffer(plane, np.uint8)[:lines * plane.line_size].reshape(lines, plane.line_size)
        result.append(np.ascontiguousarray(rows[:, :line_bytes]))
    return result


def reference(lib, fmt, w, h, pictures, method="motion", fields="all", order="auto", mode="interlaced",
              chroma="auto", params=None):
    """(planes, pts, duration, deinterlaced) of every output the stream
    library gives for pictures [(planes, flags, pts, duration)]."""
    config = Config()
    lib.strovex_stream_config_init(ctypes.byref(config))
    config.format, config.width, config.height = FORMATS[fmt], w, h
    config.method = lib.strovex_stream_find_method(method.encode())
    config.fields = ["all", "first", "top", "bottom"].index(fields)
    config.order = ["auto", "tff", "bff"].index(order)
    config.mode = ["all", "interlaced", "none"].index(mode)
    config.chroma = ["auto", "on", "off"].index(chroma)
    for name, value in (params or {}).items():
        config.params[lib.strovex_stream_find_param(name.encode())] = value
    stream = ctypes.c_void_p()
    assert lib.strovex_stream_create(ctypes.byref(config), ctypes.byref(stream), None, 0) == 0
    outputs = []

    def pull():
        while True:
            handle = ctypes.c_void_p()
            if lib.strovex_stream_pull(stream, ctypes.byref(handle)) != 0:
                return
            info = lib.strovex_stream_output_info(handle).contents
            arrays = [np.zeros(s, np.uint8) for s in plane_shapes(fmt, w, h)]
            ptrs = (ctypes.c_void_p * 3)(*[a.ctypes.data for a in arrays] + [None] * (3 - len(arrays)))
            strides = (ctypes.c_int32 * 3)(*[a.shape[1] for a in arrays] + [0] * (3 - len(arrays)))
            assert lib.strovex_stream_render(handle, ptrs, strides) == 0
            outputs.append((arrays, info.pts, info.duration, bool(info.deinterlaced)))
            lib.strovex_stream_output_free(handle)

    for planes, flags, pts, duration in pictures:
        record = Frame(size=ctypes.sizeof(Frame), flags=flags, pts=pts, duration=duration)
        for i, plane in enumerate(planes):
            record.planes[i], record.strides[i] = plane.ctypes.data, plane.shape[1]
        assert lib.strovex_stream_push(stream, ctypes.byref(record)) == 0
        pull()
    lib.strovex_stream_flush(stream)
    pull()
    lib.strovex_stream_destroy(stream)
    return outputs


def decode(path, pix_fmt=None):
    with av.open(path) as container:
        frames = list(container.decode(video=0))
    return [f.reformat(format=pix_fmt) if pix_fmt else f for f in frames]


def flags(frame, tff):
    return (1 if frame.interlaced_frame else 0) | (2 if tff else 0)


# (clip, PyAV format, method, fields, order given to Deinterlacer, mode, parameters)
CASES = [
    ("tff_ts", "yuv420p", "motion", "all", "tff", "interlaced", {}),
    ("tff_ts", "yuv420p", "motion", "first", "auto", "interlaced", {}),  # push(top_field_first=)
    ("bff_ts", "yuv420p", "motion", "first", "bff", "interlaced", {}),
    ("bff_ts", "yuv420p", "area", "all", "auto", "interlaced", {}),  # push(top_field_first=False)
    ("bff_ts", "nv12", "sixtap", "all", "bff", "interlaced", {}),
    ("bff_ts", "yuyv422", "area", "all", "bff", "all", {"comb_threshold": 40, "edge_weight": 8}),
    ("tff_ts", "uyvy422", "motion", "first", "tff", "interlaced", {}),
    ("tff_ts", "yuv422p", "double", "bottom", "auto", "interlaced", {}),
    ("tff_ts", "gray", "blend", "top", "tff", "all", {}),
    ("dv", "yuv420p", "motion", "all", "bff", "interlaced", {}),
    ("dv", "yuv420p", "area", "first", "bff", "interlaced", {}),
    ("progressive", "yuv420p", "motion", "all", "tff", "interlaced", {}),
    ("progressive", "yuv420p", "double", "first", "tff", "all", {}),
    ("mixed", "yuv420p", "motion", "all", "tff", "interlaced", {}),
    ("mixed", "yuv422p", "sixtap", "first", "tff", "none", {}),
]


@pytest.mark.parametrize("key,pix_fmt,method,fields,order,mode,params", CASES)
def test_frames_as_the_stream_library_gives_them(lib, clips, key, pix_fmt, method, fields, order, mode, params):
    clip = clips(key)
    frames = decode(clip.path, None if pix_fmt == "yuv420p" else pix_fmt)
    time_base = frames[0].time_base
    true_tff = clip.order == "tff"
    d = strovex.Deinterlacer(method, fields=fields, order=order, mode=mode, **params)
    got = []
    for frame in frames:
        if order == "auto":
            d.push(frame, top_field_first=true_tff)
        else:
            d.push(frame)
        got += list(d)
    d.flush()
    got += list(d)

    fmt = PYAV[pix_fmt]
    scale = 2 if fields == "all" else 1  # the Deinterlacer halves the time base at double rate
    pictures = [(planes_of(f), flags(f, true_tff), f.pts * scale, NO_TIME) for f in frames]
    want = reference(lib, fmt, clip.size[0], clip.size[1], pictures, method, fields,
                     "auto" if order == "auto" else order, mode, "auto",
                     {k.replace("_", "-"): v for k, v in params.items()})

    interlaced = sum(1 for f in frames if f.interlaced_frame)
    processed = {"all": len(frames), "interlaced": interlaced, "none": 0}[mode]
    assert len(got) == len(want) == len(frames) + (processed if fields == "all" else 0)
    for i, (out, (planes, pts, _, _)) in enumerate(zip(got, want)):
        assert isinstance(out, av.VideoFrame) and out.format.name == pix_fmt
        assert (out.width, out.height) == clip.size
        assert out.time_base == time_base / scale and out.pts == pts, "output %d" % i
        for p, (mine, theirs) in enumerate(zip(planes_of(out), planes)):
            np.testing.assert_array_equal(mine, theirs, err_msg="output %d plane %d" % (i, p))
    # Timing: one output per frame at its pts; at double rate the second
    # field halfway to the next frame.
    pts = [out.pts for out in got]
    assert pts == sorted(pts) and len(set(pts)) == len(pts)
    if fields == "all" and mode == "all":
        steps = [frames[1].pts - frames[0].pts] * 2
        assert [pts[1] - pts[0], pts[2] - pts[1]] == steps  # pts*2, then pts*2 + duration
    # Frames passed through keep their bytes.
    if mode == "none" or key == "progressive" and mode == "interlaced":
        for frame, out in zip(frames, got):
            for mine, theirs in zip(planes_of(out), planes_of(frame)):
                np.testing.assert_array_equal(mine, theirs)


def test_numpy_pictures_and_planes(lib):
    rng = np.random.default_rng(7)
    w, h = 37, 23  # odd: only a list of planes holds it
    pictures = [[rng.integers(0, 256, s, dtype=np.uint8) for s in plane_shapes("I420", w, h)] for _ in range(3)]
    d = strovex.Deinterlacer("motion", fields="all", order="bff")
    got = []
    for i, planes in enumerate(pictures):
        # Planes with a row stride larger than their lines (views of wider arrays).
        wide = [np.pad(p, ((0, 0), (0, 9)))[:, :p.shape[1]] for p in planes]
        d.push(wide, format="I420", pts=10 * i, duration=10)
        got += list(d)
    d.flush()
    got += list(d)
    want = reference(lib, "I420", w, h, [(p, 1, 10 * i, 10) for i, p in enumerate(pictures)], "motion", "all", "bff")
    assert len(got) == len(want) == 6
    for mine, (theirs, _, _, _) in zip(got, want):
        for a, b in zip(mine, theirs):
            np.testing.assert_array_equal(a, b)

    # One array of PyAV's to_ndarray shape comes back in that shape.
    even = rng.integers(0, 256, (36, 32), dtype=np.uint8)
    d = strovex.Deinterlacer("double", fields="top", order="tff", chroma_fix=True)  # on: ChromaCorrection
    d.push(even, format="yuv420p")
    (out,) = list(d)
    assert out.shape == even.shape
    np.testing.assert_array_equal(out, strovex.chroma_correction(strovex.double_line(even, top_field=True)))


def test_default_chroma_keeps_still_content():
    """The default chroma handling on 4:2:0 is the adaptive step: on a still
    picture every output keeps the woven chroma, where chroma_fix=True
    (ChromaCorrection) rebuilds half its lines; a scene cut changes it."""
    rng = np.random.default_rng(11)
    w, h = 48, 32
    still = [rng.integers(0, 256, s, dtype=np.uint8) for s in plane_shapes("I420", w, h)]
    cut = [rng.integers(0, 256, s, dtype=np.uint8) for s in plane_shapes("I420", w, h)]
    for fix, kept in (("auto", [True] * 6 + [False] * 2), (True, [False] * 8)):
        d = strovex.Deinterlacer("double", fields="all", order="tff", chroma_fix=fix)
        got = []
        for i, planes in enumerate([still, still, still, cut]):
            d.push(planes, format="I420", pts=i, duration=1)
            got += list(d)
        d.flush()
        got += list(d)
        assert len(got) == 8
        for k, out in enumerate(got):
            source = still if k < 6 else cut
            same = all(np.array_equal(a, b) for a, b in zip(out[1:], source[1:]))
            assert same == kept[k], (fix, k)


@pytest.mark.parametrize("method,chroma_fix,fmt,mode,frames", [
    ("motion", "auto", "I420", "interlaced", 1), ("double", "auto", "I420", "interlaced", 1),
    ("area", "auto", "nv12", "interlaced", 1), ("double", "off", "I420", "interlaced", 0),
    ("double", True, "I420", "interlaced", 0), ("blend", "auto", "I420", "interlaced", 0),
    ("double", "auto", "YUY2", "interlaced", 0), ("sixtap", "auto", "gray", "interlaced", 0),
    ("motion", "off", "yuyv422", "interlaced", 1), ("double", "auto", "YUY2", "combed", 1),
    ("double", "auto", "I420", "none", 0),
])
def test_latency_is_what_the_stream_holds(method, chroma_fix, fmt, mode, frames):
    """latency_frames() is the stream library's latency, and the first
    frame's outputs wait for that many pushes."""
    d = strovex.Deinterlacer(method, fields="first", order="tff", mode=mode, chroma_fix=chroma_fix)
    assert d.latency_frames(fmt) == frames
    with pytest.raises(ValueError, match="no frame pushed yet"):
        d.latency_frames()
    name = {"nv12": "NV12", "gray": "GRAY8", "yuyv422": "YUY2"}.get(fmt, fmt)
    rng = np.random.default_rng(5)
    planes = [rng.integers(0, 256, s, dtype=np.uint8) for s in plane_shapes(name, 32, 16)]
    d.push(planes, format=fmt, width=32, height=16, pts=0, duration=1)
    assert d.latency_frames() == frames
    got = [o.pts for o in iter(d.pull, None)]
    assert got == [0][:1 - frames]
    d.push(planes, format=fmt, width=32, height=16, pts=1, duration=1)
    got += [o.pts for o in iter(d.pull, None)]
    assert got[:1] == [0]  # the first frame's output once the next is in
    d.flush()
    got += [o.pts for o in iter(d.pull, None)]
    assert got == [0, 1]


def test_pull_renders_on_other_threads(clips):
    import concurrent.futures

    frames = decode(clips("tff_ts").path)
    serial, parallel = strovex.Deinterlacer(order="tff"), strovex.Deinterlacer(order="tff")
    outputs, want = [], []
    for frame in frames:
        serial.push(frame)
        parallel.push(frame)
        want += [planes_of(f) for f in serial]
        outputs += list(iter(parallel.pull, None))
    serial.flush()
    parallel.flush()
    want += [planes_of(f) for f in serial]
    outputs += list(iter(parallel.pull, None))
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        got = [planes_of(f) for f in pool.map(lambda o: o.render(), outputs)]
    assert len(got) == len(want) == 2 * len(frames)
    for a, b in zip(got, want):
        for x, y in zip(a, b):
            np.testing.assert_array_equal(x, y)
    with pytest.raises(RuntimeError, match="rendered already"):
        outputs[0].render()


def test_reset_drops_waiting_frames_and_a_new_run_starts(clips):
    frames = decode(clips("bff_ts").path)
    d = strovex.Deinterlacer("motion", fields="first", order="bff")
    d.push(frames[0])
    assert list(d) == []  # motion's first frame waits for the next one
    d.reset()
    d.flush()
    assert list(d) == []
    d.push(frames[3])
    d.flush()
    (out,) = list(d)
    assert out.pts == frames[3].pts


def test_options_come_from_the_table(lib):
    table = strovex.methods()
    lib.strovex_stream_method.restype = ctypes.POINTER(ctypes.c_char_p)  # its first member is the name
    names = [lib.strovex_stream_method(i).contents.value.decode() for i in range(lib.strovex_stream_method_count())]
    assert list(table) == names and names[:5] == ["double", "blend", "sixtap", "motion", "area"]
    area = table["area"]
    assert [(p.keyword, p.minimum, p.maximum, p.default) for p in area.parameters] == [
        ("comb_threshold", 0, 32767, 16), ("edge_weight", 0, 65535, 16)]
    assert table["motion"].latency_frames == 1 and table["motion"].needs_neighbour
    assert strovex.default_method() == names[lib.strovex_stream_default_method()]
    for p in area.parameters:
        assert "%s=%d" % (p.keyword, p.default) in strovex.Deinterlacer.__doc__
        strovex.Deinterlacer("area", **{p.keyword: p.maximum})
        with pytest.raises(ValueError, match="%s must lie in %d..%d" % (p.keyword, p.minimum, p.maximum)):
            strovex.Deinterlacer("area", **{p.keyword: p.maximum + 1})
    with pytest.raises(ValueError, match="method motion takes no comb_threshold"):
        strovex.Deinterlacer("motion", comb_threshold=3)
    with pytest.raises(TypeError, match="unknown parameter 'threshold'"):
        strovex.Deinterlacer("area", threshold=3)
    for keyword, value, words in [("method", "linear", "method must be one of double, blend"),
                                  ("fields", "both", "fields must be one of"), ("order", "top", "order must be"),
                                  ("mode", "some", "mode must be"), ("chroma_fix", "maybe", "chroma_fix must be"),
                                  ("frame_duration", 0, "frame_duration must be positive")]:
        with pytest.raises(ValueError, match=words):
            strovex.Deinterlacer(**{keyword: value})


def test_formats_it_does_not_take_are_refused(clips):
    frame = decode(clips("tff_ts").path)[0]
    d = strovex.Deinterlacer(order="tff")
    for pix_fmt in ("yuv422p10le", "yuv444p", "rgb24"):
        with pytest.raises(ValueError, match="pixel format %s is not one the stream library takes" % pix_fmt):
            d.push(frame.reformat(format=pix_fmt))
    with pytest.raises(TypeError, match="needs format="):
        d.push(np.zeros((36, 32), np.uint8))
    with pytest.raises(ValueError, match="format 'RGB' is not one"):
        d.push(np.zeros((36, 32), np.uint8), format="RGB")
    with pytest.raises(ValueError, match="size"):
        strovex.Deinterlacer(order="tff").push(np.zeros((1, 16385), np.uint8), format="GRAY8")


def test_an_unknown_field_order_is_not_guessed(clips):
    frame = decode(clips("tff_ts").path)[0]
    with pytest.raises(ValueError, match="field order of this frame is unknown"):
        strovex.Deinterlacer(fields="all").push(frame)
    # Not needed: a field named, or a frame passed through.
    strovex.Deinterlacer(fields="top").push(frame)
    strovex.Deinterlacer(mode="none").push(frame)


def test_version():
    import os
    import re

    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    with open(os.path.join(root, "CMakeLists.txt")) as f:
        project = re.search(r"project\(Strovex VERSION ([0-9.]+)", f.read()).group(1)
    with open(os.path.join(root, "python", "pyproject.toml")) as f:
        package = re.search(r'^version = "([0-9.]+)"', f.read(), re.M).group(1)
    assert strovex.__version__ == package == project
    assert strovex.library_version() == project
    assert fractions  # noqa: the module is used by the cases' time bases


def test_a_change_of_format_or_size_flushes_the_frames_before(clips):
    small = decode(clips("tff_ts").path)[:3]
    large = decode(clips("dv").path)[:2]
    nv12 = [f.reformat(format="nv12") for f in large]
    d = strovex.Deinterlacer("motion", fields="first", order="bff")
    got = []
    for frame in small + large + nv12:
        d.push(frame)
        got += list(d)
    d.flush()
    got += list(d)
    assert [(f.width, f.height, f.format.name) for f in got] == \
        [(176, 144, "yuv420p")] * 3 + [(720, 576, "yuv420p")] * 2 + [(720, 576, "nv12")] * 2
    # Each run is the one a Deinterlacer of its own gives.
    alone = strovex.Deinterlacer("motion", fields="first", order="bff")
    for frame in large:
        alone.push(frame)
    alone.flush()
    for mine, theirs in zip(got[3:5], list(alone)):
        for a, b in zip(planes_of(mine), planes_of(theirs)):
            np.testing.assert_array_equal(a, b)
