import datetime as dt
import re
from zoneinfo import ZoneInfo

import pytest

LONDON = ZoneInfo("Europe/London")
UTC = ZoneInfo("UTC")


@pytest.fixture
def london():
    return LONDON


def at(year, month, day, hour=0, minute=0, second=0, microsecond=0, tz=LONDON):
    """An aware datetime, by default in Europe/London."""
    return dt.datetime(year, month, day, hour, minute, second, microsecond, tzinfo=tz)


@pytest.fixture
def ledger_dir(tmp_path, monkeypatch):
    """An initialised ledger kept in Europe/London, named by DREV_DIR."""
    import drev_core

    root = tmp_path / "ledger"
    drev_core.FileSystemStorage.init_at(str(root))
    (root / "config.toml").write_text('timezone = "Europe/London"\nrole = []\n')
    monkeypatch.setenv("DREV_DIR", str(root))
    return root


@pytest.fixture(scope="session")
def read_log(tmp_path_factory):
    """Reads a log file text the way the ledger does: stored, then loaded."""
    import drev_core

    root = tmp_path_factory.mktemp("reader") / "ledger"
    drev_core.FileSystemStorage.init_at(str(root))
    logs = drev_core.Workspace(storage=drev_core.FileSystemStorage.at_path(str(root))).logs

    def read(text):
        # Stored as the file of the day it names, the only file it may be read from.
        named = re.search(r'^date\s*=\s*"(\d{4}-\d{2}-\d{2})"', text, re.M)
        day = dt.date.fromisoformat(named.group(1)) if named else dt.date(2000, 1, 1)
        logs.write_log_raw(day, text)
        return logs.get_log(day)

    return read
