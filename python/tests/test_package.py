"""The package as a script meets it: the README's script, the type hints beside the code, and
the module installed into a fresh virtual environment."""
from __future__ import annotations

import ast
import inspect
import os
import re
import subprocess
import sys

import pytest

import brindle
import brindle._choices
import resources
from conftest import BUILD, SOURCE


def readme_script() -> str:
    readme = (SOURCE / "README.md").read_text()
    section = readme[readme.index("## Python\n") :]
    return re.search(r"```python\n(.*?)```", section, re.S).group(1)


def test_the_readmes_script_lists_the_textures_and_saves_one_as_png(tmp_path):
    pil = pytest.importorskip("PIL.Image")
    example = resources.example_resources(BUILD, tmp_path / "example")
    with brindle.Writer(tmp_path / "s401.arc", "pc", game="re6") as writer:
        writer.add("message\\greetings.gmd", example["gmd"])
        writer.add("ui\\logo.tex", example["tex"])
        writer.add("ui\\logo_copy.tex", example["tex"])
    (tmp_path / "list.py").write_text(readme_script())
    assert len(readme_script().strip().splitlines()) <= 10

    done = subprocess.run([sys.executable, "list.py", "s401.arc"], cwd=tmp_path, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    size = len(example["tex"])
    assert done.stdout.splitlines() == [f"ui\\logo.tex {size}", f"ui\\logo_copy.tex {size}"]
    exported = brindle.formats.export("TEX to DDS", example["tex"], png=True)[".png"]
    assert (tmp_path / "texture.png").read_bytes() == exported
    with pil.open(tmp_path / "texture.png") as image:
        assert image.format == "PNG" and image.mode == "RGBA"


def stub_signatures(stub):
    """Every function's and method's parameter names in a stub file, by qualified name."""
    found = {}
    tree = ast.parse(stub.read_text())
    for node in tree.body:
        members = [(node.name + ".", item) for item in node.body] if isinstance(node, ast.ClassDef) else [("", node)]
        for prefix, item in members:
            if isinstance(item, ast.FunctionDef):
                arguments = item.args.posonlyargs + item.args.args + item.args.kwonlyargs
                found[prefix + item.name] = [argument.arg for argument in arguments]
    return found


def runtime_names(module, qualified):
    """The parameter names of the code, with those its **options take spelt out."""
    target = module
    for part in qualified.split("."):
        target = getattr(target, part)
    if isinstance(target, property):
        target = target.fget
    parameters = inspect.signature(target).parameters.values()
    names = [p.name for p in parameters if p.kind not in (p.VAR_KEYWORD, p.VAR_POSITIONAL)]
    if any(p.kind == p.VAR_KEYWORD for p in parameters):
        # open passes its options to Archive; the others to the conversion switches.
        taker = brindle.Archive.__init__ if target is brindle.open else brindle._choices.switches
        names += [p.name for p in inspect.signature(taker).parameters.values() if p.kind == p.KEYWORD_ONLY]
    return names


@pytest.mark.parametrize("module, stub", [(brindle, "__init__.pyi"), (brindle.formats, "formats.pyi")])
def test_the_type_hints_name_the_parameters_of_the_code(module, stub):
    signatures = stub_signatures(SOURCE / "python" / "brindle" / stub)
    with_code = {name for name in module.__all__ if inspect.isfunction(getattr(module, name))
                 or name in ("Archive", "Writer")}
    assert with_code <= {name.split(".")[0] for name in signatures}
    for qualified, names in signatures.items():
        assert names == runtime_names(module, qualified), qualified


def test_the_installed_module_works_in_a_fresh_virtual_environment(tmp_path):
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], check=True)
    subprocess.run(["cmake", "--install", str(BUILD), "--prefix", str(venv)], check=True, capture_output=True)
    script = """
import brindle, sys
with brindle.Writer("a.arc", "xbox") as writer:
    writer.add("ui\\\\title.0000ABCD", b"the title " * 100)
with brindle.open("a.arc") as archive:
    print(brindle.__file__, archive.platform, archive.read(archive.entries[0]) == b"the title " * 100)
"""
    environment = {key: value for key, value in os.environ.items() if key != "PYTHONPATH"}
    done = subprocess.run([str(venv / "bin" / "python"), "-c", script], cwd=tmp_path, env=environment,
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    location, platform, same = done.stdout.split()
    assert location.startswith(str(venv / "lib")) and (platform, same) == ("xbox", "True")
