"""ARC archives and their resources, for scripts, in the manner of zipfile and tarfile.

    with brindle.open("s401.arc", game="re6") as archive:
        for entry in archive.entries:
            print(entry.path, entry.real_size)
        data = archive.read("message\\greetings.gmd")

Archives are read with the platform detected as the command line detects it, unless one is
given ("pc", "xbox", "ps3", "3ds"); games are the command line's words ("re6", "dd", ...).
A call that fails raises brindle.Error with the tool's error line; the tool's warnings
become Python warnings of the category brindle.Warning. Reading, extracting, testing and
packing release the interpreter's lock, and the runs use the tool's workers (jobs=, 0 for
one per core).
"""
from __future__ import annotations

import dataclasses
import os
from typing import BinaryIO, Iterable, List, Optional, Sequence, Union

from . import _brindle, _choices, formats
from ._brindle import Error, Warning

__all__ = ["Archive", "Entry", "Error", "Warning", "Writer", "formats", "open", "pack"]

PathLike = Union[str, "os.PathLike[str]"]


def _entry_path(path: str) -> str:
    # Entry paths are backslash paths whatever the system; scripts may write either.
    return path.replace("/", "\\")


@dataclasses.dataclass(frozen=True)
class Entry:
    """One entry of an archive's table."""

    path: str  # the file extraction writes for it, below the archive's folder
    name_part: str  # the extension, or the type hash's text when no table names it
    type_hash: int
    extension: Optional[str]  # the extension a game's table gives the type, or None
    real_size: int
    stored_size: int
    kind: str  # "raw", "zlib" or "xmem"
    index: int  # in the archive's table
    flags: int  # of the size word
    _record: _brindle.ArcRecord = dataclasses.field(repr=False, compare=False)

    @classmethod
    def _of(cls, record: _brindle.ArcRecord) -> "Entry":
        named = record.name_part.upper() != f"{record.type_hash:08X}"
        return cls(
            path=record.path,
            name_part=record.name_part,
            type_hash=record.type_hash,
            extension=record.name_part if named else None,
            real_size=record.real_size,
            stored_size=record.stored_size,
            kind=_choices.KIND_NAMES[record.kind],
            index=record.index,
            flags=record.flags,
            _record=record,
        )


def _read_options(platform, game, compression, extension_correction) -> _brindle.ReadOptions:
    options = _brindle.ReadOptions()
    options.platform = _choices.platform(platform)
    options.game = _choices.game(game)
    options.compression = _choices.compression(compression)
    # Without a game there is no table to correct an extension by, as the command line has it.
    options.extension_correction = extension_correction and game is not None
    return options


class Archive:
    """An archive open for reading; from several threads at once, too."""

    def __init__(
        self,
        source: Union[PathLike, bytes, bytearray, memoryview],
        platform: Optional[str] = None,
        *,
        game: Optional[str] = None,
        compression: Optional[str] = None,
        extension_correction: bool = True,
    ):
        self._reading = dict(platform=platform, game=game, compression=compression,
                             extension_correction=extension_correction)
        self._options = _read_options(**self._reading)
        if isinstance(source, (bytes, bytearray, memoryview)):
            self._bytes: Optional[bytes] = bytes(source)
            self._path: Optional[str] = None
            self._reader = _brindle.Reader.open_bytes(self._bytes, self._options)
        else:
            self._bytes = None
            self._path = os.fspath(source)
            self._reader = _brindle.Reader.open_path(self._path, self._options)
        self._entries = [Entry._of(record) for record in self._reader.records]
        self._by_path = {entry.path.lower(): entry for entry in reversed(self._entries)}

    def __enter__(self) -> "Archive":
        return self

    def __exit__(self, *exception) -> None:
        self.close()

    def close(self) -> None:
        self._reader = None

    def _open_reader(self) -> _brindle.Reader:
        if self._reader is None:
            raise ValueError("the archive is closed")
        return self._reader

    @property
    def platform(self) -> str:
        """What the archive was read as: "pc", "xbox", "ps3" or "3ds"."""
        return _choices.PLATFORM_NAMES[self._open_reader().platform]

    @property
    def version(self) -> int:
        return self._open_reader().version

    @property
    def entries(self) -> List[Entry]:
        """The table's entries, in its order."""
        return list(self._entries)

    def namelist(self) -> List[str]:
        return [entry.path for entry in self._entries]

    def getinfo(self, path: str) -> Entry:
        """The entry extraction writes to path (either separator, any letter case)."""
        try:
            return self._by_path[_entry_path(path).lower()]
        except KeyError:
            raise KeyError(f"There is no entry {path!r} in the archive") from None

    def _entry(self, entry_or_path: Union[Entry, str]) -> Entry:
        return entry_or_path if isinstance(entry_or_path, Entry) else self.getinfo(entry_or_path)

    def read(self, entry_or_path: Union[Entry, str]) -> bytes:
        """The entry's file contents, expanded."""
        return self._open_reader().read(self._entry(entry_or_path)._record)

    def read_stored(self, entry_or_path: Union[Entry, str]) -> bytes:
        """The entry's data as the archive stores it."""
        return self._open_reader().read_stored(self._entry(entry_or_path)._record)

    def test(self, jobs: int = 0) -> List[str]:
        """Expands every entry in memory; the error line of each that failed, in table order."""
        return self._open_reader().test(jobs)

    def extract(
        self,
        folder: PathLike,
        patterns: Optional[Sequence[str]] = None,
        convert: Iterable[str] = (),
        game: Optional[str] = None,
        *,
        overwrite: bool = False,
        order: bool = False,
        jobs: int = 0,
        **conversion_options,
    ) -> None:
        """Extracts into folder as "brindle -x -o folder" does: the entries that the patterns
        choose (every one without), converting those that convert names ("tex", "gmd", "xfs",
        "lot", "mod", "pla"), with the game's table (the one the archive was opened with,
        unless another is given). Options: overwrite (-y), order (-txt), tex_version, png,
        simple_gmd, rename_converted_tex. An archive opened from bytes has no name: its folder
        gets no record (".brindle"), no order file is written, and its entries are read
        with the game it was opened with."""
        self._open_reader()
        options = _brindle.ExtractOptions()
        options.reading = self._options if game is None else _read_options(**{**self._reading, "game": game})
        options.output_folder = os.fspath(folder)
        options.patterns = list(patterns or [])
        options.conversions = _choices.switches(convert, **conversion_options)
        options.overwrite_edits = overwrite
        options.write_file_order = order
        options.workers = jobs
        if self._path is not None:
            _brindle.extract(self._path, options)
        else:
            self._open_reader().extract(options)


