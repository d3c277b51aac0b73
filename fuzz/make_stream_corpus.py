#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_stream into OUT/stream/ and those of
fuzz_stream_engine into OUT/stream_engine/ (scripts/fuzz runs it into the
build tree before every fuzzing run; the input formats are described in
fuzz/fuzz_stream.cpp and fuzz/fuzz_stream_engine.cpp).

  fuzz/make_stream_corpus.py OUT
"""
import os
import sys


def frame_bytes(w, h, c422):
    cw = (w + 1) // 2
    ch = h if c422 else (h + 1) // 2
    return w * h + 2 * cw * ch


def stream(header, w, h, c422, frame_lines):
    out = (header + "\n").encode()
    n = frame_bytes(w, h, c422)
    for i, line in enumerate(frame_lines):
        out += (line + "\n").encode() + bytes((i * 7 + k * 13) & 255 for k in range(n))
    return out


# fuzz_stream_engine's input: a configuration (format, width - 1, height - 1,
# method, fields, order, mode, chroma, repeat_progressive, duration choice),
# then up to 24 steps. A push (op 0/1 copied, 2/3 borrowed) reads the stride
# slack, every plane byte, the flags, the pts step and the pts and duration
# choices; a pull-and-render (op 4/5) reads one stride slack per output;
# op 6 flushes; op 7 resets (even next byte) or configures (method, fields,
# mode).
PUSH, PULL, FLUSH, RESET = 0, 4, 6, 7


def engine_planes(fmt, w, h):
    """(line bytes, rows) of every plane of a frame, as the library lays
    them out (strovex_stream_frame_layout)."""
    cw, ch = (w + 1) // 2, (h + 1) // 2
    return {
        0: [(w, h), (cw, ch), (cw, ch)],
        1: [(w, h), (cw, ch), (cw, ch)],
        2: [(w, h), (2 * cw, ch)],
        3: [(4 * cw, h)],
        4: [(4 * cw, h)],
        5: [(w, h), (cw, h), (cw, h)],
        6: [(w, h)],
    }[fmt]


def engine_push(fmt, w, h, extra, flags, seed, borrowed=False):
    n = sum((line + extra) * (rows - 1) + line for line, rows in engine_planes(fmt, w, h))
    pixels = bytes((seed * 31 + k * 7 + (k // w) * 50) & 255 for k in range(n))
    # pts step 20, a pts (choice 1 of 5) and no duration (choice 1 of 2)
    return bytes([PUSH + (2 if borrowed else 0), extra]) + pixels + bytes([flags, 20, 1, 1])


def engine_seed(fmt, w, h, method, fields, order, mode, chroma, steps, repeat=0, duration=0):
    head = bytes([fmt, w - 1, h - 1, method, fields, order, mode, chroma, repeat, duration])
    return head + b"".join(steps)


def engine_seeds():
    interlaced_tff, interlaced_bff, progressive = 3, 1, 0
    seeds = {}
    for fmt, name in enumerate(["i420", "yv12", "nv12", "yuy2", "uyvy", "i422", "gray8"]):
        w, h = (7, 5) if fmt % 2 else (8, 6)
        for method in range(3):
            steps = [engine_push(fmt, w, h, fmt % 3, interlaced_tff if k % 2 else interlaced_bff, k, k == 1)
                     for k in range(3)]
            steps += [bytes([PULL, 1]), bytes([FLUSH]), bytes([PULL, 0])]
            seeds["seed-%s-m%d" % (name, method)] = engine_seed(fmt, w, h, method, method % 4, 0, 1, method % 3,
                                                               steps)
    mixed = [engine_push(0, 8, 4, 0, f, k) for k, f in enumerate([interlaced_tff, progressive, interlaced_bff])]
    seeds["seed-mixed-repeat"] = engine_seed(0, 8, 4, 1, 0, 0, 1, 0, mixed + [bytes([PULL, 2, FLUSH, PULL, 0])],
                                             repeat=1, duration=0)
    seeds["seed-reset"] = engine_seed(3, 6, 4, 1, 0, 1, 0, 1, [
        engine_push(3, 6, 4, 2, interlaced_tff, 0), engine_push(3, 6, 4, 0, interlaced_tff, 1),
        bytes([RESET, 0]), engine_push(3, 6, 4, 1, interlaced_tff, 2), bytes([PULL, 0]),
        bytes([RESET, 1, 2, 0, 1]), engine_push(3, 6, 4, 1, interlaced_tff, 3), bytes([FLUSH, PULL, 3])])
    # Order DETECT and mode COMBED (the field analysis), frames tagged and
    # untagged (flag 4).
    analysed = [engine_push(0, 16, 12, 1, f, k) for k, f in enumerate([interlaced_tff, interlaced_tff | 4, 5, 0])]
    seeds["seed-analysis"] = engine_seed(0, 16, 12, 1, 0, 3, 3, 0, analysed + [bytes([PULL, 0, FLUSH, PULL, 0])])
    seeds["seed-tiny"] = engine_seed(6, 1, 1, 0, 0, 2, 0, 0, [engine_push(6, 1, 1, 0, 0, 0), bytes([FLUSH, PULL, 0])])
    return seeds


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_stream_corpus.py OUT")
    out = os.path.join(sys.argv[1], "stream")
    os.makedirs(out, exist_ok=True)
    seeds = {
        "seed-420-file": b"\x00" + stream("YUV4MPEG2 W8 H4 F25:1 It A1:1 C420jpeg", 8, 4, False, ["FRAME"] * 2),
        "seed-420-deferred-odd": b"\x01" + stream("YUV4MPEG2 W7 H5 F30000:1001 Ib C420", 7, 5, False,
                                                   ["FRAME", "FRAME Xa=1"]),
        "seed-422-pipe-odd": b"\x02" + stream("YUV4MPEG2 W5 H3 I? C422 XYSCSS=422", 5, 3, True, ["FRAME"] * 2),
        "seed-mixed": b"\x00" + stream("YUV4MPEG2 W4 H2 Im F2147483647:2147483647", 4, 2, False,
                                       ["FRAME Itii", "FRAME Ibpp Xk=v", "FRAME IBi?"]),
        "seed-no-tags": b"\x00" + stream("YUV4MPEG2 W2 H2", 2, 2, False, ["FRAME"]),
        "seed-truncated": b"\x01" + stream("YUV4MPEG2 W8 H4 F25:1 It", 8, 4, False, ["FRAME"])[:-5],
        "seed-crlf": b"\x00YUV4MPEG2 W8 H4 F25:1\r\nFRAME\r\n" + bytes(48),
        "seed-raw-i420-odd": b"\x03\x06\x04\x00" + bytes(range(7 * 5 + 2 * 4 * 3)) * 2,
        "seed-raw-yuy2-deferred": b"\x03\x07\x03\x03" + bytes(range(8 * 4 * 2)),
        "seed-text-rate": b"\x0429.97",
        "seed-text-size": b"\x04720x576",
        "seed-text-frame": b"\x04FRAME Itii Xa=b",
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    out = os.path.join(sys.argv[1], "stream_engine")
    os.makedirs(out, exist_ok=True)
    for name, data in engine_seeds().items():
        assert len(data) <= 4096, name
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
