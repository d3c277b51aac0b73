"""examples/deinterlace.py end to end on clips made by ffmpeg: its output
frames are Deinterlacer's for the field order it finds, the audio is
copied, the pixel format kept or refused, odd sizes and progressive frames
come through, the output is marked progressive, and -j is checked."""

import os
import subprocess
import sys

import numpy as np
import pytest

import strovex
import media
from test_deinterlacer import decode, planes_of

av = pytest.importorskip("av")
pytestmark = pytest.mark.skipif(strovex.stream_library_path is None, reason="no stream library")

EXAMPLE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "examples", "deinterlace.py")


def run(*args, env=None):
    environ = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    environ.update(env or {})
    return subprocess.run([sys.executable, EXAMPLE, *args], env=environ, capture_output=True, text=True)


def expected(path, **options):
    d = strovex.Deinterlacer(**options)
    out = []
    for frame in decode(path):
        d.push(frame)
        out += list(d)
    d.flush()
    return out + list(d)


def assert_same_frames(path, want):
    got = decode(path)
    assert len(got) == len(want)
    for i, (g, w) in enumerate(zip(got, want)):
        assert g.format.name == w.format.name
        for a, b in zip(planes_of(g), planes_of(w)):
            np.testing.assert_array_equal(a, b, err_msg="frame %d" % i)


def probe(path, entries):
    done = subprocess.run([media.FFMPEG.replace("ffmpeg", "ffprobe"), "-v", "error", "-select_streams", "v:0",
                           "-show_entries", entries, "-of", "default=noprint_wrappers=1", path],
                          capture_output=True, text=True, check=True)
    return dict(line.split("=", 1) for line in done.stdout.split())


def audio_bytes(path):
    with av.open(path) as container:
        if not container.streams.audio:
            return None, b""
        stream = container.streams.audio[0]
        data = b"".join(bytes(p) for p in container.demux(stream) if p.size)
        return stream.codec_context.name, data


@pytest.mark.parametrize("key,extra,order,said", [
    ("bff_ts", [], "bff", "bottom first (from the stream)"),
    ("tff_ts", [], "tff", "top first (from the stream)"),
    ("dv", [], "bff", "bottom first (from its first interlaced frame)"),
    ("bff_ts", ["--order", "tff"], "tff", "top first (from given)"),
    ("tff_ts", ["--fields", "all", "-m", "area", "--comb-threshold", "40"], "tff", "top first"),
    ("mixed", ["--fields", "all", "-j", "3"], "tff", "top first (from its first interlaced frame)"),
])
def test_field_order_and_outputs(clips, tmp_path, key, extra, order, said):
    clip = clips(key)
    out = str(tmp_path / "out.mkv")
    done = run(*extra, clip.path, out)
    assert done.returncode == 0, done.stderr
    assert "field order: " + said in done.stderr
    options = {"order": order, "fields": "all" if "all" in extra else "first"}
    if "area" in extra:
        options.update(method="area", comb_threshold=40)
    assert_same_frames(out, expected(clip.path, **options))
    assert probe(out, "stream=field_order,pix_fmt") == {"field_order": "progressive", "pix_fmt": "yuv420p"}
    assert audio_bytes(out) == audio_bytes(clip.path)  # copied as it was (or absent in both)
    if clip.audio:
        assert audio_bytes(out)[0] == clip.audio


def test_dv_is_bottom_first_without_ffprobe(clips, tmp_path):
    clip = clips("dv")
    out = str(tmp_path / "out.mkv")
    done = run(clip.path, out, env={"PATH": str(tmp_path)})
    assert done.returncode == 0, done.stderr
    assert "field order: bottom first (from DV)" in done.stderr
    assert_same_frames(out, expected(clip.path, order="bff", fields="first"))


def test_the_wrong_field_order_gives_another_picture(clips, tmp_path):
    clip = clips("dv")
    right, wrong = expected(clip.path, order="bff", fields="first"), expected(clip.path, order="tff", fields="first")
    assert any((planes_of(a)[0] != planes_of(b)[0]).any() for a, b in zip(right, wrong))


def test_progressive_frames_pass_through(clips, tmp_path):
    clip = clips("progressive")
    out = str(tmp_path / "out.mkv")
    done = run("--fields", "all", clip.path, out)
    assert done.returncode == 0, done.stderr
    got, source = decode(out), decode(clip.path)
    assert len(got) == len(source)  # one output each, not two
    for g, s in zip(got, source):
        for a, b in zip(planes_of(g), planes_of(s)):
            np.testing.assert_array_equal(a, b)
    assert probe(out, "stream=field_order")["field_order"] == "progressive"


