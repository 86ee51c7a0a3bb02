"""A client of drev_core written against its type stubs.

It uses the public API broadly in a temporary ledger: storage, the workspace,
every manager, the record classes, filters and queries, events, identities,
plugins and timesheets. tests/test_type_stubs.py checks it (with
tests/typed_plugin.py, the plugin it installs) under `mypy --strict` and runs
it; `python tests/typed_client.py` runs it alone.

`rejected_forms` holds forms that fail at run time: mypy must reject each of
them too, which the `type: ignore` comments state (under --strict an ignore
that is no longer needed is an error), and the client checks that each fails.
"""
from __future__ import annotations

import contextlib
import datetime as dt
import importlib
import os
import pathlib
import shutil
import tempfile
import threading
from collections.abc import Callable, Iterator
from typing import TYPE_CHECKING, Any, cast
from zoneinfo import ZoneInfo

import drev_core
from drev_core import managers, models

LONDON = ZoneInfo("Europe/London")
DAY = dt.date(2025, 6, 2)
PLUGIN = pathlib.Path(__file__).with_name("typed_plugin.py")
CONFIG = """timezone = "Europe/London"

[[role]]
name = "engineer"

[role.config]
rate = 90
"""


def at(hour: int, minute: int = 0, day: dt.date = DAY) -> dt.datetime:
    return dt.datetime(day.year, day.month, day.day, hour, minute, tzinfo=LONDON)


@contextlib.contextmanager
def ledger_named(path: pathlib.Path) -> Iterator[None]:
    """DREV_DIR names `path` for the duration."""
    before = os.environ.get("DREV_DIR")
    os.environ["DREV_DIR"] = str(path)
    try:
        yield
    finally:
        if before is None:
            del os.environ["DREV_DIR"]
        else:
            os.environ["DREV_DIR"] = before


def fails(error: type[BaseException], call: Callable[[], object]) -> BaseException:
    try:
        call()
    except error as raised:
        return raised
    raise AssertionError(f"{call} did not raise {error.__name__}")


def storage(root: pathlib.Path) -> drev_core.FileSystemStorage:
    fs = drev_core.FileSystemStorage.init_at(str(root))
    assert fs.base_dir() == str(root)
    fs.write_string(fs.config_file(), CONFIG)
    assert fs.read_string(fs.config_file()) == CONFIG
    scratch = os.path.join(fs.base_dir(), "scratch")
    fs.create_dir_all(scratch)
    fs.write_bytes(os.path.join(scratch, "a.bin"), b"abc")
    fs.write_bytes(os.path.join(scratch, "b.bin"), [100, 101])
    assert fs.read_bytes(os.path.join(scratch, "b.bin")) == b"de"
    assert sorted(fs.list_files(scratch, "*.bin")) == [
        os.path.join(scratch, "a.bin"), os.path.join(scratch, "b.bin")]
    fs.delete(os.path.join(scratch, "a.bin"))
    assert not fs.exists(os.path.join(scratch, "a.bin"))
    for directory in (fs.log_dir(), fs.plan_dir(), fs.identity_dir(), fs.timesheet_dir(),
                      fs.remotes_dir()):
        assert directory.startswith(fs.base_dir())
    same: drev_core.FileSystemStorage = drev_core.FileSystemStorage.at_path(str(root))
    assert same.log_dir() == fs.log_dir()
    return fs


def install_plugin(fs: drev_core.FileSystemStorage) -> None:
    plugin_dir = os.path.join(fs.base_dir(), "plugins", "desk", "plugin")
    fs.create_dir_all(plugin_dir)
    shutil.copy(PLUGIN, os.path.join(plugin_dir, "plugin.py"))
    fs.write_string(os.path.join(fs.remotes_dir(), "desk.toml"),
                    'id = "desk"\nplugin = "desk"\n[connection]\nname = "Ann"\n')


