"""A day with drev_core, run by `make demo` against a temporary ledger.

The ledger is the directory named by DREV_DIR (it must not exist yet). The
tour opens it, installs the two sample plugins beside this file, fetches the
team's plans, records yesterday and part of today, queries the sessions,
compiles yesterday into a timesheet, signs it and submits it.
"""
import datetime as dt
import os
import pathlib
import shutil
from zoneinfo import ZoneInfo

import drev_core
from drev_core.plugins import PlanSource

Session = drev_core.models.Session
UTC = ZoneInfo("UTC")
EXAMPLES = pathlib.Path(__file__).resolve().parent

TEAM_PLAN = """roles = ["engineer", "reviewer"]
subjects = ["api", "docs"]

[trackers]
ABC-1 = "Quarterly report"
ABC-7 = "Billing export"

[[hints]]
title = "Standup"
role = "team:engineer"
trackers = ["team:ABC-1"]
"""


def open_ledger(root):
    print("== A new ledger")
    drev_core.FileSystemStorage.init_at(str(root))
    (root / "config.toml").write_text('timezone = "Europe/London"\n')
    workspace = drev_core.Workspace()
    print(workspace, "today:", workspace.today(), "zone:", workspace.timezone())
    for phrase in ["yesterday", "last monday", "2 days ago"]:
        print(f"   {phrase!r:>14} -> {workspace.parse_natural_date(phrase)}")
    return workspace


def install_plugins(root):
    """The sample plugins, each with a remote file making one instance of it."""
    print("== Plugins and remotes")
    for name, source in [("file_plan", "file_plan_source.py"), ("csv", "csv_audience.py")]:
        target = root / "plugins" / name / "plugin" / "plugin.py"
        target.parent.mkdir(parents=True)
        shutil.copyfile(EXAMPLES / source, target)
    plan_file = root.parent / "team-plan.toml"
    plan_file.write_text(TEAM_PLAN)
    (root / "remotes" / "team.toml").write_text(
        f'id = "team"\nplugin = "file_plan"\n\n[connection]\npath = "{plan_file}"\n')
    (root / "remotes" / "client.toml").write_text(
        'id = "client"\nplugin = "csv"\n\n[connection]\nname = "Ann Example"\n')
    workspace = drev_core.Workspace()
    print("plugins:", sorted(workspace.plugins.load_plugins()))
    print("remotes:", [remote["id"] for remote in workspace.plugins.get_remote_configs()])


def fetch_plans(workspace, days):
    print("== Plans fetched from the team's plan source")
    for remote in workspace.plans.remotes():
        if isinstance(remote, PlanSource):
            for day in days:
                workspace.plans.write_plan(remote.fetch_plan(day))
    plan_file = pathlib.Path(workspace.storage().plan_dir()) / f"team.{days[0]:%Y%m%d}.toml"
    print(plan_file.read_text())
    start = workspace.plans.get_start_data(days[0])
    print("roles:", start["roles"], "trackers:", start["trackers"])
    print("hints:", [hint["title"] for hint in start["hints"]])


def record_yesterday(workspace, day):
    """A whole day written at once, as a front end importing it would."""
    print(f"== {day}: a whole day")
    zone = workspace.timezone()

    def at(hour, minute=0):
        return dt.datetime.combine(day, dt.time(hour, minute), tzinfo=zone)

    sessions = [
        Session(at(9), title="Standup", role="team:engineer", trackers=["team:ABC-1"],
                end=at(9, 15)),
        Session(at(9, 15), title="Write report", role="team:engineer", subject="docs",
                trackers=["team:ABC-1"], end=at(12, 30)),
        Session(at(13, 30), title="Review export", role="team:reviewer", subject="api",
                trackers=["team:ABC-7"], note="two findings", end=at(17)),
    ]
    log = drev_core.models.Log(day, str(zone), sessions)
    workspace.logs.write_log(log, workspace.plans.get_trackers(day))
    print(workspace.logs.read_log_raw(day))


def record_today(workspace):
    """Live recording: sessions start now (or earlier) and stop now."""
    print("== Today: recording live")
    logs, now = workspace.logs, workspace.now()
    midnight = dt.datetime.combine(workspace.today(), dt.time(), tzinfo=now.tzinfo)
    logs.start_session(title="Plan the week", role="team:engineer",
                       start_time=max(midnight, now - dt.timedelta(hours=1)))
    (running,) = logs.get_log(workspace.today()).active_sessions()
    logs.stop_session(running.id[:8])
    logs.start_session(title="Answer mail")
    logs.stop_all_active_sessions()
    for session in logs.get_log(workspace.today()).timeline:
        print("  ", session)


def query(workspace, day):
    print("== Queries")
    logs = workspace.logs.list_logs()
    filters = [drev_core.Filter.parse("role~team"), drev_core.Filter.parse("subject~")]
    for key, seconds in drev_core.query_sessions(logs, filters, day, day).items():
        print(f"   {key}: {seconds // 60} minutes")
    summary = workspace.logs.get_log(day).summary(workspace.now().astimezone(UTC))
    print("   by title:", summary["by_title"], "total:", summary["total_minutes"], "minutes")


def submit_timesheet(workspace, day):
    print(f"== {day}: a timesheet compiled, signed and submitted")
    timesheets = workspace.timesheets
    audience = timesheets.get_audience("client")
    sheet = timesheets.compile(workspace.logs.get_log(day), audience)
    workspace.identities.create_identity("ann")
    signed = timesheets.sign_timesheet(sheet, ["ann"])
    timesheets.write_timesheet(signed)
    timesheets.submit(signed)
    stored = timesheets.get_timesheet("client", day)
    print(stored.submittable_timesheet().canonical_form().decode())
    print("side car:", stored.meta.as_dict())
    root = pathlib.Path(workspace.storage().base_dir())
    print((root / "plugin_state" / "client" / f"{day}.csv").read_text(), end="")
    print("stale:", timesheets.find_stale_timesheets(),
          "failed:", timesheets.find_failed_submissions())


def watch_a_change(workspace, day):
    print("== Change events")
    stream = drev_core.start_watching(workspace.storage().base_dir())
    log = workspace.logs.get_log(day)
    workspace.logs.write_log(log, workspace.plans.get_trackers(day))
    event = next(stream)
    print(f"   {event.event_type}: {os.path.basename(event.path)}")


def main():
    root = pathlib.Path(os.environ["DREV_DIR"])
    print(drev_core.hello_world(), drev_core.version())
    workspace = open_ledger(root)
    install_plugins(root)
    yesterday = workspace.today() - dt.timedelta(days=1)
    fetch_plans(workspace, [yesterday, workspace.today()])
    record_yesterday(workspace, yesterday)
    record_today(workspace)
    query(workspace, yesterday)
    submit_timesheet(workspace, yesterday)
    watch_a_change(workspace, yesterday)


if __name__ == "__main__":
    main()
