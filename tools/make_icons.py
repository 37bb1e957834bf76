#!/usr/bin/env python3
"""Draws the Quillastro icon and writes the files under icons/ (Python standard library only).

The picture: an ink-blue ring (a "Q") with an amber quill nib as its tail, on a
near-white, fully opaque background. Run from anywhere; the outputs are committed:
  icons/32x32.png  icons/128x128.png  icons/128x128@2x.png  icons/icon.ico  icons/icon.icns
The 32x32 PNG (8-bit RGBA, 4,096 bytes of pixels) is also the default window
icon that the build embeds in the manifest.
"""
import math
import os
import struct
import zlib

BACKGROUND = (247, 246, 242)
INK = (43, 45, 110)
AMBER = (217, 142, 4)
SAMPLES = 4  # supersampling per axis


def shape_color(x, y):
    """Colour at the unit-square point (x, y), or None for background."""
    # Quill nib: a lens along the diagonal at the lower right (drawn over the ring).
    cx, cy = 0.70, 0.71
    ang = math.radians(45)
    dx, dy = x - cx, y - cy
    u = dx * math.cos(ang) + dy * math.sin(ang)
    v = -dx * math.sin(ang) + dy * math.cos(ang)
    if (u / 0.23) ** 2 + (v / 0.06) ** 2 <= 1.0:
        # The slit of the nib.
        if abs(v) < 0.008 and u < 0.10:
            return BACKGROUND
        return AMBER
    # Ring.
    r = math.hypot(x - 0.47, y - 0.46)
    if 0.215 <= r <= 0.31:
        return INK
    return None


def render(size):
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            acc = [0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    c = shape_color(x, y) or BACKGROUND
                    for i in range(3):
                        acc[i] += c[i]
            n = SAMPLES * SAMPLES
            row += bytes((round(acc[0] / n), round(acc[1] / n), round(acc[2] / n), 255))
        rows.append(bytes(row))
    return rows


def png(size):
    rows = render(size)
    raw = b"".join(b"\x00" + r for r in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA, not interlaced
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def ico(images):
    """ICO with PNG-compressed entries: images = [(size, png bytes)]."""
    head = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        blobs += data
        offset += len(data)
    return head + entries + blobs


def icns(images):
    """Apple icon image: images = [(type code, png bytes)]."""
    body = b"".join(code + struct.pack(">I", 8 + len(data)) + data for code, data in images)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = os.path.join(root, "icons")
    os.makedirs(out, exist_ok=True)
    p32, p64, p128, p256 = png(32), png(64), png(128), png(256)
    files = {
        "32x32.png": p32,
        "128x128.png": p128,
        "128x128@2x.png": p256,
        "icon.ico": ico([(32, p32), (64, p64), (128, p128), (256, p256)]),
        "icon.icns": icns([(b"icp5", p32), (b"icp6", p64), (b"ic07", p128), (b"ic08", p256)]),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        print(f"icons/{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
