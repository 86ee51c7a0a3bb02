"""A timesheet's side car beside a valid timesheet, and TimesheetMeta.from_dict."""
from .timesheets import harness, models

fuzz_one = harness(".json.meta", models.TimesheetMeta.from_dict)
