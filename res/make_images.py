#!/usr/bin/env python3
"""Draws the pictures compiled into logmon and writes them into res/.

Writes the seven tool images as XPM files (delete, icon_collapse_all, copy, redo, action_stop,
vim, vim_script), the 128 x 128 window icon as res/logmon.png and the same PNG bytes as a C++ array in
res/app_icon.h. Needs only the Python 3 standard library. Run it from anywhere:

    python3 res/make_images.py

Every picture is described as layers of shapes given by signed distance functions (negative
inside), painted over each other on a finely sampled grid and averaged down to pixels, which
gives smooth edges and shading; the pictures that must stay sharp at 16 pixels are sampled once
per pixel or set pixel by pixel instead. The tool images are then reduced to an exact number of colours
and written with one transparent colour; every file written is read back and checked.
"""

import heapq
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# Colour that partly covered edge pixels of the tool images are blended with: the light grey of
# a tool bar.
TOOLBAR_GREY = (224, 224, 224)


# ---------------------------------------------------------------------------------------------
# Shapes: a distance function plus a bounding box (x0, y0, x1, y1) outside which it is positive.


class Shape:
    def __init__(self, f, box):
        self.f = f
        self.box = box

    def grow(self, d):
        """The shape widened by d (narrowed when d < 0)."""
        f = self.f
        x0, y0, x1, y1 = self.box
        return Shape(lambda x, y: f(x, y) - d, (x0 - d, y0 - d, x1 + d, y1 + d))

    def __or__(self, other):
        f, g = self.f, other.f
        a, b = self.box, other.box
        return Shape(
            lambda x, y: min(f(x, y), g(x, y)),
            (min(a[0], b[0]), min(a[1], b[1]), max(a[2], b[2]), max(a[3], b[3])),
        )

    def __and__(self, other):
        f, g = self.f, other.f
        a, b = self.box, other.box
        return Shape(
            lambda x, y: max(f(x, y), g(x, y)),
            (max(a[0], b[0]), max(a[1], b[1]), min(a[2], b[2]), min(a[3], b[3])),
        )

    def __sub__(self, other):
        f, g = self.f, other.f
        return Shape(lambda x, y: max(f(x, y), -g(x, y)), self.box)


def circle(cx, cy, r):
    return Shape(lambda x, y: math.hypot(x - cx, y - cy) - r, (cx - r, cy - r, cx + r, cy + r))


def rect(x0, y0, x1, y1, radius=0.0):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - radius, (y1 - y0) / 2 - radius

    def f(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - radius

    return Shape(f, (x0, y0, x1, y1))


def segment(ax, ay, bx, by, r):
    """A stroke of half width r with round ends."""
    dx, dy = bx - ax, by - ay
    ll = dx * dx + dy * dy

    def f(x, y):
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / ll))
        return math.hypot(x - ax - t * dx, y - ay - t * dy) - r

    return Shape(f, (min(ax, bx) - r, min(ay, by) - r, max(ax, bx) + r, max(ay, by) + r))


def polygon(pts):
    n = len(pts)

    def f(x, y):
        best = float("inf")
        inside = False
        for i in range(n):
            ax, ay = pts[i]
            bx, by = pts[(i + 1) % n]
            dx, dy = bx - ax, by - ay
            t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
            best = min(best, math.hypot(x - ax - t * dx, y - ay - t * dy))
            if (ay > y) != (by > y) and x < ax + (y - ay) * dx / (by - ay):
                inside = not inside
        return -best if inside else best

    xs = [p[0] for p in pts]
    ys = [p[1] for p in pts]
    return Shape(f, (min(xs), min(ys), max(xs), max(ys)))


