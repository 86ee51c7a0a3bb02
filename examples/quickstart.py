"""A short tour of drev_core, run by `make demo` against a temporary ledger."""
import datetime as dt
import os
import pathlib
from zoneinfo import ZoneInfo

import drev_core

Session = drev_core.models.Session
LONDON = ZoneInfo("Europe/London")


def show_sessions():
    print("== Sessions")
    day = dt.date(2025, 6, 2)
    morning = Session(dt.datetime(2025, 6, 2, 9, 0, tzinfo=LONDON), title="Write report",
                      trackers=["work:ABC-1"], end=dt.datetime(2025, 6, 2, 10, 30, tzinfo=LONDON))
    afternoon = Session.from_dict_with_tz(
        {"start": "14:00", "title": "Review", "role": "dev"}, day, "Europe/London")
    for session in (morning, afternoon.with_end(dt.datetime(2025, 6, 2, 15, 15, tzinfo=LONDON))):
        print(session)
        print("   id:", session.id)
        print("   duration:", session.duration)


def show_log():
    print("== A day's log file")
    day = dt.date(2025, 6, 2)
    log = drev_core.models.Log(day, "Europe/London")
    log = log.start_session(Session(dt.datetime(2025, 6, 2, 9, 0, tzinfo=LONDON),
                                    title="Write report", role="engineer",
                                    trackers=["work:ABC-1", "work:ABC-7"]))
    log = log.start_session(Session(dt.datetime(2025, 6, 2, 11, 15, tzinfo=LONDON),
                                    title="Standup", note="Short one"))
    log = log.stop_all_active_sessions(dt.datetime(2025, 6, 2, 11, 45, tzinfo=LONDON))
    print(log.to_log_file({"work:ABC-1": "Quarterly report"}))
    print()
    print("summary:", log.summary(dt.datetime(2025, 6, 2, 18, 0, tzinfo=LONDON)))


def show_plan():
    print("== A plan")
    plan = drev_core.models.Plan("My Team", dt.date(2025, 6, 1), roles=["engineer"],
                                 trackers={"ABC-1": "Quarterly report"})
    plan = plan.with_hints([{"title": "Standup", "role": "My Team:engineer"}])
    print(plan, "id:", plan.id())
    print(plan.to_toml())


PLUGIN = """
from drev_core.plugins import PlanSource


class Board(PlanSource):
    def fetch_plan(self, date):
        import drev_core
        return drev_core.models.Plan(self.id, date, trackers={"42": "ABC: Billing"})
"""

REMOTE = """id = "work"
plugin = "board"

[[vocabulary_mapping]]
source_type = "tracker"
target_type = "role"
pattern = '^(?P<client>[A-Z]+):'
role = "{client|lowercase}"
"""


def show_plans_in_the_ledger():
    print("== Plans from a plugin, written to the ledger")
    root = os.environ["DREV_DIR"]
    plugin_file = os.path.join(root, "plugins", "board", "plugin", "plugin.py")
    os.makedirs(os.path.dirname(plugin_file))
    with open(plugin_file, "w") as out:
        out.write(PLUGIN)
    with open(os.path.join(root, "remotes", "work.toml"), "w") as out:
        out.write(REMOTE)
    workspace = drev_core.Workspace()
    day = dt.date(2025, 6, 2)
    for remote in workspace.plans.remotes():
        workspace.plans.write_plan(remote.fetch_plan(day))
    print(open(os.path.join(root, "plans", "work.20250602.toml")).read())
    start = workspace.plans.get_start_data(day)
    print("roles:", start["roles"], "trackers:", start["trackers"])
    print("mapping:", start["tracker_mappings"][0])


def show_day_in_the_ledger():
    print("== Recording today in the ledger")
    workspace = drev_core.Workspace()
    logs = workspace.logs
    an_hour_ago = workspace.now() - dt.timedelta(hours=1)
    if an_hour_ago.date() == workspace.today():
        logs.start_session(title="Plan the week", role="engineer", start_time=an_hour_ago)
        logs.stop_all_active_sessions()
    logs.start_session(title="Write report", trackers=["work:42"], note="first draft")
    (running,) = logs.get_log(workspace.today()).active_sessions()
    logs.stop_session(running.id[:8])
    print("logs:", logs.list_logs())
    print(logs.read_log_raw(workspace.today()))