def workspace_basics(ws: drev_core.Workspace, fs: drev_core.FileSystemStorage) -> None:
    assert ws.timezone() == LONDON and ws.now().tzinfo == LONDON
    assert ws.today() == ws.now().date()
    assert ws.parse_natural_date(None) == ws.today()
    assert ws.parse_natural_date("2025-08-03") == dt.date(2025, 8, 3)
    assert ws.parse_natural_datetime("now").date() == ws.today()
    config: models.Config = ws.config()
    assert config.timezone == LONDON
    role: models.Role = config.roles[0]
    assert (role.name, role.config) == ("engineer", {"rate": 90})
    other = models.Config.from_dict({"timezone": "UTC", "role": [{"name": "dev"}]})
    assert [role.name for role in other.roles] == ["dev"]
    ledger: drev_core.Storage = ws.storage()
    assert ledger.base_dir() == fs.base_dir() and ledger.exists(ledger.config_file())
    assert ledger.list_files(ledger.log_dir(), "*.toml") == []
    assert (ledger.plan_dir(), ledger.identity_dir(), ledger.timesheet_dir(),
            ledger.remotes_dir()) == (fs.plan_dir(), fs.identity_dir(), fs.timesheet_dir(),
                                      fs.remotes_dir())
    # A workspace over a storage object of the caller's.
    assert drev_core.Workspace(storage=fs).timezone() == LONDON


class IsoDay:
    def isoformat(self) -> str:
        return DAY.isoformat()


def records() -> models.Log:
    session = models.Session(at(9), title="Write report", role="desk:engineer",
                             mode="desk:deep", trackers=["desk:ABC-1"])
    assert session.end is None and session.trackers == ["desk:ABC-1"]
    assert session.elapsed(at(9, 30)) == dt.timedelta(minutes=30)
    closed = session.with_end(at(10, 30)).with_reflection(4, "went well")
    assert closed.id == session.id and closed.duration == dt.timedelta(minutes=90)
    assert (closed.reflection_score, closed.reflection, closed.note) == (4, "went well", None)
    assert closed != session and closed == session.with_end(at(10, 30)).with_reflection(
        4, "went well")
    assert closed.as_dict()["start"] == at(9)
    assert closed.__getstate__()["start"] == "2025-06-02T09:00:00+01:00"
    later = models.Session.from_dict_with_tz({"start": "11:00", "title": "Review"}, DAY, LONDON)
    assert (later.start, later.title, later.impact, later.subject) == (
        at(11), "Review", None, None)

    log = models.Log(DAY, "Europe/London", [closed]).start_session(later)
    assert (log.date, log.timezone, len(log.timeline)) == (DAY, LONDON, 2)
    assert [s.id for s in log.active_sessions()] == [later.id] and not log.is_closed()
    stopped = log.stop_session(later.id[:7], at(11, 45))
    assert stopped.is_closed() and not stopped.has_concurrent_sessions()
    assert fails(ValueError, lambda: stopped.stop_all_active_sessions(at(12))).args == (
        "No active session to stop.",)
    assert log.stop_all_active_sessions(at(11, 45)).total_recorded_time() == dt.timedelta(
        minutes=135)
    summary = stopped.summary(at(18))
    total: int = summary["total_minutes"]
    score: float | None = summary["mean_reflection_score"]
    assert (total, summary["by_title"]["Review"], score) == (135, 45, 4.0)
    trackers = {"desk:ABC-1": "Quarterly report"}
    text = stopped.to_log_file(trackers)
    assert stopped.hash(trackers) == models.Log.calculate_hash(text)
    # Dates come in through isoformat(): any object with one will do.
    assert models.Log(IsoDay(), "UTC").date == DAY
    again = models.Log.from_dict({"date": "2025-06-02", "timezone": "Europe/London",
                                  "timeline": [{"start": "09:00", "end": "10:00"}]})
    assert again.timeline[0].duration == dt.timedelta(hours=1)
    return stopped