@pytest.mark.parametrize("size,pix_fmt,codec,suffix", [
    ("175x143", "yuv420p", "ffv1", "mkv"),
    ("64x48", "yuv422p", "ffv1", "mkv"),
    ("63x47", "gray", "ffv1", "mkv"),
    ("64x48", "uyvy422", "rawvideo", "nut"),
    ("65x48", "yuyv422", "rawvideo", "nut"),
    ("64x48", "nv12", "rawvideo", "nut"),
])
def test_the_pixel_format_and_size_are_kept(media_dir, tmp_path, size, pix_fmt, codec, suffix):
    path = media.make_raw(media_dir, "%s-%s.%s" % (size, pix_fmt, suffix), size, pix_fmt, 3, codec)
    out = str(tmp_path / ("out." + suffix))
    done = run("--mode", "all", "--order", "bff", "--codec", codec, path, out)
    assert done.returncode == 0, done.stderr
    assert probe(out, "stream=pix_fmt,width,height") == {
        "pix_fmt": pix_fmt, "width": size.split("x")[0], "height": size.split("x")[1]}
    assert_same_frames(out, expected(path, order="bff", mode="all", fields="first"))


@pytest.mark.parametrize("pix_fmt,codec,args,words", [
    ("yuv422p10le", "ffv1", [], "pixel format yuv422p10le is not one Strovex takes"),
    ("yuv444p", "ffv1", [], "pixel format yuv444p is not one Strovex takes"),
    ("uyvy422", "rawvideo", ["--codec", "ffv1"], "--codec ffv1 does not take uyvy422 frames"),
])
def test_other_pixel_formats_are_refused(media_dir, tmp_path, pix_fmt, codec, args, words):
    path = media.make_raw(media_dir, "refused-%s.nut" % pix_fmt, "64x48", pix_fmt, 2, codec)
    out = tmp_path / "out.mkv"
    done = run(*args, path, str(out))
    assert done.returncode == 1 and words in done.stderr and "Traceback" not in done.stderr
    assert not out.exists()


def test_without_ffprobe_the_pictures_tell_the_order(clips, tmp_path):
    clip = clips("bff_ts")
    out = str(tmp_path / "out.mkv")
    done = run(clip.path, out, env={"PATH": str(tmp_path)})
    assert done.returncode == 0, done.stderr
    assert "field order: bottom first (from the pictures: 8 interlaced frames analysed" in done.stderr
    assert_same_frames(out, expected(clip.path, order="bff", fields="first"))


def test_an_unknown_field_order_stops_it_and_leaves_no_output(media_dir, tmp_path):
    # Without ffprobe on PATH nothing tells the order of an MPEG-2 stream
    # whose pictures do not move.
    still = os.path.join(media_dir, "still.ts")
    if not os.path.exists(still):
        subprocess.run([media.FFMPEG, "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "color=c=gray:size=176x144:rate=25", "-c:v", "mpeg2video", "-flags", "+ilme+ildct", "-top", "1",
                        "-frames:v", "4", still], check=True)
    out = tmp_path / "out.mkv"
    done = run(still, str(out), env={"PATH": str(tmp_path)})
    assert done.returncode == 1 and "frame 0: the field order of this frame is unknown" in done.stderr
    assert "give --order tff or --order bff" in done.stderr and "Traceback" not in done.stderr
    assert not out.exists()


@pytest.mark.parametrize("args,words", [
    (["-j", "0"], "-j/--jobs: must be at least 1, got 0"),
    (["-j", "two"], "-j/--jobs: 'two' is not a whole number"),
    (["--comb-threshold", "3"], "--comb-threshold is a parameter of another method than motion"),
])
def test_bad_options(tmp_path, args, words):
    done = run(*args, "in.mkv", str(tmp_path / "out.mkv"))
    assert done.returncode == 2 and words in done.stderr


def test_an_out_of_range_parameter_is_refused(clips, tmp_path):
    done = run("-m", "area", "--edge-weight", "70000", clips("tff_ts").path, str(tmp_path / "out.mkv"))
    assert done.returncode != 0 and "edge_weight must lie in 0..65535" in done.stderr


def test_bad_input(tmp_path):
    bad = tmp_path / "bad.mkv"
    bad.write_bytes(b"no video here")
    done = run(str(bad), str(tmp_path / "out.mkv"))
    assert done.returncode == 1 and str(bad) in done.stderr and "Traceback" not in done.stderr