def show_timesheets():
    print("== A timesheet: compiled, signed, submitted")
    root = pathlib.Path(os.environ["DREV_DIR"])
    plugin_file = root / "plugins" / "csv" / "plugin" / "plugin.py"
    plugin_file.parent.mkdir(parents=True)
    plugin_file.write_text((pathlib.Path(__file__).parent / "csv_audience.py").read_text())
    (root / "remotes" / "client.toml").write_text(
        'id = "client"\nplugin = "csv"\n\n[connection]\nname = "Ann Example"\n')
    workspace = drev_core.Workspace()
    timesheets, today = workspace.timesheets, workspace.today()
    audience = timesheets.get_audience("client")
    sheet = timesheets.compile(workspace.logs.get_log(today), audience)
    workspace.identities.create_identity("demo")
    signed = timesheets.sign_timesheet(sheet, ["demo"])
    timesheets.write_timesheet(signed)
    timesheets.submit(signed)
    stored = root / "timesheets" / "client" / f"{today}.json"
    print(stored.read_text())
    print("side car:", (root / "timesheets" / "client" / f"{today}.json.meta").read_text())
    print((root / "plugin_state" / "client" / f"{today}.csv").read_text(), end="")
    print("stale:", timesheets.find_stale_timesheets(),
          "failed:", timesheets.find_failed_submissions())


def show_queries():
    print("== Queries")
    day = dt.date(2025, 6, 2)
    log = drev_core.models.Log(day, "Europe/London", [
        Session(dt.datetime(2025, 6, 2, h, 0, tzinfo=LONDON), role=role, subject=subject,
                end=dt.datetime(2025, 6, 2, h, 45, tzinfo=LONDON))
        for h, role, subject in [(9, "engineer", "api"), (10, "engineer", "db"),
                                 (11, "manager", "api")]])
    filters = [drev_core.Filter.parse("role~ENG"), drev_core.Filter.parse("subject~")]
    print(filters)
    for key, seconds in drev_core.query_sessions([log], filters, None, None).items():
        print(f"   {key}: {seconds // 60} minutes")


def show_workspace():
    print("== A ledger")
    root = os.environ["DREV_DIR"]
    storage = drev_core.FileSystemStorage.init_at(root)
    print("initialised", storage.base_dir())
    print(open(storage.config_file()).read(), end="")
    workspace = drev_core.Workspace()
    print(workspace, "now:", workspace.now().isoformat(timespec="seconds"))
    print("   today:", workspace.today())
    for phrase in ["yesterday", "last monday", "April 1", "2 days ago", "03/04/2025"]:
        print(f"   {phrase!r:>14} -> {workspace.parse_natural_date(phrase)}")
    for phrase in ["09:30", "midnight", "now"]:
        print(f"   {phrase!r:>14} -> {workspace.parse_natural_datetime(phrase):%H:%M %Z}")
    try:
        workspace.parse_natural_datetime("yesterday")
    except ValueError as refused:
        print("   refused:", refused)


# ---- Change events ---------------------------------------------------------


def show_change_events():
    print("== Change events")
    stream = drev_core.start_watching(os.environ["DREV_DIR"])
    workspace = drev_core.Workspace()
    day = dt.date(2025, 6, 3)
    workspace.logs.write_log_raw(day, f'date = "{day}"\ntimezone = "Europe/London"\n')
    event = next(stream)
    root = os.path.realpath(os.environ["DREV_DIR"])
    print(f"   {event.event_type}: {os.path.relpath(event.path, root)}")


def main():
    print(drev_core.hello_world(), drev_core.version())
    show_workspace()
    show_sessions()
    show_log()
    show_plan()
    show_plans_in_the_ledger()
    show_day_in_the_ledger()
    show_timesheets()
    show_queries()
    show_change_events()


if __name__ == "__main__":
    main()
