"""The shipped type stubs describe what the module really exposes."""
import ast
import pathlib

import pytest

import drev_core

STUBS = pathlib.Path(drev_core.__file__).parent


def stub_names(file_name):
    tree = ast.parse((STUBS / file_name).read_text())
    names = {}
    for node in tree.body:
        if isinstance(node, (ast.ClassDef, ast.FunctionDef)) and not node.name.startswith("_"):
            names[node.name] = {
                item.name for item in node.body
                if isinstance(item, ast.FunctionDef) and item.name != "__init__"
            } | {item.target.id for item in node.body if isinstance(item, ast.AnnAssign)}
    return names


def public(module):
    return {name for name in vars(module) if not name.startswith("_")
            and name not in {"models", "managers", "plugins"}}


@pytest.mark.parametrize("module, file_name", [
    (drev_core, "__init__.pyi"),
    (drev_core.models, "models.pyi"),
    (drev_core.managers, "managers.pyi"),
])
def test_stubs_list_every_public_name_and_member(module, file_name):
    described = stub_names(file_name)
    assert set(described) == public(module)
    for name, members in described.items():
        real = getattr(module, name)
        if isinstance(real, type):
            actual = {member for member in dir(real) if not member.startswith("_")}
            inherited = {m for base in real.__mro__[1:] for m in dir(base)}
            assert members - {"__getstate__"} <= set(dir(real)) | inherited, name
            assert {m for m in actual if m not in inherited} <= members | _stub_base_members(
                file_name, name), name


def _stub_base_members(file_name, name):
    """Members a stub class takes from a private stub base (such as _StoragePaths)."""
    tree = ast.parse((STUBS / file_name).read_text())
    classes = {node.name: node for node in tree.body if isinstance(node, ast.ClassDef)}
    members = set()
    for base in classes[name].bases:
        if isinstance(base, ast.Name) and base.id in classes:
            members |= {item.name for item in classes[base.id].body
                        if isinstance(item, ast.FunctionDef)}
    return members
