#!/usr/bin/python3
"""Draws the two images the editor embeds and writes them to resources/.

    scripts/make-images.py

The output depends only on this script, the DejaVu fonts and the library
versions, so running it twice gives the same bytes. The build embeds whatever
is in resources/; run this by hand after changing the drawing and commit both
SVG files.

Needs Debian's python3-fonttools, python3-shapely and fonts-dejavu-core. Run it
with Debian's own interpreter (/usr/bin/python3), which is where those
packages install.
"""

import base64
import math
import struct
import zlib
from pathlib import Path

from fontTools.pens.basePen import BasePen
from fontTools.ttLib import TTFont
from shapely.geometry import MultiPolygon, Point, Polygon
from shapely.geometry.polygon import orient
from shapely.ops import unary_union

RESOURCES = Path (__file__).resolve().parent.parent / "resources"
FONTS = Path ("/usr/share/fonts/truetype/dejavu")

HEADER = ('<?xml version="1.0" encoding="UTF-8" standalone="no"?>\n'
          '<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" '
          '"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd">\n')

ROOT = ('<svg width="100%" height="100%" viewBox="{viewBox}" version="1.1" '
        'xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
        'xml:space="preserve" xmlns:mw="https://tervanek.audio/ns/drawing" '
        'style="fill-rule:evenodd;clip-rule:evenodd;stroke-linejoin:round;stroke-miterlimit:2;">\n')

CYAN = "#00fdff"
MAGENTA = "#ff00ef"


def num (value, decimals):
    text = f"{value:.{decimals}f}".rstrip ("0").rstrip (".")
    return "0" if text in ("-0", "") else text


def style (fill = None):
    # The root asks for even-odd filling; every shape here is drawn for
    # non-zero winding, where overlapping pieces simply unite.
    return (f"fill:{fill};" if fill else "") + "fill-rule:nonzero;"


def path_element (d, fill = None, indent = 1):
    return "    " * indent + f'<path d="{d}" style="{style (fill)}"/>\n'


#===============================================================================
# The refresh icon: a ring open on its right, whose upper end carries an arrowhead.

def refresh_icon():
    c = 100.0 / 3.0                      # centre, on both axes
    outer, inner = 100.0 / 3.0, 25.0
    gap_top, gap_bottom = 29.1667, 41.6667
    arrow_left = 37.5
    f = lambda v: num (v, 3)

    # The arrowhead's long side lies on x + y = 2c, which meets both circles at
    # 45 degrees, so the ring ends flush with it.
    diag = math.sqrt (0.5)
    outer_top = (c + outer * diag, c - outer * diag)
    inner_top = (c + inner * diag, c - inner * diag)

    dy = gap_bottom - c
    outer_bottom_x = c + math.sqrt (outer * outer - dy * dy)
    inner_bottom_x = c + math.sqrt (inner * inner - dy * dy)

    d = (f"M{f (outer_top[0])},{f (outer_top[1])}"
         f"A{f (outer)},{f (outer)} 0 1 0 {f (outer_bottom_x)},{f (gap_bottom)}"
         f"L{f (inner_bottom_x)},{f (gap_bottom)}"
         f"A{f (inner)},{f (inner)} 0 1 1 {f (inner_top[0])},{f (inner_top[1])}"
         f"L{f (arrow_left)},{f (gap_top)}"
         f"L{f (2 * c)},{f (gap_top)}"
         f"L{f (2 * c)},0Z")

    return (HEADER + ROOT.format (viewBox = "0 0 67 67")
            + f'    <path d="{d}" style="fill:#c9c9c9;fill-rule:nonzero;"/>\n'
            + "</svg>\n")


#===============================================================================
# Glyph outlines

