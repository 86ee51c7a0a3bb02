"""The programs in examples/: the quickstart runs a whole day end to end, and
each sample plugin works when installed into a ledger."""
import datetime as dt
import json
import os
import pathlib
import shutil
import subprocess
import sys

import pytest

import drev_core

EXAMPLES = pathlib.Path(__file__).resolve().parent.parent / "examples"
DAY = dt.date(2025, 6, 2)


def test_the_quickstart_runs_a_whole_day(tmp_path):
    root = tmp_path / "ledger"
    ran = subprocess.run([sys.executable, str(EXAMPLES / "quickstart.py")],
                         env={**os.environ, "DREV_DIR": str(root)}, capture_output=True,
                         text=True, timeout=120)
    assert ran.returncode == 0, ran.stderr
    assert ran.stderr == ""
    yesterday = drev_core.Workspace(
        storage=drev_core.FileSystemStorage.at_path(str(root))).today() - dt.timedelta(days=1)
    sheets = root / "timesheets" / "client"
    assert json.loads((sheets / f"{yesterday}.json").read_text())["signatures"].keys() == {"ann"}
    assert json.loads((sheets / f"{yesterday}.json.meta").read_text())["submission_status"] \
        == "success"
    rows = (root / "plugin_state" / "client" / f"{yesterday}.csv").read_text().splitlines()
    assert rows[0] == "start,end,minutes,title" and len(rows) == 4
    assert f"log_changed: {yesterday}.toml" in ran.stdout


def install(root, plugin, remote_id, connection):
    target = root / "plugins" / plugin.stem / "plugin" / "plugin.py"
    target.parent.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(plugin, target)
    lines = [f'id = "{remote_id}"', f'plugin = "{plugin.stem}"', "", "[connection]"]
    lines += [f"{key} = {json.dumps(value)}" for key, value in connection.items()]
    (root / "remotes" / f"{remote_id}.toml").write_text("\n".join(lines) + "\n")
    return drev_core.Workspace(storage=drev_core.FileSystemStorage.at_path(str(root)))


TEAM = {"roles": ["engineer"], "subjects": ["api"], "trackers": {"ABC-1": "Quarterly report"},
        "hints": [{"title": "Standup", "role": "team:engineer", "trackers": ["team:ABC-1"]}]}


@pytest.mark.parametrize("name, text", [
    ("plan.json", json.dumps(TEAM)),
    ("plan.toml", 'roles = ["engineer"]\nsubjects = ["api"]\n[trackers]\n'
                  'ABC-1 = "Quarterly report"\n[[hints]]\ntitle = "Standup"\n'
                  'role = "team:engineer"\ntrackers = ["team:ABC-1"]\n'),
])
def test_the_file_plan_source_publishes_its_file(ledger_dir, name, text):
    (ledger_dir.parent / name).write_text(text)
    ws = install(ledger_dir, EXAMPLES / "file_plan_source.py", "team",
                 {"path": str(ledger_dir.parent / name)})
    (remote,) = ws.plans.remotes()
    ws.plans.write_plan(remote.fetch_plan(DAY))
    assert ws.plans.get_roles(DAY) == ["team:engineer"]
    assert ws.plans.get_subjects(DAY) == ["team:api"]
    assert ws.plans.get_trackers(DAY) == {"team:ABC-1": "Quarterly report"}
    assert [hint["title"] for hint in ws.plans.get_session_hints(DAY)] == ["Standup"]


@pytest.mark.parametrize("connection, contents, message", [
    ({}, None, "remote 'team' names no plan file: set path in [connection]"),
    ({"path": "plan.json"}, "[1, 2]", "plan.json: a plan file holds a table, not list"),
])
def test_the_file_plan_source_explains_a_bad_setting(ledger_dir, connection, contents, message):
    if "path" in connection:
        connection = {"path": str(ledger_dir.parent / connection["path"])}
        pathlib.Path(connection["path"]).write_text(contents)
    ws = install(ledger_dir, EXAMPLES / "file_plan_source.py", "team", connection)
    (remote,) = ws.plans.remotes()
    with pytest.raises(ValueError) as raised:
        remote.fetch_plan(DAY)
    assert str(raised.value).endswith(message)


def test_the_csv_audience_writes_the_closed_sessions(ledger_dir, london):
    ws = install(ledger_dir, EXAMPLES / "csv_audience.py", "client", {"name": "Ann"})
    Session = drev_core.models.Session
    log = drev_core.models.Log(DAY, "Europe/London", [
        Session(dt.datetime(2025, 6, 2, 9, tzinfo=london), title="Report, draft",
                end=dt.datetime(2025, 6, 2, 10, 30, tzinfo=london)),
        Session(dt.datetime(2025, 6, 2, 11, tzinfo=london), title="Still open"),
    ])
    ws.logs.write_log(log, {})
    audience = ws.timesheets.get_audience("client")
    sheet = ws.timesheets.compile(ws.logs.get_log(DAY), audience)
    assert sheet.actor == {"name": "Ann"}
    ws.timesheets.submit(sheet)
    csv = (ledger_dir / "plugin_state" / "client" / f"{DAY}.csv").read_text()
    assert csv.splitlines() == [
        "start,end,minutes,title",
        '2025-06-02T09:00:00+01:00,2025-06-02T10:30:00+01:00,90,"Report, draft"',
    ]
