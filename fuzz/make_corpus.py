#!/usr/bin/env python3
"""Writes the seed inputs of every operation's fuzz target into OUT/<target>/
(scripts/fuzz runs it into the build tree before every fuzzing run).

  fuzz/make_corpus.py OUT

Seeds are named by what they describe. Inputs that found faults are kept in
fuzz/regressions/<target>/ instead, and are not generated. The input format
is described in fuzz/harness.h.
"""
import os
import re
import struct
import sys

INT_MIN, INT_MAX = -2**31, 2**31 - 1
PORTABLE, MMX, SSE2, EXPORT = 0, 1, 2, 3


def case(layout, what, width, height, pitch, field=1, comb=0, edge=0, pattern=0, prev=0, seed=1,
         in_place=False, dst_from_src=False, guard=0, packed_high=0, scarce=None, implementation=0):
    sel = (layout | what << 1 | guard << 3 | (0x20 if in_place else 0) | (0x40 if dst_from_src else 0)
           | (0x80 if scarce is not None else 0))
    mode = 0 if scarce is None else scarce << 3  # raw geometry; bit 3 set: the motion target's allocation succeeds
    mode |= implementation << 5  # which implementation of the path (1: the AVX2 one, where there is one)
    return (bytes([sel, mode]) + struct.pack('<iiiiiii', width, height, pitch, field, comb, edge, packed_high << 8)
            + bytes([pattern, prev, seed & 0xFF, seed >> 8]))


def common():
    seeds = {}
    for layout, lname in ((0, 'planar'), (1, 'packed')):
        # sse2-avx2: the second implementation of the SSE2 result (AVX2),
        # where the operation has one and the processor runs it.
        for what, pname, impl in ((PORTABLE, 'portable', 0), (MMX, 'mmx', 0), (SSE2, 'sse2', 0),
                                  (SSE2, 'sse2-avx2', 1), (EXPORT, 'export', 0)):
            group = 16 if what == SSE2 else 8
            base = f'{lname}-{pname}'

            def c(*args, **kwargs):
                return case(layout, what, *args, implementation=impl, **kwargs)

            seeds[f'{base}-720x576'] = c(720, 576 if layout == 0 else 480, 720, pattern=1)
            seeds[f'{base}-352x288-field0'] = c(352, 288, 352, field=0, pattern=2)
            seeds[f'{base}-pitch-above-width'] = c(4 * group, 20, 6 * group, field=0x101, pattern=0)
            seeds[f'{base}-minimum'] = c(group, 2, group, field=256, pattern=3)
            seeds[f'{base}-odd-width'] = c(4 * group + 1, 12, 6 * group, pattern=5, guard=2)
            seeds[f'{base}-odd-height'] = c(3 * group, 13, 3 * group, field=-1, pattern=2)
            seeds[f'{base}-unaligned-start'] = c(6 * group, 16, 6 * group, pattern=4, guard=2)
            seeds[f'{base}-in-place'] = c(4 * group, 24, 4 * group, pattern=2, in_place=True)
            seeds[f'{base}-dst-copy'] = c(4 * group, 24, 5 * group, pattern=5, dst_from_src=True)
            if impl:
                # Odd numbers of 16-byte groups: a line that ends in one
                # 16-byte step (Planar420 luma; chroma pitches of 8, 24, 40).
                seeds[f'{base}-odd-groups'] = c(3 * group, 22, 5 * group, pattern=2, guard=1)
                seeds[f'{base}-odd-groups-in-place'] = c(5 * group, 30, 5 * group, field=0, pattern=5,
                                                         in_place=True)
                seeds[f'{base}-one-group'] = c(group, 16, group, pattern=1, guard=2)
            for name, w, h, p in (('zero-width', 0, 8, 16), ('negative-width', -16, 8, 16), ('zero-height', 16, 0, 16),
                                  ('negative-height', 16, -8, 16), ('pitch-below-width', 32, 8, 16),
                                  ('negative-pitch', 16, 8, -16), ('one-line', 16, 1, 16), ('odd-pitch', 15, 8, 15),
                                  ('int-min', 16, INT_MIN, 16), ('int-max-width', INT_MAX, 2, 16),
                                  ('int-max-all', INT_MAX, INT_MAX, INT_MAX)):
                seeds[f'{base}-{name}'] = c(w, h, p)
    return seeds


def area():
    seeds = {}
    for layout, lname in ((0, 'planar'), (1, 'packed')):
        for what, pname, impl in ((PORTABLE, 'portable', 0), (MMX, 'mmx', 0), (SSE2, 'sse2', 0),
                                  (SSE2, 'sse2-avx2', 1)):
            group = 16 if what == SSE2 else 8
            for comb, edge in ((48, 0), (49, 0), (32767, 65535), (-1, 16), (INT_MIN, INT_MAX), (INT_MAX, -1),
                               (100, 46341), (0, 65536)):
                seeds[f'{lname}-{pname}-comb{comb}-edge{edge}'] = case(
                    layout, what, 6 * group, 20, 6 * group, comb=comb, edge=edge, pattern=2, field=comb & 1,
                    implementation=impl)
            seeds[f'{lname}-{pname}-below-three-groups'] = case(layout, what, 2 * group, 12, 2 * group, comb=10,
                                                                pattern=2, implementation=impl)
    return seeds


def motion():
    seeds = {}
    for layout, lname in ((0, 'planar'), (1, 'packed')):
        for what, pname, impl in ((PORTABLE, 'portable', 0), (MMX, 'mmx', 0), (SSE2, 'sse2', 0),
                                  (SSE2, 'sse2-avx2', 1)):
            group = 16 if what == SSE2 else 8
            for prev, pv in ((0, 'neighbour'), (1, 'same'), (2, 'other')):
                seeds[f'{lname}-{pname}-prev-{pv}'] = case(layout, what, 8 * group, 24, 8 * group, prev=prev,
                                                           pattern=5, field=2, implementation=impl)
            seeds[f'{lname}-{pname}-narrow'] = case(layout, what, 2 * group, 10, 2 * group, pattern=5,
                                                    implementation=impl)
            seeds[f'{lname}-{pname}-height4'] = case(layout, what, 4 * group, 4, 4 * group, pattern=5,
                                                     implementation=impl)
            for fail, fname in ((0, 'first'), (1, 'no')):
                seeds[f'{lname}-{pname}-{fname}-allocation-fails'] = case(
                    layout, what, 8 * group, 24, 8 * group, pattern=5, scarce=fail, implementation=impl)
    return seeds


# The seeds beyond the common ones, per operation.
EXTRA = {'motion': motion, 'area': area}


def operations():
    """The operations' names, as tests/support/operation_list.h lists them."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'support', 'operation_list.h')
    with open(path) as f:
        names = re.findall(r'^STROVEX_OPERATION\((\w+), ', f.read(), re.M)
    unknown = set(EXTRA) - set(names)
    if not names or unknown:
        sys.exit(f'{path}: no operations, or none called {", ".join(sorted(unknown))}')
    return names


def main():
    if len(sys.argv) != 2:
        sys.exit('usage: make_corpus.py OUT')
    root = sys.argv[1]
    for target in operations():
        d = os.path.join(root, target)
        os.makedirs(d, exist_ok=True)
        for f in os.listdir(d):
            if f.startswith('seed-'):
                os.remove(os.path.join(d, f))
        seeds = common()
        seeds.update(EXTRA[target]() if target in EXTRA else {})
        for name, data in seeds.items():
            with open(os.path.join(d, 'seed-' + name), 'wb') as f:
                f.write(data)


if __name__ == '__main__':
    main()
