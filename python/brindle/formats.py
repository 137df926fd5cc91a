"""The resource converters, one for each row of the tool's converter table: "TEX to DDS",
"TEX to TGA", "GMD", "XFS", "LOT", "MOD" and "PLA" (names() lists them). An export turns a
resource into the files extraction writes beside it, by the part of their name after the
resource's base name (".dds", ".txt", ".xml"); an import turns those files (and the old
resource, where the format patches it) back into the resource. Nothing here touches a file
of the caller's."""
from __future__ import annotations

from typing import Dict, List, Optional, Union

from . import _brindle, _choices

__all__ = ["export", "import_", "names"]

Data = Union[bytes, bytearray, memoryview]

# The conversion switch each row is chosen by, and the name part its resources have.
_ROW_SWITCHES = {"TEX to DDS": "tex", "TEX to TGA": "tex", "PLA": "pla"}


def names() -> List[str]:
    """Every row's name, in the table's order."""
    return _brindle.format_names()


def _row(kind: str) -> str:
    for name in names():
        if name.lower() == kind.lower():
            return name
    raise ValueError(f"{kind!r} is no converter; one of: {', '.join(names())}")


def _settings(row: str, platform: str, options) -> _brindle.ConvertSettings:
    settings = _brindle.ConvertSettings()
    settings.platform = _choices.platform(platform)
    settings.switches = _choices.switches((_ROW_SWITCHES.get(row, row.lower()),), **options)
    return settings


def export(
    kind: str,
    data: Data,
    *,
    name: str = "resource",
    name_part: Optional[str] = None,
    platform: str = "pc",
    **options,
) -> Dict[str, bytes]:
    """The files the row kind makes of the resource data (named name and name_part, by
    default the row's extension), by suffix. Options: tex_version ("re5", "re6",
    "dmc4se"), png (textures as PNG), simple_gmd, rename_converted_tex."""
    row = _row(kind)
    part = name_part if name_part is not None else _ROW_SWITCHES.get(row, row.lower())
    files = _brindle.export(row, name, part, bytes(data), _settings(row, platform, options))
    return dict(files)


def _import_names(name: str, part: str, files: Dict[str, bytes]):
    # The rows that keep the resource's whole name (XFS, LOT, MOD) export "thing" and "sdl"
    # as "thing" + ".sdl.xml", which their import reads as "thing.sdl" + ".xml".
    prefix = f".{part}."
    if files and all(suffix.startswith(prefix) for suffix in files):
        return f"{name}.{part}", [(suffix[len(prefix) - 1 :], data) for suffix, data in files.items()]
    return name, list(files.items())


def import_(
    kind: str,
    files: Dict[str, Data],
    old: Optional[Data] = None,
    *,
    name: str = "resource",
    name_part: Optional[str] = None,
    platform: str = "pc",
    **options,
) -> bytes:
    """The resource the row kind makes of files (by suffix, as export gives them for the same
    name and name_part) and, where the format patches it, of the old resource. Options as
    export's."""
    row = _row(kind)
    part = name_part if name_part is not None else _ROW_SWITCHES.get(row, row.lower())
    base, named = _import_names(name, part, {suffix: bytes(data) for suffix, data in files.items()})
    previous = bytes(old) if old is not None else None
    return _brindle.import_(row, base, named, previous, _settings(row, platform, options))
