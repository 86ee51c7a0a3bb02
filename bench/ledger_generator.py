"""Realistic synthetic ledgers for benchmarks.

A working day holds a handful of sessions with roles, subjects, trackers and
the occasional reflection; weekends are mostly empty. The generator is seeded,
so every run sees the same ledger.
"""
import datetime as dt
import random
from zoneinfo import ZoneInfo

import drev_core

Log = drev_core.models.Log
Session = drev_core.models.Session

ROLES = ["engineer", "manager", "reviewer", "mentor"]
SUBJECTS = ["api", "database", "frontend", "infrastructure", "hiring", "planning"]
MODES = ["deep work", "meeting", "pairing", "support"]
TITLES = ["Sprint planning", "Code review", "Incident follow-up", "Design doc", "1:1",
          "Release prep", "Bug triage", "Écriture du rapport"]


def generate_logs(days, start=dt.date(2024, 1, 1), zone="Europe/London", seed=7):
    """`days` consecutive daily logs starting at `start`."""
    rng = random.Random(seed)
    tz = ZoneInfo(zone)
    logs = []
    for offset in range(days):
        day = start + dt.timedelta(days=offset)
        count = rng.randint(0, 2) if day.weekday() >= 5 else rng.randint(4, 9)
        logs.append(Log(day, zone, list(_day_sessions(rng, day, tz, count))))
    return logs


def _day_sessions(rng, day, tz, count):
    minute = 8 * 60 + rng.randint(0, 60)
    for _ in range(count):
        length = rng.choice([15, 25, 30, 45, 60, 90, 120])
        if minute + length >= 23 * 60:
            break
        start = dt.datetime.combine(day, dt.time(minute // 60, minute % 60), tz)
        end = start + dt.timedelta(minutes=length, seconds=rng.randint(0, 59))
        session = Session(start, title=rng.choice(TITLES), role=rng.choice(ROLES),
                          mode=rng.choice(MODES), subject=rng.choice(SUBJECTS),
                          trackers=[f"work:PRJ-{rng.randint(1, 400)}"], end=end)
        if rng.random() < 0.3:
            session = session.with_reflection(rng.randint(1, 5), None)
        yield session
        minute += length + rng.randint(0, 30)


SOURCES = ["Team", "Client"]
REMOTE = """id = "{source}"
plugin = "board"

[[vocabulary_mapping]]
source_type = "tracker"
target_type = "role"
pattern = '^(?P<team>[A-Z]+)-'
role = "{{team|lowercase}}"
"""


def build_ledger(root, years, plan_files=10, timesheet_days=0, seed=7):
    """A ledger at `root` written through the library: `years` years of days
    from 2016-01-04 (weekends mostly empty), `plan_files` plan files split over two
    sources (about 60 trackers in each day's plans), their remote files and
    `timesheet_days` stored timesheets. Returns the workspace."""
    storage = drev_core.FileSystemStorage.init_at(str(root))
    with open(storage.config_file(), "w") as config:
        config.write('timezone = "Europe/London"\nrole = []\n')
    for source in SOURCES:
        with open(f"{storage.remotes_dir()}/{source.lower()}.toml", "w") as remote:
            remote.write(REMOTE.format(source=source))
    workspace = drev_core.Workspace(storage=storage)
    rng = random.Random(seed)
    first = dt.date(2016, 1, 4)
    days = [first + dt.timedelta(days=n) for n in range(int(years * 365.25))]
    _write_plans(workspace, rng, plan_files, days[0], days[-1])
    logs = workspace.logs
    for log in generate_logs(len(days), start=first, seed=seed):
        if log.timeline:
            logs.write_log(log, {})
    compiled = dt.datetime(2020, 1, 1, tzinfo=dt.timezone.utc)
    for log in generate_logs(timesheet_days, start=first, seed=seed):
        workspace.timesheets.write_timesheet(drev_core.models.Timesheet(
            date=log.date, compiled=compiled, timezone="Europe/London", timeline=log.timeline,
            meta=drev_core.models.TimesheetMeta("client", log_hash="0" * 64)))
    return workspace


def _write_plans(workspace, rng, count, first, last):
    span = (last - first).days + 1
    for n in range(count):
        source = SOURCES[n % len(SOURCES)]
        valid_from = first + dt.timedelta(days=span * (n // len(SOURCES)) * len(SOURCES) // count)
        trackers = {f"{source.upper()}-{t}": f"{rng.choice(TITLES)} {t}" for t in range(30)}
        plan = drev_core.models.Plan(source, valid_from, roles=ROLES, subjects=SUBJECTS,
                                     modes=MODES, trackers=trackers)
        workspace.plans.write_plan(plan)