def open(
    source: Union[PathLike, bytes, bytearray, memoryview],
    platform: Optional[str] = None,
    **options,
) -> Archive:
    """Opens an archive from a path or from its bytes. Options: game, compression
    ("zlib", "xmem"), extension_correction."""
    return Archive(source, platform, **options)


class Writer:
    """Builds a new archive: entries are added in order, and close() writes it under a
    temporary name and renames it into place. Leaving a with block by an exception writes
    nothing."""

    def __init__(
        self,
        path: PathLike,
        platform: str,
        version: int = 17,
        game: Optional[str] = None,
        *,
        compression: Optional[str] = None,
    ):
        target = _brindle.ArchiveTarget()
        target.platform = _choices.platform(platform)
        target.compression = _choices.compression(compression)
        target.version = version
        self._writer: Optional[_brindle.Writer] = _brindle.Writer(os.fspath(path), target, _choices.game(game))

    def __enter__(self) -> "Writer":
        return self

    def __exit__(self, kind, value, traceback) -> None:
        if kind is None:
            self.close()
        else:
            self._writer = None

    def _open_writer(self) -> _brindle.Writer:
        if self._writer is None:
            raise ValueError("the writer is closed")
        return self._writer

    def add(self, path: str, data: Union[bytes, bytearray, memoryview]) -> None:
        """An entry of these contents; path is below the archive, with its extension."""
        self._open_writer().add(_entry_path(path), bytes(data))

    def add_file(self, path: str, file: Union[PathLike, BinaryIO]) -> None:
        """An entry with the contents of a file, named by its path or open for reading."""
        if hasattr(file, "read"):
            self.add(path, file.read())
        else:
            self._open_writer().add_file(_entry_path(path), os.fspath(file))

    def close(self) -> None:
        """Writes the archive; a writer already closed does nothing."""
        if self._writer is not None:
            writer, self._writer = self._writer, None
            writer.finish()


def pack(
    folder: PathLike,
    path: Optional[PathLike] = None,
    *,
    platform: Optional[str] = None,
    version: int = 17,
    game: Optional[str] = None,
    compression: Optional[str] = None,
    compress: bool = True,
    always_compress: bool = False,
    fresh: bool = False,
    order: Optional[PathLike] = None,
    convert: Iterable[str] = (),
    jobs: int = 0,
    **conversion_options,
) -> str:
    """Packs the folder as "brindle -c" does, into path (the folder's name and ".arc"
    without), and gives the archive's path. Options as the command line's: platform
    (needed: the library takes none from the folder's record or the archive replaced),
    version (-v),
    game, compression, compress=False (-nocomp), always_compress (-alwayscomp), fresh
    (-fresh), order (the order file, -txt), convert and its options (as Archive.extract)."""
    folder = os.fspath(folder)
    options = _brindle.PackOptions()
    options.target.platform = _choices.platform(platform)
    options.target.compression = _choices.compression(compression)
    options.target.version = version
    options.game = _choices.game(game)
    options.compress = compress
    options.always_compress = always_compress
    options.keep_unchanged_data = not fresh
    options.file_order_path = os.fspath(order) if order is not None else ""
    options.archive_path = os.fspath(path) if path is not None else ""
    options.conversions = _choices.switches(convert, **conversion_options)
    options.workers = jobs
    _brindle.pack(folder, options)
    return options.archive_path or folder.rstrip("/" + os.sep) + ".arc"

