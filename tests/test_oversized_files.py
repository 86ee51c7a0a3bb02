"""A huge file planted in the ledger is refused before it is read: readers
hold many times a file's size in memory, so reading it whole could exhaust
the machine."""
import datetime as dt
import os

import pytest

import drev_core

LIMIT = 16 << 20
DAY = dt.date(2025, 6, 2)


def plant(path, size):
    """A sparse file of `size` zero bytes, cheap whatever its size."""
    path.parent.mkdir(parents=True, exist_ok=True)
    with open(path, "wb") as file:
        file.truncate(size)


@pytest.mark.parametrize("read", ["read_string", "read_bytes"])
def test_the_storage_reads_up_to_the_limit_and_refuses_more(tmp_path, read):
    storage = drev_core.FileSystemStorage.at_path(str(tmp_path))
    plant(tmp_path / "at_limit", LIMIT)
    assert len(getattr(storage, read)(str(tmp_path / "at_limit"))) == LIMIT
    plant(tmp_path / "over", LIMIT + 1)
    with pytest.raises(RuntimeError, match="^Failed to read file: "):
        getattr(storage, read)(str(tmp_path / "over"))


@pytest.mark.parametrize("where, read, error", [
    ("logs/2025-06-02.toml", lambda ws: ws.logs.get_log(DAY), ValueError),
    ("plans/work.20250101.toml", lambda ws: ws.plans.get_plans(DAY), RuntimeError),
    ("config.toml", lambda ws: ws.config(), RuntimeError),
    ("keys/id_work", lambda ws: ws.identities.get_identity("work"), RuntimeError),
    ("remotes/work.toml", lambda ws: ws.plugins.get_remote_configs(), RuntimeError),
])
def test_managers_refuse_an_oversized_ledger_file(ledger_dir, where, read, error):
    plant(ledger_dir / where, LIMIT + 1)
    if where.startswith("keys/"):
        os.chmod(ledger_dir / where, 0o600)
    with pytest.raises(error):
        read(drev_core.Workspace())


def test_an_oversized_stored_timesheet_fails_the_listing(ledger_dir, capfd):
    plant(ledger_dir / "timesheets" / "acme" / "2025-06-02.json", LIMIT + 1)
    message = "Failed to read timesheet for acme on 2025-06-02"
    with pytest.raises(RuntimeError) as raised:
        drev_core.Workspace().timesheets.list_timesheets()
    assert str(raised.value) == message
    assert capfd.readouterr().err == f"[ERROR] Failed to load timesheet acme/2025-06-02: {message}\n"


class HugeStorage:
    """A Python storage whose files are all larger than the limit."""

    def base_dir(self):
        return "/ledger"

    def exists(self, path):
        return True

    def read_string(self, path):
        return "#" * (LIMIT + 1)


def test_a_python_storage_is_held_to_the_limit():
    with pytest.raises(RuntimeError) as raised:
        drev_core.Workspace(storage=HugeStorage())
    assert str(raised.value) == "read_string returned more than a ledger file may hold"
