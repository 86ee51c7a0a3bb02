"""Regenerates the seed corpus in fuzz/corpus/<target>/ from what the library
writes, so seeds follow the formats as they change.

    PYTHONPATH=build/dev/package python fuzz/make_corpus.py
"""
import base64
import datetime as dt
import json
import shutil
import tomllib
from pathlib import Path

import drev_core

from harnesses import TARGETS, samples
from harnesses.common import DAY, new_ledger, workspace

CORPUS = Path(__file__).resolve().parent / "corpus"
models = drev_core.models


def hh_mm(moment, zone):
    return moment.astimezone(zone).strftime("%H:%M")


def plain_session(session, zone=samples.ZONE):
    """A session as the dicts of from_dict read it: wall-clock times."""
    data = {key: value for key, value in session.as_dict().items()
            if value is not None and key not in ("id", "start", "end")}
    data["start"] = hh_mm(session.start, zone)
    if session.end is not None:
        data["end"] = hh_mm(session.end, zone)
    return data


def odd_logs():
    """Logs on days the zone changes its offset, and one with awkward text."""
    santiago = dt.date(2024, 9, 8)
    zone = drev_core.models.Log(santiago, "America/Santiago").timezone
    return [
        models.Log(santiago, "America/Santiago", [models.Session(
            dt.datetime(2024, 9, 8, 1, 30, tzinfo=zone), title="after the gap",
            end=dt.datetime(2024, 9, 8, 23, 59, tzinfo=zone))]),
        models.Log(DAY, "UTC", [models.Session(
            dt.datetime(2025, 6, 2, 8, tzinfo=dt.timezone.utc).astimezone(zone),
            title='"\\\n\r\t=#[]--\x00\x07\x1f\x7f\u2028', trackers=["a", "b"])]),
        models.Log(DAY, "Europe/London"),
    ]


def log_files():
    logs = [samples.log(), samples.closed_log(), *odd_logs()]
    return [log.to_log_file(samples.TRACKERS) for log in logs]


def ledger_files():
    """Files the managers write: key files, timesheets and side cars."""
    root = new_ledger()
    ws = workspace(root)
    ws.identities.create_identity("work")
    sheet = samples.timesheet()
    ws.timesheets.write_timesheet(sheet)
    ws.timesheets.write_timesheet(models.Timesheet(
        date=DAY + dt.timedelta(days=1), compiled=sheet.compiled, timezone="UTC",
        meta=models.TimesheetMeta("acme", submitted_at=sheet.compiled)))
    sheets = sorted((root / "timesheets" / "acme").iterdir())
    return {
        "key_file": [(root / "keys" / "id_work").read_bytes(), base64.b64encode(bytes(32))],
        "timesheet_json": [p.read_bytes() for p in sheets if p.suffix == ".json"],
        "timesheet_meta": [p.read_bytes() for p in sheets if p.suffix == ".meta"],
        "config_file": [(root / "config.toml").read_bytes(),
                        b'timezone = "Asia/Tokyo"\n[[role]]\nname = "dev"\n'
                        b'config = { rate = 12.5, tags = ["a"] }\n'],
    }


def dicts():
    log = samples.log()
    plan = samples.plan().as_dict()
    hints = plan.pop("hints")
    remote = tomllib.loads(samples.REMOTE)
    return {
        "session_dict": [{"session": plain_session(s), "date": DAY.isoformat(),
                          "tz": "Europe/London"} for s in log.timeline],
        "log_dict": [{"date": DAY.isoformat(), "timezone": "Europe/London",
                      "timeline": [plain_session(s) for s in log.timeline]}],
        "plan_hints": [{"plan": plan, "hints": hints}],
        "plugin_config": [{"plugin": "p", "instance": "work", "config": remote["connection"],
                           "defaults": remote["vocabulary"]}],
    }


def seeds():
    texts = {
        "log_text": log_files(),
        "log_ledger": log_files()[:2],
        "plan_file": [samples.plan().to_toml(), models.Plan("work", dt.date(2025, 1, 1)).to_toml()],
        "remote_file": [samples.REMOTE, 'id = "work"\nplugin = "jira"\n'],
        "natural_date": ["today", "yesterday", "2 days ago", "last monday", "next friday",
                         "2025-08-03", "03/04/2025", "3pm", "00:00", "now"],
        "filter": ["role=dev", "title~report", "subject!=api", "note~"],
    }
    found = {name: [text.encode() for text in values] for name, values in texts.items()}
    found.update(ledger_files())
    found.update({name: [json.dumps(d, ensure_ascii=False, indent=1).encode() for d in values]
                  for name, values in dicts().items()})
    return found


def main():
    found = seeds()
    assert set(found) == set(TARGETS), set(TARGETS) ^ set(found)
    shutil.rmtree(CORPUS, ignore_errors=True)
    for name, inputs in found.items():
        (CORPUS / name).mkdir(parents=True)
        for number, data in enumerate(inputs):
            (CORPUS / name / f"seed-{number:02}").write_bytes(data)
    print(f"{sum(map(len, found.values()))} seeds for {len(found)} targets in {CORPUS}")


if __name__ == "__main__":
    main()
