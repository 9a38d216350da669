#!/usr/bin/env python3
"""make_pictures.py [--installer] OUTDIR: draws the pictures of the MapInfo
property page, or with --installer those of the installer: its icon, its
header's picture and its welcome and finish pages' one.

Only the Python standard library, so that the build needs nothing beyond
python3, and no randomness or clock, so that every run writes the same bytes.
"""

import math
import os
import struct
import sys
import zlib

# --- A small proportional pixel font ----------------------------------------
#
# Each block is a header of the characters, then nine rows of their glyphs,
# separated by single spaces: seven rows down to the baseline, two for
# descenders. Only the characters that the pictures use are drawn.

FONT_BLOCKS = """
C     D     I   M     R     Z     >     <     .  /
.###. ####. ### #...# ####. ##### .#... ...#. .. ....#
#...# #...# .#. ##.## #...# ....# ..#.. ..#.. .. ...#.
#.... #...# .#. #.#.# #...# ...#. ...#. .#... .. ...#.
#.... #...# .#. #.#.# ####. ..#.. ....# #.... .. ..#..
#.... #...# .#. #...# #.#.. .#... ...#. .#... .. .#...
#...# #...# .#. #...# #..#. #.... ..#.. ..#.. ## .#...
.###. ####. ### #...# #...# ##### .#... ...#. ## #....
..... ..... ... ..... ..... ..... ..... ..... .. .....
..... ..... ... ..... ..... ..... ..... ..... .. .....

a     c     e     f    g     h     i   l   m     n     o
..... ..... ..... ..## ..... #.... .#. ##. ..... ..... .....
..... ..... ..... .#.. ..... #.... ... .#. ..... ..... .....
.###. .###. .###. #### .#### #.##. ##. .#. ##.#. #.##. .###.
....# #.... #...# .#.. #...# ##..# .#. .#. #.#.# ##..# #...#
.#### #.... ##### .#.. #...# #...# .#. .#. #.#.# #...# #...#
#...# #...# #.... .#.. #...# #...# .#. .#. #...# #...# #...#
.#### .###. .###. .#.. .#### #...# ### ### #...# #...# .###.
..... ..... ..... .... ....# ..... ... ... ..... ..... .....
..... ..... ..... .... .###. ..... ... ... ..... ..... .....

p     r     s     t    u     v     x     y     z
..... ..... ..... .... ..... ..... ..... ..... .....
..... ..... ..... .#.. ..... ..... ..... ..... .....
####. #.##. .#### #### #...# #...# #...# #...# #####
#...# ##..# #.... .#.. #...# #...# .#.#. #...# ...#.
#...# #.... .###. .#.. #...# #...# ..#.. #...# ..#..
#...# #.... ....# .#.. #..## .#.#. .#.#. #...# .#...
####. #.... ####. ..## .##.# ..#.. #...# .#### #####
#.... ..... ..... .... ..... ..... ..... ....# .....
#.... ..... ..... .... ..... ..... ..... .###. .....
"""

FONT_HEIGHT = 9
SPACE_WIDTH = 3


def parse_font(blocks):
    font = {}
    lines = [line for line in blocks.splitlines() if line.strip()]
    for start in range(0, len(lines), FONT_HEIGHT + 1):
        chars = lines[start].split()
        rows = [line.split(' ') for line in lines[start + 1:start + 1 + FONT_HEIGHT]]
        for i, ch in enumerate(chars):
            font[ch] = [row[i] for row in rows]
    return font


FONT = parse_font(FONT_BLOCKS)


def text_bitmap(text):
    """The text as rows of '#' and '.', one blank column between glyphs."""
    rows = [''] * FONT_HEIGHT
    for i, ch in enumerate(text):
        glyph = ['.' * SPACE_WIDTH] * FONT_HEIGHT if ch == ' ' else FONT[ch]
        gap = '.' if i else ''
        rows = [row + gap + g for row, g in zip(rows, glyph)]
    return rows


# --- Shapes -----------------------------------------------------------------
#
# A layer is a shape (its bounding box and a point test) and a paint, an
# (r, g, b, alpha) tuple or a function of the point giving one. Pixels are
# supersampled wherever a shape's edge may cross them.

