#!/usr/bin/env python3
"""Draws Trelvin's logo and window icon: a sensor head with its measuring
rod across a blue badge, the position magnet on the rod in green and a
scale above it. Writes logo.png (99 x 87) and icon.png (64 x 64) beside this
script. Pure Python (zlib), 4 x 4 supersampling for smooth edges."""
import os
import struct
import zlib

SS = 4  # samples per pixel along each axis


def inside_round_rect(x, y, l, t, r, b, rad):
    if x < l or x > r or y < t or y > b:
        return False
    cx = min(max(x, l + rad), r - rad)
    cy = min(max(y, t + rad), b - rad)
    return (x - cx) ** 2 + (y - cy) ** 2 <= rad * rad


def shapes(w, h):
    """Shapes in unit coordinates (0..1 across the badge), painted in order."""
    blue_dark = (22, 58, 110, 255)
    blue = (36, 92, 160, 255)
    steel = (214, 220, 228, 255)
    steel_edge = (120, 130, 144, 255)
    head = (40, 44, 52, 255)
    green = (40, 200, 90, 255)
    white = (245, 248, 252, 255)
    out = []
    out.append(("rrect", (0.02, 0.02, 0.98, 0.98, 0.16), blue_dark))
    out.append(("rrect", (0.06, 0.06, 0.94, 0.94, 0.13), blue))
    # scale ticks above the rod
    for i in range(7):
        x = 0.30 + i * 0.09
        tall = 0.14 if i % 3 == 0 else 0.08
        out.append(("rect", (x - 0.012, 0.44 - tall, x + 0.012, 0.44), white))
    # the rod
    out.append(("rrect", (0.22, 0.53, 0.90, 0.65, 0.05), steel_edge))
    out.append(("rrect", (0.23, 0.545, 0.89, 0.635, 0.04), steel))
    # the sensor head on the left
    out.append(("rrect", (0.10, 0.46, 0.27, 0.72, 0.04), head))
    out.append(("rect", (0.13, 0.50, 0.24, 0.53), green))
    # the position magnet
    out.append(("rrect", (0.57, 0.47, 0.69, 0.71, 0.04), green))
    out.append(("rect", (0.615, 0.47, 0.645, 0.71), (20, 130, 60, 255)))
    # a "T" in the upper left corner
    out.append(("rect", (0.12, 0.12, 0.34, 0.17), white))
    out.append(("rect", (0.205, 0.12, 0.255, 0.36), white))
    return out


def render(w, h):
    items = shapes(w, h)
    rows = []
    for py in range(h):
        row = bytearray()
        for px in range(w):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SS):
                for sx in range(SS):
                    u = (px + (sx + 0.5) / SS) / w
                    v = (py + (sy + 0.5) / SS) / h
                    colour = (0, 0, 0, 0)
                    for kind, g, c in items:
                        if kind == "rect":
                            hit = g[0] <= u <= g[2] and g[1] <= v <= g[3]
                        else:
                            hit = inside_round_rect(u, v, *g)
                        if hit:
                            colour = c
                    a = colour[3] / 255.0
                    for k in range(3):
                        acc[k] += colour[k] * a
                    acc[3] += a
            n = SS * SS
            alpha = acc[3] / n
            if acc[3] > 0:
                rgb = [int(round(acc[k] / acc[3])) for k in range(3)]
            else:
                rgb = [0, 0, 0]
            row += bytes(rgb + [int(round(alpha * 255))])
        rows.append(bytes(row))
    return rows


def write_png(path, w, h, rows):
    raw = b"".join(b"\x00" + r for r in rows)

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for name, w, h in (("logo.png", 99, 87), ("icon.png", 64, 64)):
        write_png(os.path.join(here, name), w, h, render(w, h))
