"""Records made through the library, the material of seeds and fixed files."""
import datetime as dt
from zoneinfo import ZoneInfo

import drev_core

from .common import DAY

models = drev_core.models
ZONE = ZoneInfo("Europe/London")
TRACKERS = {"work:42": "ABC: Billing", "work:7": "Support desk"}


def at(hour, minute=0, day=DAY):
    return dt.datetime(day.year, day.month, day.day, hour, minute, tzinfo=ZONE)


def sessions():
    return [
        models.Session(at(9), title="Write report", role="work:dev", subject="api",
                       trackers=["work:42"], end=at(10, 30), note="a \"quoted\"\nnote"),
        models.Session(at(11), title="Ünïcode\ttitle", impact="high", mode="deep",
                       end=at(12, 15)).with_reflection(4, "went well"),
        models.Session(at(13, 5), title="Still running", trackers=["work:7", "work:42"]),
    ]


def log():
    return models.Log(DAY, "Europe/London", sessions())


def closed_log():
    return models.Log(DAY, "Europe/London", [s for s in sessions() if s.end is not None])


def plan():
    return models.Plan(
        "work", dt.date(2025, 1, 1), dt.date(2025, 12, 31), roles=["dev", "lead"],
        modes=["deep"], impacts=["high"], subjects=["api"],
        trackers={"42": "ABC: Billing", "7": "Support desk"}, actions=["review"],
        objectives=["ship"],
    ).with_hints([{"title": "Standup", "role": "work:dev", "trackers": ["work:42"]},
                  {"title": "Review", "mode": "work:deep"}])


def timesheet():
    sheet = models.Timesheet(
        actor={"name": "Ann"}, date=DAY, compiled=dt.datetime(2025, 6, 2, 18, tzinfo=dt.timezone.utc),
        timezone="Europe/London", timeline=closed_log().timeline,
        meta=models.TimesheetMeta("acme", log_hash="0" * 64))
    return sheet.sign("me", bytes(range(32)))


REMOTE = '''id = "work"
plugin = "jira"

[connection]
url = "https://jira.example"
token = "secret"

[vocabulary]
roles = ["dev"]
impacts = ["high"]

[[vocabulary_mapping]]
source_type = "tracker"
target_type = "role"
pattern = '^(?P<client>[A-Z]+):'
role = "{client|lowercase}"

[[vocabulary_mapping]]
source_type = "tracker"
target_type = "subject"
pattern = '(?i)support (?P<what>\\w+)'
subject = "{what|uppercase}"
'''
