"""One harness under libFuzzer: python fuzz/target.py NAME [libFuzzer flags].

run.py starts one of these per target, so a crash or hang ends only its own.
"""
import importlib
import sys
from pathlib import Path

import atheris

from mutator import Pool

CORPUS = Path(__file__).resolve().parent / "corpus"


def seeds(name):
    return [path.read_bytes() for path in sorted((CORPUS / name).glob("*"))]


def main():
    name = sys.argv.pop(1)
    harness = importlib.import_module(f"harnesses.{name}")
    pool = Pool(seeds(name))

    def test_one(data):
        if harness.fuzz_one(data):
            pool.keep(data)

    atheris.Setup(sys.argv, test_one, custom_mutator=pool.mutate)
    atheris.Fuzz()


if __name__ == "__main__":
    main()
