"""A stored timesheet and its side car, one of them fuzzed, read by the
timesheet manager; a timesheet read must store and read back unchanged."""
import drev_core

from . import samples
from .common import DAY, accepted, check, json_of, new_ledger, succeeds, workspace

models = drev_core.models


def described(sheet):
    return (sheet.submittable_timesheet().canonical_form(), sheet.meta.as_dict())


def harness(fuzzed_suffix, from_dict):
    """fuzz_one for the file ending in fuzzed_suffix; from_dict reads its JSON."""
    root = new_ledger()
    sheets = workspace(root).timesheets
    sheets.write_timesheet(samples.timesheet())
    file = root / "timesheets" / "acme" / f"{DAY.isoformat()}{fuzzed_suffix}"
    good = file.read_bytes()

    def fuzz_one(data):
        file.write_bytes(data)
        read = accepted(sheets.get_timesheet, "acme", DAY)
        document = json_of(data)
        if document is not None:
            accepted(from_dict, document)
        if read is None:
            return False
        if succeeds(sheets.write_timesheet, read):
            again = accepted(sheets.get_timesheet, "acme", DAY)
            check(again is not None and described(again) == described(read),
                  "a stored timesheet does not read back unchanged")
        file.write_bytes(good)
        return True

    return fuzz_one
