"""A sample audience plugin: compiles a day's log into a timesheet and
submits it by writing the sessions as CSV into the instance's state directory.

Installed into a ledger as plugins/<name>/plugin/plugin.py; a remote file
(remotes/<id>.toml with plugin = "<name>") makes an instance of it.
"""
import csv
import datetime as dt

from drev_core import models
from drev_core.plugins import Audience


class CsvAudience(Audience):
    def compile_time_sheet(self, log):
        return models.Timesheet(
            actor={"name": self.config.get("name", "")},
            date=log.date,
            compiled=dt.datetime.now(dt.timezone.utc),
            timezone=log.timezone,
            timeline=[session for session in log.timeline if session.end is not None],
            meta=models.TimesheetMeta(self.id),
        )

    def submit_timesheet(self, timesheet):
        self.state_dir.mkdir(parents=True, exist_ok=True)
        with open(self.state_dir / f"{timesheet.date}.csv", "w", newline="") as out:
            rows = csv.writer(out)
            rows.writerow(["start", "end", "minutes", "title"])
            for session in timesheet.timeline:
                minutes = int(session.duration.total_seconds() // 60)
                rows.writerow([session.start.isoformat(), session.end.isoformat(), minutes,
                               session.title or ""])