class GlyphPen (BasePen):
    """Records a glyph, already placed in the logo, both as SVG path data (with
    the font's own quadratic curves) and as flattened contours for geometry."""

    def __init__ (self, glyph_set, x, baseline, scale):
        super().__init__ (glyph_set)
        self.place = lambda p: (x + p[0] * scale, baseline - p[1] * scale)
        self.commands = []
        self.contours = []

    def _moveTo (self, p):
        p = self.place (p)
        self.commands.append (f"M{num (p[0], 1)},{num (p[1], 1)}")
        self.contours.append ([p])

    def _lineTo (self, p):
        p = self.place (p)
        self.commands.append (f"L{num (p[0], 1)},{num (p[1], 1)}")
        self.contours[-1].append (p)

    def _qCurveToOne (self, p1, p2):
        p0 = self.contours[-1][-1]
        p1, p2 = self.place (p1), self.place (p2)
        self.commands.append (f"Q{num (p1[0], 1)},{num (p1[1], 1)} {num (p2[0], 1)},{num (p2[1], 1)}")

        for i in range (1, 9):
            t = i / 8
            u = 1 - t
            self.contours[-1].append ((u * u * p0[0] + 2 * u * t * p1[0] + t * t * p2[0],
                                       u * u * p0[1] + 2 * u * t * p1[1] + t * t * p2[1]))

    def _curveToOne (self, p1, p2, p3):
        raise ValueError ("TrueType outlines have no cubic curves")

    def _closePath (self):
        self.commands.append ("Z")

    def path_data (self):
        return "".join (self.commands)

    def shape (self):
        # Contours wound like the largest one are outlines, the others are
        # counters cut out of them.
        def signed_area (points):
            return sum (a[0] * b[1] - b[0] * a[1] for a, b in zip (points, points[1:] + points[:1])) / 2

        areas = [signed_area (c) for c in self.contours]
        sign = math.copysign (1, max (areas, key = abs))
        solid = unary_union ([Polygon (c) for c, a in zip (self.contours, areas) if a * sign > 0])
        holes = [Polygon (c) for c, a in zip (self.contours, areas) if a * sign < 0]
        return solid.difference (unary_union (holes)) if holes else solid


class Font:
    def __init__ (self, file_name):
        self.font = TTFont (FONTS / file_name)
        self.glyphs = self.font.getGlyphSet()
        self.cmap = self.font.getBestCmap()

    def glyph (self, char):
        return self.glyphs[self.cmap[ord (char)]]

    def draw (self, char, x, baseline, scale):
        pen = GlyphPen (self.glyphs, x, baseline, scale)
        self.glyph (char).draw (pen)
        return pen

    def bounds (self, char):
        glyph = self.font["glyf"][self.cmap[ord (char)]]
        return glyph.xMin, glyph.yMin, glyph.xMax, glyph.yMax

    def ink (self, char):
        x_min, _, x_max, _ = self.bounds (char)
        return x_min, x_max


def shape_path_data (geometry):
    """A shapely area as path data, outlines and holes wound oppositely so
    that non-zero filling keeps the holes open."""
    # Cutting shapes against each other can leave stray lines and points too.
    pieces = geometry.geoms if hasattr (geometry, "geoms") else [geometry]
    polygons = [piece for piece in pieces if isinstance (piece, Polygon)]
    parts = []

    for polygon in polygons:
        polygon = orient (polygon, 1.0)

        for ring in [polygon.exterior, *polygon.interiors]:
            points = list (ring.coords)[:-1]
            text = " ".join (f"{num (x, 1)},{num (y, 1)}" for x, y in points)
            parts.append (f"M{text.replace (' ', 'L', 1)}Z")

    return "".join (parts)


def outline_of (geometry, width):
    # The black shape behind each letter: the letter grown by a round pen, so
    # counters get a rim too.
    return geometry.buffer (width, resolution = 6).simplify (0.2, preserve_topology = True)


#===============================================================================
# The logo

VIEW_W, VIEW_H = 2408, 439
OUTLINE = 15.0
BASELINE = 410.0
ASCENDER_TOP = 32.0

# Where the shading bitmap lands, in view-box units.
BITMAP_X, BITMAP_Y = 161.918, 125.088
BITMAP_W, BITMAP_H = 1624.83, 207.476
BITMAP_SX, BITMAP_SY = 0.999897, 0.99748
PIXELS_W, PIXELS_H = 1625, 208


def lay_out_wordmark (font):
    """Places "Mirrowe" between the left edge and x = 1940, tracked to fit, and
    returns the pens of the seven letters and the scale used."""
    letters = "Mirrowe"
    scale = (BASELINE - ASCENDER_TOP) / font.bounds ("i")[3]
    left, right = 10 + OUTLINE, 1940 - OUTLINE

    advances = [font.glyph (c).width for c in letters]
    first_ink, last_ink = font.ink (letters[0])[0], font.ink (letters[-1])[1]
    natural = (sum (advances[:-1]) - first_ink + last_ink) * scale
    tracking = (right - left - natural) / (len (letters) - 1)

    pens = []
    x = left - first_ink * scale

    for char, advance in zip (letters, advances):
        pens.append (font.draw (char, x, BASELINE, scale))
        x += advance * scale + tracking

    return pens, scale