def arc(cx, cy, radius, half_width, start, end):
    """A band along a circle from angle start clockwise to angle end (degrees, y down), with
    flat ends."""
    a0 = math.radians(start)
    span = math.radians((end - start) % 360)
    ends = []
    for a in (a0, a0 + span):
        c, s = math.cos(a), math.sin(a)
        ends.append(
            (
                cx + (radius - half_width) * c,
                cy + (radius - half_width) * s,
                cx + (radius + half_width) * c,
                cy + (radius + half_width) * s,
            )
        )

    def f(x, y):
        if (math.atan2(y - cy, x - cx) - a0) % (2 * math.pi) <= span:
            return abs(math.hypot(x - cx, y - cy) - radius) - half_width
        best = float("inf")
        for ax, ay, bx, by in ends:
            dx, dy = bx - ax, by - ay
            t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
            best = min(best, math.hypot(x - ax - t * dx, y - ay - t * dy))
        return best

    r = radius + half_width
    return Shape(f, (cx - r, cy - r, cx + r, cy + r))


# ---------------------------------------------------------------------------------------------
# Colours and gradients. A paint is an (r, g, b) tuple or a function of (x, y) giving one.


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def linear(x0, y0, c0, x1, y1, c1):
    dx, dy = x1 - x0, y1 - y0
    ll = dx * dx + dy * dy
    return lambda x, y: mix(c0, c1, ((x - x0) * dx + (y - y0) * dy) / ll)


def vertical(y0, c0, y1, c1):
    return lambda x, y: mix(c0, c1, (y - y0) / (y1 - y0))


def radial(cx, cy, r, c0, c1):
    return lambda x, y: mix(c0, c1, math.hypot(x - cx, y - cy) / r)


def hexrgb(s):
    return tuple(int(s[i : i + 2], 16) for i in (1, 3, 5))


# ---------------------------------------------------------------------------------------------
# Painting.


class Canvas:
    """A picture sampled ss x ss times per pixel, holding premultiplied colour and coverage."""

    def __init__(self, width, height, ss):
        self.w, self.h, self.ss = width, height, ss
        n = width * height * ss * ss
        self.r = [0.0] * n
        self.g = [0.0] * n
        self.b = [0.0] * n
        self.a = [0.0] * n

    def paint(self, shape, paint, alpha=1.0):
        ss, sw = self.ss, self.w * self.ss
        f = shape.f
        x0, y0, x1, y1 = shape.box
        px0, py0 = max(0, int(math.floor(x0)) - 1), max(0, int(math.floor(y0)) - 1)
        px1, py1 = min(self.w, int(math.ceil(x1)) + 1), min(self.h, int(math.ceil(y1)) + 1)
        constant = not callable(paint)
        offsets = [(k + 0.5) / ss for k in range(ss)]
        for py in range(py0, py1):
            for px in range(px0, px1):
                d = f(px + 0.5, py + 0.5)
                if d > 0.75:
                    continue
                whole = d < -0.75
                if whole and not constant:
                    colour = paint(px + 0.5, py + 0.5)
                for j, oy in enumerate(offsets):
                    y = py + oy
                    row = (py * ss + j) * sw + px * ss
                    for i, ox in enumerate(offsets):
                        x = px + ox
                        if not whole and f(x, y) > 0:
                            continue
                        if constant:
                            c = paint
                        elif whole:
                            c = colour
                        else:
                            c = paint(x, y)
                        k = row + i
                        keep = 1.0 - alpha
                        self.r[k] = self.r[k] * keep + c[0] * alpha
                        self.g[k] = self.g[k] * keep + c[1] * alpha
                        self.b[k] = self.b[k] * keep + c[2] * alpha
                        self.a[k] = self.a[k] * keep + alpha

    def pixels(self):
        """Rows of (r, g, b, coverage) pixels, colour not premultiplied, coverage 0..1."""
        ss, sw = self.ss, self.w * self.ss
        n = ss * ss
        out = []
        for py in range(self.h):
            row = []
            for px in range(self.w):
                r = g = b = a = 0.0
                for j in range(ss):
                    k0 = (py * ss + j) * sw + px * ss
                    for k in range(k0, k0 + ss):
                        r += self.r[k]
                        g += self.g[k]
                        b += self.b[k]
                        a += self.a[k]
                a /= n
                if a > 0:
                    row.append((r / n / a, g / n / a, b / n / a, a))
                else:
                    row.append((0.0, 0.0, 0.0, 0.0))
            out.append(row)
        return out


