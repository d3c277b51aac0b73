"""layout= of the six functions: the two layouts are taken by name or by
shape; gray, NV12 and UYVY pictures, which the shape cannot tell apart from
them, are processed as the shape says without layout= (documented) and
refused with it, and Deinterlacer gives them their own result."""

import numpy as np
import pytest

import strovex
from conftest import PACKED, PLANAR

FUNCTIONS = {
    "double_line": lambda src, **kw: strovex.double_line(src, **kw),
    "blend": lambda src, **kw: strovex.blend(src, **kw),
    "six_tap": lambda src, **kw: strovex.six_tap(src, **kw),
    "chroma_correction": lambda src, **kw: strovex.chroma_correction(src, **kw),
    "motion": lambda src, **kw: strovex.motion(src, np.roll(src, 1, axis=1), **kw),
    "area": lambda src, **kw: strovex.area(src, **kw),
}

W, H = 48, 36
RNG = np.random.default_rng(5)
GRAY = RNG.integers(0, 256, (H, W), dtype=np.uint8)  # 36 rows: also a 48x24 Planar420 picture
NV12 = RNG.integers(0, 256, (H * 3 // 2, W), dtype=np.uint8)  # yuv420p's shape
UYVY = RNG.integers(0, 256, (H, W, 2), dtype=np.uint8)  # YUY2's shape
for picture, luma in ((GRAY, GRAY), (NV12, NV12[:H]), (UYVY, UYVY[:, :, 1])):
    luma[0::2, 8:30] = 220  # the fields differ: combing to remove
    luma[1::2, 8:30] = 30


def direct_call(direct, name, src, layout, w, h):
    """The export on src's buffer with the given geometry."""
    dst = src.copy() if name == "chroma_correction" else np.zeros_like(src)
    export = dict(direct_operations())[name]
    if name == "motion":
        direct.motion(np.roll(src, 1, axis=1), src, dst, w, h, 1, layout)
    elif name == "area":
        direct.area(src, dst, 16, w, h, 16, 1, layout)
    else:
        direct.simple(export, dst if name == "chroma_correction" else src, dst, w, h, 1, layout)
    return dst


def direct_operations():
    return [("double_line", "DoubleLine_Deinterlace"), ("blend", "Blending_Deinterlace"),
            ("six_tap", "Simple_Deinterlace"), ("chroma_correction", "ChromaCorrection"),
            ("motion", "DeinterlaceBasedMotion"), ("area", "AreaBasedDeinterlace")]


@pytest.mark.parametrize("name", FUNCTIONS)
def test_without_layout_the_shape_decides(direct, name):
    call = FUNCTIONS[name]
    # A gray picture is taken as a Planar420 picture of 2/3 its height, NV12
    # as yuv420p, UYVY as YUY2: what the docstrings say.
    np.testing.assert_array_equal(call(GRAY), direct_call(direct, name, GRAY, PLANAR, W, H * 2 // 3))
    np.testing.assert_array_equal(call(NV12), direct_call(direct, name, NV12, PLANAR, W, H))
    np.testing.assert_array_equal(call(UYVY), direct_call(direct, name, UYVY, PACKED, W, H))
    # Naming the layout gives the same.
    np.testing.assert_array_equal(call(NV12, layout="planar420"), call(NV12))
    np.testing.assert_array_equal(call(NV12, layout="yuv420p"), call(NV12))
    np.testing.assert_array_equal(call(UYVY, layout="packed422"), call(UYVY))
    np.testing.assert_array_equal(call(UYVY, layout=strovex.PACKED422), call(UYVY))


@pytest.mark.parametrize("name", FUNCTIONS)
@pytest.mark.parametrize("picture,layout,fmt", [
    (GRAY, "gray", "GRAY8"), (GRAY, "GRAY8", "GRAY8"), (NV12, "nv12", "NV12"), (UYVY, "uyvy422", "UYVY"),
    (UYVY, "UYVY", "UYVY"), (NV12, "yuv422p", "I422"),
])
def test_other_formats_are_refused_by_name(name, picture, layout, fmt):
    with pytest.raises(ValueError) as info:
        FUNCTIONS[name](picture, layout=layout)
    message = str(info.value)
    assert "layout=%r" % layout in message and "strovex.Deinterlacer" in message and repr(fmt) in message


@pytest.mark.parametrize("picture,layout,words", [
    (UYVY, "planar420", "a Planar420 picture is a 2-D array"),
    (NV12, "packed422", "a Packed422 picture is an array (height, width, 2)"),
    (NV12, "planar", "layout must be 'planar420' or 'packed422', got 'planar'"),
])
def test_a_layout_that_does_not_fit_the_array(picture, layout, words):
    for call in FUNCTIONS.values():
        with pytest.raises(ValueError, match=words.replace("(", r"\(").replace(")", r"\)")):
            call(picture, layout=layout)
    with pytest.raises(TypeError, match="layout must be"):
        strovex.blend(NV12, layout=0)


@pytest.mark.skipif(strovex.stream_library_path is None, reason="no stream library")
def test_deinterlacer_gives_those_formats_their_own_result():
    def one(picture, fmt, method="double"):
        d = strovex.Deinterlacer(method, fields="top", order="tff", chroma_fix=False)
        d.push(picture, format=fmt)
        (out,) = list(d)
        return out

    # GRAY8: the whole picture is deinterlaced (a Planar420 picture with a
    # neutral chroma block), where double_line without layout= leaves the
    # bottom third combed.
    block = np.concatenate([GRAY, np.full((H // 2, W), 128, np.uint8)])
    np.testing.assert_array_equal(one(GRAY, "GRAY8"), strovex.double_line(block, top_field=True)[:H])
    assert (strovex.double_line(GRAY)[H * 2 // 3:] == GRAY[H * 2 // 3:]).all()

    # NV12: its interleaved chroma is split into planes, not mixed left
    # with right.
    u, v = NV12[H:, 0::2], NV12[H:, 1::2]
    planar = np.concatenate([NV12[:H], u.reshape(H // 4, W), v.reshape(H // 4, W)])
    want = strovex.six_tap(planar, top_field=True)
    got = one(NV12, "NV12", "sixtap")
    np.testing.assert_array_equal(got[:H], want[:H])
    np.testing.assert_array_equal(got[H:, 0::2], want[H:H + H // 4].reshape(H // 2, W // 2))
    np.testing.assert_array_equal(got[H:, 1::2], want[H + H // 4:].reshape(H // 2, W // 2))

    # UYVY: each pair's bytes reordered to YUY2 and back.
    yuy2 = UYVY.reshape(H, W // 2, 4)[:, :, [1, 0, 3, 2]].reshape(H, W, 2)
    want = strovex.area(yuy2, top_field=True).reshape(H, W // 2, 4)[:, :, [1, 0, 3, 2]].reshape(H, W, 2)
    np.testing.assert_array_equal(one(UYVY, "UYVY", "area"), want)
