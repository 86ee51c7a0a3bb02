"""A plan file in a ledger, read by the plan manager; a plan read must write
back to a file that reads the same."""
import drev_core

from .common import DAY, accepted, check, new_ledger, workspace

root = new_ledger()
plans = workspace(root).plans
FILE = root / "plans" / "work.20250101.toml"


def contents(read):
    return {source: (plan.as_dict(), plan.hints) for source, plan in read.items()}


def fuzz_one(data):
    FILE.write_bytes(data)
    read = accepted(plans.get_plans, DAY)
    if read is None:
        return False
    accepted(plans.get_start_data, DAY)
    for plan in read.values():
        # from_dict leaves the hints out.
        again = drev_core.models.Plan.from_dict(plan.as_dict()).with_hints(plan.hints)
        check(again.as_dict() == plan.as_dict(), "a plan's dict does not read back")
    if len(read) == 1:
        (plan,) = read.values()
        FILE.write_text(plan.to_toml())
        check(contents(accepted(plans.get_plans, DAY) or {}) == contents(read),
              "a plan's file does not read back")
    return True
