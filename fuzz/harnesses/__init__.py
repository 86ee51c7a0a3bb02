"""Fuzz harnesses: one module a reader, each with fuzz_one(data) -> bool, true
when the input was accepted (and so worth mutating further)."""

TARGETS = [
    "log_text", "log_ledger", "plan_file", "remote_file", "config_file", "timesheet_json",
    "timesheet_meta", "key_file", "natural_date", "filter", "session_dict", "log_dict",
    "plan_hints", "plugin_config",
]
