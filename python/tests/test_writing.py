"""Archives written entry by entry and whole folders packed, compared byte for byte with the
command line's pack of the same files."""
from __future__ import annotations

import os
import random
import shutil
import warnings

import pytest

import brindle
from arc_builder import TestEntry, build_archive
from folders import files_below

# The files of a mod, in the order they are packed (not the folder's own order).
FILES = [
    ("ui\\title.tex", b"repeated texture rows " * 400),
    ("data\\blob.0000ABCD", random.Random(5).randbytes(3000)),
    ("empty.tex", b""),
    ("ui\\menu.tex", bytes(range(256)) * 20),
]


def write_folder(folder, order_file):
    for path, data in FILES:
        target = folder.joinpath(*path.split("\\"))
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(data)
    order_file.write_bytes(b"".join(path.encode() + b"\r\n" for path, _ in FILES))


@pytest.mark.parametrize("platform", ["pc", "xbox", "ps3", "3ds"])
@pytest.mark.parametrize("version", [17, 7])
def test_a_writers_archive_is_the_command_lines_pack(tmp_path, cli, platform, version):
    write_folder(tmp_path / "mod", tmp_path / "order.txt")
    shutil.copytree(tmp_path / "mod", tmp_path / "copy")
    cli.succeed("-c", f"-{platform}", "-re6", "-v", str(version), "-txt", "-o", "cli.arc", "mod", "order.txt",
                cwd=tmp_path)

    with brindle.Writer(tmp_path / "written.arc", platform, version, game="re6") as writer:
        for path, data in FILES:
            if path.endswith(".tex"):
                writer.add(path.replace("\\", "/"), data)
            else:
                writer.add_file(path, tmp_path.joinpath("mod", *path.split("\\")))
        assert not (tmp_path / "written.arc").exists()
    packed = brindle.pack(tmp_path / "copy", tmp_path / "packed.arc", platform=platform, version=version,
                          game="re6", order=tmp_path / "order.txt", jobs=2)

    expected = (tmp_path / "cli.arc").read_bytes()
    assert (tmp_path / "written.arc").read_bytes() == expected
    assert packed == str(tmp_path / "packed.arc")
    assert (tmp_path / "packed.arc").read_bytes() == expected
    assert not [name for name in os.listdir(tmp_path) if name.endswith(".brindle-tmp")]


@pytest.mark.parametrize(
    "options, words",
    [
        ({"platform": "pc"}, ["-pc"]),
        ({"platform": "ps3", "compress": False}, ["-ps3", "-nocomp"]),
        ({"platform": "xbox", "always_compress": True}, ["-xbox", "-alwayscomp"]),
    ],
)
def test_pack_packs_a_folder_as_the_command_line_does(tmp_path, cli, options, words, monkeypatch):
    write_folder(tmp_path / "cli" / "mod", tmp_path / "order.txt")
    shutil.copytree(tmp_path / "cli" / "mod", tmp_path / "module" / "mod")
    said = cli.succeed("-c", *words, "mod", cwd=tmp_path / "cli").splitlines()
    monkeypatch.chdir(tmp_path / "module")
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        assert brindle.pack("mod", **options) == "mod.arc"
    expected = [line for line in said if line.startswith("Warning: ")]
    assert expected and [str(warning.message) for warning in caught] == expected
    assert all(warning.category is brindle.Warning and warning.filename == __file__ for warning in caught)
    assert (tmp_path / "module" / "mod.arc").read_bytes() == (tmp_path / "cli" / "mod.arc").read_bytes()
    # The folder's record too.
    assert files_below(tmp_path / "module" / "mod") == files_below(tmp_path / "cli" / "mod")


def test_a_folder_that_names_no_platform_raises_the_command_lines_error(tmp_path, cli):
    write_folder(tmp_path / "mod", tmp_path / "order.txt")
    with pytest.raises(brindle.Error) as raised:
        brindle.pack(tmp_path / "mod")
    assert str(raised.value).startswith(f"Error: No platform for packing {tmp_path / 'mod'}")
    assert not (tmp_path / "mod.arc").exists()


def test_a_writer_reads_back_as_its_entries(tmp_path):
    with brindle.Writer(tmp_path / "w.arc", "xbox", game="re6") as writer:
        for path, data in FILES:
            writer.add(path, data)
    with brindle.open(tmp_path / "w.arc", game="re6") as archive:
        assert archive.platform == "xbox"
        assert [(entry.path, archive.read(entry)) for entry in archive.entries] == FILES


def test_a_writer_left_by_an_exception_writes_nothing(tmp_path):
    with pytest.raises(RuntimeError):
        with brindle.Writer(tmp_path / "w.arc", "pc") as writer:
            writer.add("a.0000ABCD", b"data")
            raise RuntimeError("stop")
    assert os.listdir(tmp_path) == []


def test_a_writer_keeps_the_archive_that_was_there_until_it_closes(tmp_path):
    (tmp_path / "w.arc").write_bytes(b"the old archive")
    writer = brindle.Writer(tmp_path / "w.arc", "pc")
    writer.add("a.0000ABCD", b"new data")
    assert (tmp_path / "w.arc").read_bytes() == b"the old archive"
    writer.close()
    with brindle.open(tmp_path / "w.arc") as archive:
        assert archive.read("a.0000ABCD") == b"new data"
    writer.close()  # closed already: nothing more happens
    with pytest.raises(ValueError):
        writer.add("b.0000ABCD", b"")


@pytest.mark.parametrize(
    "adds, needle",
    [
        ([("same.0000ABCD", b"1"), ("same.0000ABCD", b"2")], "would have the same name and type"),
        ([("noextension", b"1")], "has no extension"),
    ],
)
def test_a_refused_entry_raises_the_writers_error(tmp_path, adds, needle):
    with pytest.raises(brindle.Error) as raised:
        with brindle.Writer(tmp_path / "w.arc", "pc") as writer:
            for path, data in adds:
                writer.add(path, data)
    assert str(raised.value).startswith("Error: ") and needle in str(raised.value)


def test_a_missing_file_raises_the_command_lines_error(tmp_path, cli):
    missing = tmp_path / "gone.tex"
    with pytest.raises(brindle.Error) as raised:
        with brindle.Writer(tmp_path / "w.arc", "pc") as writer:
            writer.add_file("gone.tex", missing)
    assert str(raised.value) == f"Error: Couldn't read {missing}."


@pytest.mark.parametrize("word", ["psp", "PC "])
def test_an_unknown_platform_is_a_value_error(tmp_path, word):
    with pytest.raises(ValueError):
        brindle.Writer(tmp_path / "w.arc", word)
    with pytest.raises(ValueError):
        brindle.open(build_archive([TestEntry("a", 1, b"")], "little"), word)
