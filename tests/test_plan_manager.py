"""The Python PlanManager: plan files chosen by date, merged answers, writes."""
import datetime as dt
import os

import pytest

import drev_core

Plan = drev_core.models.Plan
PlanManager = drev_core.managers.PlanManager
DAY = dt.date(2025, 3, 10)

BILLING_REMOTE = """id = "work"
plugin = "jira"
[[vocabulary_mapping]]
source_type = "tracker"
target_type = "role"
pattern = '^(?P<client>[A-Z]+):'
role = "{client|lowercase}"
"""


@pytest.fixture
def ledger(tmp_path):
    drev_core.FileSystemStorage.init_at(str(tmp_path / "ledger"))
    return tmp_path / "ledger"


def write_plan_file(ledger, name, source, valid_from, rest=""):
    (ledger / "plans" / name).write_text(
        f'source = "{source}"\nvalid_from = "{valid_from}"\n{rest}')


def manager_over(ledger):
    return PlanManager(drev_core.FileSystemStorage.at_path(str(ledger)))


@pytest.fixture
def work_ledger(ledger):
    write_plan_file(ledger, "work.20250101.toml", "work", "2025-01-01",
                    'roles = ["lead", "dev"]\n[trackers]\n42 = "ABC: Billing"\n'
                    '[[hints]]\ntitle = "Standup"\n')
    write_plan_file(ledger, "local.20250301.toml", "local", "2025-03-01",
                    'roles = ["dev"]\nsubjects = ["home"]\n')
    (ledger / "remotes" / "work.toml").write_text(BILLING_REMOTE)
    return ledger


@pytest.mark.parametrize("day, sources", [
    (dt.date(2024, 12, 31), []),
    (dt.date(2025, 1, 15), ["work@2025-01-01"]),
    (dt.date(2025, 3, 1), ["work@2025-03-01"]),
    (dt.date(2025, 3, 31), ["work@2025-03-01"]),
    (dt.date(2025, 4, 1), []),
])
def test_the_latest_file_of_a_source_on_or_before_the_day_is_read(ledger, day, sources):
    write_plan_file(ledger, "work.20250101.toml", "work", "2025-01-01")
    write_plan_file(ledger, "work.20250301.toml", "work", "2025-03-01",
                    'valid_until = "2025-03-31"\n')
    (ledger / "plans" / "notes.toml").write_text("not a plan")
    plans = manager_over(ledger).get_plans(day)
    assert [f"{s}@{p.valid_from}" for s, p in plans.items()] == sources


def test_answers_are_qualified_and_start_data_matches_them(work_ledger):
    plans = manager_over(work_ledger)
    assert plans.get_roles(DAY) == ["local:dev", "work:dev", "work:lead"]
    assert plans.get_subjects(DAY) == ["local:home"]
    assert plans.get_impacts(DAY) == plans.get_modes(DAY) == []
    assert plans.get_trackers(DAY) == {"work:42": "ABC: Billing"}
    assert plans.get_session_hints(DAY) == [{"title": "Standup", "role": None, "subject": None,
                                             "impact": None, "mode": None, "trackers": []}]
    mappings = plans.get_tracker_mappings(DAY)
    assert mappings == [{"tracker_id": "work:42", "tracker_name": "ABC: Billing",
                         "hint_title": "ABC: Billing", "role": "work:abc", "subject": None,
                         "impact": None, "mode": None}]
    assert list(mappings[0]) == ["tracker_id", "tracker_name", "hint_title", "role", "subject",
                                 "impact", "mode"]
    start = plans.get_start_data(DAY)
    assert list(start) == ["roles", "impacts", "modes", "subjects", "trackers", "hints",
                           "tracker_mappings"]
    assert start == {
        "roles": plans.get_roles(DAY), "impacts": [], "modes": [],
        "subjects": plans.get_subjects(DAY), "trackers": plans.get_trackers(DAY),
        "hints": plans.get_session_hints(DAY), "tracker_mappings": mappings,
    }
    assert plans.get_plan_by_tracker_id("42", DAY).source == "work"
    assert plans.get_plan_by_tracker_id("work:42", DAY) is None
    assert plans.get_local_plan(DAY).subjects == ["home"]
    assert plans.get_field_usage_stats("role") == {"dev": 2, "lead": 1}


def test_a_local_plan_is_made_on_demand_and_written_on_request(ledger):
    plans = manager_over(ledger)
    assert plans.get_local_plan(DAY) is None
    local = plans.get_local_plan_or_create(DAY)
    assert (local.source, local.valid_from, local.roles) == ("local", DAY, [])
    assert os.listdir(ledger / "plans") == []
    plans.write_plan(local.with_hints([{"title": "Lunch"}]))
    assert (ledger / "plans" / "local.20250310.toml").read_text() == (
        'source = "local"\nvalid_from = "2025-03-10"\n\n[[hints]]\ntitle = "Lunch"\n')
    assert plans.get_local_plan(DAY).hints[0]["title"] == "Lunch"


def test_writing_applies_the_remote_rules(work_ledger):
    plans = manager_over(work_ledger)
    plans.write_plan(Plan("work", dt.date(2025, 3, 5), trackers={"7": "XYZ: Audit"}))
    written = plans.get_plans(DAY)["work"]
    assert written.roles == ["xyz"]
    assert written.hints[0]["role"] == "work:xyz"


