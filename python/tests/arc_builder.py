"""Builds ARC archives byte by byte for the tests, independently of the writer under test:
an 8-byte header, an 80-byte record per entry, then the entries' stored data."""
from __future__ import annotations

import dataclasses
import struct
import zlib
from typing import List, Optional

from brindle import _brindle

# The XMem window the consoles' archives are written with.
ARCHIVE_WINDOW = 32768


@dataclasses.dataclass
class TestEntry:
    __test__ = False  # a fixture, not a test class

    path: str  # without the extension
    type_hash: int
    content: bytes
    kind: str = "raw"  # how it is stored: "raw", "zlib" or "xmem"
    stored: Optional[bytes] = None  # bytes stored as they are, in place of the builder's own
    flags: int = 2


def stored_bytes(entry: TestEntry) -> bytes:
    if entry.stored is not None:
        return entry.stored
    if entry.kind == "zlib":
        return zlib.compress(entry.content, 6)
    if entry.kind == "xmem":
        return _brindle.xmem_compress(entry.content, ARCHIVE_WINDOW)
    return entry.content


def build_archive(entries: List[TestEntry], layout: str, version: int = 7) -> bytes:
    """layout: "little" (PC), "big" (Xbox 360, PS3) or "3ds": the little-endian header,
    four more bytes, and the table in big-endian order, as 3DS archives are read."""
    header_order = ">" if layout == "big" else "<"
    table_order = "<" if layout == "little" else ">"
    out = bytearray(b"\0CRA" if layout == "big" else b"ARC\0")
    out += struct.pack(header_order + "HH", version, len(entries))
    if layout == "3ds":
        out += bytes(4)
    offset = len(out) + 80 * len(entries)
    data = bytearray()
    for entry in entries:
        stored = stored_bytes(entry)
        real = len(entry.content)
        size_word = real | entry.flags << 29 if layout == "little" else real << 3 | entry.flags
        out += entry.path.encode().ljust(64, b"\0")[:64]
        out += struct.pack(table_order + "IIII", entry.type_hash, len(stored), size_word, offset + len(data))
        data += stored
    return bytes(out + data)