# ---------------------------------------------------------------------------------------------
# Colour reduction and XPM files.


def weighted_distance(a, b):
    dr, dg, db = a[0] - b[0], a[1] - b[1], a[2] - b[2]
    return 2 * dr * dr + 4 * dg * dg + 3 * db * db


def reduce_colours(pixels, wanted):
    """Maps each opaque pixel colour to one of exactly `wanted` colours by merging the closest
    groups of colours (Ward's method) and returns the picture as rows of colours or None."""
    grid = []
    counts = {}
    for row in pixels:
        out = []
        for r, g, b, a in row:
            if a < 0.5:
                out.append(None)
                continue
            # Blend partly covered pixels with the tool bar grey.
            c = tuple(
                int(round(min(255.0, max(0.0, v * a + bg * (1 - a)))))
                for v, bg in zip((r, g, b), TOOLBAR_GREY)
            )
            out.append(c)
            counts[c] = counts.get(c, 0) + 1
        grid.append(out)
    colours = list(counts)
    if len(colours) < wanted:
        raise SystemExit(f"only {len(colours)} colours drawn, {wanted} wanted")
    # Groups: mean colour, pixel count, member colours.
    groups = {i: ([float(v) for v in c], counts[c], [c]) for i, c in enumerate(colours)}
    heap = []

    def cost(i, j):
        ci, ni, _ = groups[i]
        cj, nj, _ = groups[j]
        return ni * nj / (ni + nj) * weighted_distance(ci, cj)

    ids = list(groups)
    for x in range(len(ids)):
        for y in range(x + 1, len(ids)):
            heapq.heappush(heap, (cost(ids[x], ids[y]), ids[x], ids[y]))
    next_id = len(colours)
    while len(groups) > wanted:
        _, i, j = heapq.heappop(heap)
        if i not in groups or j not in groups:
            continue
        ci, ni, mi = groups.pop(i)
        cj, nj, mj = groups.pop(j)
        n = ni + nj
        merged = ([(ci[k] * ni + cj[k] * nj) / n for k in range(3)], n, mi + mj)
        groups[next_id] = merged
        for other in groups:
            if other != next_id:
                heapq.heappush(heap, (cost(other, next_id), other, next_id))
        next_id += 1
    mapping = {}
    used = set()
    for mean, _, members in groups.values():
        c = tuple(int(round(v)) for v in mean)
        while c in used:  # keep every colour distinct after rounding
            c = (c[0], c[1], c[2] + 1 if c[2] < 255 else c[2] - 1)
        used.add(c)
        for m in members:
            mapping[m] = c
    return [[None if c is None else mapping[c] for c in row] for row in grid]


XPM_CHARS = ".#abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@$%&*+=-:;<>,"


def write_xpm(name, grid):
    h, w = len(grid), len(grid[0])
    counts = {}
    for row in grid:
        for c in row:
            if c is not None:
                counts[c] = counts.get(c, 0) + 1
    # The most used colours get the first characters.
    order = sorted(counts, key=lambda c: (-counts[c], c))
    chars = {c: XPM_CHARS[i] for i, c in enumerate(order)}
    chars[None] = " "
    lines = ["/* XPM */", f"static const char* const {name}_xpm[] = {{"]
    lines.append(f'"{w} {h} {len(order) + 1} 1",')
    lines.append('"  c None",')
    for c in order:
        lines.append(f'"{chars[c]} c #{c[0]:02X}{c[1]:02X}{c[2]:02X}",')
    for y, row in enumerate(grid):
        end = "," if y < h - 1 else ""
        lines.append('"' + "".join(chars[c] for c in row) + '"' + end)
    lines.append("};")
    path = os.path.join(HERE, name + ".xpm")
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")
    return path


