#!/usr/bin/env python3
"""Deinterlaces a video file with Strovex: decodes it with PyAV, runs its
frames through strovex.Deinterlacer and encodes the result, copying the
audio and every other stream, with progress on stderr.

    PYTHONPATH=python python3 python/examples/deinterlace.py -m motion in.mkv out.mkv

Field order (--order auto): each frame's where PyAV reports it (PyAV 10 does
not); else, when ffprobe is installed, the stream's field order as ffprobe
reports it, or that of the first interlaced frame among the first 250 (for
streams that start progressive); else bottom field first for DV, which is
always bottom first; else the order the pictures show (strovex.Analyzer on
the first 50 interlaced frames).
An interlaced frame whose order is still unknown stops the program: give
--order tff or --order bff. Frames not flagged interlaced pass through
untouched (--mode all deinterlaces every frame). --fields first (default)
gives one frame per input frame, --fields all double rate (one per field).
The input's pixel format is kept (yuv420p, yuvj420p, nv12, yuyv422,
uyvy422, yuv422p, yuvj422p, gray); any other one is refused, never
converted. Any size. The output stream is marked progressive. -j N renders
N frames at a time on threads (the libraries release the GIL).
"""

import argparse
import collections
import concurrent.futures
import fractions
import os
import shutil
import subprocess
import sys
import time

import av

import strovex

PYAV_FORMATS = ("yuv420p", "yuvj420p", "nv12", "yuyv422", "uyvy422", "yuv422p", "yuvj422p", "gray")
# ffprobe's field_order: the field displayed first.
PROBED_ORDERS = {"tt": "tff", "bt": "tff", "bb": "bff", "tb": "bff"}
PROBED_FRAMES = 250
ANALYSED_FRAMES = 50


def positive(text):
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError("%r is not a whole number" % text) from None
    if value < 1:
        raise argparse.ArgumentTypeError("must be at least 1, got %d" % value)
    return value


def parse_args(argv):
    methods = strovex.methods()
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter,
                                     epilog=__doc__.split("\n\n", 2)[2])
    parser.add_argument("input")
    parser.add_argument("output")
    parser.add_argument("-m", "--method", choices=list(methods), default=strovex.default_method(),
                        help="; ".join("%s: %s" % (m.name, m.summary) for m in methods.values()))
    parser.add_argument("--fields", choices=("first", "all", "top", "bottom"), default="first",
                        help="first: one frame per frame from the field first in time (default); all: one per "
                             "field (double rate); top, bottom: one per frame from that field")
    parser.add_argument("--order", choices=("auto", "tff", "bff"), default="auto",
                        help="field order: auto (the frames', the stream's, DV's bottom first), or forced")
    parser.add_argument("--mode", choices=("interlaced", "all", "none"), default="interlaced",
                        help="which frames to deinterlace: those flagged interlaced (default), all, none")
    fix = parser.add_mutually_exclusive_group()
    fix.add_argument("--chroma-fix", dest="chroma_fix", action="store_const", const=True, default="auto",
                     help="chroma correction everywhere after every method (default: the motion-adaptive "
                          "chroma step on 4:2:0 after every method but blend and mocomp)")
    fix.add_argument("--no-chroma-fix", dest="chroma_fix", action="store_const", const=False,
                     help="leave the method's chroma as it is")
    seen = set()
    for method in methods.values():
        for p in method.parameters:
            if p.keyword not in seen:
                seen.add(p.keyword)
                parser.add_argument("--" + p.name, dest=p.keyword, type=int, default=None,
                                    help="%s, %d..%d (default %d; -m %s)"
                                    % (p.description, p.minimum, p.maximum, p.default, method.name))
    parser.add_argument("--codec", default="ffv1", help="video encoder (default ffv1, lossless)")
    parser.add_argument("-j", "--jobs", type=positive, default=1, help="frames rendered at a time (at least 1)")
    parser.add_argument("-q", "--quiet", action="store_true", help="no progress")
    args = parser.parse_args(argv)
    args.parameters = {}
    for keyword in seen:
        value = getattr(args, keyword)
        if value is not None:
            if keyword not in (p.keyword for p in methods[args.method].parameters):
                parser.error("--%s is a parameter of another method than %s" % (keyword.replace("_", "-"),
                                                                                  args.method))
            args.parameters[keyword] = value
    return args, parser


