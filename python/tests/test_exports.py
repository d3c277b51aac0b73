"""Each function against a direct call of its export on the same buffers,
both layouts, both fields, the three code paths' widths, out= and in place."""

import numpy as np
import pytest

import strovex
from conftest import EXPORTS, PACKED, PLANAR, picture, shape_of

# (layout, width, height): widths that take the SSE2 (multiple of 16), MMX
# (multiple of 8) and portable paths, odd Packed422 sizes, tiny pictures.
SIZES = [
    (PLANAR, 64, 16),
    (PLANAR, 40, 12),
    (PLANAR, 18, 10),
    (PLANAR, 2, 2),
    (PACKED, 64, 15),
    (PACKED, 24, 16),
    (PACKED, 7, 9),
    (PACKED, 48, 2),
    (PACKED, 5, 1),
]
FIELDS = [True, False]


def written(call, src):
    """dst of a direct call, which must write every byte at these sizes (so a
    new array needs no fill): two canaries give the same picture."""
    results = []
    for canary in (0, 255):
        dst = np.full_like(src, canary)
        call(dst)
        results.append(dst)
    np.testing.assert_array_equal(results[0], results[1])
    return results[0]


def single(name, export):
    def expect(direct, src, w, h, top, packed):
        return written(lambda dst: direct.simple(export, src, dst, w, h, top, packed), src)

    return name, expect, lambda src, **kw: getattr(strovex, name)(src, **kw), export


def motion_case():
    def expect(direct, src, w, h, top, packed):
        return written(lambda dst: direct.motion(prev_of(src), src, dst, w, h, top, packed), src)

    return "motion", expect, lambda src, **kw: strovex.motion(src, prev_of(src), **kw), "DeinterlaceBasedMotion"


def area_case(comb_threshold, edge_weight):
    def expect(direct, src, w, h, top, packed):
        return written(lambda dst: direct.area(src, dst, edge_weight, w, h, comb_threshold, top, packed), src)

    def call(src, **kw):
        return strovex.area(src, comb_threshold=comb_threshold, edge_weight=edge_weight, **kw)

    return "area(%d,%d)" % (comb_threshold, edge_weight), expect, call, "AreaBasedDeinterlace"