def swash (start, controls, end, start_width, end_width, t_from = 0.0, t_to = 1.0, steps = 48):
    """A tapering brush stroke along a cubic curve, with round ends."""
    p = [start, *controls, end]

    def at (t):
        u = 1 - t
        return tuple (u * u * u * p[0][k] + 3 * u * u * t * p[1][k] + 3 * u * t * t * p[2][k] + t * t * t * p[3][k]
                      for k in range (2))

    def tangent (t):
        u = 1 - t
        return tuple (3 * u * u * (p[1][k] - p[0][k]) + 6 * u * t * (p[2][k] - p[1][k]) + 3 * t * t * (p[3][k] - p[2][k])
                      for k in range (2))

    # Thick for most of its length, thinning towards the tip.
    width = lambda t: start_width + (end_width - start_width) * t ** 2.2
    left, right = [], []

    for i in range (steps + 1):
        t = t_from + (t_to - t_from) * i / steps
        x, y = at (t)
        tx, ty = tangent (t)
        length = math.hypot (tx, ty)
        nx, ny = -ty / length, tx / length
        half = 0.5 * width (t)
        left.append ((x + nx * half, y + ny * half))
        right.append ((x - nx * half, y - ny * half))

    caps = [Point (at (t)).buffer (0.5 * width (t), resolution = 8) for t in (t_from, t_to)]
    return unary_union ([Polygon (left + right[::-1]), *caps])


def double_l (font, scale):
    """The closing "ll" as one glyph, its outline starting at x = 1960: two
    stems, the second sweeping out into a rising tail under the trademark sign.
    Returns the fill, the accent laid into the tail and the thin black keyline
    around that accent."""
    ink_left, ink_right = font.ink ("l")
    advance = font.glyph ("l").width * scale
    x = 1960 + OUTLINE - ink_left * scale
    stems = [font.draw ("l", x + i * advance, BASELINE, scale).shape() for i in range (2)]

    stem_width = (ink_right - ink_left) * scale
    middle = x + advance + 0.5 * (ink_left + ink_right) * scale
    tip_width = 24

    # The tail leaves the stem with its lower edge on the baseline and ends, with
    # its outline, at x = 2400.
    start = (middle, BASELINE - 150)
    controls = [(middle, BASELINE - 0.5 * stem_width + 6), (middle + 90, BASELINE - 0.5 * stem_width)]
    end = (2400 - OUTLINE - tip_width / 2, BASELINE - 150)

    fill = unary_union ([*stems, swash (start, controls, end, stem_width, tip_width)])

    accent = swash (start, controls, end, stem_width * 0.36, 9, t_from = 0.5)
    accent = accent.intersection (fill.buffer (-9))
    keyline = accent.buffer (4, resolution = 6).difference (accent).intersection (fill)
    return fill, accent, keyline.simplify (0.2, preserve_topology = True)


def trademark (font):
    # T and M set small at the top right, cap height 40 from y = 27.
    scale = 40.0 / font.bounds ("M")[3]
    t_left, t_right = font.ink ("T")
    m_left, _ = font.ink ("M")
    x = 2281 - t_left * scale
    t = font.draw ("T", x, 67, scale)
    m_x = x + (t_right + 120 - m_left) * scale
    m = font.draw ("M", m_x, 67, scale)
    return t, m


#===============================================================================
# The shading bitmap: black, with a soft dark horizon across the letters, as
# on a polished surface, and faint diagonal streaks.

def smoothstep (a, b, v):
    v = min (max ((v - a) / (b - a), 0.0), 1.0)
    return v * v * (3 - 2 * v)


def to_pixels (point):
    x, y = point
    return ((x / BITMAP_SX - BITMAP_X) * PIXELS_W / BITMAP_W,
            (y / BITMAP_SY - BITMAP_Y) * PIXELS_H / BITMAP_H)


def coverage (geometry, width, height, subrows = 4):
    """Anti-aliased coverage of an area, row by row: exact across, sampled
    at a few heights within each row."""
    polygons = geometry.geoms if isinstance (geometry, MultiPolygon) else [geometry]
    edges = []

    for polygon in polygons:
        for ring in [polygon.exterior, *polygon.interiors]:
            points = [to_pixels (p) for p in ring.coords]
            edges += [(a, b) for a, b in zip (points, points[1:]) if a[1] != b[1]]

    rows = []

    for row in range (height):
        cover = [0.0] * width

        for sub in range (subrows):
            y = row + (sub + 0.5) / subrows
            xs = sorted (a[0] + (y - a[1]) * (b[0] - a[0]) / (b[1] - a[1])
                         for a, b in edges if min (a[1], b[1]) <= y < max (a[1], b[1]))

            for x0, x1 in zip (xs[0::2], xs[1::2]):
                x0, x1 = max (x0, 0.0), min (x1, float (width))

                if x1 <= x0:
                    continue

                first, last = int (x0), min (int (x1), width - 1)

                if first == last:
                    cover[first] += (x1 - x0) / subrows
                    continue

                cover[first] += (first + 1 - x0) / subrows

                for i in range (first + 1, last):
                    cover[i] += 1.0 / subrows

                cover[last] += (x1 - last) / subrows

        rows.append (cover)

    return rows


