"""Quality of every method against a progressive ground truth.

Clips are rendered progressively at the field rate, woven into interlaced
frames (top field first and bottom field first, as 4:2:0 and as 4:2:2) and
deinterlaced by the tool with each chroma handling and by FFmpeg's
deinterlacers. Each output frame is compared with the truth at the time of
the field it keeps (the first field of the frame): luma PSNR and the PSNR
of both chroma planes together, from the mean squared error over the clip.
"""

import argparse
import concurrent.futures
import datetime
import os
import re
import subprocess
import sys
import tempfile

import numpy as np

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
METHODS = ["double", "blend", "sixtap", "motion", "area"]
# Methods whose 4:2:0 chroma is not woven (no chroma step follows them).
OWN_CHROMA = ["blend", "mocomp"]
PEERS = {
    "yadif": "yadif=mode=send_frame:parity={p}:deint=all",
    "bwdif": "bwdif=mode=send_frame:parity={p}:deint=all",
    "w3fdif": "w3fdif=mode=frame:parity={p}:deint=all",
    # kerndeint keeps the bottom field (odd lines) with order=0, the top field with order=1.
    "kerndeint": "kerndeint=order={k}",
}
# Clips with (nearly) nothing moving: a method that weaves them comes out
# identical (PSNR capped at 99), which outweighs every other clip in a mean;
# the tables give a mean without them too.
STILL_CLIPS = ["testsrc", "title"]
MARK_BEGIN = "<!-- eval-quality: begin -->"
MARK_END = "<!-- eval-quality: end -->"


# ---------------------------------------------------------------- clips


def ffmpeg_source(graph, width, height, pictures):
    """Pictures of an FFmpeg source as YUV 4:4:4 arrays (3, H, W)."""
    cmd = ["ffmpeg", "-v", "error", "-f", "lavfi", "-i", graph, "-frames:v", str(pictures),
           "-s", f"{width}x{height}", "-pix_fmt", "yuv444p", "-f", "rawvideo", "-"]
    raw = subprocess.run(cmd, check=True, stdout=subprocess.PIPE).stdout
    size = 3 * width * height
    if len(raw) < size * pictures:
        raise RuntimeError(f"{graph}: {len(raw) // size} pictures, {pictures} wanted")
    return [np.frombuffer(raw[i * size:(i + 1) * size], np.uint8).reshape(3, height, width).copy()
            for i in range(pictures)]


def rgb_to_yuv(rgb):
    """Studio-range BT.601 YUV 4:4:4 of an RGB picture (H, W, 3)."""
    r, g, b = [rgb[..., i].astype(np.float64) for i in range(3)]
    y = 16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255
    u = 128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255
    v = 128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255
    return np.clip(np.rint(np.stack([y, u, v])), 0, 255).astype(np.uint8)


def photo(name):
    from skimage import data
    img = getattr(data, name)()
    if img.ndim == 2:
        img = np.stack([img] * 3, axis=-1)
    return img[..., :3]


def upscale(rgb, factor):
    return np.repeat(np.repeat(rgb, factor, axis=0), factor, axis=1) if factor > 1 else rgb


def smooth_upscale(rgb, height, width):
    """Bilinear resize of an RGB picture (no aliasing worth mentioning
    for factors near 1 to 2)."""
    h, w = rgb.shape[:2]
    ys = np.linspace(0, h - 1, height)
    xs = np.linspace(0, w - 1, width)
    y0 = np.floor(ys).astype(int)
    x0 = np.floor(xs).astype(int)
    y1 = np.minimum(y0 + 1, h - 1)
    x1 = np.minimum(x0 + 1, w - 1)
    fy = (ys - y0)[:, None, None]
    fx = (xs - x0)[None, :, None]
    a = rgb.astype(np.float64)
    top = a[y0][:, x0] * (1 - fx) + a[y0][:, x1] * fx
    bottom = a[y1][:, x0] * (1 - fx) + a[y1][:, x1] * fx
    return np.clip(np.rint(top * (1 - fy) + bottom * fy), 0, 255).astype(np.uint8)


