"""Writers killed mid-write leave the old file or the new one, and nothing else
that stays; what older writers left is removed when a ledger is opened."""
import os
import random
import signal
import subprocess
import sys
import time

import pytest

import drev_core

# Large enough that a write takes a while, so kills land inside writes.
TEXTS = """
OLD = 'date = "2025-06-02"\\ntimezone = "UTC"\\n# old\\n' + "# padding\\n" * 20_000
NEW = 'date = "2025-06-02"\\ntimezone = "UTC"\\n# new\\n' + "# other padding\\n" * 30_000
"""
exec(TEXTS)

WRITER = TEXTS + """
import sys, datetime as dt, drev_core
logs = drev_core.Workspace(storage=drev_core.FileSystemStorage.at_path(sys.argv[1])).logs
texts = [OLD, NEW]
print("ready", flush=True)
i = 0
while True:
    logs.write_log_raw(dt.date(2025, 6, 2), texts[i % 2])
    i += 1
"""


def leftovers(ledger):
    return [p.name for p in (ledger / "logs").iterdir() if p.name.startswith(".")]


TIDY = """
import sys, drev_core
drev_core.Workspace(storage=drev_core.FileSystemStorage.at_path(sys.argv[1]))
"""


def test_a_killed_writer_leaves_the_old_or_the_new_file_and_no_half_written_one(ledger_dir):
    log = ledger_dir / "logs" / "2025-06-02.toml"
    log.write_text(OLD)
    rng = random.Random(5)
    for _ in range(20):
        writer = subprocess.Popen([sys.executable, "-c", WRITER, str(ledger_dir)],
                                  stdout=subprocess.PIPE, text=True)
        assert writer.stdout.readline() == "ready\n"
        time.sleep(rng.uniform(0.0, 0.05))
        writer.send_signal(signal.SIGKILL)
        writer.wait(timeout=10)
        writer.stdout.close()
        assert log.read_text() in (OLD, NEW)
        # Data goes to an unnamed file that gets a name only when complete: a
        # kill between naming and renaming may leave a whole copy, never a part.
        for name in leftovers(ledger_dir):
            assert (ledger_dir / "logs" / name).read_text() in (OLD, NEW)
    day_old = time.time() - 2 * 24 * 3600
    for name in leftovers(ledger_dir):
        os.utime(ledger_dir / "logs" / name, (day_old, day_old))
    subprocess.run([sys.executable, "-c", TIDY, str(ledger_dir)], check=True, timeout=60)
    assert leftovers(ledger_dir) == []


def test_stale_temporaries_of_replaced_files_go_when_a_ledger_is_opened(ledger_dir):
    day_old = time.time() - 2 * 24 * 3600
    stale = [ledger_dir / "logs" / ".2025-06-02.toml.a1b2c3d4e5.tmp",
             ledger_dir / ".config.toml.zzzzzzzzzz.tmp",
             ledger_dir / "timesheets" / "acme" / ".2025-06-02.json.0123456789.tmp"]
    kept = [ledger_dir / "logs" / ".2025-06-03.toml.a1b2c3d4e5.tmp",  # fresh: a writer may be busy
            ledger_dir / "logs" / ".notes.tmp",  # not a name the ledger makes
            ledger_dir / "plugin_state" / ".x.toml.a1b2c3d4e5.tmp"]  # a plugin's own
    for path in stale + kept:
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text("half")
    for path in stale + kept[1:]:
        os.utime(path, (day_old, day_old))
    drev_core.Workspace()
    assert [path.exists() for path in stale] == [False] * len(stale)
    assert [path.exists() for path in kept] == [True] * len(kept)


@pytest.mark.parametrize("name", ["2025-06-02.toml", "config.toml"])
def test_a_replaced_file_keeps_its_permissions(ledger_dir, name):
    target = ledger_dir / ("logs" if name != "config.toml" else "") / name
    storage = drev_core.FileSystemStorage.at_path(str(ledger_dir))
    storage.write_string(str(target), "first")
    os.chmod(target, 0o640)
    storage.write_string(str(target), "second")
    assert target.read_text() == "second"
    assert target.stat().st_mode & 0o777 == 0o640
