#!/usr/bin/env python3
"""Writes the seed inputs of fuzz_stream into OUT/stream/ (scripts/fuzz runs
it into the build tree before every fuzzing run; the input format is
described at the top of fuzz/fuzz_stream.cpp).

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


if __name__ == "__main__":
    main()
