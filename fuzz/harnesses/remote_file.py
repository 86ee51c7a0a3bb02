"""A remote file in a ledger: its settings, and its vocabulary mapping rules
applied to a plan's trackers."""
from .common import DAY, accepted, new_ledger, workspace

PLAN = '''source = "work"
valid_from = "2025-01-01"
roles = ["dev"]
[trackers]
42 = "ABC: Billing"
7 = "Support desk"
[[hints]]
title = "Standup"
trackers = ["work:42"]
'''

root = new_ledger()
(root / "plans" / "work.20250101.toml").write_text(PLAN)
FILE = root / "remotes" / "work.toml"
ws = workspace(root)


def fuzz_one(data):
    FILE.write_bytes(data)
    if accepted(ws.plugins.get_remote_configs) is None:
        return False
    accepted(ws.plans.get_tracker_mappings, DAY)
    accepted(ws.plans.get_start_data, DAY)
    return True