def plans(ws: drev_core.Workspace, fs: drev_core.FileSystemStorage, today: dt.date) -> None:
    plan = models.Plan("local", DAY, roles=["engineer"], modes=["focus"], actions=["code"],
                       trackers={"L-1": "Chores"})
    assert (plan.id(), plan.source, plan.valid_from, plan.valid_until) == (
        "local", "local", DAY, None)
    assert plan.modes == ["focus", "code"] and plan.hints == []
    hinted = plan.with_hints([{"title": "Tidy", "trackers": ["local:L-1"]}])
    hint = hinted.hints[0]
    assert (hint["title"], hint["role"], hint["trackers"]) == ("Tidy", None, ["local:L-1"])
    assert models.Plan.from_dict(hinted.as_dict()).trackers == {"L-1": "Chores"}
    assert "valid_from" in hinted.to_toml()

    plan_manager: managers.PlanManager = ws.plans
    sources = plan_manager.remotes()
    assert len(sources) == 1
    fetched: models.Plan = sources[0].fetch_plan(today - dt.timedelta(days=30))
    plan_manager.write_plan(fetched)
    plan_manager.write_plan(hinted)
    assert plan_manager.get_roles(today) == ["desk:engineer", "local:engineer"]
    assert plan_manager.get_trackers(today)["desk:ABC-1"] == "Quarterly report"
    assert set(plan_manager.get_plans(today)) == {"desk", "local"}
    assert plan_manager.get_modes(today) == ["desk:deep", "local:code", "local:focus"]
    assert plan_manager.get_impacts(today) == plan_manager.get_subjects(today) == []
    found = plan_manager.get_plan_by_tracker_id("ABC-1", today)  # the plan's own id
    assert found is not None and found.source == "desk"
    local = plan_manager.get_local_plan(today)
    assert local is not None and local.valid_from == DAY
    assert plan_manager.get_local_plan_or_create(DAY - dt.timedelta(days=1)).roles == []
    start = plan_manager.get_start_data(today)
    assert start["hints"][0]["title"] in {"Write report", "Tidy"}
    mappings = plan_manager.get_tracker_mappings(today)
    assert {m["tracker_id"] for m in mappings} <= set(start["trackers"])
    assert len(plan_manager.get_session_hints(today)) == 2
    assert plan_manager.get_field_usage_stats("role")["engineer"] == 2
    assert plan_manager.replace_field_in_all_plans("mode", "focus", "flow") == 1
    # A manager over a storage object of the caller's.
    assert managers.PlanManager(fs).get_roles(today) == ws.plans.get_roles(today)


def logs(ws: drev_core.Workspace, day_log: models.Log, today: dt.date) -> models.Log:
    log_manager: managers.LogManager = ws.logs
    assert log_manager.timezone() == LONDON
    log_manager.write_log(day_log, {"desk:ABC-1": "Quarterly report"})
    assert log_manager.log_exists(DAY) and log_manager.log_file_path(DAY).endswith(
        "2025-06-02.toml")
    assert "Quarterly report" in log_manager.read_log_raw(DAY)
    assert fails(FileNotFoundError, lambda: log_manager.read_log_raw(dt.date(2001, 1, 1)))

    log_manager.start_session(title="Write report", role="desk:engineer",
                              trackers=["desk:ABC-1"], note="typed")
    (running,) = log_manager.get_log(today).active_sessions()
    log_manager.stop_session(running.id[:7])
    log_manager.start_session(title="Review", start_time=ws.now())
    log_manager.stop_all_active_sessions()
    todays = log_manager.get_log(today)
    assert todays.is_closed() and [s.title for s in todays.timeline] == ["Write report", "Review"]

    assert log_manager.list_log_dates()[0] == DAY
    assert [log.date for log in log_manager.list_logs()] == log_manager.list_log_dates()
    assert [log.date for log in log_manager.list_logs_recent(1)] == [today]
    counts, dates = log_manager.get_field_usage_stats("role")
    assert counts["desk:engineer"] == 2 and sorted(dates["desk:engineer"]) == [DAY, today]
    updated: tuple[int, int] = log_manager.replace_field_in_all_logs(
        "mode", "desk:deep", "desk:flow", {})
    assert updated == (1, 1)
    log_manager.write_log_raw(dt.date(2001, 1, 1), log_manager.read_log_raw(DAY))
    log_manager.delete_log(dt.date(2001, 1, 1))
    return todays


