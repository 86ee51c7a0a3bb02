"""Conversions of caller-supplied dicts and sequences whose keys or items run
Python code that empties the container being read.

Each case runs in an interpreter of its own with PYTHONMALLOC=debug, which
fills freed memory: an object read after its container freed it crashes that
interpreter instead of passing by chance."""
import datetime as dt
import os
import subprocess
import sys
import tempfile

import pytest

import drev_core

Session = drev_core.models.Session
Log = drev_core.models.Log
Plan = drev_core.models.Plan
Config = drev_core.models.Config


def fresh(text):
    """A str equal to `text` that only its holders keep alive (not interned);
    `text` has two characters or more, since single characters are shared."""
    return "".join(list(text))


class Collider(str):
    """A dict key with the hash of its text; once armed, comparing it (as a
    lookup of that text does) runs `action` and finds the two unequal."""

    def __new__(cls, text, action):
        key = super().__new__(cls, text)
        key.action = action
        key.armed = False
        return key

    def __hash__(self):
        return str.__hash__(self)

    def __eq__(self, other):
        if self.armed:
            self.action()
        return False


def colliding(dict_, text, empties=None, **entries):
    """`dict_` with an armed Collider for `text` that empties `empties` (by
    default `dict_`), placed before `entries` so a lookup of `text` meets it first."""
    key = Collider(text, (dict_ if empties is None else empties).clear)
    dict_[key] = "collider"
    dict_.update(entries)
    key.armed = True
    return dict_


class ClearingList(list):
    """A list whose iteration first runs `action`."""

    def __init__(self, items, action):
        super().__init__(items)
        self.action = action

    def __iter__(self):
        self.action()
        return super().__iter__()


class ClearingMapping(dict):
    """A mapping (not a dict to the reader) whose lookups first run `action`."""

    def __init__(self, items, action):
        super().__init__(items)
        self.action = action

    def __getitem__(self, key):
        self.action()
        return super().__getitem__(key)


def date_running(action, year=2025, month=6, day=1):
    """A date whose isoformat() first runs `action`."""
    kind = type("Date", (dt.date,), {
        "isoformat": lambda self: (action(), dt.date.isoformat(self))[1]})
    return kind(year, month, day)


def ledger():
    return drev_core.FileSystemStorage.init_at(tempfile.mkdtemp() + "/ledger")


def role_names(data):
    return [role.name for role in Config.from_dict(data).roles]


def config_role_freed_by_its_key():
    roles = []
    roles.append(colliding({}, "name", empties=roles, config={}))
    return role_names({"timezone": "UTC", "role": roles})


def config_value_frees_its_key():
    table = {}
    table[fresh("key")] = ClearingList([1], table.clear)
    return role_names({"timezone": "UTC", "role": [{"name": "r", "config": table}]})


def config_role_list_emptied():
    roles = [{"name": "a", "config": {}}, {"name": "b", "config": {}}]
    roles[0]["config"] = {"k": ClearingList([], roles.clear)}
    return role_names({"timezone": "UTC", "role": roles})


def instantiate(config, defaults):
    manager = drev_core.managers.PluginManager(ledger())
    return manager.instantiate_plugin("p", "work", config, defaults)


def plugin_config_value_frees_its_key():
    config = {}
    config[fresh("key")] = ClearingList([1], config.clear)
    return instantiate(config, {})


def plugin_defaults_value_frees_its_key():
    defaults = {}
    defaults[fresh("roles")] = ClearingList(["a"], defaults.clear)
    return instantiate({}, defaults)


def plugin_config_table_freed_by_its_value():
    tables = [{fresh("alpha"): 1}]
    tables[0][fresh("beta")] = ClearingList([], tables.clear)
    tables[0][fresh("gamma")] = fresh("text")
    return instantiate({"tables": tables}, {})


def log_timeline_lookup_empties_the_data():
    data = colliding({}, "timeline", date="2025-06-01", timezone="UTC",
                     timeline=[{"start": "09:00"}])
    return len(Log.from_dict(data).timeline)


def log_timeline_emptied_by_a_date():
    timeline = [Session(dt.datetime(2025, 6, 1, 9, tzinfo=dt.timezone.utc))]
    return len(Log(date_running(timeline.clear), "UTC", timeline).timeline)


