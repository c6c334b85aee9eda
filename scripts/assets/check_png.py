#!/usr/bin/env python3
"""Checks that a PNG is 8-bit RGBA of the given size and carries no timestamp or text.

Usage: check_png.py FILE WIDTH HEIGHT
"""

import struct
import sys
import zlib


def main():
    path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    blob = open(path, "rb").read()
    assert blob[:8] == b"\x89PNG\r\n\x1a\n", "%s: not a PNG" % path
    chunks = []
    pos = 8
    while pos < len(blob):
        size, kind = struct.unpack_from(">I4s", blob, pos)
        payload = blob[pos + 8:pos + 8 + size]
        crc, = struct.unpack_from(">I", blob, pos + 8 + size)
        assert zlib.crc32(kind + payload) == crc, "%s: bad CRC in %r" % (path, kind)
        chunks.append((kind.decode("ascii"), payload))
        pos += 12 + size
    assert chunks[0][0] == "IHDR" and chunks[-1][0] == "IEND"
    w, h, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
    assert (w, h) == (width, height), "%s: %dx%d" % (path, w, h)
    assert (depth, colour) == (8, 6), "%s: bit depth %d, colour type %d" % (path, depth, colour)
    kinds = [k for k, _ in chunks]
    for unwanted in ("tIME", "tEXt", "zTXt", "iTXt"):
        assert unwanted not in kinds, "%s: carries %s" % (path, unwanted)
    print("%s: %d x %d, 8-bit RGBA, %d bytes, chunks %s"
          % (path, w, h, len(blob), " ".join(sorted(set(kinds), key=kinds.index))))


if __name__ == "__main__":
    main()
