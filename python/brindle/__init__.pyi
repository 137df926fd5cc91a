import os
from typing import BinaryIO, Iterable, List, Optional, Sequence, Union

from . import formats as formats

_Path = Union[str, os.PathLike[str]]
_Data = Union[bytes, bytearray, memoryview]

class Error(Exception):
    """A failed call; its text is the error line the command line prints."""

class Warning(UserWarning):
    """A warning line of the tool's."""

class Entry:
    path: str
    name_part: str
    type_hash: int
    extension: Optional[str]
    real_size: int
    stored_size: int
    kind: str
    index: int
    flags: int

class Archive:
    def __init__(
        self,
        source: Union[_Path, _Data],
        platform: Optional[str] = ...,
        *,
        game: Optional[str] = ...,
        compression: Optional[str] = ...,
        extension_correction: bool = ...,
    ) -> None: ...
    def __enter__(self) -> Archive: ...
    def __exit__(self, *exception: object) -> None: ...
    def close(self) -> None: ...
    @property
    def platform(self) -> str: ...
    @property
    def version(self) -> int: ...
    @property
    def entries(self) -> List[Entry]: ...
    def namelist(self) -> List[str]: ...
    def getinfo(self, path: str) -> Entry: ...
    def read(self, entry_or_path: Union[Entry, str]) -> bytes: ...
    def read_stored(self, entry_or_path: Union[Entry, str]) -> bytes: ...
    def test(self, jobs: int = ...) -> List[str]: ...
    def extract(
        self,
        folder: _Path,
        patterns: Optional[Sequence[str]] = ...,
        convert: Iterable[str] = ...,
        game: Optional[str] = ...,
        *,
        overwrite: bool = ...,
        order: bool = ...,
        jobs: int = ...,
        tex_version: str = ...,
        png: bool = ...,
        simple_gmd: bool = ...,
        rename_converted_tex: bool = ...,
    ) -> None: ...

def open(
    source: Union[_Path, _Data],
    platform: Optional[str] = ...,
    *,
    game: Optional[str] = ...,
    compression: Optional[str] = ...,
    extension_correction: bool = ...,
) -> Archive: ...

class Writer:
    def __init__(
        self,
        path: _Path,
        platform: str,
        version: int = ...,
        game: Optional[str] = ...,
        *,
        compression: Optional[str] = ...,
    ) -> None: ...
    def __enter__(self) -> Writer: ...
    def __exit__(self, kind: object, value: object, traceback: object) -> None: ...
    def add(self, path: str, data: _Data) -> None: ...
    def add_file(self, path: str, file: Union[_Path, BinaryIO]) -> None: ...
    def close(self) -> None: ...

def pack(
    folder: _Path,
    path: Optional[_Path] = ...,
    *,
    platform: Optional[str] = ...,
    version: int = ...,
    game: Optional[str] = ...,
    compression: Optional[str] = ...,
    compress: bool = ...,
    always_compress: bool = ...,
    fresh: bool = ...,
    order: Optional[_Path] = ...,
    convert: Iterable[str] = ...,
    jobs: int = ...,
    tex_version: str = ...,
    png: bool = ...,
    simple_gmd: bool = ...,
    rename_converted_tex: bool = ...,
) -> str: ...
