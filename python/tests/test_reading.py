"""Archives opened, listed, read, extracted and tested, compared with what the command line
makes of the same archives."""
from __future__ import annotations

import json
import random
import shutil
import threading
import zlib

import pytest

import brindle
import resources
from arc_builder import TestEntry, build_archive, stored_bytes
from conftest import BUILD
from folders import files_below

TEX_HASH = 0x241F5DEB  # "tex" in the games' tables

# name, layout, how its compressed entries are stored, what must name the platform
PLATFORMS = [
    ("pc", "little", "zlib", None),
    ("ps3", "big", "zlib", None),
    ("xbox", "big", "xmem", None),
    ("3ds", "3ds", "zlib", "3ds"),
]


def sample_entries(compressed: str):
    text = b"a" * 3000 + b"the end"
    return [
        TestEntry("message\\greet", TEX_HASH, text, compressed),
        TestEntry("noise", 0x00000001, random.Random(3).randbytes(500)),
        TestEntry("empty", 0x00000002, b""),
    ]


def platform_options(platform):
    return ["-" + platform] if platform else []


@pytest.mark.parametrize("name, layout, compressed, platform", PLATFORMS)
@pytest.mark.parametrize("source", ["path", "bytes"])
def test_entries_and_contents_are_what_the_command_line_extracts(
    tmp_path, cli, name, layout, compressed, platform, source
):
    entries = sample_entries(compressed)
    archive_path = tmp_path / "s401.arc"
    archive_path.write_bytes(build_archive(entries, layout))
    cli.succeed("-x", *platform_options(platform), "-o", "out", "s401.arc", cwd=tmp_path)
    extracted = {path: data for path, data in files_below(tmp_path / "out").items() if path != ".brindle"}
    listing = json.loads(cli.succeed("-l", "-json", *platform_options(platform), "s401.arc", cwd=tmp_path))

    opened = archive_path if source == "path" else archive_path.read_bytes()
    with brindle.open(opened, platform) as archive:
        assert archive.platform == name
        assert archive.version == listing["version"] == 7
        assert sorted(e.path.replace("\\", "/") for e in archive.entries) == sorted(extracted)
        for entry, built, listed in zip(archive.entries, entries, listing["entries"]):
            assert entry.path == listed["name"]
            assert (entry.kind, entry.real_size, entry.stored_size, entry.type_hash) == (
                listed["kind"], listed["realSize"], listed["compressedSize"], listed["filenameHash"])
            assert entry.kind == built.kind
            assert archive.read(entry) == extracted[entry.path.replace("\\", "/")] == built.content
            assert archive.read(entry.path) == built.content
            assert archive.read_stored(entry) == stored_bytes(built)
        assert archive.test() == []
    with pytest.raises(ValueError):
        archive.read(entries[0].path)


@pytest.mark.parametrize("game, extension", [(None, None), ("re6", "tex")])
def test_entries_name_their_extension_as_the_game_table_does(tmp_path, cli, game, extension):
    (tmp_path / "a.arc").write_bytes(build_archive(sample_entries("zlib"), "little"))
    listing = json.loads(cli.succeed("-l", "-json", *(["-" + game] if game else []), "a.arc", cwd=tmp_path))
    with brindle.open(tmp_path / "a.arc", game=game) as archive:
        first = archive.entries[0]
        assert first.path == listing["entries"][0]["name"]
        assert first.extension == extension
        assert first.path == "message\\greet." + first.name_part
        assert archive.getinfo("MESSAGE/greet." + first.name_part) == first
        assert archive.namelist() == [entry["name"] for entry in listing["entries"]]
        with pytest.raises(KeyError):
            archive.read("message\\greet")


@pytest.fixture(scope="module")
def mod_archive(tmp_path_factory):
    """The example's texture and messages beside the sample entries, as a Resident Evil 6
    archive on PC names them."""
    example = resources.example_resources(BUILD, tmp_path_factory.mktemp("example"))
    path = tmp_path_factory.mktemp("archive") / "s401.arc"
    with brindle.Writer(path, "pc", game="re6") as writer:
        writer.add("ui\\logo.tex", example["tex"])
        writer.add("message\\greetings.gmd", example["gmd"])
        for entry in sample_entries("zlib"):
            writer.add(f"{entry.path}.{entry.type_hash:08X}", entry.content)
    return path


# The arguments of Archive.extract, and the command line's words for them.
EXTRACTIONS = [
    ({}, []),
    ({"game": "re6"}, ["-re6"]),
    ({"patterns": ["**.00000001"]}, ["s401.arc", "**.00000001"]),
    ({"patterns": ["noise*", "ui\\*"], "game": "re6"}, ["-re6", "s401.arc", "noise*", "ui\\*"]),
    ({"convert": ("tex", "gmd"), "game": "re6"}, ["-re6", "-tex", "-gmd"]),
    ({"convert": ["tex"], "game": "re6", "png": True, "rename_converted_tex": True},
     ["-re6", "-tex", "-png", "-renameconvtex"]),
    ({"convert": "gmd", "game": "re6", "simple_gmd": True, "order": True}, ["-re6", "-gmd", "-simplegmd", "-txt"]),
]