def queries(ws: drev_core.Workspace) -> None:
    role = drev_core.Filter.parse("role=desk:engineer")
    title = drev_core.Filter.parse("title~REPORT")
    assert (role.field(), role.operator(), role.value()) == ("role", "=", "desk:engineer")
    totals = drev_core.query_sessions(ws.logs.list_logs(), [role, title], DAY, DAY)
    assert totals == {("desk:engineer", "Write report"): 5400}
    everything: dict[tuple[str, ...], int] = drev_core.query_sessions(
        ws.logs.list_logs(), [], None, None)
    assert list(everything) == [()]


def identities(ws: drev_core.Workspace, fs: drev_core.FileSystemStorage) -> None:
    ids: managers.IdentityManager = ws.identities
    keys = ids.create_identity("me")
    seed: bytes = keys["signing_key"]
    assert len(seed) == len(keys["verifying_key"]) == 32
    assert ids.get_identity("me") == seed and ids.get_identity("nobody") is None
    ids.create_identity("spare", overwrite=True)
    assert ids.identity_exists("spare")
    ids.delete_identity("spare")
    assert ids.list_identities() == {"me": seed}
    assert managers.IdentityManager(fs).list_identities() == {"me": seed}


def timesheets(ws: drev_core.Workspace, fs: drev_core.FileSystemStorage,
               todays: models.Log) -> None:
    plugins: managers.PluginManager = ws.plugins
    assert list(plugins.load_plugins()) == ["desk"]
    assert [config["id"] for config in plugins.get_remote_configs()] == ["desk"]
    assert len(plugins.plan_remotes()) == len(plugins.audiences()) == 1
    assert plugins.get_audience_by_id("desk") is not None
    assert plugins.get_audience_by_id("nobody") is None
    made = plugins.instantiate_plugin("desk", "other", {"name": "Bo"}, {"roles": []})
    assert made.id == "other"
    assert list(managers.PluginManager(fs).load_plugins()) == ["desk"]

    sheets: managers.TimesheetManager = ws.timesheets
    assert [audience.id for audience in sheets.audiences()] == ["desk"]
    audience = sheets.get_audience("desk")
    assert audience is not None
    sheet = sheets.compile(todays, audience)
    assert sheet.actor == {"name": "Ann"} and sheet.meta.log_hash
    signed = sheets.sign_timesheet(sheet, ["me"])
    assert list(signed.signatures) == ["me"]
    sheets.write_timesheet(signed)
    stored = sheets.get_timesheet("desk", todays.date)
    assert stored is not None and stored.date == todays.date
    assert [s.date for s in sheets.list_timesheets(todays.date)] == [todays.date]
    assert sheets.find_stale_timesheets() == [] and sheets.find_failed_submissions() == []
    sheets.submit(signed)
    submitted = sheets.get_timesheet("desk", todays.date)
    assert submitted is not None and submitted.meta.submission_status == "success"
    sheets.delete_timesheet("desk", todays.date)
    assert sheets.get_timesheet("desk", todays.date) is None

    meta = models.TimesheetMeta("desk", log_hash="abc")
    assert meta.as_dict() == {"audience_id": "desk", "log_hash": "abc"}
    assert models.TimesheetMeta.from_dict({"audience_id": "desk"}).submitted_at is None
    handmade = models.Timesheet(date=DAY, compiled=at(18), timezone=LONDON,
                                timeline=todays.timeline, meta=meta)
    key = ws.identities.get_identity("me")
    assert key is not None
    by_hand = handmade.sign("me", key).update_meta("desk", submitted_at=at(19))
    assert by_hand.meta.submitted_at == at(19) and by_hand.meta.submission_error is None
    form: bytes = by_hand.submittable_timesheet().canonical_form()
    assert form.startswith(b"{")
    final: models.SubmittableTimesheet = by_hand.submittable_timesheet()
    assert (final.date, final.compiled, final.timezone, final.actor) == (DAY, at(18), LONDON, {})
    assert len(final.timeline) == len(final.signatures["me"]) + 1
    read = models.Timesheet.from_dict({"date": "2025-06-02", "compiled": "2025-06-02T17:00:00Z",
                                       "timezone": "Europe/London", "meta": {"audience_id": "x"}})
    assert read.compiled == at(18) and read.timeline == []


