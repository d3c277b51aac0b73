#!/usr/bin/env python3
"""Writes the seed inputs of every fuzz target into fuzz/corpus/<target>/.

Seeds are named by what they describe; regression inputs (findings) live
next to them as regression-*, and this script leaves those alone. The input
format is described in fuzz/harness.h.
"""
import os
import struct

INT_MIN, INT_MAX = -2**31, 2**31 - 1
PORTABLE, MMX, SSE2, EXPORT = 0, 1, 2, 3


def case(layout, what, width, height, pitch, field=1, comb=0, edge=0, pattern=0, prev=0, seed=1,
         in_place=False, dst_from_src=False, guard=0, packed_high=0, scarce=None):
    sel = (layout | what << 1 | guard << 3 | (0x20 if in_place else 0) | (0x40 if dst_from_src else 0)
           | (0x80 if scarce is not None else 0))
    mode = 0 if scarce is None else scarce << 3  # raw geometry; bit 3 set: the motion target's allocation succeeds
    return (bytes([sel, mode]) + struct.pack('<iiiiiii', width, height, pitch, field, comb, edge, packed_high << 8)
            + bytes([pattern, prev, seed & 0xFF, seed >> 8]))


def common():
    seeds = {}
    for layout, lname in ((0, 'planar'), (1, 'packed')):
        for what, pname in ((PORTABLE, 'portable'), (MMX, 'mmx'), (SSE2, 'sse2'), (EXPORT, 'export')):
            group = 16 if what == SSE2 else 8
            base = f'{lname}-{pname}'
            seeds[f'{base}-720x576'] = case(layout, what, 720, 576 if layout == 0 else 480, 720, pattern=1)
            seeds[f'{base}-352x288-field0'] = case(layout, what, 352, 288, 352, field=0, pattern=2)
            seeds[f'{base}-pitch-above-width'] = case(layout, what, 4 * group, 20, 6 * group, field=0x101, pattern=0)
            seeds[f'{base}-minimum'] = case(layout, what, group, 2, group, field=256, pattern=3)
            seeds[f'{base}-odd-width'] = case(layout, what, 4 * group + 1, 12, 6 * group, pattern=5, guard=2)
            seeds[f'{base}-odd-height'] = case(layout, what, 3 * group, 13, 3 * group, field=-1, pattern=2)
            seeds[f'{base}-unaligned-start'] = case(layout, what, 6 * group, 16, 6 * group, pattern=4, guard=2)
            seeds[f'{base}-in-place'] = case(layout, what, 4 * group, 24, 4 * group, pattern=2, in_place=True)
            seeds[f'{base}-dst-copy'] = case(layout, what, 4 * group, 24, 5 * group, pattern=5, dst_from_src=True)
            for name, w, h, p in (('zero-width', 0, 8, 16), ('negative-width', -16, 8, 16), ('zero-height', 16, 0, 16),
                                  ('negative-height', 16, -8, 16), ('pitch-below-width', 32, 8, 16),
                                  ('negative-pitch', 16, 8, -16), ('one-line', 16, 1, 16), ('odd-pitch', 15, 8, 15),
                                  ('int-min', 16, INT_MIN, 16), ('int-max-width', INT_MAX, 2, 16),
                                  ('int-max-all', INT_MAX, INT_MAX, INT_MAX)):
                seeds[f'{base}-{name}'] = case(layout, what, w, h, p)
    return seeds


def area():
    seeds = {}
    for layout, lname in ((0, 'planar'), (1, 'packed')):
        for what, pname in ((PORTABLE, 'portable'), (MMX, 'mmx'), (SSE2, 'sse2')):
            group = 16 if what == SSE2 else 8
            for comb, edge in ((48, 0), (49, 0), (32767, 65535), (-1, 16), (INT_MIN, INT_MAX), (INT_MAX, -1),
                               (100, 46341), (0, 65536)):
                seeds[f'{lname}-{pname}-comb{comb}-edge{edge}'] = case(
                    layout, what, 6 * group, 20, 6 * group, comb=comb, edge=edge, pattern=2, field=comb & 1)
            seeds[f'{lname}-{pname}-below-three-groups'] = case(layout, what, 2 * group, 12, 2 * group, comb=10,
                                                                pattern=2)
    return seeds


def motion():
    seeds = {}
    for layout, lname in ((0, 'planar'), (1, 'packed')):
        for what, pname in ((PORTABLE, 'portable'), (MMX, 'mmx'), (SSE2, 'sse2')):
            group = 16 if what == SSE2 else 8
            for prev, pv in ((0, 'neighbour'), (1, 'same'), (2, 'other')):
                seeds[f'{lname}-{pname}-prev-{pv}'] = case(layout, what, 8 * group, 24, 8 * group, prev=prev,
                                                           pattern=5, field=2)
            seeds[f'{lname}-{pname}-narrow'] = case(layout, what, 2 * group, 10, 2 * group, pattern=5)
            seeds[f'{lname}-{pname}-height4'] = case(layout, what, 4 * group, 4, 4 * group, pattern=5)
            for fail, fname in ((0, 'first'), (1, 'no')):
                seeds[f'{lname}-{pname}-{fname}-allocation-fails'] = case(
                    layout, what, 8 * group, 24, 8 * group, pattern=5, scarce=fail)
    return seeds


def second_implementation(seeds):
    """The SSE2 seeds again, calling the path's second implementation (AVX2
    where the processor has it): bits 5-7 of byte 1 hold its number."""
    out = {}
    for name, data in seeds.items():
        if '-sse2-' in name:
            out[name.replace('-sse2-', '-sse2-avx2-')] = data[:1] + bytes([data[1] | 1 << 5]) + data[2:]
    return out


def with_second_implementation(make):
    def seeds():
        s = make()
        return {**s, **second_implementation(s)}
    return seeds


TARGETS = {
    'doubleline': common,
    'blending': common,
    'sixtap': common,
    'chroma': common,
    'motion': with_second_implementation(lambda: {**common(), **motion()}),
    'area': with_second_implementation(lambda: {**common(), **area()}),
}


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus')
    for target, make in TARGETS.items():
        d = os.path.join(root, target)
        os.makedirs(d, exist_ok=True)
        for f in os.listdir(d):
            if f.startswith('seed-'):
                os.remove(os.path.join(d, f))
        for name, data in make().items():
            with open(os.path.join(d, 'seed-' + name), 'wb') as f:
                f.write(data)


if __name__ == '__main__':
    main()
