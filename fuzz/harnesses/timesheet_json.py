"""A timesheet file beside a valid side car, and Timesheet.from_dict."""
from .timesheets import harness, models

fuzz_one = harness(".json", models.Timesheet.from_dict)