def pan(name, width, height, pictures, dx, dy):
    """A window moving over a photograph by (dx, dy) pixels per field."""
    img = photo(name)
    need_w = width + abs(dx) * pictures + 1
    need_h = height + abs(dy) * pictures + 1
    scale = max(need_w / img.shape[1], need_h / img.shape[0], 1.0)
    img = smooth_upscale(img, int(np.ceil(img.shape[0] * scale)), int(np.ceil(img.shape[1] * scale)))
    out = []
    for i in range(pictures):
        x = i * dx if dx >= 0 else img.shape[1] - width + i * dx
        y = i * dy if dy >= 0 else img.shape[0] - height + i * dy
        out.append(rgb_to_yuv(img[y:y + height, x:x + width]))
    return out


def still_with_object(width, height, pictures):
    """A still photograph with a coloured disc moving across it."""
    img = photo("chelsea")
    img = smooth_upscale(img, max(height, img.shape[0]), max(width, img.shape[1]))[:height, :width]
    yy, xx = np.mgrid[0:height, 0:width]
    out = []
    for i in range(pictures):
        cx = width * 0.15 + i * 5.0
        cy = height * 0.55 + 20 * np.sin(i / 5.0)
        frame = img.copy()
        inside = (xx - cx) ** 2 + (yy - cy) ** 2 <= 30 ** 2
        frame[inside] = (230, 40, 60)
        ring = ((xx - cx) ** 2 + (yy - cy) ** 2 <= 34 ** 2) & ~inside
        frame[ring] = (30, 200, 240)
        out.append(rgb_to_yuv(frame))
    return out


