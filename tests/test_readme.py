"""What the README shows users stays true: its Python blocks run, in order,
as one program against a new ledger, and its remote file reads as one."""
import os
import pathlib
import re
import subprocess
import sys

import drev_core

README = pathlib.Path(__file__).resolve().parent.parent / "README.md"


def python_blocks(text):
    return re.findall(r"^```python\n(.*?)^```$", text, flags=re.S | re.M)


def test_every_python_block_of_the_readme_runs(tmp_path):
    blocks = python_blocks(README.read_text())
    assert blocks, "the README shows no Python"
    # One script, so a failure's traceback points at the block's own line.
    program = "\n".join(f"# block {number}\n{block}" for number, block in enumerate(blocks, 1))
    (tmp_path / "readme.py").write_text(program)
    env = {**os.environ, "DREV_DIR": str(tmp_path / "ledger"), "HOME": str(tmp_path)}
    ran = subprocess.run([sys.executable, "readme.py"], cwd=tmp_path, env=env,
                         capture_output=True, text=True, timeout=120)
    assert ran.returncode == 0, ran.stderr
    assert ran.stderr == ""


def test_the_readme_remote_file_reads_as_one(tmp_path):
    (block,) = re.findall(r"^```toml\n(.*?)^```$", README.read_text(), flags=re.S | re.M)
    root = tmp_path / "ledger"
    drev_core.FileSystemStorage.init_at(str(root))
    (root / "remotes" / "team.toml").write_text(block)
    storage = drev_core.FileSystemStorage.at_path(str(root))
    (remote,) = drev_core.Workspace(storage=storage).plugins.get_remote_configs()
    assert (remote["id"], remote["plugin"]) == ("team", "file_plan")
