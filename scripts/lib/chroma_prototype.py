"""The motion-adaptive 4:2:0 chroma step in numpy, sample for sample the
stream library's (stream/chroma/adaptive_chroma.h), for a tool built
without it."""
import numpy as np


def _line(a, dy):
    """Line i of the result is line i + dy of a, clamped into the plane."""
    h = a.shape[0]
    return a[np.clip(np.arange(h) + dy, 0, h - 1)]


def adaptive_plane(plane, neighbour, keep_top, average_centre):
    w = plane.astype(np.int32)
    q = neighbour.astype(np.int32)
    h, cw = w.shape
    up, dn = _line(w, -1), _line(w, 1)
    # The first and the last line take their one kept neighbour twice.
    up[0], dn[-1] = dn[0], up[-1]
    qup, qdn = _line(q, -1), _line(q, 1)
    qup[0], qdn[-1] = qdn[0], qup[-1]
    td = np.abs(w - q)
    kept = np.abs(up - qup) + np.abs(dn - qdn)
    if average_centre:
        D = np.maximum(td >> 1, (3 * kept) >> 3)
        centre = (w + q + 1) >> 1
    else:
        # The neighbour's other field lies beyond the woven one: the centre
        # moves a quarter of the change on, the kept lines count 9/16.
        D = np.maximum(td >> 1, (9 * kept) >> 4)
        centre = np.clip((5 * w - q + 2) >> 2, 0, 255)
    cost = np.abs(up - dn)
    val = (up + dn + 1) >> 1
    for d in (-1, 1):
        a = np.roll(up, -d, axis=1)  # up[x + d]
        b = np.roll(dn, d, axis=1)   # dn[x - d]
        c = np.abs(a - b) + 4
        c[:, 0] = 1 << 20
        c[:, -1] = 1 << 20
        take = c < cost
        cost = np.where(take, c, cost)
        val = np.where(take, (a + b + 1) >> 1, val)
    out = np.clip(val, np.maximum(centre - D, 0), np.minimum(centre + D, 255))
    rebuilt = (np.arange(h) % 2 == (1 if keep_top else 0))[:, None]
    if h < 2:
        return plane
    return np.where(rebuilt, out, w).astype(np.uint8)


def adaptive_chroma(u, v, cur, neighbour, keep_top, kept_first=True, neighbour_before=True):
    """Chroma planes (u, v) of a picture whose chroma is woven, from the
    input frame `cur` and its neighbour (planes lists; None: no neighbour,
    nothing is changed)."""
    if neighbour is None:
        return [u, v]
    average_centre = kept_first == neighbour_before
    return [adaptive_plane(cur[1], neighbour[1], keep_top, average_centre),
            adaptive_plane(cur[2], neighbour[2], keep_top, average_centre)]
