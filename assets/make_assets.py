#!/usr/bin/env python3
"""Draws Kuvra's artwork and writes it into this folder.

    python3 assets/make_assets.py            # rewrite every file
    python3 assets/make_assets.py --preview DIR
                                             # also write 8x enlarged copies to DIR for a look

Standard library only, so the result is the same on every machine:
- 0.gif, 1.gif: the 2 x 12 slot pictures of the chart. "0.gif" marks a slot in which the PC was in
  use (screen saver not running) and is a strong blue; "1.gif" marks a slot in which the screen
  saver ran and is a pale blue, still darker than the row background #D5E6FF, so it does not
  vanish into an empty cell.
- kuvra.svg: the icon, a pale round clock face with a rim; the four hour marks and the two hands
  are cut out (transparent).
- kuvra.png (32 x 32) and hicolor/NxN/apps/kuvra.png: the same drawing rasterised with alpha.
- kuvra.ico: one 32 x 32 image, 8 bits per pixel with a 256-entry palette and a 1-bit
  transparency mask, as the program file and its window use it.
"""

import math
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# Slot pictures.
SLOT_WIDTH, SLOT_HEIGHT = 2, 12
IN_USE_COLOUR = (0x1F, 0x5F, 0xC8)    # 0.gif: strong blue
SAVER_COLOUR = (0x9C, 0xBF, 0xEE)     # 1.gif: pale blue

# Icon, in units of the half size: the centre is (0, 0), the edge of the square is at 1, y grows
# downwards as in the pictures.
FACE_RADIUS = 0.94
RIM_WIDTH = 0.11
RIM_COLOUR = (0x3E, 0x6F, 0xB8)
FACE_CENTRE_COLOUR = (0xFA, 0xFC, 0xFF)
FACE_EDGE_COLOUR = (0xD5, 0xE6, 0xFF)
MARK_INNER, MARK_OUTER, MARK_WIDTH = 0.52, 0.72, 0.15
# Hands at ten past ten: the hour hand towards about 10, the minute hand towards 2.
HOUR_ANGLE, HOUR_LENGTH, HOUR_WIDTH = -55.0, 0.40, 0.16
MINUTE_ANGLE, MINUTE_LENGTH, MINUTE_WIDTH = 60.0, 0.60, 0.12
HUB_RADIUS = 0.13

HICOLOR_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def hand_end(angle_degrees, length):
    """End point of a hand; the angle is clockwise from 12 o'clock."""
    a = math.radians(angle_degrees)
    return (length * math.sin(a), -length * math.cos(a))


def cutouts():
    """The transparent shapes as capsules (segment start, segment end, width)."""
    shapes = []
    for angle in (0.0, 90.0, 180.0, 270.0):
        shapes.append((hand_end(angle, MARK_INNER), hand_end(angle, MARK_OUTER), MARK_WIDTH))
    shapes.append(((0.0, 0.0), hand_end(HOUR_ANGLE, HOUR_LENGTH), HOUR_WIDTH))
    shapes.append(((0.0, 0.0), hand_end(MINUTE_ANGLE, MINUTE_LENGTH), MINUTE_WIDTH))
    shapes.append(((0.0, 0.0), (0.0, 0.0), 2 * HUB_RADIUS))
    return shapes


def segment_distance(px, py, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    cx, cy = ax + t * dx, ay + t * dy
    return math.hypot(px - cx, py - cy)


def icon_sample(x, y, shapes):
    """Colour of the drawing at one point, or None where it is transparent."""
    r = math.hypot(x, y)
    if r > FACE_RADIUS:
        return None
    for a, b, width in shapes:
        if segment_distance(x, y, a, b) <= width / 2:
            return None
    if r > FACE_RADIUS - RIM_WIDTH:
        return RIM_COLOUR
    t = r / (FACE_RADIUS - RIM_WIDTH)
    return tuple(round(c + (e - c) * t * t) for c, e in zip(FACE_CENTRE_COLOUR, FACE_EDGE_COLOUR))


def render_icon(size, samples=6):
    """RGBA rows of the icon at size x size, each pixel averaged over samples x samples points."""
    shapes = cutouts()
    rows = []
    for j in range(size):
        row = []
        for i in range(size):
            total = [0, 0, 0]
            hits = 0
            for sj in range(samples):
                y = ((j + (sj + 0.5) / samples) / size) * 2 - 1
                for si in range(samples):
                    x = ((i + (si + 0.5) / samples) / size) * 2 - 1
                    colour = icon_sample(x, y, shapes)
                    if colour is not None:
                        hits += 1
                        for k in range(3):
                            total[k] += colour[k]
            n = samples * samples
            if hits == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(round(t / hits) for t in total) + (round(255 * hits / n),))
        rows.append(row)
    return rows


