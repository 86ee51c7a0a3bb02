"""Runs mypy's stubtest over drev_core: `python tests/run_stubtest.py`.

It is `python -m mypy.stubtest drev_core` with the allowlist beside this file,
plus one step the module's layout needs. `drev_core.models` and
`drev_core.managers` are module objects attached to drev_core, never
importable; their classes are described in the stub files
`_models.pyi` and `_managers.pyi`, which `__init__.pyi` binds under the public
names. Stubtest imports each stub module by name, so in this process alone the
two runtime module objects are entered in `sys.modules` under the stub
modules' names: stubtest then checks every class of both against the runtime.
Extra arguments are handed to stubtest (for example `--concise`).
"""
import pathlib
import sys

import drev_core
from mypy.stubtest import main

ALLOWLIST = pathlib.Path(__file__).with_name("stubtest-allowlist.txt")

if __name__ == "__main__":
    sys.modules["drev_core._models"] = drev_core.models
    sys.modules["drev_core._managers"] = drev_core.managers
    sys.argv[1:] = ["drev_core", "--allowlist", str(ALLOWLIST), *sys.argv[1:]]
    sys.exit(main())
