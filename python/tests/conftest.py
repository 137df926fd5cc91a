"""What the tests share: the command line built beside the module, run as a black box."""
from __future__ import annotations

import os
import pathlib
import subprocess
from typing import List

import pytest

# The build folder whose python/ holds the module under test; its app/brindle is the command
# line the module is compared with.
BUILD = pathlib.Path(os.environ.get("BRINDLE_BUILD", pathlib.Path(__file__).resolve().parents[2] / "build"))
SOURCE = pathlib.Path(__file__).resolve().parents[2]


class CommandLine:
    def __init__(self, program: pathlib.Path):
        self.program = program

    def run(self, *arguments: str, cwd: pathlib.Path) -> subprocess.CompletedProcess:
        return subprocess.run(
            [str(self.program), *arguments], cwd=cwd, capture_output=True, text=True, check=False
        )

    def succeed(self, *arguments: str, cwd: pathlib.Path) -> str:
        done = self.run(*arguments, cwd=cwd)
        assert done.returncode == 0, done.stdout + done.stderr
        return done.stdout

    def error_lines(self, *arguments: str, cwd: pathlib.Path) -> List[str]:
        done = self.run(*arguments, cwd=cwd)
        return [line for line in done.stdout.splitlines() if line.startswith("Error: ")]


@pytest.fixture(scope="session")
def cli() -> CommandLine:
    program = BUILD / "app" / "brindle"
    assert program.is_file(), f"{program} is not built"
    return CommandLine(program)

