"""Hostile files planted in the ledger get a clear error: a huge file is
refused before it is read (readers hold many times a file's size in memory),
and nesting without end is refused rather than followed down the stack."""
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
    with pytest.raises(RuntimeError, match="^Failed to read file: ") as raised:
        getattr(storage, read)(str(tmp_path / "over"))
    assert raised.value.__notes__[-1] == \
        "Caused by: the file is larger than 16 MiB, the most a ledger file may hold"


READERS = [
    ("logs/2025-06-02.toml", lambda ws: ws.logs.get_log(DAY), ValueError),
    ("plans/work.20250101.toml", lambda ws: ws.plans.get_plans(DAY), RuntimeError),
    ("config.toml", lambda ws: ws.config(), RuntimeError),
    ("remotes/work.toml", lambda ws: ws.plugins.get_remote_configs(), RuntimeError),
]


@pytest.mark.parametrize("where, read, error", READERS + [
    ("keys/id_work", lambda ws: ws.identities.get_identity("work"), RuntimeError),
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


DEPTH = 100_000
ENDLESS_NESTING = {
    "arrays": "x = " + "[" * DEPTH + "]" * DEPTH + "\n",
    "inline tables": "x = " + "{a = " * DEPTH + "1" + "}" * DEPTH + "\n",
    "dotted keys": "x" + ".a" * DEPTH + " = 1\n",
    "table header": "[" + "a." * DEPTH + "a]\n",
}


@pytest.mark.parametrize("nesting", ENDLESS_NESTING.values(), ids=ENDLESS_NESTING.keys())
@pytest.mark.parametrize("where, read, error", READERS)
def test_managers_refuse_toml_nested_without_end(ledger_dir, where, read, error, nesting):
    path = ledger_dir / where
    path.parent.mkdir(parents=True, exist_ok=True)
    head = {"logs": 'date = "2025-06-02"\ntimezone = "UTC"\n',
            "plans": 'source = "work"\nvalid_from = "2025-01-01"\n',
            "config.toml": 'timezone = "UTC"\n'}.get(where.split("/")[0], "")
    path.write_text(head + nesting)
    with pytest.raises(error):
        read(drev_core.Workspace())


def test_nothing_is_written_that_could_not_be_read_back(ledger_dir, london):
    ws = drev_core.Workspace()
    Session, Log = drev_core.models.Session, drev_core.models.Log
    start = dt.datetime(2025, 6, 2, 9, tzinfo=london)
    small = Session(start, title="kept").with_end(start + dt.timedelta(hours=1))
    ws.logs.write_log(Log(DAY, "Europe/London", [small]), {})
    before = (ledger_dir / "logs" / "2025-06-02.toml").read_bytes()
    huge = Session(start, note="n" * LIMIT).with_end(start + dt.timedelta(hours=1))
    with pytest.raises(ValueError) as raised:
        ws.logs.write_log(Log(DAY, "Europe/London", [huge]), {})
    assert str(raised.value) == "Failed to write log for 2025-06-02"
    assert raised.value.__notes__[-1] == \
        "Caused by: the data to write is larger than 16 MiB, the most a ledger file may hold"
    assert (ledger_dir / "logs" / "2025-06-02.toml").read_bytes() == before
    assert ws.logs.get_log(DAY).timeline[0].title == "kept"


@pytest.mark.parametrize("write", ["write_string", "write_bytes"])
def test_the_storage_refuses_to_write_more_than_the_limit(tmp_path, write):
    storage = drev_core.FileSystemStorage.at_path(str(tmp_path))
    data = "x" * (LIMIT + 1) if write == "write_string" else b"x" * (LIMIT + 1)
    with pytest.raises(RuntimeError, match="^Failed to write file: "):
        getattr(storage, write)(str(tmp_path / "big"), data)
    assert not (tmp_path / "big").exists()
    getattr(storage, write)(str(tmp_path / "at_limit"), data[:LIMIT])
    assert (tmp_path / "at_limit").stat().st_size == LIMIT


class MemoryStorage:
    """A ledger in memory that records what it is asked to write."""

    def __init__(self):
        self.files = {"/ledger/config.toml": 'timezone = "UTC"\n'}

    def base_dir(self):
        return "/ledger"

    def exists(self, path):
        return path in self.files

    def read_string(self, path):
        return self.files[path]

    def create_dir_all(self, path):
        pass

    def write_string(self, path, text):
        self.files[path] = text


def test_a_python_storage_is_not_asked_to_write_more_than_the_limit():
    storage = MemoryStorage()
    ws = drev_core.Workspace(storage=storage)
    with pytest.raises(ValueError):
        ws.logs.write_log_raw(DAY, "#" * (LIMIT + 1))
    assert list(storage.files) == ["/ledger/config.toml"]
