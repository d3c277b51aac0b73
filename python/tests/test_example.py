"""examples/deinterlace.py on a small clip: every frame of its output is the
package's result for the decoded input frame."""

import os
import subprocess
import sys

import numpy as np
import pytest

import strovex
from conftest import PLANAR, picture

av = pytest.importorskip("av")

EXAMPLE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "examples", "deinterlace.py")
W, H, FRAMES = 64, 48, 5


@pytest.fixture(scope="module")
def clip(tmp_path_factory):
    path = str(tmp_path_factory.mktemp("clip") / "in.mkv")
    with av.open(path, "w") as container:
        stream = container.add_stream("ffv1", rate=25)
        stream.width, stream.height, stream.pix_fmt = W, H, "yuv420p"
        for i in range(FRAMES):
            frame = av.VideoFrame.from_ndarray(np.roll(picture(PLANAR, W, H, seed=i), 3 * i, axis=1), format="yuv420p")
            frame.pts = i
            for packet in stream.encode(frame):
                container.mux(packet)
        for packet in stream.encode(None):
            container.mux(packet)
    return path


def decode(path, fmt):
    with av.open(path) as container:
        return [frame.to_ndarray(format=fmt) for frame in container.decode(video=0)]


def expected(inputs, method, top, chroma_fix):
    results = []
    for i, src in enumerate(inputs):
        neighbour = inputs[i - 1] if i else inputs[1]
        result = {
            "double": lambda: strovex.double_line(src, top_field=top),
            "blend": lambda: strovex.blend(src, top_field=top),
            "sixtap": lambda: strovex.six_tap(src, top_field=top),
            "motion": lambda: strovex.motion(src, neighbour, top_field=top),
            "area": lambda: strovex.area(src, top_field=top, comb_threshold=5, edge_weight=30),
        }[method]()
        if chroma_fix:
            result = strovex.chroma_correction(result, top_field=top)
        results.append(result)
    return results


RUNS = [
    ("double", "top", "planar", []),
    ("blend", "top", "planar", []),
    ("sixtap", "bottom", "planar", []),
    ("motion", "top", "planar", ["-j", "3"]),
    ("motion", "bottom", "packed", []),
    ("area", "top", "packed", ["--comb-threshold", "5", "--edge-weight", "30"]),
    ("area", "bottom", "planar", ["--comb-threshold", "5", "--edge-weight", "30"]),
    ("sixtap", "top", "planar", ["--no-chroma-fix"]),
    ("motion", "top", "packed", ["--chroma-fix"]),
]


def corrects_chroma(method, layout, extra):
    if "--chroma-fix" in extra:
        return True
    if "--no-chroma-fix" in extra:
        return False
    return layout == "planar" and method != "blend"


@pytest.mark.parametrize("method,field,layout,extra", RUNS)
def test_output_frames(clip, tmp_path, method, field, layout, extra):
    out = str(tmp_path / "out.mkv")
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    done = subprocess.run([sys.executable, EXAMPLE, "-m", method, "--field", field, "--layout", layout, *extra, clip,
                           out], env=env, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert "frame %d, " % FRAMES in done.stderr  # progress
    fmt = "yuv420p" if layout == "planar" else "yuyv422"
    got = decode(out, fmt)
    want = expected(decode(clip, fmt), method, field == "top", corrects_chroma(method, layout, extra))
    assert len(got) == FRAMES
    for i, (g, w) in enumerate(zip(got, want)):
        np.testing.assert_array_equal(g, w, err_msg="frame %d" % i)


def test_bad_input(tmp_path):
    bad = tmp_path / "bad.mkv"
    bad.write_bytes(b"no video here")
    done = subprocess.run([sys.executable, EXAMPLE, str(bad), str(tmp_path / "out.mkv")],
                          env=dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p)),
                          capture_output=True, text=True)
    assert done.returncode == 1 and str(bad) in done.stderr and "Traceback" not in done.stderr
