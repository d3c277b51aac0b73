#!/usr/bin/env python3
"""Deinterlaces a video file with Strovex: decodes it with PyAV, runs one
method on every frame and encodes the result, showing progress on stderr.

    PYTHONPATH=python python3 python/examples/deinterlace.py -m motion in.mkv out.mkv

Frames are converted to yuv420p (Planar420, the default) or, with
--layout packed, to yuyv422 (Packed422). As in the command-line tool,
4:2:0 results get chroma correction after every method but blend unless
--no-chroma-fix is given; --chroma-fix runs it after every method. The motion method compares each
frame with the previous one (the first frame with the next one). -j N
deinterlaces N frames at a time on threads (the library releases the GIL).
"""

import argparse
import collections
import concurrent.futures
import sys
import time

import av

import strovex

METHODS = ("double", "blend", "sixtap", "motion", "area")
LAYOUTS = {"planar": ("yuv420p", "yuv420p"), "packed": ("yuyv422", "yuv422p")}  # (frame format, encoder format)


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("input")
    parser.add_argument("output")
    parser.add_argument("-m", "--method", choices=METHODS, default="motion")
    parser.add_argument("--field", choices=("top", "bottom"), default="top",
                        help="the field to keep (top: the even lines)")
    parser.add_argument("--layout", choices=sorted(LAYOUTS), default="planar")
    fix = parser.add_mutually_exclusive_group()
    fix.add_argument("--chroma-fix", dest="chroma_fix", action="store_const", const=True, default=None,
                     help="run chroma correction after every method and layout")
    fix.add_argument("--no-chroma-fix", dest="chroma_fix", action="store_const", const=False,
                     help="never run chroma correction")
    parser.add_argument("--comb-threshold", type=int, default=16, help="for -m area")
    parser.add_argument("--edge-weight", type=int, default=16, help="for -m area")
    parser.add_argument("--codec", default="ffv1", help="encoder (default ffv1, lossless)")
    parser.add_argument("-j", "--jobs", type=int, default=1, help="frames deinterlaced at a time")
    parser.add_argument("-q", "--quiet", action="store_true", help="no progress")
    return parser.parse_args(argv)


def corrects_chroma(args):
    """As the command-line tool: by default 4:2:0 chroma follows the kept field
    after every method but blend (which blends the chroma itself); 4:2:2
    pictures keep the method's chroma."""
    if args.chroma_fix is not None:
        return args.chroma_fix
    return args.layout == "planar" and args.method != "blend"


def deinterlacer(args):
    top = args.field == "top"
    chroma_fix = corrects_chroma(args)

    def run(picture, neighbour):
        if args.method == "double":
            result = strovex.double_line(picture, top_field=top)
        elif args.method == "blend":
            result = strovex.blend(picture, top_field=top)
        elif args.method == "sixtap":
            result = strovex.six_tap(picture, top_field=top)
        elif args.method == "motion":
            result = strovex.motion(picture, neighbour, top_field=top)
        else:
            result = strovex.area(picture, top_field=top, comb_threshold=args.comb_threshold,
                                  edge_weight=args.edge_weight)
        if chroma_fix:
            strovex.chroma_correction(result, top_field=top, out=result)
        return result

    return run


def pictures_with_neighbours(container, stream, frame_format):
    """(picture, neighbour) per frame: the previous picture, the next for the first."""
    previous = None
    first = None
    for frame in container.decode(stream):
        picture = frame.to_ndarray(format=frame_format)
        if first is None and previous is None:
            first = picture
            continue
        if first is not None:
            yield first, picture
            previous, first = first, None
        yield picture, previous
        previous = picture
    if first is not None:  # a clip of one frame
        yield first, first


class Progress:
    def __init__(self, total, quiet):
        self.total, self.quiet = total, quiet
        self.start = self.shown = time.monotonic()
        self.count = 0

    def step(self):
        self.count += 1
        now = time.monotonic()
        if not self.quiet and (now - self.shown >= 0.2 or self.count == self.total):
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


def main(argv=None):
    args = parse_args(argv)
    frame_format, encoder_format = LAYOUTS[args.layout]
    run = deinterlacer(args)
    try:
        source = av.open(args.input)
    except av.AVError as error:
        sys.exit("%s: %s" % (args.input, error))
    if not source.streams.video:
        sys.exit("%s: no video stream" % args.input)
    stream = source.streams.video[0]
    stream.thread_type = "AUTO"
    width, height = stream.codec_context.width, stream.codec_context.height
    if width % 2 or height % 2:
        sys.exit("%s: %dx%d: deinterlacing needs an even width and height" % (args.input, width, height))

    sink = av.open(args.output, "w")
    rate = stream.average_rate or 25
    out = sink.add_stream(args.codec, rate=rate)
    out.width, out.height, out.pix_fmt = width, height, encoder_format

    progress = Progress(stream.frames, args.quiet)
    index = 0

    def write(picture):
        nonlocal index
        frame = av.VideoFrame.from_ndarray(picture, format=frame_format)
        frame.pts = index
        index += 1
        for packet in out.encode(frame):
            sink.mux(packet)
        progress.step()

    with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
        pending = collections.deque()
        for picture, neighbour in pictures_with_neighbours(source, stream, frame_format):
            pending.append(pool.submit(run, picture, neighbour))
            while len(pending) > max(1, args.jobs):
                write(pending.popleft().result())
        while pending:
            write(pending.popleft().result())
    for packet in out.encode(None):
        sink.mux(packet)
    sink.close()
    source.close()
    progress.done()
    return 0


if __name__ == "__main__":
    sys.exit(main())