def check_xpm(path, name, width, height, ncolours):
    """Reads an XPM file back and checks its size, its colours and that each is used."""
    with open(path) as f:
        text = f.read()
    assert text.startswith("/* XPM */\n"), path
    assert f"static const char* const {name}_xpm[] = {{" in text, path
    strings = [line.split('"')[1] for line in text.splitlines() if line.startswith('"')]
    w, h, n, cpp = (int(v) for v in strings[0].split())
    assert (w, h, n, cpp) == (width, height, ncolours, 1), (path, w, h, n, cpp)
    table = {}
    for entry in strings[1 : 1 + n]:
        ch, key, value = entry[0], entry[2], entry[4:]
        assert key == "c" and ch not in table, (path, entry)
        table[ch] = value
    assert list(table.values()).count("None") == 1, path
    assert len(set(table.values())) == n, path
    rows = strings[1 + n :]
    assert len(rows) == height, path
    used = set()
    for row in rows:
        assert len(row) == width, (path, row)
        for ch in row:
            assert ch in table, (path, ch)
            used.add(ch)
    assert used == set(table), (path, set(table) - used)


def make_xpm(name, width, height, ncolours, draw, ss=8):
    canvas = Canvas(width, height, ss)
    draw(canvas)
    grid = reduce_colours(canvas.pixels(), ncolours - 1)
    path = write_xpm(name, grid)
    check_xpm(path, name, width, height, ncolours)
    print(f"{os.path.relpath(path, os.path.dirname(HERE))}: {width} x {height}, {ncolours} colours")


# ---------------------------------------------------------------------------------------------
# The tool images.


def draw_delete(c):
    """A red X: "clear". Sampled once per pixel, which keeps the outline sharp."""
    a = segment(3.7, 3.2, 12.3, 11.8, 1.6)
    b = segment(12.3, 3.2, 3.7, 11.8, 1.6)
    x = a | b
    c.paint(x.grow(1.0), hexrgb("#7a0000"))
    c.paint(x, linear(4, 2, hexrgb("#ff8a7a"), 12, 13, hexrgb("#b80c0c")))
    # A glossy line along the upper side of each stroke.
    gloss = segment(4.6, 3.3, 11.6, 10.3, 0.45) | segment(11.4, 3.3, 4.4, 10.3, 0.45)
    c.paint(gloss & x.grow(-0.4), (255, 215, 205), 0.55)


def draw_collapse_all(c):
    """A tree whose three nodes show minus boxes: "collapse all"."""
    line = (128, 128, 136)
    # Branch lines first, the boxes on top of them.
    c.paint(rect(4, 8, 5, 19), line)
    c.paint(rect(5, 10, 8, 11), line)
    c.paint(rect(5, 18, 8, 19), line)

    def node(x0, y0, label_x0, label_x1, label_colours):
        cx, cy = x0 + 3.5, y0 + 3.5
        c.paint(rect(x0, y0, x0 + 7, y0 + 7, 0.9), hexrgb("#3c5478"))
        c.paint(
            rect(x0 + 1, y0 + 1, x0 + 6, y0 + 6, 0.3),
            linear(x0 + 1, y0 + 1, (255, 255, 255), x0 + 6, y0 + 6, hexrgb("#b4c8e6")),
        )
        c.paint(rect(cx - 2, cy - 0.5, cx + 2, cy + 0.5), hexrgb("#10307a"))
        top, bottom = label_colours
        c.paint(rect(label_x0, cy - 1.6, label_x1, cy + 1.6, 0.9), vertical(cy - 1.6, top, cy + 1.6, bottom))

    node(1, 1, 10, 21, (hexrgb("#7ea6e0"), hexrgb("#2e5aa8")))
    node(8, 7, 17, 21, (hexrgb("#9ccf8a"), hexrgb("#3f8a2e")))
    node(8, 15, 17, 21, (hexrgb("#9ccf8a"), hexrgb("#3f8a2e")))