def shading_alpha (letters):
    cover = coverage (letters, PIXELS_W, PIXELS_H)
    rows = []

    for j, cover_row in enumerate (cover):
        v = (j + 0.5) / PIXELS_H
        horizon = smoothstep (0.4, 0.74, v) * (1.0 - smoothstep (0.8, 0.96, v))
        row = bytearray (PIXELS_W)

        for i, c in enumerate (cover_row):
            if c <= 0.0:
                continue

            ends = smoothstep (0, 60, i) * smoothstep (0, 60, PIXELS_W - i)
            row[i] = int (round (120 * min (c, 1.0) * horizon * ends))

        rows.append (row)

    return rows


def png (alpha_rows):
    """An 8-bit RGBA PNG of black pixels with the given alpha."""
    width, height = len (alpha_rows[0]), len (alpha_rows)
    raw = bytearray()
    previous = bytes (width * 4)

    for alpha in alpha_rows:
        line = bytearray (width * 4)
        line[3::4] = alpha

        # Filter "Up" only where it pays: the shading changes slowly from one
        # row to the next, so most rows shrink to runs of small numbers.
        up = bytes ((a - b) & 0xff for a, b in zip (line, previous))
        cost = lambda data: sum (min (v, 256 - v) for v in data)
        raw += b"\x02" + up if cost (up) < cost (line) else b"\x00" + line
        previous = line

    def chunk (kind, data):
        return (struct.pack (">I", len (data)) + kind + data
                + struct.pack (">I", zlib.crc32 (kind + data) & 0xffffffff))

    return (b"\x89PNG\r\n\x1a\n"
            + chunk (b"IHDR", struct.pack (">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk (b"IDAT", zlib.compress (bytes (raw), 9))
            + chunk (b"IEND", b""))


def logo():
    wordmark_font = Font ("DejaVuSansCondensed-Bold.ttf")
    pens, scale = lay_out_wordmark (wordmark_font)
    letters = [pen.shape() for pen in pens]

    ll_fill, ll_accent, ll_keyline = double_l (wordmark_font, scale)
    t, m = trademark (Font ("DejaVuSans-Bold.ttf"))

    shading = base64.b64encode (png (shading_alpha (unary_union (letters)))).decode ("ascii")

    out = HEADER + ROOT.format (viewBox = f"0 0 {VIEW_W} {VIEW_H}")
    out += "    <g>\n"
    out += path_element (shape_path_data (outline_of (ll_fill, OUTLINE)), indent = 2)
    out += path_element (shape_path_data (ll_fill), CYAN, indent = 2)
    out += path_element (shape_path_data (ll_accent), MAGENTA, indent = 2)
    out += path_element (shape_path_data (ll_keyline), indent = 2)
    out += "        <g>\n"

    for pen, shape in zip (pens, letters):
        out += path_element (shape_path_data (outline_of (shape, OUTLINE)), indent = 3)
        out += path_element (pen.path_data(), CYAN, indent = 3)

    out += "        </g>\n"
    out += (f'        <use xlink:href="#_Image1" x="{BITMAP_X}" y="{BITMAP_Y}" '
            f'width="{BITMAP_W}px" height="{BITMAP_H}px" '
            f'transform="matrix({BITMAP_SX},0,0,{BITMAP_SY},0,0)"/>\n')
    out += "    </g>\n"
    out += "    <g>\n"
    out += path_element (t.path_data(), indent = 2)
    out += path_element (m.path_data(), indent = 2)
    out += "    </g>\n"
    out += "    <defs>\n"
    out += (f'        <image id="_Image1" width="{PIXELS_W}px" height="{PIXELS_H}px" '
            f'xlink:href="data:image/png;base64,{shading}"/>\n')
    out += "    </defs>\n"
    out += "</svg>\n"
    return out


def main():
    for name, text in [("mirrowelllogo.svg", logo()),
                       ("refresh_24dp_1F1F1F_FILL0_wght400_GRAD0_opsz24.svg", refresh_icon())]:
        data = text.encode ("utf-8")
        (RESOURCES / name).write_bytes (data)
        print (f"{name}: {len (data)} bytes")


if __name__ == "__main__":
    main()