class Layer:
    def __init__(self, box, inside, paint, fills_box=False):
        self.box = box
        self.inside = inside
        self.paint = paint if callable(paint) else (lambda x, y, p=paint: p)
        # A layer that covers its whole box never makes an edge inside it.
        self.fills_box = fills_box


def rect(x0, y0, x1, y1, paint):
    return Layer((x0, y0, x1, y1), lambda x, y: True, paint, fills_box=True)


def disc(cx, cy, r, paint):
    rr = r * r
    return Layer((cx - r, cy - r, cx + r, cy + r),
                 lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= rr, paint)


def segment_distance(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)
    t = min(1.0, max(0.0, t))
    return math.hypot(x - ax - t * dx, y - ay - t * dy)


def stroke(points, width, paint):
    """A polyline with round ends and joins."""
    half = width / 2
    segments = list(zip(points, points[1:]))
    box = (min(p[0] for p in points) - half, min(p[1] for p in points) - half,
           max(p[0] for p in points) + half, max(p[1] for p in points) + half)

    def inside(x, y):
        return any(segment_distance(x, y, ax, ay, bx, by) <= half
                   for (ax, ay), (bx, by) in segments)
    return Layer(box, inside, paint)


def polygon(points, paint):
    box = (min(p[0] for p in points), min(p[1] for p in points),
           max(p[0] for p in points), max(p[1] for p in points))
    edges = list(zip(points, points[1:] + points[:1]))

    def inside(x, y):
        odd = False
        for (ax, ay), (bx, by) in edges:
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                odd = not odd
        return odd
    return Layer(box, inside, paint)


def star(cx, cy, r, paint):
    """A five-pointed star, point up, its outline that of a regular pentagram."""
    inner = r * math.cos(math.radians(72)) / math.cos(math.radians(36))
    points = []
    for i in range(10):
        angle = math.radians(-90 + 36 * i)
        radius = r if i % 2 == 0 else inner
        points.append((cx + radius * math.cos(angle), cy + radius * math.sin(angle)))
    return polygon(points, paint)


def bitmap(rows, x0, y0, scale, paint):
    width, height = len(rows[0]), len(rows)

    def inside(x, y):
        col = int((x - x0) / scale)
        row = int((y - y0) / scale)
        return 0 <= row < height and 0 <= col < width and rows[row][col] == '#'
    return Layer((x0, y0, x0 + width * scale, y0 + height * scale), inside, paint)


def text(string, x0, y0, scale, paint):
    return bitmap(text_bitmap(string), x0, y0, scale, paint)


def vertical(top, bottom, y0, y1):
    """An opaque paint that fades from one colour at y0 to another at y1."""
    def paint(x, y):
        t = min(1.0, max(0.0, (y - y0) / (y1 - y0)))
        return tuple(a + (b - a) * t for a, b in zip(top, bottom)) + (1.0,)
    return paint


def shifted(layer, dx, dy, paint):
    """The layer's shape moved by (dx, dy) in another paint: a shadow."""
    x0, y0, x1, y1 = layer.box
    return Layer((x0 + dx, y0 + dy, x1 + dx, y1 + dy),
                 lambda x, y: layer.inside(x - dx, y - dy), paint, layer.fills_box)


# --- Rendering --------------------------------------------------------------

def render(width, height, layers, samples=8):
    """Rows of (r, g, b, a) bytes, colour not premultiplied."""
    offsets = [(i + 0.5) / samples for i in range(samples)]
    grid = [(ox, oy) for oy in offsets for ox in offsets]
    image = []
    for py in range(height):
        row = []
        for px in range(width):
            active = [l for l in layers
                      if l.box[0] < px + 1 and l.box[2] > px
                      and l.box[1] < py + 1 and l.box[3] > py]
            if all(l.fills_box and l.box[0] <= px and l.box[2] >= px + 1
                   and l.box[1] <= py and l.box[3] >= py + 1 for l in active):
                points = [(0.5, 0.5)]
            else:
                points = grid
            sr = sg = sb = sa = 0.0
            for ox, oy in points:
                x, y = px + ox, py + oy
                r = g = b = a = 0.0
                for layer in active:
                    if layer.inside(x, y):
                        cr, cg, cb, ca = layer.paint(x, y)
                        r = cr * ca + r * (1 - ca)
                        g = cg * ca + g * (1 - ca)
                        b = cb * ca + b * (1 - ca)
                        a = ca + a * (1 - ca)
                sr += r
                sg += g
                sb += b
                sa += a
            n = len(points)
            alpha = sa / n
            if alpha > 0:
                pixel = (sr / sa, sg / sa, sb / sa, alpha * 255)
            else:
                pixel = (0, 0, 0, 0)
            row.append(tuple(min(255, max(0, int(round(v)))) for v in pixel))
        image.append(row)
    return image


