"""A sample plan source plugin: publishes the plan written in a local TOML or
JSON file, so a team can share its roles, trackers and session templates
without a server.

Installed into a ledger as plugins/<name>/plugin/plugin.py; a remote file
makes an instance of it and names the file in its connection table:

    id = "team"
    plugin = "<name>"

    [connection]
    path = "/home/ann/team-plan.toml"

The file holds the plan's lists (roles, impacts, modes, subjects), its
trackers (a table of id to name) and its session templates (hints); the
source is the remote's id and the plan is valid from the day asked for:

    roles = ["engineer"]
    subjects = ["api", "docs"]

    [trackers]
    ABC-1 = "Quarterly report"

    [[hints]]
    title = "Standup"
    role = "team:engineer"
"""
import json
import pathlib
import tomllib

from drev_core import models
from drev_core.plugins import PlanSource

LISTS = ("roles", "impacts", "modes", "subjects")


class FilePlanSource(PlanSource):
    def fetch_plan(self, date):
        document = self._read()
        plan = models.Plan(
            self.id, date,
            trackers={str(key): str(name) for key, name in document.get("trackers", {}).items()},
            **{field: document.get(field, []) for field in LISTS},
        )
        return plan.with_hints(document.get("hints", []))

    def _read(self):
        if "path" not in self.config:
            raise ValueError(f"remote {self.id!r} names no plan file: set path in [connection]")
        path = pathlib.Path(self.config["path"]).expanduser()
        text = path.read_text(encoding="utf-8")
        document = json.loads(text) if path.suffix == ".json" else tomllib.loads(text)
        if not isinstance(document, dict):
            raise ValueError(f"{path}: a plan file holds a table, not {type(document).__name__}")
        return document
