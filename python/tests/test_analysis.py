"""strovex.Analyzer over the stream library's field analysis: the field
order of ffmpeg-made clips, the same results whatever the frames' format
and strides (only luma is read), and the rule that weighs it against a tag."""

import numpy as np
import pytest

import strovex
from test_deinterlacer import decode, planes_of

av = pytest.importorskip("av")
pytestmark = pytest.mark.skipif(strovex.stream_library_path is None, reason="no stream library")


def analyse(frames, **push):
    analyzer = strovex.Analyzer()
    results = []
    for frame in frames:
        analyzer.push(frame, **push)
        results += list(analyzer)
    analyzer.flush()
    return results + list(analyzer), analyzer.summary()


def fields(result):
    return (result.frame, result.scan, result.repeated, result.combed, result.motion, result.own_prev,
            result.tff_prev, result.bff_prev, result.order, result.order_confidence)


@pytest.mark.parametrize("key,order", [("dv", "bff"), ("tff_ts", "tff")])
def test_the_field_order_of_the_clips(clips, key, order):
    frames = decode(clips(key).path)
    results, summary = analyse(frames)
    assert [r.frame for r in results] == list(range(len(frames)))
    assert summary.frames == len(frames) and summary.order == order
    assert getattr(summary, order) >= len(frames) // 2 and summary.progressive + summary.tff + summary.bff + \
        summary.undetermined == len(frames)
    assert strovex.choose_field_order(summary.order, summary.order_confidence) == order

    # Only the luma counts: the same from other formats (PyAV's strides) and
    # from the luma alone as a gray numpy picture.
    want = [fields(r) for r in results]
    for pix_fmt in ("nv12", "yuyv422"):
        assert [fields(r) for r in analyse([f.reformat(format=pix_fmt) for f in frames])[0]] == want
    luma = [planes_of(f)[0] for f in frames]  # the Y plane, tightly packed
    assert [fields(r) for r in analyse(luma, format="GRAY8")[0]] == want


def test_one_format_and_size(clips):
    frames = decode(clips("tff_ts").path)
    analyzer = strovex.Analyzer()
    analyzer.push(frames[0])
    with pytest.raises(ValueError, match="an Analyzer takes frames of one format and size"):
        analyzer.push(frames[1].reformat(format="nv12"))
    analyzer.reset()
    assert list(analyzer) == [] and analyzer.summary().frames == 0


@pytest.mark.parametrize("detected,confidence,tag,chosen", [
    ("tff", 0.1, None, "tff"),      # no tag: the content's
    (None, 0.0, "bff", "bff"),      # the content says nothing: the tag
    ("tff", 0.5, "bff", "bff"),     # against the tag with little confidence: the tag
    ("tff", 0.9, "bff", "tff"),     # with enough: the content's
    (None, 0.0, None, None),
])
def test_choose_field_order(detected, confidence, tag, chosen):
    assert strovex.choose_field_order(detected, confidence, tag) == chosen
    with pytest.raises(ValueError, match="tag must be"):
        strovex.choose_field_order("tff", 1.0, "top")



def moving_clip(build, frames=12, w=160, h=120):
    """I420 pictures (one array each) whose luma is woven from a smooth
    picture moving by 1.5 samples and 0.5 lines per field period: build
    "tff" or "bff" (the fields of two instants, that field first) or
    "progressive" (both fields of one instant); the chroma is flat."""
    y, x = np.mgrid[0:h, 0:w].astype(np.float64)

    def at(t):
        fx, fy = x + 1.5 * t, y + 0.5 * t
        v = 128 + 60 * np.sin(fx * 0.21 + fy * 0.13) + 40 * np.sin(fx * 0.05 - fy * 0.31) + \
            25 * np.sin(fx * 0.7) * np.cos(fy * 0.45)
        return np.clip(v, 0, 255).astype(np.uint8)

    out = []
    for k in range(frames):
        top, bottom = {"tff": (2 * k, 2 * k + 1), "bff": (2 * k + 1, 2 * k), "progressive": (2 * k, 2 * k)}[build]
        luma = at(bottom)
        luma[0::2] = at(top)[0::2]
        out.append(np.concatenate([luma, np.full((h // 2, w), 128, np.uint8)]))
    return out


def deinterlace(frames, **options):
    """The outputs of a Deinterlacer (fields="first") over I420 pictures, with push(**push) per frame."""
    push = options.pop("push", {})
    d = strovex.Deinterlacer("motion", fields="first", **options)
    out = []
    for frame in frames:
        d.push(frame, format="I420", **push)
        out += list(d)
    d.flush()
    return out + list(d)


def same(a, b):
    return np.array_equal(a, b)


@pytest.mark.parametrize("tag", [True, None])
def test_detect_and_combed_right_the_order_of_a_mis_tagged_clip(tag):
    # A bottom-first clip pushed as top first (or without an order): with
    # order="detect" every frame, the first included, comes out as with the
    # true order; trusting the wrong tag gives other pictures.
    frames = moving_clip("bff")
    want = deinterlace(frames, order="bff", mode="all")
    for mode in ("combed", "all"):
        got = deinterlace(frames, order="detect", mode=mode, push={"top_field_first": tag})
        assert len(got) == len(want) == len(frames)
        assert [same(g, w) for g, w in zip(got, want)] == [True] * len(frames), mode
    if tag:
        trusted = deinterlace(frames, order="auto", mode="all", push={"top_field_first": tag})
        assert not any(same(t, w) for t, w in zip(trusted, want))


def test_combed_passes_a_progressive_clip_flagged_interlaced():
    # Progressive frames of a moving picture flagged interlaced and top
    # first: mode="combed" leaves every one untouched (order="detect" keeps
    # the tag, which nothing contradicts), where mode="interlaced"
    # deinterlaces them; the same clip woven top first is deinterlaced.
    frames = moving_clip("progressive")
    push = {"interlaced": True, "top_field_first": True}
    for order in ("detect", "auto"):
        got = deinterlace(frames, order=order, mode="combed", push=push)
        assert len(got) == len(frames) and all(same(g, f) for g, f in zip(got, frames)), order
    flagged = deinterlace(frames, order="auto", mode="interlaced", push=push)
    assert not any(same(g, f) for g, f in zip(flagged, frames))
    woven = moving_clip("tff")
    got = deinterlace(woven, order="detect", mode="combed", push=push)
    assert [same(g, w) for g, w in zip(got, deinterlace(woven, order="tff", mode="all"))] == [True] * len(woven)


def test_the_analysis_options_are_checked():
    # Either option makes a frame wait for the next, whatever the method.
    for options in ({"order": "detect"}, {"mode": "combed"}, {"order": "detect", "mode": "combed"}):
        assert strovex.Deinterlacer("double", chroma_fix="off", **options).latency_frames(format="I420") == 1
    assert strovex.Deinterlacer("double", chroma_fix="off").latency_frames(format="I420") == 0
    with pytest.raises(ValueError, match="mode must be"):
        strovex.Deinterlacer("motion", mode="detect")
    with pytest.raises(ValueError, match="order must be"):
        strovex.Deinterlacer("motion", order="combed")
