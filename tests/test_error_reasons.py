"""An exception says the outermost reason; the reasons beneath it are its notes,
and an exception raised by Python code the library called is its __cause__."""
import datetime as dt
import re

import pytest

import drev_core
from drev_core import FileSystemStorage, models

DAY = dt.date(2025, 3, 1)


def fail(*args):
    raise OSError("disk on fire")


class PythonStorage:
    """A ledger of one config file held by a Python object."""

    def __init__(self, root, **overrides):
        self.root = str(root)
        for name, method in overrides.items():
            setattr(self, name, method)

    def base_dir(self):
        return self.root

    def read_string(self, path):
        return 'timezone = "UTC"\nrole = []\n'

    def exists(self, path):
        return False

    def list_files(self, directory, pattern):
        return []


class FailingAudience:
    def compile_time_sheet(self, log):
        raise ValueError("boom")


def read_missing_file(root):
    FileSystemStorage.at_path(str(root)).read_string(str(root / "missing"))


def read_a_directory_as_log(root):
    (root / "logs" / "2025-03-01.toml").mkdir()
    drev_core.Workspace().logs.get_log(DAY)


def read_a_broken_log(root):
    (root / "logs" / "2025-03-01.toml").write_text("date = \n")
    drev_core.Workspace().logs.get_log(DAY)


def open_over_a_failing_storage(root):
    drev_core.Workspace(storage=PythonStorage(root, read_string=fail))


def list_through_a_failing_storage(root):
    drev_core.Workspace(storage=PythonStorage(root, list_files=fail)).logs.list_log_dates()


def compile_with_a_failing_plugin(root):
    workspace = drev_core.Workspace()
    log = models.Log(DAY, "Europe/London", [])
    workspace.logs.write_log(log, {})
    workspace.timesheets.compile(log, FailingAudience())


def make_a_log_in_no_zone(root):
    models.Log(DAY, "Nowhere/Special", [])


# (call, exception type, message, patterns the notes match in order, type of __cause__);
# {root} stands for the ledger directory.
CASES = {
    "the system's reason": (
        read_missing_file, RuntimeError, "Failed to read file: {root}/missing",
        ["Caused by: No such file or directory"], None),
    "the file path": (
        read_a_directory_as_log, ValueError, "Failed to read log file for 2025-03-01",
        [r"Caused by: Failed to read file: {root}/logs/2025-03-01\.toml",
         "Caused by: Is a directory"], None),
    "the TOML line and column": (
        read_a_broken_log, ValueError, "Failed to parse log file for 2025-03-01",
        [r"Caused by: .+ \(line 1, column 8\)"], None),
    "a Python storage's exception": (
        open_over_a_failing_storage, RuntimeError, "Failed to call read_string",
        ["Caused by: OSError: disk on fire"], OSError),
    "a Python storage's exception under a manager's context": (
        list_through_a_failing_storage, ValueError, "Failed to list log files",
        ["Caused by: Failed to call list_files", "Caused by: OSError: disk on fire"], OSError),
    "a plugin's exception, already in the message": (
        compile_with_a_failing_plugin, RuntimeError,
        "Failed to compile timesheet: ValueError: boom", [], ValueError),
    "a reason that the message ends with": (
        make_a_log_in_no_zone, ValueError,
        "Invalid timezone: 'Nowhere/Special' is not a valid timezone", [], None),
}


@pytest.mark.parametrize("case", CASES)
def test_the_message_stays_and_the_reasons_are_notes(ledger_dir, case):
    call, error, message, notes, cause = CASES[case]
    with pytest.raises(error) as raised:
        call(ledger_dir)
    assert type(raised.value) is error
    assert raised.value.args == (message.format(root=ledger_dir),)
    shown = getattr(raised.value, "__notes__", [])
    assert len(shown) == len(notes), shown
    for note, pattern in zip(shown, notes):
        assert re.fullmatch(pattern.format(root=re.escape(str(ledger_dir))), note), note
    assert type(raised.value.__cause__) is (cause or type(None))
