# SPDX-License-Identifier: GPL-3.0-or-later
"""A RIFF/WAVE file rewritten as RF64 by hand, for the reader's tests: export writes RF64 only
past 4 GiB, so the tests make small ones from small exports."""

import struct


def to_rf64(b):
    """b rewritten as RF64: a ds64 chunk right after "WAVE" holding the RIFF and data sizes and
    the frames, the 32-bit RIFF and data sizes set to 0xFFFFFFFF."""
    at, data_at, block = 12, None, 1
    while at + 8 <= len(b):
        size = struct.unpack_from("<I", b, at + 4)[0]
        if b[at:at + 4] == b"fmt ":
            block = struct.unpack_from("<H", b, at + 20)[0]
        elif b[at:at + 4] == b"data":
            data_at, data_size = at, size
        at += 8 + size + (size & 1)
    ds64 = b"ds64" + struct.pack("<IQQQI", 28, len(b) - 8 + 36, data_size, data_size // block, 0)
    out = bytearray(b"RF64\xff\xff\xff\xffWAVE" + ds64 + b[12:])
    struct.pack_into("<I", out, data_at + 36 + 4, 0xFFFFFFFF)
    return bytes(out)