# --- PNG --------------------------------------------------------------------

def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_row(kind, row, prior, bpp):
    out = bytearray([kind])
    for i, x in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = prior[i]
        c = prior[i - bpp] if i >= bpp else 0
        predictor = (0, a, b, (a + b) // 2, paeth(a, b, c))[kind]
        out.append((x - predictor) & 0xFF)
    return out


def chunk(kind, data):
    body = kind + data
    return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))


def encode_png(image, alpha):
    """8-bit RGBA (colour type 6) or RGB (colour type 2), not interlaced."""
    height, width = len(image), len(image[0])
    bpp = 4 if alpha else 3
    raw = bytearray()
    prior = bytes(width * bpp)
    for y, pixels in enumerate(image):
        row = bytes(v for p in pixels for v in p[:bpp])
        # Every picture carries all five filter types, so that the page's
        # decoder meets each of them in real pictures and not just in tests.
        raw += filter_row(y % 5, row, prior, bpp)
        prior = row
    header = struct.pack('>IIBBBBB', width, height, 8, 6 if alpha else 2, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header)
            + chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b''))


# --- The pictures -----------------------------------------------------------

GOLD = (214, 168, 58)
GOLD_DARK = (128, 90, 26)
PALE_GOLD = (250, 232, 160)
WHITE = (255, 255, 255)


def badge(fill_top, fill_bottom, edge, mark):
    """A 16 x 16 disc with a white mark, for a game type's yes or no."""
    layers = [disc(8, 8, 7.6, edge + (1.0,)),
              disc(8, 8, 6.7, vertical(fill_top, fill_bottom, 2, 14))]
    layers += [stroke(points, 2.3, WHITE + (1.0,)) for points in mark]
    return render(16, 16, layers)


def yes_picture():
    tick = [[(4.6, 8.3), (7.0, 10.8), (11.5, 5.6)]]
    return badge((112, 200, 96), (44, 148, 52), (28, 104, 36), tick)


def no_picture():
    cross = [[(5.4, 5.4), (10.6, 10.6)], [(10.6, 5.4), (5.4, 10.6)]]
    return badge((236, 96, 84), (192, 38, 38), (136, 24, 24), cross)


def two(x0, y0, height, paint):
    """The figure 2, height tall with its box's top left at (x0, y0).

    Drawn as one round stroke rather than from the pixel font: at the
    emblem's size the font's stepped diagonal looks ragged beside the star."""
    width = height * 0.62
    line = height * 0.19
    # The stroke's centre line keeps half a line inside the box on every side.
    w, h = width - line, height - line
    left, top = x0 + line / 2, y0 + line / 2
    cx, cy, rx, ry = left + w / 2, top + h * 0.28, w / 2, h * 0.28
    points = [(cx + rx * math.cos(math.radians(a)), cy + ry * math.sin(math.radians(a)))
              for a in range(195, 385, 10)]
    points += [(left, top + h), (left + w, top + h)]
    return stroke(points, line, paint)


def emblem(cx, cy, r, fill_top, fill_bottom, with_two=False):
    """The game's emblem: a disc in a gold rim with a star, and a 2 beside
    the star for the second game."""
    rim = r * 0.18
    inner = r - rim
    layers = [disc(cx, cy, r, GOLD_DARK + (1.0,)),
              disc(cx, cy, r - r * 0.05, vertical((240, 200, 96), (176, 128, 40),
                                                  cy - r, cy + r)),
              disc(cx, cy, inner, GOLD_DARK + (1.0,)),
              disc(cx, cy, inner - r * 0.05,
                   vertical(fill_top, fill_bottom, cy - inner, cy + inner))]
    star_x, star_r = cx, inner * 0.78
    if with_two:
        star_x, star_r = cx - inner * 0.36, inner * 0.58
        height = inner * 0.9
        layers.append(two(cx + inner * 0.2, cy - height / 2, height, PALE_GOLD + (1.0,)))
    # A pentagram's box reaches further up than down; lower it to look centred.
    layers.append(star(star_x, cy + star_r * 0.09, star_r, PALE_GOLD + (1.0,)))
    return layers