def pixel(c, x, y, paint):
    """Paints the whole pixel (x, y)."""
    c.paint(rect(x, y, x + 1, y + 1), paint(x + 0.5, y + 0.5) if callable(paint) else paint)


def draw_copy(c):
    """Two overlapping sheets of paper: "copy"."""
    edge = hexrgb("#4a4e5a")

    def sheet(x0, y0, x1, y1, fold, text_rows):
        # Drawn pixel by pixel so that every edge is one sharp pixel wide. The top right corner
        # is turned down: cut off above the diagonal, and folded over below it.
        paper = linear(x0, y0, (255, 255, 255), x1, y1, hexrgb("#c2cce0"))
        flap = linear(x1 - fold, y0 + fold, hexrgb("#f0f3f8"), x1, y0, hexrgb("#8e98ae"))
        for y in range(y0, y1):
            for x in range(x0, x1):
                a, b = x1 - 1 - x, y - y0  # from the top right corner
                if a + b < fold:
                    continue
                if a + b == fold or x == x0 or y == y0 or a == 0 or y == y1 - 1:
                    colour = edge
                elif a <= fold and b <= fold:
                    colour = edge if fold in (a, b) else flap
                elif y in text_rows and x0 + 2 <= x <= text_rows[y]:
                    colour = hexrgb("#6c84b4")
                else:
                    colour = paper
                pixel(c, x, y, colour)

    sheet(1, 0, 10, 11, 3, {4: 6, 6: 7, 8: 7})
    sheet(6, 4, 15, 15, 3, {8: 12, 10: 12, 12: 10})


def draw_redo(c):
    """A round arrow going clockwise: "reload"."""
    cx, cy, radius, half = 7.6, 8.2, 4.5, 0.95
    head_angle = -80.0
    band = arc(cx, cy, radius, half, 0.0, head_angle)
    a = math.radians(head_angle)
    ux, uy = math.cos(a), math.sin(a)  # outwards
    tx, ty = -uy, ux  # along the arrow
    bx, by = cx + radius * ux, cy + radius * uy
    w, length = 3.0, 3.8
    head = polygon(
        [
            (bx + w * ux - 0.4 * tx, by + w * uy - 0.4 * ty),
            (bx + length * tx, by + length * ty),
            (bx - w * ux - 0.4 * tx, by - w * uy - 0.4 * ty),
        ]
    )
    arrow = band | head
    c.paint(arrow.grow(0.95), hexrgb("#0c2e66"))
    c.paint(arrow, linear(3, 2, hexrgb("#a8d6ff"), 13, 14, hexrgb("#1250b4")))
    # Light along the outer rim of the upper left part of the band.
    rim = arc(cx, cy, radius + 0.5, 0.45, 140.0, -100.0)
    c.paint(rim & arrow.grow(-0.2), (235, 248, 255), 0.55)


def draw_stop(c):
    """A red stop sign: an octagon with a white rim. Sampled once per pixel, so that the
    slanted sides are clean one pixel steps."""

    def octagon(side, diagonal):
        # Flat sides at `side` from the centre, 45 degree sides where |x| + |y| = diagonal.
        k = 1 / math.sqrt(2)

        def f(x, y):
            ax, ay = abs(x - 8), abs(y - 8)
            return max(ax - side, ay - side, (ax + ay - diagonal) * k)

        return Shape(f, (8 - side, 8 - side, 8 + side, 8 + side))

    c.paint(octagon(8, 11), hexrgb("#5a0000"))
    c.paint(octagon(7, 10), vertical(1, (255, 255, 255), 15, hexrgb("#c8c8cc")))
    red = linear(4, 2, hexrgb("#ff5a48"), 12, 14, hexrgb("#a00404"))

    def lit_red(x, y):
        # A soft sheen on the upper left.
        sheen = max(0.0, 1 - math.hypot(x - 5.5, y - 5) / 5.5)
        return mix(red(x, y), (255, 178, 166), 0.6 * sheen)

    c.paint(octagon(6, 9), lit_red)


