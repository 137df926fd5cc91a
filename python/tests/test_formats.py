"""Every row of the converter table: its export compared with what the command line's
extraction writes beside the resource, and the round trip back through its import."""
from __future__ import annotations

import struct

import pytest

import brindle
import resources
from conftest import BUILD
from folders import files_below


@pytest.fixture(scope="module")
def example(tmp_path_factory):
    return resources.example_resources(BUILD, tmp_path_factory.mktemp("example"))


# id, row, the resource (from the example's files or built), the resource's extension,
# the converter's options, the command line's options, whether the import gives the very bytes
CASES = [
    ("dds", "TEX to DDS", lambda ex: ex["tex"], "tex", {}, ["-pc", "-tex"], True),
    ("png", "TEX to DDS", lambda ex: ex["tex"], "tex", {"png": True}, ["-pc", "-tex", "-png"], True),
    # Re-encoding an edited image gives blocks of its own: only the image is the same again.
    ("tga", "TEX to TGA", lambda ex: resources.xbox_dxt1_tex(), "tex", {"platform": "xbox"}, ["-xbox", "-tex"],
     False),
    ("gmd", "GMD", lambda ex: ex["gmd"], "gmd", {}, ["-pc", "-gmd"], True),
    ("xfs", "XFS", lambda ex: ex["sdl"], "sdl", {"name_part": "sdl"}, ["-pc", "-xfs"], True),
    ("lot", "LOT", lambda ex: resources.lot_file(), "lot", {}, ["-pc", "-lot"], True),
    ("mod", "MOD", lambda ex: resources.mod_file(), "mod", {}, ["-pc", "-mod"], True),
]


@pytest.mark.parametrize("case, row, resource, extension, options, words, exact", CASES, ids=[c[0] for c in CASES])
def test_export_writes_what_extraction_writes_beside_the_resource(
    tmp_path, cli, example, case, row, resource, extension, options, words, exact
):
    data = resource(example)
    platform = options.get("platform", "pc")
    with brindle.Writer(tmp_path / "a.arc", platform, game="re6") as writer:
        writer.add(f"res\\thing.{extension}", data)
    cli.succeed("-x", "-re6", *words, "-o", "out", "a.arc", cwd=tmp_path)
    beside = {
        path[len("res/thing"):]: contents
        for path, contents in files_below(tmp_path / "out").items()
        if path.startswith("res/thing") and path != f"res/thing.{extension}"
    }
    assert beside and brindle.formats.export(row, data, name="thing", **options) == beside


@pytest.mark.parametrize("case, row, resource, extension, options, words, exact", CASES, ids=[c[0] for c in CASES])
def test_import_turns_the_export_back_into_the_resource(
    example, case, row, resource, extension, options, words, exact
):
    data = resource(example)
    files = brindle.formats.export(row, data, name="thing", **options)
    rebuilt = brindle.formats.import_(row, files, old=data, name="thing", **options)
    assert (rebuilt == data) is exact
    assert brindle.formats.export(row, rebuilt, name="thing", **options) == files


def test_an_edited_mod_text_patches_its_mesh_record():
    data = resources.mod_file()
    text = brindle.formats.export("MOD", data)[".mod.txt"].decode()
    heading = text.index("[MESH0002]")
    edited = text[:heading] + text[heading:].replace("Material_Index = 8", "Material_Index = 12345", 1)
    rebuilt = brindle.formats.import_("MOD", {".mod.txt": edited.encode()}, old=data)
    record = resources.MOD_MESH_OFFSET + 48
    assert struct.unpack_from("<h", rebuilt, record + 5)[0] == 12345
    assert rebuilt[: record + 5] + rebuilt[record + 7 :] == data[: record + 5] + data[record + 7 :]


def test_an_edited_message_is_in_the_rebuilt_gmd(example):
    text = brindle.formats.export("GMD", example["gmd"])[".txt"]
    edited = text.replace(b"Welcome to the guild.", b"Welcome back, Arisen.")
    assert edited != text
    rebuilt = brindle.formats.import_("GMD", {".txt": edited})
    assert brindle.formats.export("GMD", rebuilt)[".txt"] == edited


@pytest.mark.parametrize("row", ["TEX to DDS", "TEX to TGA", "GMD", "XFS", "LOT", "MOD"])
def test_a_resource_the_row_cannot_read_raises_an_error(row):
    with pytest.raises(brindle.Error) as raised:
        brindle.formats.export(row, b"not a resource of any kind")
    assert str(raised.value).startswith("Error: ")


def test_every_row_is_tested_and_an_unknown_one_is_a_value_error():
    # PLA, the export of another platform's textures from PC archives, has no import.
    assert {row for _, row, *_ in CASES} | {"PLA"} == set(brindle.formats.names())
    with pytest.raises(ValueError):
        brindle.formats.export("JPEG", b"")
