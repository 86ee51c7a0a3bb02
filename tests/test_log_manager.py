"""The Python LogManager: recording work in the ledger's daily log files."""
import datetime as dt
import inspect
import subprocess
import sys
import textwrap
from zoneinfo import ZoneInfo

import pytest

import drev_core

Log = drev_core.models.Log
Session = drev_core.models.Session
LONDON = ZoneInfo("Europe/London")


@pytest.fixture
def workspace(ledger_dir):
    (ledger_dir / "plans" / "work.20000101.toml").write_text(
        'source = "work"\nvalid_from = "2000-01-01"\n[trackers]\nA-1 = "Alpha"\n')
    return drev_core.Workspace()


@pytest.fixture
def logs(workspace):
    return workspace.logs


def write_day(ledger_dir, day, sessions):
    (ledger_dir / "logs" / f"{day}.toml").write_text(
        f'date = "{day}"\ntimezone = "Europe/London"\n{sessions}')


def closed_session(start, end, **fields):
    extra = "".join(f'{key} = "{value}"\n' for key, value in fields.items())
    return f'[[session]]\nstart = "{start}"\nend = "{end}"\n{extra}'


def test_a_day_recorded_end_to_end(workspace, logs):
    logs.start_session(title="Write", trackers=["work:A-1"])
    logs.start_session(title="Review")
    today = logs.get_log(workspace.today())
    assert [s.title for s in today.active_sessions()] == ["Write", "Review"]
    logs.stop_session(today.timeline[0].id[:7])
    assert [s.title for s in logs.get_log(workspace.today()).active_sessions()] == ["Review"]
    logs.stop_all_active_sessions()
    assert logs.get_log(workspace.today()).is_closed()
    assert logs.list_log_dates() == [workspace.today()]
    text = logs.read_log_raw(workspace.today())
    assert '"work:A-1", # Alpha' in text or '"work:A-1" # Alpha' in text


@pytest.mark.parametrize("call, error, message", [
    (lambda l, w: l.start_session(title="x", start_time=w.now() + dt.timedelta(minutes=5)),
     ValueError, "Cannot start session in the future: "),
    (lambda l, w: l.start_session(trackers=["work:A-1", "work:B-2"]), ValueError,
     "Tracker work:B-2 not found in today's plan"),
    (lambda l, w: l.stop_all_active_sessions(), ValueError, "No active session to stop"),
    (lambda l, w: l.stop_session("abc"), ValueError,
     "Session not found: no open session with id starting 'abc'"),
    (lambda l, w: l.delete_log(dt.date(2020, 1, 1)), FileNotFoundError,
     "Log for 2020-01-01 does not exist"),
    (lambda l, w: l.read_log_raw(dt.date(2020, 1, 1)), FileNotFoundError,
     "Failed to read log file for 2020-01-01"),
    (lambda l, w: (l.start_session(title="x"), l.get_field_usage_stats("title")), ValueError,
     "Unsupported field: title"),
    (lambda l, w: (l.start_session(title="x"), l.replace_field_in_all_logs("title", "x", "y", {})),
     ValueError, "Unsupported field: title"),
    (lambda l, w: l.get_log("2020-01-01"), TypeError,
     "argument 'date': expected datetime.date, got str"),
    (lambda l, w: l.get_log(dt.datetime(2020, 1, 1, 9)), ValueError, "trailing input"),
    (lambda l, w: l.write_log({}, {}), TypeError, "argument 'log': expected Log, got dict"),
    (lambda l, w: l.write_log(Log(dt.date(2020, 1, 1), "UTC"), []), TypeError,
     "argument 'trackers': expected dict, got list"),
    (lambda l, w: l.replace_field_in_all_logs("role", "a", "b", {"x": 1}), TypeError,
     "argument 'trackers': expected a dict of str to str"),
    (lambda l, w: l.list_logs_recent(-1), OverflowError, "can't convert negative int to unsigned"),
    (lambda l, w: l.list_logs_recent("2"), TypeError, "argument 'n': expected int, got str"),
    (lambda l, w: l.start_session(trackers="work:A-1"), TypeError,
     "argument 'trackers': expected a sequence of str, got str"),
    (lambda l, w: l.start_session(start_time="09:00"), TypeError,
     "argument 'start_time': expected datetime.datetime, got str"),
    (lambda l, w: l.start_session(start_time=dt.datetime(2025, 1, 1)), ValueError,
     "Expected timezone-aware datetime"),
    (lambda l, w: l.start_session(title=3), TypeError, "argument 'title': expected str, got int"),
    (lambda l, w: l.stop_session(3), TypeError, "argument 'id_prefix': expected str, got int"),
    (lambda l, w: l.write_log_raw(dt.date(2020, 1, 1), 3), TypeError,
     "argument 'contents': expected str, got int"),
])
def test_errors_carry_their_messages(workspace, logs, call, error, message):
    with pytest.raises(error) as raised:
        call(logs, workspace)
    assert str(raised.value).startswith(message)


def test_a_missing_day_reads_as_an_empty_log_in_the_ledger_zone(logs):
    log = logs.get_log(dt.date(2020, 1, 1))
    assert (log.timeline, log.timezone, logs.log_exists(dt.date(2020, 1, 1))) == ([], LONDON, False)
    assert logs.timezone() == LONDON
    assert logs.log_file_path(dt.date(2020, 1, 1)).endswith("/logs/2020-01-01.toml")


def test_raw_text_is_stored_unchecked_and_read_back_through_the_parser(logs):
    day = dt.date(2020, 1, 1)
    logs.write_log_raw(day, "not a log")
    assert logs.read_log_raw(day) == "not a log"
    with pytest.raises(ValueError) as raised:
        logs.get_log(day)
    assert str(raised.value) == "Failed to parse log file for 2020-01-01"