def png_bytes(rows):
    height, width = len(rows), len(rows[0])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def gif_bytes(width, height, colour):
    """A one-colour GIF89a. Two-entry global table; every pixel is index 0.

    The image data is LZW with a minimum code size of 2: clear code 4, end code 5. Sending a
    clear code before every pixel keeps every code at 3 bits and needs no dictionary.
    """
    codes = []
    for _ in range(width * height):
        codes += [4, 0]
    codes.append(5)
    bits, nbits, data = 0, 0, bytearray()
    for code in codes:
        bits |= code << nbits
        nbits += 3
        while nbits >= 8:
            data.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        data.append(bits & 0xFF)
    blocks = bytearray()
    for start in range(0, len(data), 255):
        piece = data[start:start + 255]
        blocks += bytes([len(piece)]) + piece
    return (b"GIF89a"
            + struct.pack("<HHBBB", width, height, 0x80, 0, 0)   # global table of 2 entries
            + bytes(colour) + b"\x00\x00\x00"
            + b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0)
            + b"\x02" + bytes(blocks) + b"\x00"
            + b"\x3b")


def ico_bytes(rows):
    """An ICO with one 8-bit palette image and its AND mask.

    Pixels at least half covered are opaque and keep their colour; the rest are masked out.
    """
    size = len(rows)
    palette = []
    index = {}
    pixels = []
    mask_rows = []
    for row in rows:
        indices = []
        mask = []
        for r, g, b, a in row:
            if a >= 128:
                colour = (r, g, b)
                if colour not in index:
                    index[colour] = len(palette)
                    palette.append(colour)
                indices.append(index[colour])
                mask.append(0)
            else:
                indices.append(0)
                mask.append(1)
        pixels.append(indices)
        mask_rows.append(mask)
    if len(palette) > 256:
        raise SystemExit("icon needs %d colours, an 8-bit icon holds 256" % len(palette))
    palette += [(0, 0, 0)] * (256 - len(palette))

    xor = bytearray()
    and_mask = bytearray()
    for indices, mask in zip(reversed(pixels), reversed(mask_rows)):   # bottom row first
        xor += bytes(indices) + b"\x00" * ((-size) % 4)
        line = bytearray()
        for start in range(0, size, 8):
            byte = 0
            for bit, m in enumerate(mask[start:start + 8]):
                byte |= m << (7 - bit)
            line.append(byte)
        and_mask += line + b"\x00" * ((-len(line)) % 4)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 8, 0,
                         len(xor) + len(and_mask), 0, 0, 256, 0)
    colours = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    image = header + colours + bytes(xor) + bytes(and_mask)
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack(
        "<BBBBHHII", size % 256, size % 256, 0, 0, 1, 8, len(image), 6 + 16)
    return directory + image


def svg_text():
    """The same drawing as one even-odd path per colour, so that renderers without masks (SVG
    Tiny, as icon themes read it) show the cut-outs too. The holes do not overlap one another:
    the hub and both hands form a single outline."""
    def pt(p):
        return "%.2f %.2f" % (128 * (1 + p[0]), 128 * (1 + p[1]))

    def add(p, q, k=1.0):
        return (p[0] + k * q[0], p[1] + k * q[1])

    def circle(r):
        r128 = 128 * r
        return "M %s A %.2f %.2f 0 1 1 %s A %.2f %.2f 0 1 1 %s Z " % (
            pt((r, 0.0)), r128, r128, pt((-r, 0.0)), r128, r128, pt((r, 0.0)))

    def unit(angle_degrees):
        return hand_end(angle_degrees, 1.0)

    def normal(u):
        return (-u[1], u[0])      # u turned a quarter towards growing polar angle

    def capsule(a, b, width):
        h = width / 2
        u = unit(math.degrees(math.atan2(b[0] - a[0], a[1] - b[1])))
        n = normal(u)
        return "M %s L %s A %.2f %.2f 0 0 1 %s L %s A %.2f %.2f 0 0 1 %s Z " % (
            pt(add(a, n, -h)), pt(add(b, n, -h)), 128 * h, 128 * h, pt(add(b, n, h)),
            pt(add(a, n, h)), 128 * h, 128 * h, pt(add(a, n, -h)))

    def hub_and_hands():
        hands = sorted(((HOUR_ANGLE, HOUR_LENGTH, HOUR_WIDTH / 2),
                        (MINUTE_ANGLE, MINUTE_LENGTH, MINUTE_WIDTH / 2)),
                       key=lambda hand: math.atan2(unit(hand[0])[1], unit(hand[0])[0]))
        r = HUB_RADIUS
        pieces = []
        polar = []
        for angle, length, h in hands:
            u = unit(angle)
            n = normal(u)
            t0 = math.sqrt(r * r - h * h)
            pieces.append((add((t0 * u[0], t0 * u[1]), n, -h), add((length * u[0], length * u[1]), n, -h),
                           add((length * u[0], length * u[1]), n, h), add((t0 * u[0], t0 * u[1]), n, h), h))
            polar.append(math.atan2(u[1], u[0]))
        path = "M %s " % pt(pieces[0][0])
        for i, (enter, out_low, out_high, leave, h) in enumerate(pieces):
            path += "L %s A %.2f %.2f 0 0 1 %s L %s " % (pt(out_low), 128 * h, 128 * h, pt(out_high), pt(leave))
            nxt = pieces[(i + 1) % len(pieces)]
            span = (polar[(i + 1) % len(pieces)] - polar[i]) % (2 * math.pi)
            large = 1 if span - math.asin(h / r) - math.asin(nxt[4] / r) > math.pi else 0
            path += "A %.2f %.2f 0 %d 1 %s " % (128 * r, 128 * r, large, pt(nxt[0]))
        return path + "Z "

    inner = FACE_RADIUS - RIM_WIDTH
    holes = "".join(capsule(a, b, w) for a, b, w in cutouts()[:4]) + hub_and_hands()
    hex_colour = "#%02X%02X%02X".__mod__
    middle = tuple(round(c + (e - c) * 0.25) for c, e in zip(FACE_CENTRE_COLOUR, FACE_EDGE_COLOUR))
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<!-- Kuvra's icon: a pale clock face; hour marks and hands are cut out. Written by make_assets.py. -->
<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width="256" height="256" viewBox="0 0 256 256">
  <defs>
    <radialGradient id="face" cx="128" cy="128" r="{128 * inner:.2f}" gradientUnits="userSpaceOnUse">
      <stop offset="0" stop-color="{hex_colour(FACE_CENTRE_COLOUR)}"/>
      <stop offset="0.5" stop-color="{hex_colour(middle)}"/>
      <stop offset="1" stop-color="{hex_colour(FACE_EDGE_COLOUR)}"/>
    </radialGradient>
  </defs>
  <path fill="url(#face)" fill-rule="evenodd" d="{circle(inner)}{holes.strip()}"/>
  <path fill="{hex_colour(RIM_COLOUR)}" fill-rule="evenodd" d="{circle(FACE_RADIUS)}{circle(inner).strip()}"/>