def session_dict_emptied_by_its_date():
    data = {"start": "09:00", "trackers": ["t"]}
    session = Session.from_dict_with_tz(data, date_running(data.clear), "UTC")
    return session.trackers


def session_trackers_empty_themselves():
    trackers = ClearingList([fresh("tracker")], lambda: trackers.clear())
    return Session(dt.datetime(2025, 6, 1, 9, tzinfo=dt.timezone.utc), trackers=trackers).trackers


def plan_roles_empty_the_data():
    data = {"source": "s", "valid_from": "2025-06-01", "modes": ["m"]}
    data["roles"] = ClearingList([fresh("role")], data.clear)
    plan = Plan.from_dict(data)
    return plan.roles, plan.modes


def plan_lists_emptied_by_a_date():
    roles, trackers = [fresh("role")], {fresh("key"): fresh("value")}
    plan = Plan("s", date_running(lambda: (roles.clear(), trackers.clear())),
                roles=roles, trackers=trackers)
    return plan.roles, plan.trackers


def plan_hints_emptied_by_a_hint():
    hints = []
    hints.extend([ClearingMapping({"title": fresh("first")}, hints.clear), {"title": "b"}])
    return [hint["title"] for hint in Plan("s", dt.date(2025, 6, 1)).with_hints(hints).hints]


def query_logs_emptied_by_a_date():
    logs = [Log(dt.date(2025, 6, 1), "UTC")]
    return drev_core.query_sessions(logs, [], date_running(logs.clear), None)


def timesheet_lookup_empties_the_data():
    data = colliding({}, "meta", date="2025-06-01", compiled="2025-06-01T10:00:00Z",
                     timezone="UTC", meta={"audience_id": "a"})
    return drev_core.models.Timesheet.from_dict(data)


def write_log_trackers_with_colliding_keys():
    logs = drev_core.Workspace(storage=ledger()).logs
    trackers = colliding({}, "k", k="name")
    return logs.write_log(Log(dt.date(2025, 6, 1), "UTC"), trackers)


def bytes_empty_themselves():
    storage, path = ledger(), tempfile.mkdtemp() + "/x.bin"
    data = ClearingList([104, 105], lambda: data.clear())
    storage.write_bytes(path, data)
    return storage.read_bytes(path)


NO_PLUGIN = "RuntimeError: Plugin 'p' not found"

CASES = [
    (config_role_freed_by_its_key,
     "ValueError: missing field 'name' in role 1"),
    (config_value_frees_its_key, "['r']"),
    (config_role_list_emptied, "['a', 'b']"),
    (plugin_config_value_frees_its_key, NO_PLUGIN),
    (plugin_defaults_value_frees_its_key, NO_PLUGIN),
    (plugin_config_table_freed_by_its_value, NO_PLUGIN),
    (log_timeline_lookup_empties_the_data, "0"),
    (log_timeline_emptied_by_a_date, "1"),
    (session_dict_emptied_by_its_date, "['t']"),
    (session_trackers_empty_themselves, "[]"),
    (plan_roles_empty_the_data, "(['role'], [])"),
    (plan_lists_emptied_by_a_date, "([], {})"),
    (plan_hints_emptied_by_a_hint, "['first']"),
    (query_logs_emptied_by_a_date, "{}"),
    (timesheet_lookup_empties_the_data, "ValueError: Missing 'meta' field"),
    (write_log_trackers_with_colliding_keys, "None"),
    (bytes_empty_themselves, "b''"),
]


def outcome(name):
    """What the case named `name` gives: its result's repr, or the exception."""
    case = next(case for case, _ in CASES if case.__name__ == name)
    try:
        return repr(case())
    except Exception as error:  # the exception is the outcome
        return f"{type(error).__name__}: {error}"


@pytest.mark.parametrize("case, expected", CASES, ids=[case.__name__ for case, _ in CASES])
def test_hostile_conversion(case, expected):
    script = f"import test_hostile_objects as t; print(t.outcome({case.__name__!r}))"
    env = dict(os.environ, PYTHONMALLOC="debug",
               PYTHONPATH=os.pathsep.join([os.path.dirname(__file__), *sys.path]))
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                          env=env, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout.rstrip("\n") == expected