def vim_diamond(c, outline, light, dark):
    """A diamond with a white V: the editor. Drawn pixel by pixel, sharp at 16 x 16."""
    # The columns of the V on each row: two arms two pixels wide meeting at the bottom.
    arms = {
        4: [(4, 5), (10, 11)],
        5: [(4, 5), (10, 11)],
        6: [(5, 6), (9, 10)],
        7: [(5, 6), (9, 10)],
        8: [(6, 7), (8, 9)],
        9: [(6, 9)],
        10: [(7, 8)],
        11: [(7, 8)],
    }
    v = set()
    for y, spans in arms.items():
        for x0, x1 in spans:
            v.update((x, y) for x in range(x0, x1 + 1))
    fill = linear(4, 2, hexrgb(light), 12, 14, hexrgb(dark))
    white = vertical(4, (255, 255, 255), 12, hexrgb("#d0d6dc"))
    for y in range(16):
        for x in range(16):
            s = abs(x + 0.5 - 8) + abs(y + 0.5 - 8)  # 8 on the rim of the diamond
            if (x, y) in v:
                colour = white
            elif s == 8:
                colour = hexrgb(outline)
            elif s < 8:
                colour = fill
            else:
                continue
            pixel(c, x, y, colour)


def draw_vim(c):
    """The green editor diamond: "open the log in the editor"."""
    vim_diamond(c, "#0a4a12", "#4cb84c", "#0e6a16")


def draw_vim_script(c):
    """The editor diamond in blue with an orange "S" badge in the lower right corner: "open the
    script in the editor", unlike the log's green one at a glance."""
    vim_diamond(c, "#0a2a5a", "#5a9aea", "#123e8c")
    # The badge: a 7 x 7 square with a dark rim and a white S of one-pixel strokes.
    x0, y0 = 9, 9
    s_pixels = {
        (2, 1), (3, 1), (4, 1), (5, 1),
        (1, 2),
        (2, 3), (3, 3), (4, 3),
        (5, 4),
        (1, 5), (2, 5), (3, 5), (4, 5),
    }
    for y in range(7):
        for x in range(7):
            if x in (0, 6) or y in (0, 6):
                colour = hexrgb("#6a2c00")
            elif (x, y) in s_pixels:
                colour = (255, 255, 255)
            else:
                colour = hexrgb("#f08a1c")
            pixel(c, x0 + x, y0 + y, colour)


# ---------------------------------------------------------------------------------------------
# The window icon.