COD1_DISC = ((150, 62, 40), (98, 34, 22))
UO_DISC = ((84, 96, 56), (48, 58, 30))
COD2_DISC = ((128, 128, 132), (78, 78, 84))


def cod1_picture():
    return render(40, 40, emblem(20, 20, 19.6, *COD1_DISC))


def cod2_picture():
    return render(40, 40, emblem(20, 20, 19.6, *COD2_DISC, with_two=True))


def banner_picture():
    width, height = 320, 60
    layers = [rect(0, 0, width, height, vertical((44, 38, 34), (18, 16, 15), 0, height)),
              rect(0, 0, width, 1, GOLD_DARK + (1.0,)),
              rect(0, height - 2, width, height, GOLD + (1.0,)),
              rect(0, height - 1, width, height, GOLD_DARK + (1.0,))]
    for i, fill in enumerate((COD1_DISC, UO_DISC, COD2_DISC)):
        layers += emblem(16 + 27 * i, 30, 13, *fill, with_two=i == 2)

    left = 92
    name = text('>Zarn< Ruvu', left, 6, 3, vertical((252, 224, 140), GOLD, 6, 27))
    layers += [shifted(name, 1, 1, (0, 0, 0, 0.7)), name,
               rect(left, 31, width - 8, 32, GOLD + (0.6,)),
               text('MapInfo for Call of Duty map archives', left, 35, 1,
                    (236, 232, 224, 1.0)),
               text('zarn.example.org/mapinfo', left, 47, 1, (214, 180, 104, 1.0))]
    return render(width, height, layers, samples=4)


PICTURES = [
    ('yes.png', yes_picture, True),
    ('no.png', no_picture, True),
    ('cod1.png', cod1_picture, True),
    ('cod2.png', cod2_picture, True),
    ('banner.png', banner_picture, False),
]


# --- The installer's pictures -------------------------------------------------

# The icon's sizes: those Windows asks for in its lists, on the taskbar, in
# Explorer's large views and its largest; the largest is stored as PNG, as
# Windows' own icons are, the others as bitmaps.
ICON_SIZES = (16, 32, 48, 256)
PNG_ICON_SIZE = 256


def icon_picture(size):
    """The emblem of the first game alone, filling the icon."""
    return render(size, size, emblem(size / 2, size / 2, size * 0.49, *COD1_DISC),
                  samples=8 if size < PNG_ICON_SIZE else 4)


