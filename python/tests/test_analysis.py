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
