"""TimesheetManager: stored timesheets with side cars, compile, sign and submit."""
import datetime as dt
import gc
import hashlib
import json
import os
import textwrap

import pytest

import drev_core
from conftest import LONDON, at
from test_timesheet_classes import verify

models = drev_core.models
DAY = dt.date(2025, 6, 2)

AUDIENCE = """
import datetime as dt
from drev_core import models
from drev_core.plugins import Audience

class Acme(Audience):
    def compile_time_sheet(self, log):
        if self.config.get("compile") == "raise":
            raise ValueError("nope")
        if self.config.get("compile") == "number":
            return 42
        return models.Timesheet(
            actor={"name": "Ann"}, date=log.date,
            compiled=dt.datetime(2025, 6, 2, 18, tzinfo=dt.timezone.utc),
            timezone=log.timezone, timeline=log.timeline,
            meta=models.TimesheetMeta(self.id, log_hash="set by the plugin"))

    def submit_timesheet(self, timesheet):
        if self.config.get("submit") == "raise":
            raise ValueError("boom")
        (self.state_dir / "submitted").write_text(timesheet.date.isoformat())
"""


@pytest.fixture
def ws(ledger_dir):
    plugin = ledger_dir / "plugins" / "acme" / "plugin" / "plugin.py"
    plugin.parent.mkdir(parents=True)
    plugin.write_text(AUDIENCE)
    return drev_core.Workspace()


def add_remote(ledger, remote_id, **connection):
    lines = "".join(f'{key} = "{value}"\n' for key, value in connection.items())
    text = f'id = "{remote_id}"\nplugin = "acme"\n[connection]\n{lines}'
    (ledger / "remotes" / f"{remote_id}.toml").write_text(text)


def session(start=at(2025, 6, 2, 9), end=at(2025, 6, 2, 10), note=None):
    return models.Session(start, end=end, title="Write report", note=note)


def sheet(audience="acme", day=DAY, note=None, log_hash=""):
    return models.Timesheet(
        date=day, compiled=dt.datetime(2025, 6, 2, 18, tzinfo=dt.timezone.utc),
        timezone="Europe/London", timeline=[session(at(day.year, day.month, day.day, 9),
                                                    at(day.year, day.month, day.day, 10), note)],
        meta=models.TimesheetMeta(audience, log_hash=log_hash))


def same(first, second):
    """Timesheets compare field by field; date-times by instant, since reading
    gives them back in UTC."""
    fields = ["actor", "date", "compiled", "timezone", "timeline", "signatures"]
    return all(getattr(first, name) == getattr(second, name) for name in fields) and \
        first.meta.as_dict() == second.meta.as_dict()


def write_log(ws, day=DAY):
    log = models.Log(day, LONDON, [session(at(day.year, day.month, day.day, 9),
                                           at(day.year, day.month, day.day, 10))])
    ws.logs.write_log(log, {})
    return log