def probed_order(path):
    """The field order ffprobe reports ("tff", "bff") and what of: the
    stream's, else (a stream that starts progressive, say) that of its first
    interlaced frame among the first PROBED_FRAMES; or (None, None)."""
    ffprobe = shutil.which("ffprobe")
    if ffprobe is None:
        return None, None
    base = [ffprobe, "-v", "error", "-select_streams", "v:0", "-of", "csv=p=0"]
    done = subprocess.run(base + ["-show_entries", "stream=field_order", path], capture_output=True, text=True)
    # One line per program holding the stream, too; csv ends each with a comma.
    lines = [line.strip(",") for line in done.stdout.split()] if done.returncode == 0 else []
    if lines and lines[0] in PROBED_ORDERS:
        return PROBED_ORDERS[lines[0]], "the stream"
    done = subprocess.run(base + ["-read_intervals", "%%+#%d" % PROBED_FRAMES, "-show_entries",
                                  "frame=interlaced_frame,top_field_first", path], capture_output=True, text=True)
    for line in done.stdout.split() if done.returncode == 0 else []:
        flags = [field for field in line.split(",") if field]
        if flags[:1] == ["1"] and len(flags) > 1:
            return ("tff" if flags[1] == "1" else "bff"), "its first interlaced frame"
    return None, None


def field_order(args, stream):
    """The order= for the Deinterlacer and where it came from."""
    if args.order != "auto":
        return args.order, "given"
    if hasattr(av.VideoFrame, "top_field_first"):
        return "auto", "the frames"
    probed, what = probed_order(args.input)
    if probed:
        return probed, what
    if stream.codec_context.name == "dvvideo":
        return "bff", "DV"
    analysed = analysed_order(args.input)
    if analysed:
        return analysed
    return "auto", None


def analysed_order(path):
    """The field order the pictures show (strovex.Analyzer over the first
    ANALYSED_FRAMES frames flagged interlaced), with where it came from, or None."""
    analyzer = strovex.Analyzer()
    count = 0
    try:
        with av.open(path) as container:
            for frame in container.decode(video=0):
                if frame.format.name not in PYAV_FORMATS:
                    return None
                if frame.interlaced_frame:
                    analyzer.push(frame)
                    count += 1
                    if count == ANALYSED_FRAMES:
                        break
    except (av.AVError, ValueError):
        return None
    analyzer.flush()
    summary = analyzer.summary()
    order = strovex.choose_field_order(summary.order, summary.order_confidence)
    if order is None:
        return None
    return order, "the pictures: %d interlaced frames analysed, confidence %.2f" % (count, summary.order_confidence)


class Progress:
    def __init__(self, total, quiet):
        self.total, self.quiet = total, quiet
        self.start = self.shown = time.monotonic()
        self.count = 0

    def step(self):
        self.count += 1
        now = time.monotonic()
        if not self.quiet and now - self.shown >= 0.2:
            self.shown = now
            self.show(now)

    def show(self, now):
        of = "/%d" % self.total if self.total else ""
        fps = self.count / max(now - self.start, 1e-6)
        sys.stderr.write("\rframe %d%s, %.1f fps" % (self.count, of, fps))
        sys.stderr.flush()

    def done(self):
        if not self.quiet:
            self.show(time.monotonic())
            sys.stderr.write("\n")


def frame_duration(stream):
    """One frame's duration in the stream's time base, where it is whole."""
    rate = stream.average_rate or stream.guessed_rate
    if not rate or not stream.time_base:
        return None
    duration = 1 / (fractions.Fraction(rate) * stream.time_base)
    return int(duration) if duration.denominator == 1 and duration > 0 else None


class Failure(Exception):
    pass


def fail(message):
    raise Failure(message)


def main(argv=None):
    try:
        return run(argv)
    except Failure as failure:
        sys.stderr.write("deinterlace.py: %s\n" % failure)
        return 1