def test_renames_rewrite_plans_and_count_them(work_ledger):
    plans = manager_over(work_ledger)
    assert plans.replace_field_in_all_plans("role", "work:dev", "work:developer") == 1
    # The rewrite goes through write_plan, so the remote's rules apply too.
    assert plans.get_roles(DAY) == ["local:dev", "work:abc", "work:developer", "work:lead"]


@pytest.mark.parametrize("call, error, message", [
    (lambda p: p.get_roles("2025-03-10"), TypeError,
     "argument 'date': expected datetime.date, got str"),
    (lambda p: p.get_roles(dt.datetime(2025, 3, 10, 9)), ValueError, "trailing input"),
    (lambda p: p.get_plan_by_tracker_id(42, DAY), TypeError,
     "argument 'tracker_id': expected str, got int"),
    (lambda p: p.write_plan({"source": "x"}), TypeError,
     "argument 'plan': expected Plan, got dict"),
    (lambda p: p.get_field_usage_stats("title"), RuntimeError, "Unsupported field: title"),
    (lambda p: p.remotes(), RuntimeError,
     "PlanManager has no workspace reference. This should not happen."),
    (lambda p: p.write_plan(Plan("../escape", DAY)), RuntimeError,
     'Invalid plan source "../escape": it names a file, so it must not be empty, "." or ".." '
     'and must not hold "/", "\\", NUL or control characters'),
])
def test_argument_and_operation_errors(work_ledger, call, error, message):
    with pytest.raises(error) as raised:
        call(manager_over(work_ledger))
    assert str(raised.value) == message


def test_a_hand_written_source_that_names_no_file_has_no_remote(work_ledger):
    write_plan_file(work_ledger, "x.20250101.toml", "team/alpha", "2025-01-01", 'roles = ["r"]\n')
    plans = manager_over(work_ledger)
    start = plans.get_start_data(DAY)
    assert "team/alpha:r" in start["roles"] == plans.get_roles(DAY)
    assert start["tracker_mappings"] == plans.get_tracker_mappings(DAY)


def test_an_interrupt_inside_a_python_storage_stops_the_call():
    class Interrupted(CountingStorage):
        def list_files(self, directory, pattern):
            raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        PlanManager(Interrupted("/l", {})).get_roles(DAY)


def test_an_unreadable_plan_file_names_only_the_file(work_ledger):
    broken = work_ledger / "plans" / "broken.20250101.toml"
    broken.write_text('source = "broken"\nvalid_from = [\n')
    with pytest.raises(RuntimeError) as raised:
        manager_over(work_ledger).get_plans(DAY)
    assert str(raised.value) == f"Failed to parse plan file: {broken}"
    assert not list((work_ledger / "plans").glob("escape*"))


class CountingStorage:
    """A ledger kept in memory that counts the files read."""

    def __init__(self, root, files):
        self.root = root
        self.files = dict(files)
        self.reads = []

    def base_dir(self):
        return self.root

    def exists(self, path):
        return path in self.files

    def read_string(self, path):
        self.reads.append(path)
        return self.files[path]

    def list_files(self, directory, pattern):
        return [p for p in self.files if os.path.dirname(p) == directory]

    def create_dir_all(self, path):
        pass

    def write_string(self, path, text):
        self.files[path] = text


def test_lookups_read_only_the_files_chosen_for_the_day():
    files = {}
    for source in ("alpha", "beta"):
        for day in range(1000):
            date = dt.date(2020, 1, 1) + dt.timedelta(days=day)
            files[f"/l/plans/{source}.{date:%Y%m%d}.toml"] = (
                f'source = "{source}"\nvalid_from = "{date}"\nroles = ["r{day}"]\n')
    storage = CountingStorage("/l", files)
    data = PlanManager(storage).get_start_data(dt.date(2021, 1, 1))
    assert data["roles"] == ["alpha:r366", "beta:r366"]
    assert sorted(storage.reads) == ["/l/plans/alpha.20210101.toml", "/l/plans/beta.20210101.toml"]


def test_a_python_storage_receives_the_plan_write():
    storage = CountingStorage("/l", {})
    PlanManager(storage).write_plan(Plan("s", DAY, roles=["a", "b"]))
    assert storage.files == {
        "/l/plans/s.20250310.toml":
            'source = "s"\nvalid_from = "2025-03-10"\nroles = [\n    "a",\n    "b",\n]\n'}


def test_workspace_plans_share_one_manager(ledger, monkeypatch):
    monkeypatch.setenv("DREV_DIR", str(ledger))
    workspace = drev_core.Workspace()
    first, second = workspace.plans, workspace.plans
    assert first is not second
    first.write_plan(Plan("local", DAY, roles=["x"]))
    assert second.get_roles(DAY) == ["local:x"]


def test_methods_publish_their_signatures():
    assert PlanManager.__doc__ == "Python wrapper for PlanManager"
    assert PlanManager.__text_signature__ == "(storage)"
    assert PlanManager.get_plan_by_tracker_id.__text_signature__ == "($self, tracker_id, date)"
    assert PlanManager.get_start_data.__doc__.splitlines() == [
        "Get all plan-derived data needed at session start time in a single call.", "",
        "Returns a dict with keys: roles, impacts, modes, subjects, trackers,",
        "hints (list[dict]), tracker_mappings (list[dict])"]