def test_recent_logs_statistics_and_renames(ledger_dir, logs):
    for day in (1, 3, 5):
        write_day(ledger_dir, f"2025-01-0{day}",
                  closed_session("09:00", "10:00", mode="deep")
                  + closed_session("11:00", "12:00", mode="deep" if day == 3 else "light"))
    (ledger_dir / "logs" / "notes.toml").write_text("ignored")
    assert [log.date.day for log in logs.list_logs_recent(2)] == [3, 5]
    assert logs.list_logs_recent(0) == []
    assert [log.date.day for log in logs.list_logs()] == [1, 3, 5]
    counts, dates = logs.get_field_usage_stats("mode")
    assert counts == {"deep": 4, "light": 2}
    assert sorted(dates["deep"]) == [dt.date(2025, 1, d) for d in (1, 3, 5)]
    assert logs.replace_field_in_all_logs("mode", "light", "shallow", {}) == (2, 2)
    assert logs.get_field_usage_stats("mode")[0] == {"deep": 4, "shallow": 2}


def test_a_session_off_the_log_date_is_written_nowhere(logs):
    day = dt.date(2025, 6, 2)
    late = Session(dt.datetime(2025, 6, 2, 23, tzinfo=LONDON), title="Late",
                   end=dt.datetime(2025, 6, 3, 1, tzinfo=LONDON))
    with pytest.raises(ValueError) as raised:
        logs.write_log(Log(day, "Europe/London", [late]), {})
    assert str(raised.value).endswith("ends on 2025-06-03, not on the log's date 2025-06-02")
    assert not logs.log_exists(day)


def test_open_sessions_of_yesterday_continue_today(ledger_dir, workspace, logs):
    yesterday = workspace.today() - dt.timedelta(days=1)
    write_day(ledger_dir, yesterday, '[[session]]\nstart = "17:00"\ntitle = "Deploy"\n')
    (carried,) = logs.get_log(workspace.today()).timeline
    assert (carried.title, carried.end) == ("Deploy", None)
    assert carried.start.time() == dt.time(0, 0) or workspace.today() != carried.start.date()
    assert logs.get_log(yesterday).timeline[0].end.time() == dt.time(23, 59)


def test_signatures_and_docstrings():
    LogManager = drev_core.managers.LogManager
    assert LogManager.start_session.__text_signature__ == (
        "($self, title=None, role=None, impact=None, mode=None, subject=None, trackers=..., "
        "start_time=None, note=None)")
    doc = LogManager.start_session.__doc__
    assert doc.startswith("Start a new session\n\nArgs:\n    title: Optional session title\n")
    assert doc.endswith("    note: Optional note for the session")
    assert LogManager.get_field_usage_stats.__doc__.splitlines()[2:] == [
        "Returns tuple of:", "- dict of field value -> session count",
        "- dict of field value -> list of log dates"]
    with pytest.raises(TypeError):
        LogManager()


@pytest.mark.parametrize("opening", [
    "drev_core.Workspace()",
    "drev_core.Workspace(storage=drev_core.FileSystemStorage.at_path(os.environ['DREV_DIR']))",
])
def test_two_programs_on_one_ledger_keep_every_session(ledger_dir, opening):
    program = textwrap.dedent(f"""
        import os
        import drev_core
        workspace = {opening}
        logs = workspace.logs
        for number in range(100):
            title = f"{{os.getpid()}}-{{number}}"
            logs.start_session(title=title)
            (mine,) = [s for s in logs.get_log(workspace.today()).active_sessions()
                       if s.title == title]
            logs.stop_session(mine.id)
    """)
    runs = [subprocess.Popen([sys.executable, "-c", program]) for _ in range(2)]
    assert [run.wait(timeout=120) for run in runs] == [0, 0]
    workspace = drev_core.Workspace()
    timeline = workspace.logs.get_log(workspace.today()).timeline
    assert len({s.title for s in timeline}) == 200
    assert all(s.end is not None for s in timeline)


def test_a_log_directory_that_cannot_be_listed(tmp_path):
    class Unlistable:
        def base_dir(self):
            return str(tmp_path)

        def read_string(self, path):
            return 'timezone = "UTC"\n'

        def list_files(self, directory, pattern):
            raise PermissionError(directory)

    logs = drev_core.Workspace(storage=Unlistable()).logs
    with pytest.raises(ValueError) as raised:
        logs.list_logs()
    assert str(raised.value) == "Failed to list log files"
    assert isinstance(raised.value.__cause__, PermissionError)


@pytest.mark.parametrize("call", [
    lambda logs: logs.list_logs(),
    lambda logs: logs.list_logs_recent(3),
    lambda logs: logs.get_field_usage_stats("role"),
    lambda logs: logs.replace_field_in_all_logs("role", "a", "b", {}),
])
def test_a_storage_whose_exists_raises_is_reported_by_every_reader_of_many_logs(
        ledger_dir, call):
    storage = drev_core.FileSystemStorage.at_path(str(ledger_dir))

    class Failing:
        def __getattr__(self, name):
            return getattr(storage, name)

        def exists(self, path):
            if "/logs/" in path:
                raise ZeroDivisionError("no answer")
            return storage.exists(path)

    write_day(ledger_dir, dt.date(2025, 6, 2), closed_session("09:00", "10:00"))
    with pytest.raises(RuntimeError, match="^Failed to call exists$") as raised:
        call(drev_core.Workspace(storage=Failing()).logs)
    assert isinstance(raised.value.__cause__, ZeroDivisionError)
