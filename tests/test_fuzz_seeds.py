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


def test_the_mutation_pool_stays_bounded_however_many_inputs_pass():
    # A fast target accepts millions of inputs; remembering them all ran a
    # fuzzing run out of memory.
    from mutator import Pool

    pool = Pool([b"seed"], limit=50, remembered=200)
    for number in range(5000):
        pool.keep(b"input %d" % number)
    assert len(pool.inputs) == 50
    assert len(pool.seen) <= 200
