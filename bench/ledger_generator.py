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
