"""The command line's words for platforms, games and conversions, as the library's values."""
from __future__ import annotations

from typing import Iterable, Optional

from . import _brindle

PLATFORMS = {
    "pc": _brindle.Platform.Pc,
    "xbox": _brindle.Platform.Xbox,
    "ps3": _brindle.Platform.Ps3,
    "3ds": _brindle.Platform.ThreeDs,
}
PLATFORM_NAMES = {value: name for name, value in PLATFORMS.items()}

GAMES = {
    "dd": _brindle.Game.DragonsDogma,
    "rehd": _brindle.Game.ResidentEvilHd,
    "re0": _brindle.Game.ResidentEvil0,
    "re5": _brindle.Game.ResidentEvil5,
    "re6": _brindle.Game.ResidentEvil6,
    "rev": _brindle.Game.Revelations,
    "rev2": _brindle.Game.Revelations2,
    "dmc4": _brindle.Game.DevilMayCry4,
    "dmc4se": _brindle.Game.DevilMayCry4Se,
    "lp": _brindle.Game.LostPlanet,
    "umvc3": _brindle.Game.MarvelVsCapcom3,
    "allext": _brindle.Game.AllExtensions,
}

COMPRESSIONS = {"zlib": _brindle.CompressionKind.Zlib, "xmem": _brindle.CompressionKind.XMem}

TEX_VERSIONS = {
    "re5": _brindle.TexVersion.RE5,
    "re6": _brindle.TexVersion.RE6,
    "dmc4se": _brindle.TexVersion.DMC4SE,
}

CONVERSIONS = ("tex", "pla", "gmd", "xfs", "lot", "mod")

KIND_NAMES = {
    _brindle.EntryKind.Raw: "raw",
    _brindle.EntryKind.Zlib: "zlib",
    _brindle.EntryKind.XMem: "xmem",
}


def _chosen(table: dict, word: Optional[str], what: str, unset):
    if word is None:
        return unset
    try:
        return table[word.lower()]
    except (KeyError, AttributeError):
        raise ValueError(f"{word!r} is no {what}; one of: {', '.join(table)}") from None


def platform(word: Optional[str]) -> _brindle.Platform:
    return _chosen(PLATFORMS, word, "platform", _brindle.Platform.Unset)


def game(word: Optional[str]) -> _brindle.Game:
    return _chosen(GAMES, word, "game", _brindle.Game.None_)


def compression(word: Optional[str]) -> _brindle.CompressionKind:
    return _chosen(COMPRESSIONS, word, "compression kind", _brindle.CompressionKind.Unset)


def switches(
    convert: Iterable[str] = (),
    *,
    tex_version: str = "re6",
    png: bool = False,
    simple_gmd: bool = False,
    rename_converted_tex: bool = False,
) -> _brindle.ConversionSwitches:
    """The conversions named in convert ("tex", "gmd", ...) and the options that shape them."""
    chosen = _brindle.ConversionSwitches()
    if isinstance(convert, str):
        convert = (convert,)
    for name in convert:
        if name.lower() not in CONVERSIONS:
            raise ValueError(f"{name!r} is no conversion; one of: {', '.join(CONVERSIONS)}")
        setattr(chosen, name.lower(), True)
    chosen.tex_version = _chosen(TEX_VERSIONS, tex_version, "TEX layout", None)
    chosen.tex_as_png = png
    chosen.simple_gmd = simple_gmd
    chosen.rename_converted_tex = rename_converted_tex
    return chosen
