#!/usr/bin/env python3
"""Wraps XMem streams in a cabinet so that cabextract can check their LZX data.

usage: xmem-cab.py WINDOW_BITS OUTPUT.cab STREAMS.xmem [STREAMS.xmem ...]

Each input holds one or more XMem streams back to back, each with its trailer. Every
stream becomes one folder (its own LZX stream) holding one file; each chunk becomes
one data block. `cabextract -p OUTPUT.cab` then writes the decoded files in order.
"""
import os
import struct
import sys


def read_streams(data):
    """Yields, for every stream, its list of (decoded length, chunk data)."""
    position = 0
    chunks = []
    while position < len(data):
        if data[position] == 0xFF:
            decoded, size = struct.unpack_from(">HH", data, position + 1)
            position += 5
            chunks.append((decoded, data[position:position + size]))
            yield chunks
            chunks = []
            position += size + 5  # the trailer
            continue
        (size,) = struct.unpack_from(">H", data, position)
        position += 2
        chunks.append((32768, data[position:position + size]))
        position += size


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    window_bits = int(sys.argv[1])
    output = sys.argv[2]
    streams = []
    for path in sys.argv[3:]:
        with open(path, "rb") as stream:
            for index, chunks in enumerate(read_streams(stream.read())):
                streams.append(("%s.%d" % (os.path.basename(path), index), chunks))

    header_size, folder_size = 36, 8
    files = b""
    for index, (name, chunks) in enumerate(streams):
        decoded = sum(length for length, _ in chunks)
        files += struct.pack("<IIHHHH", decoded, 0, index, 0x5A21, 0, 0x20) + name.encode() + b"\0"
    data_start = header_size + folder_size * len(streams) + len(files)

    folders = b""
    blocks = b""
    for _, chunks in streams:
        folders += struct.pack("<IHH", data_start + len(blocks), len(chunks), 3 | (window_bits << 8))
        for length, chunk in chunks:
            blocks += struct.pack("<IHH", 0, len(chunk), length) + chunk

    total = data_start + len(blocks)
    header = b"MSCF" + struct.pack("<IIIIIBBHHHHH", 0, total, 0, header_size + len(folders), 0, 3, 1,
                                   len(streams), len(streams), 0, 0, 0)
    with open(output, "wb") as cabinet:
        cabinet.write(header + folders + files + blocks)


if __name__ == "__main__":
    main()
