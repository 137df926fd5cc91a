"""The files of a folder, to compare what two runs wrote."""
from __future__ import annotations

import pathlib
from typing import Dict


def files_below(folder: pathlib.Path) -> Dict[str, bytes]:
    """Every file below folder by its path relative to it, with its bytes."""
    return {
        path.relative_to(folder).as_posix(): path.read_bytes()
        for path in sorted(folder.rglob("*"))
        if path.is_file()
    }