def draw_icon(c):
    """A log window with coloured lines under a magnifying glass."""
    # Window frame and title bar.
    c.paint(rect(0, 0, 128, 128), vertical(0, hexrgb("#3a4250"), 128, hexrgb("#262b34")))
    c.paint(rect(0, 0, 128, 21), vertical(0, hexrgb("#6a7588"), 21, hexrgb("#4a5466")))
    c.paint(rect(0, 20, 128, 21), hexrgb("#1c2028"))
    for x, colour in ((12, "#ef5f50"), (25, "#f2c23c"), (38, "#5cc05a")):
        c.paint(circle(x, 10.5, 4.6), hexrgb("#20242c"))
        c.paint(circle(x, 10.5, 3.8), radial(x - 1.2, 9.3, 5.0, (255, 255, 255), hexrgb(colour)))
    c.paint(rect(56, 8.5, 104, 12.5, 2), hexrgb("#a4adbd"))
    # The page of log lines.
    page = rect(6, 27, 122, 122, 4)
    c.paint(page.grow(1.5), hexrgb("#14171c"))
    c.paint(page, vertical(27, hexrgb("#1e232b"), 122, hexrgb("#161a20")))
    levels = {
        "info": hexrgb("#6cc46a"),
        "plain": hexrgb("#9aa4b4"),
        "warn": hexrgb("#f0c040"),
        "error": hexrgb("#f05a4a"),
        "debug": hexrgb("#5aa8f0"),
    }
    lines = [
        ("info", 96),
        ("plain", 110),
        ("debug", 74),
        ("warn", 102),
        ("plain", 88),
        ("error", 106),
        ("info", 80),
        ("plain", 98),
    ]
    for k, (level, end) in enumerate(lines):
        y = 35 + k * 11
        c.paint(rect(13, y, 31, y + 5, 2.5), hexrgb("#5a6474"))
        c.paint(rect(35, y, end, y + 5, 2.5), levels[level])
    # The magnifying glass: a lens showing the error line enlarged, a rim and a handle.
    lx, ly, inner, outer = 78.0, 78.0, 22.0, 29.0
    lens = circle(lx, ly, inner + 0.5)
    c.paint(lens, radial(lx - 8, ly - 8, 30, hexrgb("#2c3442"), hexrgb("#1a1f27")))
    c.paint(lens & rect(40, 66, 110, 82, 7), levels["error"])
    c.paint(lens & rect(40, 66, 110, 70, 0), (255, 190, 180), 0.35)
    c.paint(lens & rect(50, 48, 120, 60, 6), levels["warn"])
    c.paint(lens & rect(50, 88, 104, 100, 6), levels["plain"])
    c.paint(lens & rect(20, 48, 46, 60, 6), hexrgb("#5a6474"))
    c.paint(lens & rect(20, 88, 46, 100, 6), hexrgb("#5a6474"))
    c.paint(lens & rect(20, 66, 36, 82, 6), hexrgb("#5a6474"))
    # Glare on the glass.
    c.paint(arc(lx, ly, inner - 5, 2.6, 195, 255), (255, 255, 255), 0.28)
    # Handle.
    hx0, hy0 = lx + (outer - 2) * 0.7071, ly + (outer - 2) * 0.7071
    handle = segment(hx0, hy0, 117.5, 117.5, 6.5)
    c.paint(handle.grow(1.6), hexrgb("#101216"))
    c.paint(handle, linear(110, 104, hexrgb("#e69a3c"), 104, 110, hexrgb("#8a4a10")))
    c.paint(segment(hx0 + 1, hy0 - 2.4, 116, 113.5, 1.4), (255, 220, 170), 0.45)
    collar = segment(hx0 - 1, hy0 - 1, hx0 + 4, hy0 + 4, 7.2) - circle(lx, ly, inner + 1.5)
    c.paint(collar.grow(1.2), hexrgb("#101216"))
    c.paint(collar, linear(hx0 + 6, hy0 - 6, hexrgb("#e8ecf2"), hx0 - 6, hy0 + 6, hexrgb("#6a7484")))
    # Rim.
    ring = circle(lx, ly, outer) - circle(lx, ly, inner)
    c.paint(ring.grow(1.5), hexrgb("#0c0e12"))
    c.paint(ring, linear(lx - outer, ly - outer, hexrgb("#f4f7fb"), lx + outer, ly + outer, hexrgb("#64707f")))
    c.paint(arc(lx, ly, outer - 1.8, 1.0, 190, 265), (255, 255, 255), 0.7)


def png_bytes(rows):
    """A PNG file (8 bits per channel, RGB) of rows of (r, g, b) pixels."""
    h, w = len(rows), len(rows[0])
    raw = bytearray()
    prev = bytes(w * 3)
    for row in rows:
        cur = bytes(v for px in row for v in px)
        # Each row with the filter that leaves the smallest sum of differences.
        candidates = []
        for ftype in range(5):
            out = bytearray(len(cur))
            for i in range(len(cur)):
                left = cur[i - 3] if i >= 3 else 0
                up = prev[i]
                ul = prev[i - 3] if i >= 3 else 0
                if ftype == 0:
                    pred = 0
                elif ftype == 1:
                    pred = left
                elif ftype == 2:
                    pred = up
                elif ftype == 3:
                    pred = (left + up) // 2
                else:
                    p = left + up - ul
                    pa, pb, pc = abs(p - left), abs(p - up), abs(p - ul)
                    pred = left if pa <= pb and pa <= pc else (up if pb <= pc else ul)
                out[i] = (cur[i] - pred) & 0xFF
            score = sum(v if v < 128 else 256 - v for v in out)
            candidates.append((score, ftype, out))
        _, ftype, out = min(candidates)
        raw.append(ftype)
        raw += out
        prev = cur

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    return (
        b"\x89PNG\r\n\x1a\n"
        + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
        + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        + chunk(b"IEND", b"")
    )


