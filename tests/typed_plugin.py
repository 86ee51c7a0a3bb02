"""A typed plugin, both plan source and audience, for tests/typed_client.py.

The client copies this file into its temporary ledger as
plugins/desk/plugin/plugin.py; tests/test_type_stubs.py checks it with
`mypy --strict` together with the client.
"""
import datetime as dt

from drev_core import models
from drev_core.plugins import Audience, PlanSource


class Desk(PlanSource, Audience):
    def fetch_plan(self, date: dt.date) -> models.Plan:
        plan = models.Plan(self.id, date, roles=["engineer"], modes=["deep"],
                           trackers={"ABC-1": "Quarterly report"})
        return plan.with_hints([{"title": "Write report", "role": f"{self.id}:engineer",
                                 "trackers": [f"{self.id}:ABC-1"]}])

    def compile_time_sheet(self, log: models.Log) -> models.Timesheet:
        name = self.config.get("name", "")
        return models.Timesheet(
            actor={"name": str(name)},
            date=log.date,
            compiled=dt.datetime.now(dt.timezone.utc),
            timezone=log.timezone,
            timeline=[session for session in log.timeline if session.end is not None],
            meta=models.TimesheetMeta(self.id),
        )

    def submit_timesheet(self, timesheet: models.Timesheet) -> None:
        minutes = sum(session.duration // dt.timedelta(minutes=1)
                      for session in timesheet.timeline)
        (self.state_dir / f"{timesheet.date}.txt").write_text(f"{minutes}\n")