</svg>
"""


def enlarge(rows, factor):
    """Nearest-neighbour enlargement over a light checkerboard, for looking at the result."""
    out = []
    for j, row in enumerate(rows):
        for sub in range(factor):
            line = []
            for i, (r, g, b, a) in enumerate(row):
                for subi in range(factor):
                    y, x = j * factor + sub, i * factor + subi
                    bg = 200 if ((x // 4) + (y // 4)) % 2 else 160
                    line.append(tuple(round((c * a + bg * (255 - a)) / 255) for c in (r, g, b)) + (255,))
            out.append(line)
    return out


def write(path, data):
    full = os.path.join(HERE, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(data)


def main(argv):
    preview = None
    if len(argv) == 3 and argv[1] == "--preview":
        preview = argv[2]
    elif len(argv) != 1:
        raise SystemExit(__doc__)

    write("0.gif", gif_bytes(SLOT_WIDTH, SLOT_HEIGHT, IN_USE_COLOUR))
    write("1.gif", gif_bytes(SLOT_WIDTH, SLOT_HEIGHT, SAVER_COLOUR))
    write("kuvra.svg", svg_text().encode("utf-8"))
    rendered = {size: render_icon(size, 8 if size <= 64 else 4) for size in HICOLOR_SIZES}
    for size, rows in rendered.items():
        write("hicolor/%dx%d/apps/kuvra.png" % (size, size), png_bytes(rows))
    write("kuvra.png", png_bytes(rendered[32]))
    write("kuvra.ico", ico_bytes(rendered[32]))

    if preview:
        os.makedirs(preview, exist_ok=True)
        for size in (16, 32, 256):
            factor = max(1, 256 // size)
            with open(os.path.join(preview, "icon-%d.png" % size), "wb") as f:
                f.write(png_bytes(enlarge(rendered[size], factor)))
        ico_rows = [[(r, g, b, 255 if a >= 128 else 0) for r, g, b, a in row] for row in rendered[32]]
        with open(os.path.join(preview, "icon-ico.png"), "wb") as f:
            f.write(png_bytes(enlarge(ico_rows, 8)))
        bg = (0xD5, 0xE6, 0xFF, 255)
        strip = [[bg] * 4 + [IN_USE_COLOUR + (255,)] * 2 + [bg] * 2 + [SAVER_COLOUR + (255,)] * 2
                 + [bg] * 2 + [IN_USE_COLOUR + (255,)] * 2 + [bg] * 4 for _ in range(SLOT_HEIGHT)]
        strip = [[bg] * len(strip[0])] * 3 + strip + [[bg] * len(strip[0])] * 4
        with open(os.path.join(preview, "slots.png"), "wb") as f:
            f.write(png_bytes(enlarge(strip, 12)))


if __name__ == "__main__":
    main(sys.argv)
