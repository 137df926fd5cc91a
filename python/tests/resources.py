"""Resource files for the converters' tests, built field by field, and those the build's
example_resources program writes (a GMD, an RGBA texture and an XFS file)."""
from __future__ import annotations

import pathlib
import random
import struct
import subprocess
from typing import Dict

TEX_MAGIC = 0x00584554


def xbox_dxt1_tex(width: int = 128, height: int = 128) -> bytes:
    """A big-endian TEX in the RE6 layout: one DXT1 level of solid-coloured blocks, which
    decode to colours the encoder gives back exactly."""
    rng = random.Random(11)
    blocks = b"".join(struct.pack(">HHI", colour, colour, 0) for colour in
                      (rng.randrange(0x10000) for _ in range(width // 4 * height // 4)))
    dimensions = 1 | (width // 4) << 8 | (height // 2) << 20  # one level
    header = struct.pack(">IIII", TEX_MAGIC, 0x8000002A, dimensions, 0x01C81309)
    return header + struct.pack(">I", 20) + blocks


def lot_file() -> bytes:
    """Two placement entries: of type 3 (no type-specific bytes) and of type 27 (one)."""
    def entry(number, kind, extra, type_name):
        return (
            struct.pack("<II", number, kind) + bytes(extra) + struct.pack("<i", -5) + bytes([1, 2, 3, 4, 5, 6, 7])
            + struct.pack("<3i", 10, 20, 30) + bytes([8, 9, 10]) + struct.pack("<i", 40) + b"name\0"
            + bytes([11]) + struct.pack("<2i", 50, 60) + struct.pack("<10i", *range(70, 80)) + type_name + b"\0"
            + struct.pack("<i", 90) + struct.pack("<5f", 1.5, -2.25, 3.0, 0.5, 0.25) + struct.pack("<i", 91)
            + struct.pack("<4f", 1.0, 1.0, 2.0, 0.0) + bytes([12])
        )

    return b"lot\0" + struct.pack("<II", 1, 2) + entry(0, 3, [], b"em0100") + entry(1, 27, [200], b"em5000")


MOD_MESH_OFFSET = 128


def mod_file(meshes: int = 2) -> bytes:
    """A 128-byte MOD header and its mesh records of 48 bytes."""
    header = bytearray(128)
    struct.pack_into("<hhhh", header, 4, 210, 3, meshes, 4)
    struct.pack_into("<12i", header, 12, *range(100, 112))
    struct.pack_into("<i", header, 48, MOD_MESH_OFFSET)
    struct.pack_into("<12f", header, 64, *[float(i) / 4 for i in range(12)])
    records = b"".join(
        struct.pack("<hhBhBBBBBIIIIII", 1, 300 + i, 2, 7 + i, 1, 3, 4, 24, 5, 10, 20, 30, 40, 50, 60)
        + struct.pack("<BBhhhI", 6, 7, i, -1, 99, 0xABCDEF00 + i)
        for i in range(meshes)
    )
    return bytes(header) + records


def example_resources(build: pathlib.Path, folder: pathlib.Path) -> Dict[str, bytes]:
    """The example's files by extension: "gmd", "tex" and "sdl" (an XFS file)."""
    subprocess.run([str(build / "tests" / "example_resources"), str(folder)], check=True, capture_output=True)
    return {path.suffix[1:]: path.read_bytes() for path in folder.rglob("*") if path.is_file()}
