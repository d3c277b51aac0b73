"""Clips made by ffmpeg at test time (the repository holds no media): what
each is, how it is made, and the field order it truly has.

The interlaced clips weave two successive frames of a 50 frames/s test
pattern into one 25 frames/s frame (tinterlace), so their fields differ
wherever the pattern moves.
"""

import os
import shutil
import subprocess

FFMPEG = shutil.which("ffmpeg")

PATTERN = "testsrc2=size={size}:rate=50"
TONE = "sine=frequency=440:sample_rate=48000"


class Clip:
    """name: file name; order: the true field order of its interlaced
    frames ("tff", "bff" or None for progressive); frames: video frames;
    interlaced: how many of them are flagged interlaced; audio: codec of
    its audio stream or None."""

    def __init__(self, name, order, frames, interlaced, audio, args, size, pix_fmt="yuv420p"):
        self.name, self.order, self.frames, self.interlaced, self.audio = name, order, frames, interlaced, audio
        self.args, self.size, self.pix_fmt = args, size, pix_fmt
        self.path = None


def _interlaced(size, top, frames, codec_args, audio_args, container_args=(), seconds=None):
    weave = "interleave_top,setfield=tff" if top else "interleave_bottom,setfield=bff"
    args = ["-f", "lavfi", "-i", PATTERN.format(size=size)]
    if audio_args:
        args += ["-f", "lavfi", "-i", TONE]
    args += ["-filter_complex", "[0:v]tinterlace=%s,format=yuv420p[v]" % weave, "-map", "[v]"]
    if audio_args:
        args += ["-map", "1:a"] + list(audio_args)
    length = ["-t", seconds] if seconds else ["-frames:v", str(frames)]
    return args + list(codec_args) + length + list(container_args)


CLIPS = {
    "tff_ts": Clip("tff.ts", "tff", 8, 8, "mp2", _interlaced(
        "176x144", True, 8, ["-c:v", "mpeg2video", "-flags", "+ilme+ildct", "-top", "1", "-q:v", "2"],
        ["-c:a", "mp2", "-b:a", "64k"]), (176, 144)),
    "bff_ts": Clip("bff.ts", "bff", 8, 8, "mp2", _interlaced(
        "176x144", False, 8, ["-c:v", "mpeg2video", "-flags", "+ilme+ildct", "-top", "0", "-q:v", "2"],
        ["-c:a", "mp2", "-b:a", "64k"]), (176, 144)),
    # DV is bottom field first; PAL DV 4:2:0 at its one size, 720x576.
    "dv": Clip("bff.dv", "bff", 4, 4, "pcm_s16le", _interlaced(
        "720x576", False, 4, ["-c:v", "dvvideo"], ["-c:a", "pcm_s16le", "-ac", "2"], ["-f", "dv"], "0.16"),
        (720, 576)),
    "progressive": Clip("progressive.mkv", None, 6, 0, None, [
        "-f", "lavfi", "-i", PATTERN.format(size="176x144"), "-vf", "format=yuv420p", "-c:v", "ffv1",
        "-frames:v", "6"], (176, 144)),
}

# The mixed clip: MPEG-2 progressive frames, then interlaced ones, in one
# transport stream (two encodes joined by the concat demuxer).
MIXED = Clip("mixed.ts", "tff", 8, 4, None, None, (176, 144))


def make(directory, key):
    """The clip's path in directory, made there on first use."""
    if FFMPEG is None:
        raise RuntimeError("no ffmpeg")
    clip = MIXED if key == "mixed" else CLIPS[key]
    path = os.path.join(directory, clip.name)
    if os.path.exists(path):
        clip.path = path
        return clip
    base = [FFMPEG, "-hide_banner", "-loglevel", "error", "-y"]
    if key == "mixed":
        first = os.path.join(directory, "mixed-progressive.ts")
        second = os.path.join(directory, "mixed-interlaced.ts")
        subprocess.run(base + ["-f", "lavfi", "-i", PATTERN.format(size="176x144"), "-vf", "fps=25,format=yuv420p",
                               "-c:v", "mpeg2video", "-q:v", "2", "-frames:v", "4", first], check=True)
        subprocess.run(base + _interlaced("176x144", True, 4, ["-c:v", "mpeg2video", "-flags", "+ilme+ildct", "-top",
                                                               "1", "-q:v", "2"], None) + [second], check=True)
        listing = os.path.join(directory, "mixed.txt")
        with open(listing, "w") as f:
            f.write("file '%s'\nfile '%s'\n" % (first, second))
        subprocess.run(base + ["-f", "concat", "-safe", "0", "-i", listing, "-c", "copy", path], check=True)
    else:
        subprocess.run(base + clip.args + [path], check=True)
    clip.path = path
    return clip


def make_raw(directory, name, size, pix_fmt, frames, codec="ffv1", extra=()):
    """A progressive clip of another size or pixel format (ffv1 or rawvideo);
    the pattern is scaled, since it makes even sizes only."""
    path = os.path.join(directory, name)
    if not os.path.exists(path):
        subprocess.run([FFMPEG, "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        PATTERN.format(size="176x144"), "-vf", "scale=%s,format=%s" % (size.replace("x", ":"), pix_fmt),
                        "-c:v", codec, *extra,
                        "-frames:v", str(frames), path], check=True)
    return path