def run(argv):
    args, parser = parse_args(argv)
    try:
        source = av.open(args.input)
    except (av.AVError, OSError) as error:
        fail("%s: %s" % (args.input, error))
    if not source.streams.video:
        fail("%s: no video stream" % args.input)
    stream = source.streams.video[0]
    stream.thread_type = "AUTO"
    pix_fmt = stream.codec_context.pix_fmt
    if pix_fmt not in PYAV_FORMATS:
        fail("%s: pixel format %s is not one Strovex takes (%s); convert it first if a conversion is what you "
             "want (e.g. ffmpeg -vf format=yuv422p)" % (args.input, pix_fmt, ", ".join(PYAV_FORMATS)))
    codec = av.Codec(args.codec, "w") if args.codec in av.codecs_available else None
    if codec is None or codec.type != "video":
        fail("--codec %s: no such video encoder" % args.codec)
    if codec.video_formats and pix_fmt not in [f.name for f in codec.video_formats]:
        fail("--codec %s does not take %s frames (it takes %s); choose another encoder (rawvideo takes every "
             "format) rather than a conversion" % (args.codec, pix_fmt, ", ".join(f.name for f in codec.video_formats)))
    order, order_from = field_order(args, stream)
    deinterlacer = strovex.Deinterlacer(args.method, fields=args.fields, order=order, mode=args.mode,
                                        chroma_fix=args.chroma_fix, frame_duration=frame_duration(stream),
                                        **args.parameters)
    if not args.quiet and order_from:
        sys.stderr.write("field order: %s (from %s)\n" % ({"tff": "top first", "bff": "bottom first"}.get(
            order, "each frame's"), order_from))

    try:
        sink = av.open(args.output, "w")
    except (av.AVError, OSError) as error:
        fail("%s: %s" % (args.output, error))
    try:
        convert(args, source, stream, pix_fmt, deinterlacer, sink)
    except BaseException:
        sink.close()
        if os.path.exists(args.output):
            os.remove(args.output)  # nothing half-written
        raise
    source.close()
    return 0


def convert(args, source, stream, pix_fmt, deinterlacer, sink):
    rate = stream.average_rate or stream.guessed_rate or 25
    out = sink.add_stream(args.codec, rate=rate * 2 if args.fields == "all" else rate)
    out.width, out.height, out.pix_fmt = stream.codec_context.width, stream.codec_context.height, pix_fmt
    out.codec_context.options = {"field_order": "progressive"}
    if stream.codec_context.sample_aspect_ratio:
        out.codec_context.sample_aspect_ratio = stream.codec_context.sample_aspect_ratio
    copied = {}
    for other in source.streams:
        if other is not stream and other.type in ("audio", "subtitle", "data"):
            try:
                copied[other] = sink.add_stream(template=other)
            except (ValueError, av.AVError) as error:
                fail("%s: stream %d (%s) cannot be copied into %s: %s" % (args.input, other.index, other.type,
                                                                          args.output, error))
    time_base = None
    progress = Progress(stream.frames * (2 if args.fields == "all" else 1), args.quiet)
    pending = collections.deque()

    def write(frame):
        nonlocal time_base
        if time_base is None:
            time_base = frame.time_base
            out.codec_context.time_base = time_base
        for packet in out.encode(frame):
            sink.mux(packet)
        progress.step()

    def take(pool, final=False):
        for output in iter(deinterlacer.pull, None):
            pending.append(pool.submit(output.render))
            while len(pending) > args.jobs:
                write(pending.popleft().result())
        if final:
            while pending:
                write(pending.popleft().result())

    number = 0
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for packet in source.demux():
            if packet.stream is stream:
                for frame in packet.decode():
                    try:
                        deinterlacer.push(frame)
                    except ValueError as error:
                        fail("%s: frame %d: %s" % (args.input, number, str(error).replace(
                            "give Deinterlacer(order='tff' or 'bff') or push(..., top_field_first=True or False)",
                            "give --order tff or --order bff")))
                    number += 1
                    take(pool)
            elif packet.stream in copied and packet.dts is not None:
                packet.stream = copied[packet.stream]
                sink.mux(packet)
        deinterlacer.flush()
        take(pool, final=True)
    for packet in out.encode(None):
        sink.mux(packet)
    sink.close()
    progress.done()


if __name__ == "__main__":
    sys.exit(main())
