"""The shipped type stubs describe what the module really exposes.

mypy's stubtest compares the stubs with the runtime (tests/run_stubtest.py);
the checks here cover what stubtest cannot see, and a typed client of the
whole API must pass `mypy --strict` and run.
"""
import ast
import pathlib
import subprocess
import sys

import pytest

import drev_core
import typed_client

STUBS = pathlib.Path(drev_core.__file__).parent
TESTS = pathlib.Path(__file__).parent


def stub_classes(file_name):
    tree = ast.parse((STUBS / file_name).read_text())
    return [node for node in tree.body if isinstance(node, ast.ClassDef)]


def stub_names(file_name):
    tree = ast.parse((STUBS / file_name).read_text())
    names = {}
    for node in tree.body:
        if isinstance(node, (ast.ClassDef, ast.FunctionDef)) and not node.name.startswith("_"):
            names[node.name] = {
                item.name for item in node.body
                if isinstance(item, ast.FunctionDef) and item.name != "__new__"
            } | {item.target.id for item in node.body if isinstance(item, ast.AnnAssign)}
    return names


def public(module):
    return {name for name in vars(module) if not name.startswith("_")
            and name not in {"models", "managers", "plugins"}}


# models and managers are attributes of drev_core; their stub files are private
# modules that __init__.pyi binds under those names.
@pytest.mark.parametrize("module, file_name", [
    (drev_core, "__init__.pyi"),
    (drev_core.models, "_models.pyi"),
    (drev_core.managers, "_managers.pyi"),
])
def test_stubs_list_every_public_name_and_member(module, file_name):
    # Stubtest reports names missing from a stub only where a runtime name's
    # __module__ matches the module it checks, which the submodules' classes
    # (module "drev_core.models" in a module named "models") never do.
    described = stub_names(file_name)
    assert set(described) == public(module)
    for name, members in described.items():
        real = getattr(module, name)
        if isinstance(real, type):
            actual = {member for member in dir(real) if not member.startswith("_")}
            inherited = {m for base in real.__mro__[1:] for m in dir(base)}
            assert members <= set(dir(real)) | inherited, name
            assert {m for m in actual if m not in inherited} <= members, name


@pytest.mark.parametrize("file_name", ["__init__.pyi", "_models.pyi", "_managers.pyi"])
def test_stub_attributes_are_read_only(file_name):
    # Every attribute of the runtime classes is a read-only descriptor. Stubtest
    # cannot tell a bare annotation (a settable attribute) from a property, so
    # no class in the stubs may declare one, except as a ClassVar (__hash__ =
    # None) and in the TypedDicts that describe returned dicts.
    for node in stub_classes(file_name):
        if any(isinstance(base, ast.Name) and base.id == "TypedDict" for base in node.bases):
            continue
        for item in node.body:
            if isinstance(item, ast.AnnAssign):
                annotation = ast.unparse(item.annotation)
                assert annotation.startswith("ClassVar["), f"{node.name}.{item.target.id}"


def test_submodules_are_not_stub_modules():
    # A stub file named models.pyi or managers.pyi would let type checkers
    # accept `import drev_core.models`, which fails at run time.
    assert not (STUBS / "models.pyi").exists() and not (STUBS / "managers.pyi").exists()


def run(*args):
    return subprocess.run([sys.executable, *args], capture_output=True, text=True,
                          timeout=300, cwd=TESTS.parent)


def test_stubtest_finds_no_difference():
    done = run(str(TESTS / "run_stubtest.py"))
    assert done.returncode == 0, done.stdout + done.stderr


def test_typed_client_passes_mypy_strict():
    done = run("-m", "mypy", "--strict", str(TESTS / "typed_client.py"),
               str(TESTS / "typed_plugin.py"))
    assert done.returncode == 0, done.stdout + done.stderr


def test_typed_client_runs(tmp_path):
    typed_client.main(tmp_path / "ledger")
