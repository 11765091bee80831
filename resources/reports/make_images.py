#!/usr/bin/env python3
"""Writes the report pictures: the header picture (a plain grey JPEG) and the fifteen
statistics pictures (one-colour GIFs). Run from any folder; writes beside this script."""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "images")


def gif(width, height, rgb):
    """A GIF89a of one colour: a two-entry palette and LZW data of all zeros."""
    header = b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80, 0, 0)
    palette = bytes(rgb) + b"\xff\xff\xff"
    image = b"," + struct.pack("<HHHHB", 0, 0, width, height, 0)
    # LZW with a code size of 2: clear (4), one code 0 per pixel, end (5), 3-bit codes while
    # the table stays below 8 entries; a fresh clear every few codes keeps the width fixed.
    codes = []
    pixels = width * height
    while pixels > 0:
        codes.append(4)
        run = min(pixels, 2)
        codes.extend([0] * run)
        pixels -= run
    codes.append(5)
    bits = 0
    count = 0
    out = bytearray()
    for code in codes:
        bits |= code << count
        count += 3
        while count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            count -= 8
    if count:
        out.append(bits & 0xFF)
    blocks = bytearray()
    for start in range(0, len(out), 255):
        chunk = out[start:start + 255]
        blocks += bytes([len(chunk)]) + chunk
    return header + palette + image + b"\x02" + bytes(blocks) + b"\x00;"


def jpeg_grey(width, height):
    """A baseline greyscale JPEG whose every block is mid-grey: each block is a zero DC
    difference and an end-of-block, one bit each."""
    def segment(marker, payload):
        return b"\xff" + bytes([marker]) + struct.pack(">H", len(payload) + 2) + payload
    quant = segment(0xDB, b"\x00" + bytes([1] * 64))
    frame = segment(0xC0, struct.pack(">BHHB", 8, height, width, 1) + b"\x01\x11\x00")
    counts = bytes([1] + [0] * 15)
    huffman = segment(0xC4, b"\x00" + counts + b"\x00" + b"\x10" + counts + b"\x00")
    scan = segment(0xDA, b"\x01\x01\x00\x00\x3f\x00")
    blocks = ((width + 7) // 8) * ((height + 7) // 8)
    bits = "00" * blocks
    bits += "1" * (-len(bits) % 8)
    data = bytearray(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
    data = data.replace(b"\xff", b"\xff\x00")
    return b"\xff\xd8" + quant + frame + huffman + scan + bytes(data) + b"\xff\xd9"


def main():
    os.makedirs(HERE, exist_ok=True)
    with open(os.path.join(HERE, "VordaHeader.jpg"), "wb") as f:
        f.write(jpeg_grey(200, 40))
    for k in range(15):
        shade = (0x10 + k * 8, 0x4A + k * 4, 0x7B + k * 4)
        with open(os.path.join(HERE, "sitepropimage%d.gif" % k), "wb") as f:
            f.write(gif(16, 16, shade))


if __name__ == "__main__":
    main()