def title_card(width, height, pictures):
    text = "drawtext=fontfile={f}:text='{t}':fontcolor={c}:fontsize={s}:x=(w-text_w)/2:y={y}"
    graph = ("color=c=0x203070:s={w}x{h}:r=50,".format(w=width, h=height) +
            text.format(f=FONT, t="THE END", c="yellow", s=height // 6, y="h/3") + "," +
            text.format(f=FONT, t="a film in colour", c="0xff6060", s=height // 14, y="h*2/3"))
    return ffmpeg_source(graph, width, height, pictures)


def demo_truth(build, width, height, pictures, workdir):
    """The demo's own clip (its truth pictures), 4:2:0 only."""
    out = os.path.join(workdir, "demo")
    subprocess.run([os.path.join(build, "strovex"), "demo", "--out", out], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    hdr, frames = read_y4m(os.path.join(out, "truth.y4m"))
    return hdr, frames[:pictures]


def clip_table(width, height, pictures):
    """(name, description, function returning 4:4:4 pictures)."""
    lavfi = lambda s: (lambda: ffmpeg_source(s.format(w=width, h=height), width, height, pictures))
    return [
        ("testsrc2", "FFmpeg testsrc2: moving pattern and colours", lavfi("testsrc2=s={w}x{h}:r=50")),
        ("testsrc", "FFmpeg testsrc: still pattern, a moving counter and bar", lavfi("testsrc=s={w}x{h}:r=50")),
        ("mandelbrot", "FFmpeg mandelbrot: zoom", lavfi("mandelbrot=s={w}x{h}:r=50")),
        ("rotate", "FFmpeg smptebars, turning slowly",
         lavfi("smptebars=s={w}x{h}:r=50,rotate=a=0.004*n:fillcolor=gray")),
        ("pan", "astronaut photograph, panned 3 px per field", lambda: pan("astronaut", width, height, pictures, 3, 0)),
        ("tilt", "coffee photograph, tilted 1 px per field", lambda: pan("coffee", width, height, pictures, 0, 1)),
        ("diagonal", "rocket photograph, moving 2 px right and 2 px down per field",
         lambda: pan("rocket", width, height, pictures, 2, 2)),
        ("object", "still photograph with a moving disc", lambda: still_with_object(width, height, pictures)),
        ("title", "still title card", lambda: title_card(width, height, pictures)),
    ]


# ------------------------------------------------------------ pictures


def subsample(yuv, layout):
    """Planes (Y, U, V) of a 4:4:4 picture as 4:2:0 or 4:2:2."""
    y = yuv[0]
    c = yuv[1:].astype(np.uint16)
    c = (c[:, :, 0::2] + c[:, :, 1::2] + 1) // 2
    if layout == "420":
        c = (c[:, 0::2, :] + c[:, 1::2, :] + 1) // 2
    return [y, c[0].astype(np.uint8), c[1].astype(np.uint8)]


def weave(first, second, top_first):
    """The interlaced frame of two field-time pictures (planes lists); the
    chroma lines of a 4:2:0 frame alternate between the fields as the luma
    lines do."""
    out = []
    for a, b in zip(first, second):
        f = np.empty_like(a)
        even, odd = (a, b) if top_first else (b, a)
        f[0::2] = even[0::2]
        f[1::2] = odd[1::2]
        out.append(f)
    return out


def y4m_header(width, height, layout, interlace, rate="25:1"):
    tag = "C420jpeg" if layout == "420" else "C422"
    return f"YUV4MPEG2 W{width} H{height} F{rate} I{interlace} A1:1 {tag}\n".encode()


def write_y4m(path, width, height, layout, interlace, frames):
    with open(path, "wb") as f:
        f.write(y4m_header(width, height, layout, interlace))
        for planes in frames:
            f.write(b"FRAME\n")
            for p in planes:
                f.write(np.ascontiguousarray(p).tobytes())


def read_y4m(path):
    """(header fields, [planes]) of a 4:2:0 or 4:2:2 y4m file."""
    with open(path, "rb") as f:
        data = f.read()
    nl = data.index(b"\n")
    fields = data[:nl].decode().split()
    w = int(next(t[1:] for t in fields if t.startswith("W")))
    h = int(next(t[1:] for t in fields if t.startswith("H")))
    ctag = next((t for t in fields if t.startswith("C")), "C420")
    layout = "422" if ctag.startswith("C422") else "420"
    cw, ch = (w + 1) // 2, (h + 1) // 2 if layout == "420" else h
    sizes = [w * h, cw * ch, cw * ch]
    frames = []
    pos = nl + 1
    while pos < len(data):
        fnl = data.index(b"\n", pos)
        pos = fnl + 1
        planes = []
        for s, (pw, ph) in zip(sizes, [(w, h), (cw, ch), (cw, ch)]):
            planes.append(np.frombuffer(data[pos:pos + s], np.uint8).reshape(ph, pw))
            pos += s
        frames.append(planes)
    return {"width": w, "height": h, "layout": layout}, frames


def sq_err(a, b):
    d = a.astype(np.int32) - b.astype(np.int32)
    return float(np.mean(d * d))


def psnr(mse):
    return 99.0 if mse <= 0 else min(99.0, 10 * np.log10(255.0 ** 2 / mse))


def score(outputs, truths):
    """(luma PSNR, chroma PSNR) of a clip from the mean squared errors."""
    if len(outputs) != len(truths):
        raise RuntimeError(f"{len(outputs)} frames out, {len(truths)} expected")
    ly = np.mean([sq_err(o[0], t[0]) for o, t in zip(outputs, truths)])
    lc = np.mean([(sq_err(o[1], t[1]) + sq_err(o[2], t[2])) / 2 for o, t in zip(outputs, truths)])
    return psnr(ly), psnr(lc)


# ----------------------------------------------------------- contenders


def run_tool(build, method, handling, src, dst):
    """The tool with one chroma handling: `none` (--no-chroma-fix), `plain`
    (--chroma-fix: ChromaCorrection), `adaptive` (the tool's default on
    4:2:0; a tool without the step runs with --no-chroma-fix and the model
    is applied afterwards)."""
    cmd = [os.path.join(build, "strovex"), "-q", "-j", "1", "-m", method]
    if handling == "none" or (handling == "adaptive" and not TOOL_HAS_ADAPTIVE):
        cmd.append("--no-chroma-fix")
    elif handling == "plain":
        cmd.append("--chroma-fix")
    subprocess.run(cmd + [src, dst], check=True)


def run_peer(peer, top_first, layout, src, dst):
    vf = PEERS[peer].format(p="tff" if top_first else "bff", k=1 if top_first else 0)
    # A filter may work in another format (kerndeint: packed 4:2:2); the
    # conversion back only repacks the samples.
    pix = "yuv420p" if layout == "420" else "yuv422p"
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", src, "-vf", vf, "-pix_fmt", pix, "-f", "yuv4mpegpipe",
                    dst], check=True)


TOOL_HAS_ADAPTIVE = False
ASSUME_ADAPTIVE = False


def detect_tool(build):
    """Whether the tool's default 4:2:0 chroma handling is the adaptive step
    (its --help says so)."""
    global TOOL_HAS_ADAPTIVE
    text = subprocess.run([os.path.join(build, "strovex"), "--help"], stdout=subprocess.PIPE, text=True).stdout
    TOOL_HAS_ADAPTIVE = "motion-adaptive chroma" in " ".join(text.split())
    # Methods beyond the five of the library, as the tool lists them.
    for line in text.splitlines():
        words = line.split()
        if line.startswith("    ") and words and words[0] in OWN_CHROMA and words[0] not in METHODS:
            METHODS.append(words[0])


def adaptive_prototype(frames_in, outputs, top_first):
    """The adaptive chroma step on the tool's unfixed output, for a tool
    that does not have it yet (see prototype_step)."""
    from chroma_prototype import adaptive_chroma
    res = []
    for i, (inp, out) in enumerate(zip(frames_in, outputs)):
        # The tool's neighbour: the frame before, for the first frame the
        # one after (itself in a clip of one frame).
        neighbour = frames_in[i - 1] if i > 0 else frames_in[min(1, len(frames_in) - 1)]
        res.append([out[0]] + adaptive_chroma(out[1], out[2], inp, neighbour, top_first, True, i > 0))
    return res


# ------------------------------------------------------------------ run


def job(args):
    (kind, name, build, src, dst, top_first, layout, method, handling, truth_path, in_path) = args
    if kind == "tool":
        run_tool(build, method, handling, src, dst)
    else:
        run_peer(method, top_first, layout, src, dst)
    _, outputs = read_y4m(dst)
    _, truths = read_y4m(truth_path)
    if kind == "tool" and handling == "adaptive" and layout == "420" and not TOOL_HAS_ADAPTIVE:
        _, inputs = read_y4m(in_path)
        outputs = adaptive_prototype(inputs, outputs, top_first)
    os.unlink(dst)
    return score(outputs, truths)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default="build", help="build directory with the strovex tool")
    ap.add_argument("--size", default="352x288")
    ap.add_argument("--frames", type=int, default=12, help="interlaced frames per clip")
    ap.add_argument("--smoke", action="store_true", help="two small clips, a few frames: checks the script runs")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--write", metavar="FILE", help="replace the evaluation section of FILE (docs/benchmarks.md)")
    ap.add_argument("--label", default="", help="a line saying what was measured, for the written section")
    ap.add_argument("--only", help="comma-separated clip names")
    ap.add_argument("--peers", default=",".join(PEERS), help="FFmpeg filters to compare (empty: none)")
    ap.add_argument("--methods", help="the tool's methods to run (default: all it has)")
    ap.add_argument("--layouts", default="420,422", help="420, 422 or both")
    ap.add_argument("--assume-adaptive-default", action="store_true",
                    help="check the targets on the adaptive step as the 4:2:0 default (a tool without it)")
    args = ap.parse_args()
    global ASSUME_ADAPTIVE
    ASSUME_ADAPTIVE = args.assume_adaptive_default
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    width, height = (int(v) for v in args.size.split("x"))
    frames = args.frames
    if args.smoke:
        width, height, frames = 64, 48, 3
    pictures = 2 * frames
    detect_tool(args.build)
    peers = [p for p in args.peers.split(",") if p]
    handlings = ["none", "plain", "adaptive"]

    work = tempfile.mkdtemp(prefix="strovex-eval-")
    clips = clip_table(width, height, pictures)
    if args.smoke:
        clips = [c for c in clips if c[0] in ("testsrc2", "object")]
    if args.only:
        keep = args.only.split(",")
        clips = [c for c in clips if c[0] in keep]
    sources = {}
    for name, desc, fn in clips:
        sources[name] = (desc, fn())
    demo_note = None
    if not args.smoke and (not args.only or "demo" in args.only.split(",")):
        hdr, truth420 = demo_truth(args.build, width, height, 48, work)
        demo_note = (hdr["width"], hdr["height"], truth420)

    tasks = []
    variants = []  # (clip, order, layout)
    if args.methods:
        METHODS[:] = [m for m in args.methods.split(",") if m]
    layouts = [x for x in args.layouts.split(",") if x]
    for layout in layouts:
        for name in list(sources) + (["demo"] if demo_note else []):
            if name == "demo" and layout == "422":
                continue
            for top_first in (True, False):
                w, h = (demo_note[0], demo_note[1]) if name == "demo" else (width, height)
                if name == "demo":
                    pics = demo_note[2]
                else:
                    pics = [subsample(p, layout) for p in sources[name][1]]
                n = len(pics) // 2
                woven = [weave(pics[2 * i], pics[2 * i + 1], top_first) for i in range(n)]
                truth = [pics[2 * i] for i in range(n)]
                tag = f"{name}-{'tff' if top_first else 'bff'}-{layout}"
                src = os.path.join(work, tag + ".y4m")
                tpath = os.path.join(work, tag + "-truth.y4m")
                write_y4m(src, w, h, layout, "t" if top_first else "b", woven)
                write_y4m(tpath, w, h, layout, "p", truth)
                key = (name, top_first, layout)
                variants.append(key)
                tasks.append((key, ("woven", "none"), ("read", name, args.build, src, src, top_first, layout,
                                                         None, None, tpath, src)))
                for m in METHODS:
                    for hd in handlings:
                        # The step follows the methods that leave 4:2:0
                        # chroma woven: not blend, not 4:2:2.
                        if hd == "adaptive" and (layout == "422" or m in OWN_CHROMA):
                            continue
                        dst = os.path.join(work, f"{tag}-{m}-{hd}.y4m")
                        tasks.append((key, (m, hd), ("tool", name, args.build, src, dst, top_first, layout, m, hd,
                                                     tpath, src)))
                for p in peers:
                    dst = os.path.join(work, f"{tag}-{p}.y4m")
                    tasks.append((key, (p, ""), ("peer", name, args.build, src, dst, top_first, layout, p, None,
                                                 tpath, src)))

    results = {}
    with concurrent.futures.ProcessPoolExecutor(max_workers=args.jobs) as pool:
        futs = {}
        for key, contender, a in tasks:
            if a[0] == "read":
                _, woven_frames = read_y4m(a[3])
                _, truths = read_y4m(a[9])
                results[(key, contender)] = score(woven_frames, truths)
            else:
                futs[pool.submit(job, a)] = (key, contender)
        for f in concurrent.futures.as_completed(futs):
            results[futs[f]] = f.result()
    for fn in os.listdir(work):
        path = os.path.join(work, fn)
        if os.path.isdir(path):
            for g in os.listdir(path):
                os.unlink(os.path.join(path, g))
            os.rmdir(path)
        else:
            os.unlink(path)
    os.rmdir(work)

    report = render(results, variants, sources, demo_note, peers, handlings, width, height, frames, layouts)
    print(report)
    if args.write:
        write_section(args.write, report)
    return 0


def default_handling(method, layout):
    """Today's default of the tool, as the evaluation names it."""
    if layout != "420" or method in OWN_CHROMA:
        return "none"
    return "adaptive" if TOOL_HAS_ADAPTIVE or ASSUME_ADAPTIVE else "plain"


def render(results, variants, sources, demo_note, peers, handlings, width, height, frames, layouts):
    lines = []
    clip_names = []
    for (name, _, _) in variants:
        if name not in clip_names:
            clip_names.append(name)
    lines.append(f"Clips: {width}x{height}, {frames} interlaced frames each (the demo clip: its own "
                 f"{demo_note[0]}x{demo_note[1]}, 24 frames)" if demo_note else
                 f"Clips: {width}x{height}, {frames} interlaced frames each")
    lines.append("")
    for name in clip_names:
        desc = "the demo's clip (`strovex demo`), 4:2:0 only" if name == "demo" else sources[name][0]
        lines.append(f"- `{name}`: {desc}")
    lines.append("")
    lines.append("Each cell: luma / chroma PSNR in dB, the mean of the top-first and bottom-first clips "
                 "(99: identical, the cap). `none`: chroma as the method leaves it; `plain`: ChromaCorrection after the "
                 "method; `adaptive`: the motion-adaptive chroma step" +
                 (" (the tool's 4:2:0 default; the first frame of a clip compares with the next one, which "
                  "it waits for, under every method)" if TOOL_HAS_ADAPTIVE
                  else " (this tool has none: its numpy model, scripts/lib/chroma_prototype.py, on the tool's "
                  "unfixed output)") + ". The mean is over the clips of the table; `moving` is the mean without "
                 "the still clips (" + ", ".join(f"`{n}`" for n in STILL_CLIPS) + "), whose capped figures dominate "
                 "the other.")
    for layout in layouts:
        names = [n for n in clip_names if (n, True, layout) in variants]
        lines.append("")
        lines.append(f"#### {'4:2:0 (Planar420)' if layout == '420' else '4:2:2 (Packed422)'}")
        lines.append("")
        lines.append("| contender | " + " | ".join(names) + " | mean | moving |")
        lines.append("|---|" + "---:|" * (len(names) + 2))
        contenders = [("woven", "none")]
        for m in METHODS:
            for hd in handlings:
                if hd == "adaptive" and (layout == "422" or m in OWN_CHROMA):
                    continue
                contenders.append((m, hd))
        contenders += [(p, "") for p in peers]
        for c in contenders:
            cells = []
            ys, cs = [], []
            for n in names:
                vals = [results[((n, tf, layout), c)] for tf in (True, False)]
                y = float(np.mean([v[0] for v in vals]))
                ch = float(np.mean([v[1] for v in vals]))
                ys.append(y)
                cs.append(ch)
                cells.append(f"{y:.2f} / {ch:.2f}")
            label = c[0] if c[0] == "woven" or not c[1] else f"{c[0]} {c[1]}"
            if c[0] != "woven" and c[1] and c[1] == default_handling(c[0], layout):
                label += " (default)"
            if not c[1] and c[0] != "woven":
                label = "ffmpeg " + label
            my = [y for n, y in zip(names, ys) if n not in STILL_CLIPS]
            mc = [c for n, c in zip(names, cs) if n not in STILL_CLIPS]
            moving = f"{np.mean(my):.2f} / {np.mean(mc):.2f}" if my else ""
            lines.append(f"| {label} | " + " | ".join(cells) + f" | {np.mean(ys):.2f} / {np.mean(cs):.2f} | {moving} |")
    lines.append("")
    lines.extend(check_targets(results, variants, peers))
    return "\n".join(lines)


def check_targets(results, variants, peers):
    out = ["Targets of the 4:2:0 default (every clip in both field orders):", ""]
    v420 = [v for v in variants if v[2] == "420"]
    if "yadif" in peers:
        mean = lambda c: np.mean([results[(v, c)][1] for v in v420])
        ref = mean(("yadif", ""))
        for m in [m for m in ("motion", "sixtap", "area", "double") if m in METHODS]:
            d = mean((m, default_handling(m, "420")))
            out.append(f"- {m}: mean chroma {d:.2f} dB, yadif {ref:.2f} dB: {'met' if d >= ref else 'NOT met'}")
    worst = None
    for m in METHODS:
        hd = default_handling(m, "420")
        for v in v420:
            loss = results[(v, (m, "none"))][1] - results[(v, (m, hd))][1]
            if worst is None or loss > worst[0]:
                worst = (loss, m, v)
    if worst:
        loss, m, v = worst
        out.append(f"- largest chroma loss of a default against the woven chroma: {loss:.2f} dB ({m}, {v[0]} "
                   f"{'top' if v[1] else 'bottom'} first): {'met' if loss <= 0.2 else 'NOT met'} (at most 0.2)")
    out.extend(mocomp_targets(results, variants, peers))
    for top_first in (True, False):
        key = ("demo", top_first, "420")
        if key not in variants or "yadif" not in peers:
            continue
        y = results[(key, ("yadif", ""))][1]
        for m in [m for m in ("motion", "sixtap", "area", "double") if m in METHODS]:
            d = results[(key, (m, default_handling(m, "420")))][1]
            out.append(f"- demo clip, {'top' if top_first else 'bottom'} first, {m}: chroma {d:.2f} dB, "
                       f"yadif {y:.2f} dB: {'met' if d >= y else 'NOT met'}")
    return out


def mocomp_targets(results, variants, peers):
    """mocomp's targets, per layout: mean luma at least bwdif's plus 1.0 dB
    (also without the still clips), no clip's luma below bwdif's by more
    than 0.3 dB, mean chroma at least yadif's; on the demo clip luma and
    chroma at least yadif's."""
    out = []
    if "mocomp" not in METHODS or "bwdif" not in peers or "yadif" not in peers:
        return out
    verdict = lambda ok: "met" if ok else "NOT met"
    for layout in ("420", "422"):
        vs = [v for v in variants if v[2] == layout]
        if not vs:
            continue
        mine = ("mocomp", default_handling("mocomp", layout))
        clip = lambda n, c, i: float(np.mean([results[((n, tf, layout), c)][i] for tf in (True, False)]))
        names = []
        for v in vs:
            if v[0] not in names:
                names.append(v[0])
        moving = [n for n in names if n not in STILL_CLIPS]
        for label, group in (("all clips", names), ("without the still clips", moving)):
            if not group:
                continue
            m = np.mean([clip(n, mine, 0) for n in group])
            b = np.mean([clip(n, ("bwdif", ""), 0) for n in group])
            out.append(f"- mocomp {layout}, {label}: mean luma {m:.2f} dB, bwdif {b:.2f} + 1.0: {verdict(m >= b + 1.0)}")
        worst = min(names, key=lambda n: clip(n, mine, 0) - clip(n, ("bwdif", ""), 0))
        d = clip(worst, mine, 0) - clip(worst, ("bwdif", ""), 0)
        out.append(f"- mocomp {layout}: worst clip against bwdif {worst} {d:+.2f} dB luma: {verdict(d >= -0.3)} "
                   "(at least -0.3)")
        m = np.mean([clip(n, mine, 1) for n in names])
        y = np.mean([clip(n, ("yadif", ""), 1) for n in names])
        out.append(f"- mocomp {layout}: mean chroma {m:.2f} dB, yadif {y:.2f} dB: {verdict(m >= y)}")
        if "demo" in names:
            ml, mc = clip("demo", mine, 0), clip("demo", mine, 1)
            yl, yc = clip("demo", ("yadif", ""), 0), clip("demo", ("yadif", ""), 1)
            out.append(f"- mocomp {layout}, demo clip: {ml:.2f} / {mc:.2f} dB, yadif {yl:.2f} / {yc:.2f} dB: "
                       f"{verdict(ml >= yl and mc >= yc)}")
    return out


def write_section(path, report):
    with open(path) as f:
        text = f.read()
    stamp = datetime.date.today().isoformat()
    body = (f"{MARK_BEGIN}\n_Written by `scripts/eval-quality --write` on {stamp}._\n\n{report}\n{MARK_END}")
    if MARK_BEGIN in text:
        text = re.sub(re.escape(MARK_BEGIN) + ".*?" + re.escape(MARK_END), lambda _: body, text, flags=re.S)
    else:
        text = text.rstrip("\n") + "\n\n## Quality against a progressive truth\n\n" + body + "\n"
    with open(path, "w") as f:
        f.write(text)


if __name__ == "__main__":
    sys.exit(main())