def prev_of(src):
    # A neighbouring picture: src with part of it changed, so some pixels move.
    prev = src.copy()
    flat = prev.reshape(-1)
    flat[flat.size // 3 : flat.size // 2] ^= 0x5A
    return prev


CASES = [
    single("double_line", "DoubleLine_Deinterlace"),
    single("blend", "Blending_Deinterlace"),
    single("six_tap", "Simple_Deinterlace"),
    motion_case(),
    area_case(16, 16),
    area_case(0, 0),
    area_case(-7, 200),
    area_case(40000, 70000),
    area_case(2**31 - 1, -(2**31)),
]


# double_line and motion refuse pictures of one line (the exports write nothing).
MATRIX = [
    pytest.param(case, layout, w, h, id="%s-%s-%dx%d" % (case[0], "planar" if layout == PLANAR else "packed", w, h))
    for case in CASES
    for layout, w, h in SIZES
    if h > 1 or case[0] not in ("double_line", "motion")
]


@pytest.mark.parametrize("case,layout,w,h", MATRIX)
@pytest.mark.parametrize("top", FIELDS)
def test_matches_direct_call(direct, case, layout, w, h, top):
    _, expect, call, _ = case
    src = picture(layout, w, h, seed=w * 1000 + h)
    keep = src.copy()
    expected = expect(direct, src, w, h, int(top), layout)

    got = call(src, top_field=top)
    assert got.shape == src.shape and got.dtype == np.uint8
    np.testing.assert_array_equal(got, expected)
    np.testing.assert_array_equal(src, keep)

    out = np.full_like(src, 0xA5)
    assert call(src, top_field=top, out=out) is out
    np.testing.assert_array_equal(out, expected)

    # Not C-contiguous: a view into a wider array and a Fortran-ordered copy.
    wide = np.zeros(src.shape[:1] + (src.shape[1] + 3,) + src.shape[2:], np.uint8)
    view = wide[:, 1 : 1 + src.shape[1]]
    view[...] = src
    np.testing.assert_array_equal(call(view, top_field=top), expected)
    np.testing.assert_array_equal(call(np.asfortranarray(src), top_field=top), expected)


@pytest.mark.parametrize("layout,w,h", SIZES)
@pytest.mark.parametrize("top", FIELDS)
def test_six_tap_in_place(direct, layout, w, h, top):
    src = picture(layout, w, h, seed=7 + w + h)
    expected = src.copy()
    direct.simple("Simple_Deinterlace", expected, expected, w, h, int(top), layout)
    buf = src.copy()
    assert strovex.six_tap(buf, top_field=top, out=buf) is buf
    np.testing.assert_array_equal(buf, expected)
    # In place gives the separate-buffer picture.
    np.testing.assert_array_equal(buf, strovex.six_tap(src, top_field=top))


def test_the_package_binds_the_exports_of_the_list():
    """The package cannot read the tree's list once installed: its own list
    of the exports it binds must be the same, in the same order."""
    from strovex import _library

    assert list(_library.EXPORTS) == EXPORTS


def test_every_export_is_checked():
    """The cases above and test_chroma_correction below call every export of
    the library's list of operations."""
    assert {case[3] for case in CASES} | {"ChromaCorrection"} == set(EXPORTS)


CHROMA_SIZES = SIZES + [(PLANAR, 64, 24), (PACKED, 32, 21)]


@pytest.mark.parametrize("layout,w,h", CHROMA_SIZES)
@pytest.mark.parametrize("top", FIELDS)
def test_chroma_correction(direct, layout, w, h, top):
    src = picture(layout, w, h, seed=11 + w * h)
    keep = src.copy()
    in_place = src.copy()
    direct.simple("ChromaCorrection", in_place, in_place, w, h, int(top), layout)
    separate = src.copy()
    direct.simple("ChromaCorrection", src, separate, w, h, int(top), layout)

    got = strovex.chroma_correction(src, top_field=top)
    np.testing.assert_array_equal(got, in_place)
    np.testing.assert_array_equal(src, keep)

    buf = src.copy()
    assert strovex.chroma_correction(buf, top_field=top, out=buf) is buf
    np.testing.assert_array_equal(buf, in_place)

    out = np.full_like(src, 0xA5)  # receives a copy of src first
    assert strovex.chroma_correction(src, top_field=top, out=out) is out
    np.testing.assert_array_equal(out, separate)
    np.testing.assert_array_equal(src, keep)


def test_layout_follows_the_shape_of_av_frames():
    """The arrays PyAV gives for yuv420p and yuyv422 are the library's
    Planar420 and Packed422 pictures with pitch = width."""
    av = pytest.importorskip("av")
    w, h = 48, 12
    for fmt, layout in (("yuv420p", PLANAR), ("yuyv422", PACKED)):
        assert av.VideoFrame(w, h, fmt).to_ndarray().shape == shape_of(layout, w, h)

    # Planar420: Y lines, then the U plane and the V plane, each h/2 lines of w/2 bytes.
    rng = np.random.default_rng(5)
    a = rng.integers(0, 256, shape_of(PLANAR, w, h), dtype=np.uint8)
    frame = av.VideoFrame.from_ndarray(a, format="yuv420p")
    flat = a.reshape(-1)
    luma = w * h
    for index, (start, lines, width) in enumerate(((0, h, w), (luma, h // 2, w // 2), (luma * 5 // 4, h // 2, w // 2))):
        plane = frame.planes[index]
        rows = np.frombuffer(bytes(plane), np.uint8).reshape(lines, plane.line_size)[:, :width]
        np.testing.assert_array_equal(rows.reshape(-1), flat[start : start + lines * width])

    # Odd luma lines dark, even bright: keeping the even field gives a bright
    # luma plane and leaves the chroma block alone.
    a[:h:2] = 200
    a[1:h:2] = 10
    got = strovex.double_line(av.VideoFrame.from_ndarray(a, format="yuv420p").to_ndarray(), top_field=True)
    assert (got[:h] == 200).all()
    np.testing.assert_array_equal(got[h:], a[h:])

    p = rng.integers(0, 256, shape_of(PACKED, w, h), dtype=np.uint8)
    frame = av.VideoFrame.from_ndarray(p, format="yuyv422")
    rows = np.frombuffer(bytes(frame.planes[0]), np.uint8).reshape(h, frame.planes[0].line_size)[:, : 2 * w]
    np.testing.assert_array_equal(rows, p.reshape(h, 2 * w))  # Y U Y V byte order per line
    got = strovex.double_line(frame.to_ndarray(), top_field=False)
    # Keeping the odd lines: they pass through, and line 0 copies line 1.
    np.testing.assert_array_equal(got[1::2], p[1::2])
    np.testing.assert_array_equal(got[0], p[1])