def sha256_of(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


# ----- the class -----------------------------------------------------------

WORKSPACE_CONTEXT = "Gets workspace context internally."


@pytest.mark.parametrize("name, parameters, summary, workspace_context", [
    ("write_timesheet", "(timesheet)", "Write a timesheet to storage", False),
    ("get_timesheet", "(audience_id, date)", "Get a timesheet for a specific audience and date",
     False),
    ("list_timesheets", "(date=None)", "List all timesheets, optionally filtered by date", False),
    ("delete_timesheet", "(audience_id, date)",
     "Delete a timesheet for a specific audience and date", False),
    ("audiences", "()", "Get all audience plugin instances", True),
    ("get_audience", "(audience_id)", "Get a specific audience plugin by ID", True),
    ("compile", "(log, plugin)", "Compile a timesheet from a log using an audience plugin", True),
    ("find_stale_timesheets", "(date=None)",
     "Find timesheets that are stale (log has changed since compilation)", True),
    ("find_failed_submissions", "(date=None)", "Find timesheets with failed submissions", False),
    ("sign_timesheet", "(timesheet, signing_ids)",
     "Sign a timesheet with the given signing identities", True),
    ("submit", "(timesheet)", "Submit a timesheet via its audience plugin", True),
])
def test_methods(name, parameters, summary, workspace_context):
    method = getattr(drev_core.managers.TimesheetManager, name)
    assert method.__text_signature__ == "($self" + ", " * (parameters != "()") + parameters[1:]
    lines = method.__doc__.splitlines()
    assert lines[0] == summary
    assert (lines[-1] == WORKSPACE_CONTEXT) == workspace_context


def test_class_docs_and_extra_lines():
    cls = drev_core.managers.TimesheetManager
    assert cls.__doc__ == "Python wrapper for TimesheetManager"
    assert ("This automatically calculates and stores the log hash in the timesheet metadata."
            in cls.compile.__doc__)
    for text in ("timesheet", "signing_ids", "The signed timesheet",
                 "Returns an error if no valid signing keys are found or if signing fails"):
        assert text in cls.sign_timesheet.__doc__
    with pytest.raises(TypeError):
        cls()


def test_each_read_of_the_property_is_a_new_object_on_the_same_manager(ws):
    first, second = ws.timesheets, ws.timesheets
    assert first is not second
    first.write_timesheet(sheet())
    assert same(second.get_timesheet("acme", DAY), sheet())


# ----- storing -------------------------------------------------------------

def test_a_timesheet_is_stored_as_canonical_bytes_and_a_compact_side_car(ws, ledger_dir):
    stored = sheet(note="line one\nline two\t\x00").update_meta(
        "acme", submitted_at=at(2025, 6, 2, 19))
    ws.timesheets.write_timesheet(stored)
    folder = ledger_dir / "timesheets" / "acme"
    assert sorted(p.name for p in folder.iterdir()) == ["2025-06-02.json", "2025-06-02.json.meta"]
    assert (folder / "2025-06-02.json").read_bytes() == \
        stored.submittable_timesheet().canonical_form()
    assert (folder / "2025-06-02.json.meta").read_text() == \
        '{"audience_id":"acme","submitted_at":"2025-06-02T19:00:00+01:00","log_hash":""}'
    read = ws.timesheets.get_timesheet("acme", DAY)
    assert same(read, stored)
    assert read.timeline[0].note == "line one\nline two\t\x00"


def test_without_a_side_car_the_meta_names_the_requested_audience(ws, ledger_dir):
    ws.timesheets.write_timesheet(sheet())
    (ledger_dir / "timesheets" / "acme" / "2025-06-02.json.meta").unlink()
    meta = ws.timesheets.get_timesheet("acme", DAY).meta
    assert (meta.audience_id, meta.log_hash, meta.submitted_at) == ("acme", None, None)
    assert ws.timesheets.get_timesheet("acme", DAY + dt.timedelta(days=1)) is None


def test_the_side_car_audience_wins_over_the_directory(ws, ledger_dir):
    ws.timesheets.write_timesheet(sheet())
    (ledger_dir / "timesheets" / "acme" / "2025-06-02.json.meta").write_text(
        '{"audience_id":"other"}')
    assert ws.timesheets.get_timesheet("acme", DAY).meta.audience_id == "other"


def test_the_empty_audience_is_the_timesheet_directory_itself(ws, ledger_dir):
    ws.timesheets.write_timesheet(sheet(audience=""))
    assert (ledger_dir / "timesheets" / "2025-06-02.json").is_file()
    assert ws.timesheets.get_timesheet("", DAY).meta.audience_id == ""
    ws.timesheets.delete_timesheet("", DAY)
    assert list((ledger_dir / "timesheets").iterdir()) == []


@pytest.mark.parametrize("audience", ["../escape", "a/b", "a\\b", ".", "..", "nul\0", "bell\a"])
def test_audience_ids_that_leave_the_timesheet_directory_are_refused(ws, ledger_dir, audience):
    calls = [lambda: ws.timesheets.write_timesheet(sheet(audience=audience)),
             lambda: ws.timesheets.get_timesheet(audience, DAY),
             lambda: ws.timesheets.delete_timesheet(audience, DAY)]
    for call in calls:
        with pytest.raises(RuntimeError, match=r"^Invalid audience id "):
            call()
    assert not (ledger_dir / "escape").exists()
    assert list((ledger_dir / "timesheets").iterdir()) == []


def test_delete_removes_both_files_and_names_a_missing_timesheet(ws, ledger_dir):
    ws.timesheets.write_timesheet(sheet())
    ws.timesheets.delete_timesheet("acme", DAY)
    assert list((ledger_dir / "timesheets" / "acme").iterdir()) == []
    with pytest.raises(RuntimeError) as raised:
        ws.timesheets.delete_timesheet("acme", DAY)
    assert str(raised.value) == "Timesheet for audience 'acme' on 2025-06-02 does not exist"


@pytest.mark.parametrize("call, param", [
    (lambda t: t.write_timesheet("not a timesheet"), "timesheet"),
    (lambda t: t.get_timesheet("acme", "2025-06-02"), "date"),
    (lambda t: t.list_timesheets("2025-06-02"), "date"),
    (lambda t: t.get_timesheet(7, DAY), "audience_id"),
    (lambda t: t.compile("log", object()), "log"),
    (lambda t: t.sign_timesheet(sheet(), "me"), "signing_ids"),
    (lambda t: t.submit(None), "timesheet"),
])
def test_argument_errors_name_the_argument(ws, call, param):
    with pytest.raises((TypeError, ValueError), match=param):
        call(ws.timesheets)


# ----- listing -------------------------------------------------------------

def test_listing_sorts_by_date_and_filters_by_day(ws):
    later = DAY + dt.timedelta(days=1)
    for audience, day in [("b", later), ("a", DAY), ("b", DAY)]:
        ws.timesheets.write_timesheet(sheet(audience=audience, day=day))
    listed = ws.timesheets.list_timesheets()
    assert [t.date for t in listed] == [DAY, DAY, later]
    assert sorted(t.meta.audience_id for t in listed[:2]) == ["a", "b"]
    assert [t.meta.audience_id for t in ws.timesheets.list_timesheets(later)] == ["b"]


def test_audiences_named_like_patterns_are_listed_once_each(ws):
    for audience in ["acme", "[a]", "*", "?"]:
        ws.timesheets.write_timesheet(sheet(audience=audience))
    listed = ws.timesheets.list_timesheets()
    assert sorted(t.meta.audience_id for t in listed) == ["*", "?", "[a]", "acme"]


def test_listing_skips_files_without_a_date_with_a_warning(ws, ledger_dir, capfd):
    ws.timesheets.write_timesheet(sheet())
    folder = ledger_dir / "timesheets" / "acme"
    (folder / "notes.json").write_text("{}")
    (folder / "2025-03-04.meta.json").write_text("{}")
    capfd.readouterr()
    assert [t.date for t in ws.timesheets.list_timesheets()] == [DAY]
    err = capfd.readouterr().err.splitlines()
    assert len(err) == 1
    assert err[0].startswith("[WARN] Skipping file with invalid date format 'notes': ")


def test_names_that_are_not_utf8(ws, ledger_dir, capfd):
    ws.timesheets.write_timesheet(sheet())
    folder = os.fsencode(ledger_dir / "timesheets")
    os.mkdir(folder + b"/caf\xe9")
    capfd.readouterr()
    assert len(ws.timesheets.list_timesheets()) == 1
    assert capfd.readouterr().err == \
        f"[WARN] Skipping directory with invalid name: {ledger_dir}/timesheets/caf\ufffd\n"
    with open(folder + b"/acme/\xe9.json", "w"):
        pass
    with pytest.raises(RuntimeError, match="^Invalid filename$"):
        ws.timesheets.list_timesheets()


def test_one_unreadable_timesheet_fails_the_listing_and_the_searches(ws, ledger_dir, capfd):
    ws.timesheets.write_timesheet(sheet())
    (ledger_dir / "timesheets" / "acme" / "2025-03-04.json").write_text("{not json")
    for call in (ws.timesheets.list_timesheets, ws.timesheets.find_stale_timesheets,
                 ws.timesheets.find_failed_submissions):
        capfd.readouterr()
        with pytest.raises(RuntimeError) as raised:
            call()
        assert str(raised.value) == "Failed to parse timesheet for acme on 2025-03-04"
        assert capfd.readouterr().err == \
            "[ERROR] Failed to load timesheet acme/2025-03-04: " \
            "Failed to parse timesheet for acme on 2025-03-04\n"


# ----- compile, sign, submit -----------------------------------------------

def test_compile_asks_the_plugin_and_records_the_hash_of_the_stored_log(ws, ledger_dir):
    add_remote(ledger_dir, "acme")
    log = write_log(ws)
    plugin = ws.timesheets.get_audience("acme")
    compiled = ws.timesheets.compile(log, plugin)
    assert compiled.timeline == log.timeline and compiled.actor == {"name": "Ann"}
    assert compiled.meta.log_hash == sha256_of(ledger_dir / "logs" / "2025-06-02.toml")
    assert ws.timesheets.list_timesheets() == []  # nothing written


def test_compile_without_a_stored_log_fails_before_the_plugin_runs(ws):
    class Plugin:
        called = False

        def compile_time_sheet(self, log):
            Plugin.called = True

    log = models.Log(DAY, LONDON, [session()])
    with pytest.raises(RuntimeError) as raised:
        ws.timesheets.compile(log, Plugin())
    assert str(raised.value) == "Failed to read log file for 2025-06-02"
    assert not Plugin.called


@pytest.mark.parametrize("mode, message, cause", [
    ("raise", "Failed to compile timesheet: ValueError: nope", ValueError),
    ("number", "Failed to compile timesheet: TypeError: "
               "compile_time_sheet must return a Timesheet, not int", TypeError),
])
def test_compile_failures_of_the_plugin(ws, ledger_dir, mode, message, cause):
    add_remote(ledger_dir, "acme", compile=mode)
    log = write_log(ws)
    with pytest.raises(RuntimeError) as raised:
        ws.timesheets.compile(log, ws.timesheets.get_audience("acme"))
    assert str(raised.value) == message
    assert isinstance(raised.value.__cause__, cause)


def test_audiences_are_fresh_instances_of_every_remote(ws, ledger_dir):
    add_remote(ledger_dir, "acme")
    add_remote(ledger_dir, "globex")
    first = ws.timesheets.audiences()
    assert sorted(a.id for a in first) == ["acme", "globex"]
    assert not set(map(id, first)) & set(map(id, ws.timesheets.audiences()))
    assert ws.timesheets.get_audience("initech") is None


def test_signing_with_stored_identities(ws, capfd):
    key = ws.identities.create_identity("me")["signing_key"]
    signed = ws.timesheets.sign_timesheet(sheet(), ["me", "nobody"])
    assert same(signed, sheet().sign("me", key))
    assert capfd.readouterr().err == "Warning: No identity key found for 'nobody'\n"
    assert same(ws.timesheets.sign_timesheet(sheet(), []), sheet())


def test_a_signature_survives_storing_reading_and_storing_again(ws, ledger_dir):
    key = ws.identities.create_identity("me")["signing_key"]
    signed = ws.timesheets.sign_timesheet(sheet(), ["me"])
    verify(signed, "me", key)
    ws.timesheets.write_timesheet(signed)
    stored = ledger_dir / "timesheets" / "acme" / "2025-06-02.json"
    first = stored.read_bytes()
    read = ws.timesheets.get_timesheet("acme", DAY)
    verify(read, "me", key)
    assert read.timeline == sheet().timeline and read.compiled == sheet().compiled
    ws.timesheets.write_timesheet(read)
    assert stored.read_bytes() == first


def test_signing_without_any_key_fails_with_the_count(ws, capfd):
    with pytest.raises(RuntimeError) as raised:
        ws.timesheets.sign_timesheet(sheet(), ["x", "y"])
    assert str(raised.value) == "No valid signing keys found for any of the 2 signing IDs"
    assert capfd.readouterr().err.count("Warning: No identity key found") == 2


def test_signing_with_a_corrupt_key_file_names_the_identity(ws, ledger_dir):
    ws.identities.create_identity("me")
    (ledger_dir / "keys" / "id_me").write_text("not base64!")
    with pytest.raises(RuntimeError) as raised:
        ws.timesheets.sign_timesheet(sheet(), ["me"])
    assert str(raised.value) == "Failed to get identity 'me'"


def side_car(ledger_dir, audience="acme"):
    return json.loads((ledger_dir / "timesheets" / audience / "2025-06-02.json.meta").read_text())


def test_a_submission_is_recorded_in_the_side_car(ws, ledger_dir):
    add_remote(ledger_dir, "acme")
    before = dt.datetime.now(dt.timezone.utc).replace(microsecond=0)
    ws.timesheets.submit(sheet())
    assert (ledger_dir / "plugin_state" / "acme" / "submitted").read_text() == "2025-06-02"
    meta = side_car(ledger_dir)
    assert meta["submission_status"] == "success" and "submission_error" not in meta
    assert meta["submitted_at"].endswith("Z")
    assert dt.datetime.fromisoformat(meta["submitted_at"].replace("Z", "+00:00")) >= before
    assert ws.timesheets.find_failed_submissions() == []


def test_a_failed_submission_is_on_disk_before_it_is_reported(ws, ledger_dir):
    add_remote(ledger_dir, "acme", submit="raise")
    with pytest.raises(RuntimeError) as raised:
        ws.timesheets.submit(sheet())
    assert str(raised.value) == "Failed to submit timesheet: ValueError: boom"
    assert not hasattr(raised.value, "__notes__")  # the message already gives the reason
    assert isinstance(raised.value.__cause__, ValueError)
    meta = side_car(ledger_dir)
    assert (meta["submission_status"], meta["submission_error"]) == ("failed", "ValueError: boom")
    (failed,) = ws.timesheets.find_failed_submissions(DAY)
    assert failed.meta.submission_error == "ValueError: boom"


def test_the_whole_error_text_is_recorded(ws, ledger_dir):
    plugin = ledger_dir / "plugins" / "acme" / "plugin" / "plugin.py"
    plugin.write_text(
        AUDIENCE.replace('ValueError("boom")', 'ValueError("HTTP 500\\0 body \\udcff")'))
    add_remote(ledger_dir, "acme", submit="raise")
    with pytest.raises(RuntimeError) as raised:
        ws.timesheets.submit(sheet())
    expected = "ValueError: HTTP 500\0 body \\udcff"
    assert str(raised.value) == "Failed to submit timesheet: " + expected
    assert side_car(ledger_dir)["submission_error"] == expected


def test_submitting_to_an_unknown_audience(ws):
    with pytest.raises(RuntimeError, match=r"^No audience found for acme$"):
        ws.timesheets.submit(sheet())


def test_staleness_follows_the_stored_log(ws, ledger_dir):
    add_remote(ledger_dir, "acme")
    log = write_log(ws)
    compiled = ws.timesheets.compile(log, ws.timesheets.get_audience("acme"))
    ws.timesheets.write_timesheet(compiled)
    ws.timesheets.write_timesheet(sheet(audience="nohash"))
    (ledger_dir / "timesheets" / "nohash" / "2025-06-02.json.meta").write_text(
        '{"audience_id":"nohash"}')  # no hash: never stale
    assert ws.timesheets.find_stale_timesheets() == []
    ws.logs.write_log(log.start_session(session(at(2025, 6, 2, 11), at(2025, 6, 2, 12))), {})
    assert [t.meta.audience_id for t in ws.timesheets.find_stale_timesheets()] == ["acme"]
    assert ws.timesheets.find_stale_timesheets(DAY + dt.timedelta(days=1)) == []
    ws.logs.delete_log(DAY)
    assert ws.timesheets.find_stale_timesheets() == []


def test_a_manager_does_not_keep_its_workspace_alive(ledger_dir):
    ws = drev_core.Workspace()
    timesheets = ws.timesheets
    del ws
    gc.collect()
    for call in (timesheets.audiences, lambda: timesheets.get_audience("acme"),
                 lambda: timesheets.compile(models.Log(DAY, LONDON), object()),
                 lambda: timesheets.sign_timesheet(sheet(), []),
                 lambda: timesheets.submit(sheet()), timesheets.find_stale_timesheets):
        with pytest.raises(RuntimeError, match=r"^Workspace no longer available$"):
            call()
    timesheets.write_timesheet(sheet())
    (listed,) = timesheets.list_timesheets()
    assert same(listed, sheet())
    timesheets.delete_timesheet("acme", DAY)


# ----- storage failures ----------------------------------------------------

class Failing:
    """A storage object that serves from the ledger directory, except that
    `method` raises OSError for paths ending in one of `suffixes`."""

    def __init__(self, ledger, method, *suffixes):
        self._storage = drev_core.FileSystemStorage.at_path(str(ledger))
        self._method, self._suffixes = method, suffixes

    def __getattr__(self, name):
        real = getattr(self._storage, name)
        if name != self._method:
            return real

        def failing(path, *args):
            if str(path).endswith(self._suffixes):
                raise OSError("disk on fire")
            return real(path, *args)
        return failing


@pytest.mark.parametrize("method, suffixes, call, message", [
    ("write_bytes", (".json",), lambda t: t.write_timesheet(sheet()),
     "Failed to write timesheet for acme on 2025-06-02"),
    ("write_bytes", (".meta",), lambda t: t.write_timesheet(sheet()),
     "Failed to write timesheet metadata"),
    ("create_dir_all", ("acme",), lambda t: t.write_timesheet(sheet()),
     "Failed to create audience timesheet directory"),
    ("read_string", (".json",), lambda t: t.get_timesheet("acme", DAY),
     "Failed to read timesheet for acme on 2025-06-02"),
    ("read_string", (".meta",), lambda t: t.get_timesheet("acme", DAY),
     "Failed to read timesheet metadata"),
    ("list_files", ("timesheets",), lambda t: t.list_timesheets(),
     "Failed to list audience directories"),
    ("list_files", ("acme",), lambda t: t.list_timesheets(), "Failed to list timesheet files"),
    ("delete", (".json",), lambda t: t.delete_timesheet("acme", DAY),
     "Failed to delete timesheet for audience 'acme' on 2025-06-02"),
    ("delete", (".meta",), lambda t: t.delete_timesheet("acme", DAY),
     "Failed to delete timesheet metadata"),
])
def test_each_storage_step_fails_with_its_message(ws, ledger_dir, method, suffixes, call,
                                                 message):
    ws.timesheets.write_timesheet(sheet())
    failing = drev_core.Workspace(storage=Failing(ledger_dir, method, *suffixes))
    with pytest.raises(RuntimeError) as raised:
        call(failing.timesheets)
    assert str(raised.value) == message


@pytest.mark.parametrize("file_name", ["2025-06-02.json", "2025-06-02.json.meta"])
def test_deeply_nested_files_are_refused_not_followed(ws, ledger_dir, file_name):
    ws.timesheets.write_timesheet(sheet())
    path = ledger_dir / "timesheets" / "acme" / file_name
    path.write_bytes(b'{"x":' + b"[" * 100_000 + b"]" * 100_000 + b"," + path.read_bytes()[1:])
    with pytest.raises(RuntimeError, match="^Failed to parse timesheet"):
        ws.timesheets.get_timesheet("acme", DAY)


@pytest.mark.parametrize("failing, status", [(".meta", None), (".json", "success")])
def test_a_side_car_never_describes_another_timesheet(ws, ledger_dir, failing, status):
    add_remote(ledger_dir, "acme")
    ws.timesheets.submit(sheet(note="first"))
    failing_ws = drev_core.Workspace(storage=Failing(ledger_dir, "write_bytes", failing))
    with pytest.raises(RuntimeError):
        failing_ws.timesheets.write_timesheet(sheet(note="second"))
    stored = ws.timesheets.get_timesheet("acme", DAY)
    note = stored.timeline[0].note
    # A new timesheet without its side car, or the old one with its own.
    assert (note, stored.meta.submission_status) == (
        ("second", None) if failing == ".meta" else ("first", "success"))
    assert stored.meta.submission_status == status


def test_an_unreadable_side_car(ws, ledger_dir):
    ws.timesheets.write_timesheet(sheet())
    (ledger_dir / "timesheets" / "acme" / "2025-06-02.json.meta").write_text('{"log_hash":"x"}')
    with pytest.raises(RuntimeError) as raised:
        ws.timesheets.get_timesheet("acme", DAY)
    assert str(raised.value) == "Failed to parse timesheet metadata"


def test_a_failed_record_of_a_failed_submission_is_what_is_reported(ws, ledger_dir):
    add_remote(ledger_dir, "acme", submit="raise")
    failing = drev_core.Workspace(storage=Failing(ledger_dir, "write_bytes", ".json"))
    with pytest.raises(RuntimeError) as raised:
        failing.timesheets.submit(sheet())
    assert str(raised.value) == "Failed to write timesheet for acme on 2025-06-02"
