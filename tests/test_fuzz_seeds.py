"""Every seed of the fuzz corpus, written by the library, passes its harness:
accepted, with the readers agreeing and round trips holding."""
import importlib
import sys
from pathlib import Path

import pytest

FUZZ = Path(__file__).resolve().parent.parent / "fuzz"
sys.path.insert(0, str(FUZZ))
from harnesses import TARGETS  # noqa: E402


@pytest.mark.parametrize("target", TARGETS)
def test_seeds_are_accepted(target, tmp_path_factory, monkeypatch):
    monkeypatch.setenv("DREV_FUZZ_SCRATCH", str(tmp_path_factory.mktemp(target)))
    harness = importlib.import_module(f"harnesses.{target}")
    seeds = sorted((FUZZ / "corpus" / target).iterdir())
    assert seeds
    assert [path.name for path in seeds if not harness.fuzz_one(path.read_bytes())] == []