def next_event(stream: drev_core.EventStream, seconds: float) -> drev_core.DrevEvent:
    """The stream's next event, waited for in a thread of its own."""
    got: list[drev_core.DrevEvent] = []
    waiter = threading.Thread(target=lambda: got.append(next(stream)), daemon=True)
    waiter.start()
    waiter.join(seconds)
    if not got:
        raise AssertionError(f"no event within {seconds} s")
    return got[0]


def events(ws: drev_core.Workspace, root: pathlib.Path, day_log: models.Log) -> None:
    stream = drev_core.start_watching(str(root))
    assert iter(stream) is stream
    ws.logs.write_log(day_log.start_session(models.Session(at(20), title="Evening")), {})
    event = next_event(stream, 10)
    kind: str = event.event_type
    assert (kind, os.path.basename(event.path)) == ("log_changed", "2025-06-02.toml")
    stream.close()


def rejected_forms(session: models.Session) -> None:
    if TYPE_CHECKING:
        import drev_core.models  # type: ignore[import-not-found]
        from drev_core.managers import LogManager  # type: ignore[import-not-found]

        class MySession(models.Session):  # type: ignore[misc]
            pass

        session.title = "renamed"  # type: ignore[misc]
        session < session  # type: ignore[operator]
    fails(ImportError, lambda: importlib.import_module("drev_core.models"))
    fails(ImportError, lambda: importlib.import_module("drev_core.managers"))
    fails(TypeError, lambda: type("MySession", (models.Session,), {}))
    fails(AttributeError, lambda: setattr(session, "title", "renamed"))
    fails(TypeError, lambda: cast(Any, session) < session)


def main(root: pathlib.Path) -> None:
    assert drev_core.version().startswith("0.1.19 (") and len(drev_core.hello_world()) == 16
    with ledger_named(root / "missing"):
        fails(drev_core.UninitializedLedgerError, drev_core.Workspace)
    fs = storage(root)
    install_plugin(fs)
    with ledger_named(root):
        ws = drev_core.Workspace()
        today = ws.today()
        workspace_basics(ws, fs)
        day_log = records()
        plans(ws, fs, today)
        todays = logs(ws, day_log, today)
        queries(ws)
        identities(ws, fs)
        timesheets(ws, fs, todays)
        events(ws, root, day_log)
        rejected_forms(day_log.timeline[0])
        toy = models.Toy("word")
        assert (toy.word, toy.hello(), toy.toy("other").word) == ("word", "word", "other")
        assert toy.add_days(at(9), 1) == at(9, day=DAY + dt.timedelta(days=1))
        assert toy.do_a_datetime(at(9)) == "2025-06-02 09:00:00 BST"


if __name__ == "__main__":
    with tempfile.TemporaryDirectory() as temporary:
        main(pathlib.Path(temporary) / "ledger")
    print("typed client: all calls behaved as typed")
