"""Wrong arguments raise TypeError or ValueError naming the argument, before
anything is written."""

import numpy as np
import pytest

import strovex

PL = np.zeros((12, 16), np.uint8)  # Planar420 16x8
PK = np.zeros((8, 16, 2), np.uint8)  # Packed422 16x8

def prev_for(src):
    # A prev that passes its own checks, so that src's error is the one raised.
    ok = isinstance(src, np.ndarray) and src.dtype == np.uint8
    return np.zeros_like(src) if ok else PL


ALL = {
    "double_line": lambda src, **kw: strovex.double_line(src, **kw),
    "blend": lambda src, **kw: strovex.blend(src, **kw),
    "six_tap": lambda src, **kw: strovex.six_tap(src, **kw),
    "chroma_correction": lambda src, **kw: strovex.chroma_correction(src, **kw),
    "motion": lambda src, **kw: strovex.motion(src, prev_for(src), **kw),
    "area": lambda src, **kw: strovex.area(src, **kw),
}

# (src, error, words of the message): wrong for every function.
BAD_SOURCES = [
    (PL.astype(np.uint16), TypeError, "src must be a numpy.uint8"),
    (PL.astype(np.int8), TypeError, "src must be a numpy.uint8"),
    ([[1, 2], [3, 4], [5, 6]], TypeError, "src must be a numpy.uint8"),
    ("picture", TypeError, "src must be a numpy.uint8"),
    (np.zeros(24, np.uint8), ValueError, "src: shape (24,) is no picture"),
    (np.zeros((3, 4, 2, 1), np.uint8), ValueError, "src: shape"),
    (np.zeros((13, 16), np.uint8), ValueError, "src: 13 rows are a Planar420 picture of odd height 9"),
    (np.zeros((14, 16), np.uint8), ValueError, "src: 14 rows are no Planar420 picture"),
    (np.zeros((12, 15), np.uint8), ValueError, "src: Planar420 needs an even width"),
    (np.zeros((8, 16, 3), np.uint8), ValueError, "src: a Packed422 picture has shape (height, width, 2)"),
    (np.zeros((8, 16, 1), np.uint8), ValueError, "third axis of 1"),
    (np.zeros((0, 16), np.uint8), ValueError, "src: shape (0, 16) holds an empty picture"),
    (np.zeros((8, 0, 2), np.uint8), ValueError, "empty picture"),
]


@pytest.mark.parametrize("name", ALL)
@pytest.mark.parametrize("src,error,words", BAD_SOURCES)
def test_bad_source(name, src, error, words):
    with pytest.raises(error) as info:
        ALL[name](src)
    assert words in str(info.value)


@pytest.mark.parametrize("name", ALL)
@pytest.mark.parametrize("src", [PL, PK], ids=["planar", "packed"])
def test_bad_out(name, src):
    call = ALL[name]
    cases = [
        (np.zeros(src.shape, np.uint16), TypeError, "out must be a numpy.uint8"),
        (src.tolist(), TypeError, "out must be a numpy.uint8 array, not list"),
        (np.zeros(src.shape[:1] + (src.shape[1] + 2,) + src.shape[2:], np.uint8), ValueError, "out has shape"),
        (np.zeros(src.size, np.uint8), ValueError, "out has shape"),
        (np.zeros(src.shape[::-1], np.uint8).T, ValueError, "out must be C-contiguous"),
    ]
    readonly = np.zeros_like(src)
    readonly.flags.writeable = False
    cases.append((readonly, ValueError, "out is read-only"))
    for out, error, words in cases:
        with pytest.raises(error) as info:
            call(src.copy(), out=out)
        assert words in str(info.value)


@pytest.mark.parametrize("name", ["double_line", "blend", "motion", "area"])
def test_out_may_not_be_src(name):
    for src in (PL.copy(), PK.copy()):
        with pytest.raises(ValueError, match="out overlaps src: this function needs a separate output array"):
            ALL[name](src, out=src)


@pytest.mark.parametrize("name", ALL)
def test_out_may_not_overlap_src_partly(name):
    # Two pictures in one buffer, one line apart.
    for shape, step in (((12, 16), 16), ((8, 16, 2), 32)):
        size = int(np.prod(shape))
        buf = np.arange(size + step, dtype=np.uint64).astype(np.uint8)
        src = buf[:size].reshape(shape)
        out = buf[step:].reshape(shape)
        keep = buf.copy()
        with pytest.raises(ValueError, match="out overlaps src"):
            ALL[name](src, out=out)
        np.testing.assert_array_equal(buf, keep)  # refused before anything was written


def test_motion_prev():
    src = PL.copy()
    for prev, error, words in [
        (np.zeros((12, 18), np.uint8), ValueError, "prev has shape (12, 18), src (12, 16)"),
        (np.zeros((8, 12, 2), np.uint8), ValueError, "prev has shape"),  # same size, other layout
        (PL.astype(np.float32), TypeError, "prev must be a numpy.uint8"),
        (None, TypeError, "prev must be a numpy.uint8"),
    ]:
        with pytest.raises(error) as info:
            strovex.motion(src, prev)
        assert words in str(info.value)
    prev = np.zeros_like(src)
    with pytest.raises(ValueError, match="out overlaps prev"):
        strovex.motion(src, prev, out=prev)
    # src and prev may be one array: both are only read.
    np.testing.assert_array_equal(strovex.motion(src, src), strovex.motion(src, src.copy()))


@pytest.mark.parametrize("name", ALL)
def test_top_field(name):
    for value, error, words in [
        (2, ValueError, "top_field must be True or False"),
        (-1, ValueError, "top_field must be True or False"),
        (256, ValueError, "top_field must be True or False"),
        ("top", TypeError, "top_field must be a bool, not str"),
        (None, TypeError, "top_field must be a bool, not NoneType"),
        (1.0, TypeError, "top_field must be a bool, not float"),
    ]:
        with pytest.raises(error) as info:
            ALL[name](PL, top_field=value)
        assert words in str(info.value)
    # 1/0 and numpy booleans mean True/False.
    np.testing.assert_array_equal(ALL[name](PK, top_field=1), ALL[name](PK, top_field=np.bool_(True)))


def test_area_parameters():
    for key in ("comb_threshold", "edge_weight"):
        for value, error, words in [
            (2**31, ValueError, key + " must lie in -2147483648..2147483647"),
            (-(2**31) - 1, ValueError, key + " must lie in"),
            (2**40 + 16, ValueError, key + " must lie in"),  # would wrap to 16 in the 32-bit slot
            (1.5, TypeError, key + " must be an integer, not float"),
            ("16", TypeError, key + " must be an integer, not str"),
            (True, TypeError, key + " must be an integer, not bool"),
        ]:
            with pytest.raises(error) as info:
                strovex.area(PL, **{key: value})
            assert words in str(info.value)
    assert strovex.area(PL, comb_threshold=np.int64(5), edge_weight=np.uint8(3)).shape == PL.shape


@pytest.mark.parametrize("name", ["double_line", "motion"])
def test_one_line_packed_pictures_are_refused(name):
    # These exports write nothing for a picture of one line.
    with pytest.raises(ValueError, match="src: %s needs a picture of at least 2 lines" % name):
        ALL[name](np.zeros((1, 16, 2), np.uint8))