@pytest.mark.parametrize("arguments, words", EXTRACTIONS)
@pytest.mark.parametrize("source", ["path", "bytes"])
def test_extract_writes_what_the_command_line_writes(tmp_path, cli, mod_archive, arguments, words, source):
    arguments = dict(arguments)
    for side in ("cli", "module"):
        (tmp_path / side).mkdir()
        shutil.copy(mod_archive, tmp_path / side)
    if "s401.arc" not in words:
        words = words + ["s401.arc"]
    cli.succeed("-x", "-o", "out", *words, cwd=tmp_path / "cli")
    expected = files_below(tmp_path / "cli")
    del expected["log.txt"]
    opened, game = tmp_path / "module" / "s401.arc", None
    if source == "bytes":
        # Without a name, the archive's folder gets no record and the archive no order file;
        # the entries are read with the game the archive was opened with.
        opened, game = opened.read_bytes(), arguments.pop("game", None)
        del expected["out/.brindle"]
        expected.pop("s401.arc.txt", None)
    with brindle.open(opened, game=game) as archive:
        archive.extract(tmp_path / "module" / "out", jobs=2, **arguments)
    assert files_below(tmp_path / "module") == expected


def test_a_pattern_that_chooses_nothing_raises_the_command_lines_error(tmp_path, cli):
    path = str(tmp_path / "s401.arc")
    (tmp_path / "s401.arc").write_bytes(build_archive(sample_entries("zlib"), "little"))
    expected = cli.error_lines("-x", "-o", "out", path, "nothing*", cwd=tmp_path)
    with brindle.open(path) as archive, pytest.raises(brindle.Error) as raised:
        archive.extract(tmp_path / "module_out", ["nothing*"])
    assert expected and str(raised.value) == "\n".join(expected)


def cut_table():
    whole = build_archive(sample_entries("zlib"), "little")
    return whole[: 8 + 80 + 20]


BAD_ARCHIVES = [
    ("not an archive", lambda: b"nonsense and more nonsense"),
    ("empty file", lambda: b""),
    ("table cut short", cut_table),
]


@pytest.mark.parametrize("case, contents", BAD_ARCHIVES, ids=[case for case, _ in BAD_ARCHIVES])
def test_a_bad_archive_raises_the_command_lines_error(tmp_path, cli, case, contents):
    (tmp_path / "bad.arc").write_bytes(contents())
    expected = cli.error_lines("-t", "bad.arc", cwd=tmp_path)
    assert expected, case
    with pytest.raises(brindle.Error) as raised:
        brindle.open(tmp_path / "bad.arc")
    # What the command line says of the archive itself, before it goes on to its entries.
    assert str(raised.value) == expected[0]


def test_a_missing_archive_raises_the_command_lines_error(tmp_path, cli):
    gone = str(tmp_path / "gone.arc")
    expected = cli.error_lines("-t", gone, cwd=tmp_path)
    with pytest.raises(brindle.Error) as raised:
        brindle.open(gone)
    assert len(expected) == 1 and str(raised.value) == expected[0]


def damaged_archive():
    text = b"the same words again " * 200
    stream = zlib.compress(text, 6)
    broken = stream[: len(stream) // 2]  # a stream that breaks off
    return build_archive(
        [
            TestEntry("good", 0x10, text, "zlib"),
            TestEntry("broken", 0x11, text, "zlib", stored=bytes(broken)),
        ],
        "little",
    )


def test_test_gives_the_command_lines_failures_and_read_raises_them(tmp_path, cli):
    (tmp_path / "d.arc").write_bytes(damaged_archive())
    expected = cli.error_lines("-t", "d.arc", cwd=tmp_path)
    with brindle.open(tmp_path / "d.arc") as archive:
        assert archive.test(jobs=2) == expected != []
        assert archive.read("good.00000010") == b"the same words again " * 200
        with pytest.raises(brindle.Error) as raised:
            archive.read("broken.00000011")
    assert str(raised.value) in expected


def test_warnings_of_an_entry_are_python_warnings(tmp_path, cli):
    text = b"content " * 100
    trailing = zlib.compress(text, 6) + b"left over"
    (tmp_path / "w.arc").write_bytes(build_archive([TestEntry("w", 0x10, text, "zlib", stored=trailing)], "little"))
    expected = [line for line in cli.succeed("-t", "w.arc", cwd=tmp_path).splitlines() if line.startswith("Warning: ")]
    assert expected
    with brindle.open(tmp_path / "w.arc") as archive:
        with pytest.warns(brindle.Warning) as caught:
            assert archive.read(archive.entries[0]) == text
    assert [str(warning.message) for warning in caught] == expected


def test_two_threads_read_one_archive_at_once(tmp_path):
    rng = random.Random(7)
    entries = [
        TestEntry(f"part{i:02}", 0x100 + i, bytes(rng.choice(b"abcdef") for _ in range(20000 + i)), "zlib")
        for i in range(24)
    ]
    (tmp_path / "many.arc").write_bytes(build_archive(entries, "little"))
    with brindle.open(tmp_path / "many.arc") as archive:
        results = {}

        def read_all(name, order):
            results[name] = {archive.entries[i].index: archive.read(archive.entries[i]) for i in order for _ in range(3)}

        threads = [
            threading.Thread(target=read_all, args=("forward", range(24))),
            threading.Thread(target=read_all, args=("backward", reversed(range(24)))),
        ]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    expected = {i: entry.content for i, entry in enumerate(entries)}
    assert results == {"forward": expected, "backward": expected}
