from typing import Dict, List, Optional, Union

_Data = Union[bytes, bytearray, memoryview]

def names() -> List[str]: ...
def export(
    kind: str,
    data: _Data,
    *,
    name: str = ...,
    name_part: Optional[str] = ...,
    platform: str = ...,
    tex_version: str = ...,
    png: bool = ...,
    simple_gmd: bool = ...,
    rename_converted_tex: bool = ...,
) -> Dict[str, bytes]: ...
def import_(
    kind: str,
    files: Dict[str, _Data],
    old: Optional[_Data] = ...,
    *,
    name: str = ...,
    name_part: Optional[str] = ...,
    platform: str = ...,
    tex_version: str = ...,
    png: bool = ...,
    simple_gmd: bool = ...,
    rename_converted_tex: bool = ...,
) -> bytes: ...