def decode_png(data):
    """Reads back a PNG written by png_bytes: (width, height, rows of (r, g, b))."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        (n,) = struct.unpack(">I", data[pos : pos + 4])
        kind, body = data[pos + 4 : pos + 8], data[pos + 8 : pos + 8 + n]
        assert zlib.crc32(kind + body) & 0xFFFFFFFF == struct.unpack(">I", data[pos + 8 + n : pos + 12 + n])[0]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    w, h, depth, ctype, _, _, interlace = header
    assert (depth, ctype, interlace) == (8, 2, 0)
    raw = zlib.decompress(idat)
    stride = w * 3
    rows, prev = [], bytearray(stride)
    for y in range(h):
        ftype, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - 3] if i >= 3 else 0
            up, ul = prev[i], (prev[i - 3] if i >= 3 else 0)
            if ftype == 1:
                line[i] = (line[i] + left) & 0xFF
            elif ftype == 2:
                line[i] = (line[i] + up) & 0xFF
            elif ftype == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif ftype == 4:
                p = left + up - ul
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - ul)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else (up if pb <= pc else ul))) & 0xFF
        rows.append([tuple(line[i : i + 3]) for i in range(0, stride, 3)])
        prev = line
    return w, h, rows


def make_icon():
    size = 128
    canvas = Canvas(size, size, 4)
    draw_icon(canvas)
    rows = [
        [tuple(int(round(min(255.0, max(0.0, v)))) for v in px[:3]) for px in row]
        for row in canvas.pixels()
    ]
    data = png_bytes(rows)
    w, h, back = decode_png(data)
    assert (w, h) == (size, size) and back == rows
    with open(os.path.join(HERE, "logmon.png"), "wb") as out:
        out.write(data)
    lines = [
        "// The window icon of logmon: a 128 x 128 PNG picture with 24-bit colour (the bytes of",
        "// res/logmon.png). Written by res/make_images.py; regenerate it rather than editing it.",
        "#pragma once",
        "",
        "// clang-format off",
        "inline constexpr unsigned char kAppIconPng[] = {",
    ]
    for i in range(0, len(data), 16):
        lines.append("    " + " ".join(f"0x{v:02x}," for v in data[i : i + 16]))
    lines += [
        "};",
        "// clang-format on",
        "",
        "inline constexpr unsigned int kAppIconPngSize = sizeof kAppIconPng;",
    ]
    with open(os.path.join(HERE, "app_icon.h"), "w") as out:
        out.write("\n".join(lines) + "\n")
    print(f"res/logmon.png, res/app_icon.h: {w} x {h}, RGB, {len(data)} bytes")


def main():
    make_xpm("delete", 16, 15, 21, draw_delete, ss=1)
    make_xpm("icon_collapse_all", 22, 22, 19, draw_collapse_all)
    make_xpm("copy", 16, 15, 23, draw_copy)
    make_xpm("redo", 16, 15, 37, draw_redo)
    make_xpm("action_stop", 16, 16, 32, draw_stop, ss=1)
    make_xpm("vim", 16, 16, 8, draw_vim, ss=1)
    make_xpm("vim_script", 16, 16, 12, draw_vim_script, ss=1)
    make_icon()


if __name__ == "__main__":
    main()