def icon_bitmap(image):
    """An icon image as a 32-bit bitmap: its header with the height of the colour
    and the mask rows together, the colour rows bottom up (BGRA), then the mask,
    one bit per pixel, set where the pixel is transparent, each row padded to 32
    bits."""
    height, width = len(image), len(image[0])
    header = struct.pack('<IiiHHIIiiII', 40, width, 2 * height, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b''.join(bytes((b, g, r, a)) for row in reversed(image) for r, g, b, a in row)
    stride = (width + 31) // 32 * 4
    mask = bytearray()
    for row in reversed(image):
        bits = bytearray(stride)
        for x, pixel in enumerate(row):
            if pixel[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + colour + bytes(mask)


def encode_ico(images):
    """An .ico file of square RGBA images, each 32 bits per pixel."""
    entries, data = [], []
    offset = 6 + 16 * len(images)
    for image in images:
        size = len(image)
        body = encode_png(image, True) if size >= PNG_ICON_SIZE else icon_bitmap(image)
        # A side of 256 is written as 0.
        side = size % 256
        entries.append(struct.pack('<BBBBHHII', side, side, 0, 0, 1, 32, len(body), offset))
        data.append(body)
        offset += len(body)
    return struct.pack('<HHH', 0, 1, len(images)) + b''.join(entries) + b''.join(data)


def encode_bmp(image):
    """A 24-bit bitmap, rows bottom up, each padded to 4 bytes."""
    height, width = len(image), len(image[0])
    pad = bytes(-width * 3 % 4)
    pixels = b''.join(b''.join(bytes((b, g, r)) for r, g, b, _ in row) + pad
                      for row in reversed(image))
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return struct.pack('<2sIHHI', b'BM', 14 + len(info) + len(pixels), 0, 0, 14 + len(info)) + info + pixels


def dark_ground(width, height):
    """The banner's ground: a dark brown fade."""
    return rect(0, 0, width, height, vertical((44, 38, 34), (18, 16, 15), 0, height))


def header_picture():
    """150 x 57 beside the installer's page titles: the emblem, MapInfo and the
    maker's name on the banner's ground, with its gold rule below."""
    width, height = 150, 57
    layers = [dark_ground(width, height),
              rect(0, height - 2, width, height, GOLD + (1.0,)),
              rect(0, height - 1, width, height, GOLD_DARK + (1.0,))]
    layers += emblem(29, 27.5, 21, *COD1_DISC)
    left = 60
    name = text('MapInfo', left, 10, 2, vertical((252, 224, 140), GOLD, 10, 24))
    layers += [shifted(name, 1, 1, (0, 0, 0, 0.7)), name,
               rect(left, 32, width - 6, 33, GOLD + (0.6,)),
               text('>Zarn< Ruvu', left, 37, 1, (214, 180, 104, 1.0))]
    return render(width, height, layers, samples=4)


def welcome_picture():
    """164 x 314 at the left of the welcome and finish pages: the emblem large,
    the three games' emblems below it, the name and the address, on the
    banner's ground with a gold rule at its right edge."""
    width, height = 164, 314
    layers = [dark_ground(width, height),
              rect(width - 2, 0, width, height, GOLD + (1.0,)),
              rect(width - 1, 0, width, height, GOLD_DARK + (1.0,))]
    centre = (width - 2) / 2
    layers += emblem(centre, 82, 54, *COD1_DISC)
    for i, fill in enumerate((COD1_DISC, UO_DISC, COD2_DISC)):
        layers += emblem(centre + 34 * (i - 1), 176, 14, *fill, with_two=i == 2)

    def centred(string, top, scale, paint):
        return text(string, centre - len(text_bitmap(string)[0]) * scale / 2, top, scale, paint)

    name = centred('MapInfo', 210, 3, vertical((252, 224, 140), GOLD, 210, 231))
    layers += [shifted(name, 1, 1, (0, 0, 0, 0.7)), name,
               rect(16, 244, width - 18, 245, GOLD + (0.6,)),
               centred('>Zarn< Ruvu', 254, 2, (236, 232, 224, 1.0)),
               centred('zarn.example.org/mapinfo', 284, 1, (214, 180, 104, 1.0))]
    return render(width, height, layers, samples=4)


LIBRARY_ICON = 'zarnMapInfo.ico'
INSTALLER_PICTURES = [
    ('zarnMapInfo.ico', lambda: encode_ico([icon_picture(size) for size in ICON_SIZES])),
    ('header.bmp', lambda: encode_bmp(header_picture())),
    ('welcome.bmp', lambda: encode_bmp(welcome_picture())),
]


def main(argv):
    args = argv[1:]
    installer = args[:1] == ['--installer']
    if installer:
        args = args[1:]
    if len(args) != 1:
        sys.stderr.write('usage: make_pictures.py [--installer] OUTDIR\n')
        return 2
    outdir = args[0]
    os.makedirs(outdir, exist_ok=True)
    if installer:
        files = [(name, draw) for name, draw in INSTALLER_PICTURES]
    else:
        files = [(name, lambda draw=draw, alpha=alpha: encode_png(draw(), alpha))
                 for name, draw, alpha in PICTURES]
        # The library wears the installer's icon, for the file types it creates.
        files += [(name, draw) for name, draw in INSTALLER_PICTURES if name == LIBRARY_ICON]
    for name, make in files:
        with open(os.path.join(outdir, name), 'wb') as out:
            out.write(make())
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
