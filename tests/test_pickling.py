"""Records pickle, copy and deep-copy to records equal in every field."""

import copy
import datetime as dt
import json
import pickle
import subprocess
import sys
from zoneinfo import ZoneInfo

import pytest
from hypothesis import assume, given, settings
from hypothesis import strategies as st

import drev_core
from conftest import UTC, at

models = drev_core.models
Config, Log, Plan, Role = models.Config, models.Log, models.Plan, models.Role
Session, Timesheet, TimesheetMeta = models.Session, models.Timesheet, models.TimesheetMeta
Filter = drev_core.Filter

# A file the general reader takes as it stands: sessions without stored ids,
# the second one starting in the second pass of the repeated hour.
LOG_FILE = """date = "2025-10-26"
timezone = "Europe/London"

[[session]]
title = "early"
start = "00:30"
end = "01:10+01:00"

[[session]]
title = "again"
start = "01:30+00:00"
"""


def log_from_file():
    return drev_core._read_log_file_both(LOG_FILE)[1]


@pytest.fixture(scope="module")
def ledger(tmp_path_factory):
    """A workspace whose config has role settings of every TOML kind, and which
    stores a timesheet written elsewhere: another version, nanosecond times."""
    root = tmp_path_factory.mktemp("pickling") / "ledger"
    drev_core.FileSystemStorage.init_at(str(root))
    (root / "config.toml").write_text(
        'timezone = "Australia/Lord_Howe"\n'
        '[[role]]\nname = "dev"\n[role.config]\n'
        "since = 1979-05-27T07:32:00.999999999-07:00\nlocal = 1979-05-27T07:32:00\n"
        'day = 2025-01-02\nat = [07:30:00.5]\nhex = 0xff\nsub.deeper.deepest = "x"\n'
        '[[role.config.items]]\nn = 1\n[[role.config.items]]\nn = "two"\n'
        '[[role]]\nname = "plain"\n')
    folder = root / "timesheets" / "acme"
    folder.mkdir(parents=True)
    (folder / "2025-06-02.json").write_text(json.dumps({
        "version": "an older banner", "date": "2025-06-02",
        "compiled": "2025-06-02T18:00:00.123456789+02:00", "timezone": "Europe/Berlin",
        "timeline": [{"start": "2025-06-02T09:00:00.000000001+02:00", "end": None}],
        "actor": {"name": "Ann"}, "signatures": {"me": {"ed25519:k": "s"}},
    }))
    (folder / "2025-06-02.json.meta").write_text(
        '{"audience_id":"acme","submitted_at":"2025-06-03T08:00:00Z",'
        '"submission_status":"partial","submission_error":"half went"}')
    return drev_core.Workspace(storage=drev_core.FileSystemStorage.at_path(str(root)))


def full_session():
    return Session(
        at(2025, 3, 30, 9, 15, 0, 250), title='say "hi"\n', role="work:dev", impact="", mode="m",
        subject="s", trackers=["jira:A-1", "gh:2"], end=at(2025, 3, 30, 9, 45, tz=UTC),
        note="a\\b").with_reflection(-3, "fine")


def meta_with_every_field():
    return TimesheetMeta.from_dict({
        "audience_id": "acme", "submitted_at": "2025-06-03T08:00:00.5+02:00", "log_hash": "",
        "submission_status": "failed", "submission_error": "refused"})


def signed_timesheet():
    return Timesheet(
        actor={"name": "Ann", "team": "B"}, date=dt.date(2025, 3, 30),
        compiled=at(2025, 3, 30, 18, 0, 1, 7), timezone=ZoneInfo("Europe/London"),
        timeline=[full_session(), log_from_file().timeline[1]], meta=meta_with_every_field(),
    ).sign("me", bytes(32))


def config_from_dict():
    return Config.from_dict({"timezone": "UTC", "role": [{"name": "a", "config": {
        "text": 'q"\\\n\x7f\x00é', "big": -2**63, "ratio": 1e-310, "flag": True,
        "nested": {"list": [1, [2.5, {"k": []}], {}]}, "tables": [{"a": 1}, {"b": {"c": 2}}],
        "odd key.with dots": {"": "empty key"}}}]})


RECORDS = {
    "session with every field": lambda ws: full_session(),
    "open session with nothing optional": lambda ws: Session(at(2025, 6, 1, 8, tz=UTC)),
    "session without a stored id, in a repeated hour": lambda ws: log_from_file().timeline[1],
    "session with nanoseconds, read from a stored timesheet":
        lambda ws: ws.timesheets.get_timesheet("acme", dt.date(2025, 6, 2)).timeline[0],
    "log across the change to summer time": lambda ws: Log(
        dt.date(2025, 3, 30), "Europe/London",
        [Session(at(2025, 3, 30, 0, 30)), full_session(), Session(at(2025, 3, 30, 23, 59))]),
    "log read from a file": lambda ws: log_from_file(),
    "empty log": lambda ws: Log(dt.date(1, 1, 1), ZoneInfo("Australia/Lord_Howe")),
    "plan with every field": lambda ws: Plan(
        "work", dt.date(2025, 3, 1), dt.date(9999, 12, 31), roles=["r", "r"], modes=["m"],
        impacts=["i"], subjects=["s"], trackers={"A-1": "Alpha", "": "x"}, actions=["a"],
    ).with_hints([{"title": "h", "role": "work:r", "trackers": ["work:A-1"]},
                  {"title": "", "subject": "s", "impact": "i", "mode": "m"}]),
    "open-ended plan with nothing else": lambda ws: Plan("local", dt.date(2025, 1, 1)),
    "timesheet meta with every field": lambda ws: meta_with_every_field(),
    "timesheet meta with defaults": lambda ws: TimesheetMeta("acme"),
    "signed timesheet": lambda ws: signed_timesheet(),
    "timesheet read from the ledger":
        lambda ws: ws.timesheets.get_timesheet("acme", dt.date(2025, 6, 2)),
    "config read from the ledger": lambda ws: ws.config(),
    "config from a dict": lambda ws: config_from_dict(),
    "role with dates and times in its settings": lambda ws: ws.config().roles[0],
    "role from a dict": lambda ws: config_from_dict().roles[0],
    "filter on an alias, its value holding operators": lambda ws: Filter.parse("ACTION!=x != =~"),
}


def moment(value):
    return None if value is None else (value, value.tzinfo.key, value.utcoffset(), value.fold)


def fields(record):
    """Everything a record holds, in values that compare equal when they are the same."""
    match record:
        case Session():
            # == covers a stored id against none and instants to the nanosecond; not zones.
            return record.__getstate__(), moment(record.start), moment(record.end), record
        case Log():
            return record.date, record.timezone.key, [fields(s) for s in record.timeline]
        case Plan():
            return record.as_dict()
        case TimesheetMeta():
            return record.as_dict(), moment(record.submitted_at)
        case Timesheet():
            return (record.submittable_timesheet().canonical_form(), record.timezone.key,
                    moment(record.compiled), [fields(s) for s in record.timeline],
                    fields(record.meta))
        case Config():
            return record.timezone.key, [fields(role) for role in record.roles]
        case Role():
            # The settings text holds what Python values cannot: nanoseconds, local date-times.
            return record.name, record.config, record.__reduce__()[1][1]["config"]
        case Filter():
            return record.field(), record.operator(), record.value()
    raise TypeError(record)


def pickled(protocol):
    return lambda record: pickle.loads(pickle.dumps(record, protocol=protocol))


WAYS = {f"pickle protocol {p}": pickled(p) for p in range(pickle.HIGHEST_PROTOCOL + 1)}
WAYS.update({"copy": copy.copy, "deepcopy": copy.deepcopy})


@pytest.mark.parametrize("way", WAYS)
@pytest.mark.parametrize("name", RECORDS)
def test_a_copied_record_holds_the_same_fields(ledger, name, way):
    record = RECORDS[name](ledger)
    again = WAYS[way](record)
    assert type(again) is type(record)
    assert again is not record
    assert fields(again) == fields(record)


def test_the_examples_hold_what_they_claim(ledger):
    """The hidden parts the table above relies on are really there."""
    no_id = RECORDS["session without a stored id, in a repeated hour"](ledger)
    assert no_id.__reduce__()[1][1]["id"] is None
    assert no_id.start.fold == 1
    nanos = RECORDS["session with nanoseconds, read from a stored timesheet"](ledger)
    assert nanos.__reduce__()[1][1]["start"] == ("UTC", 1748847600000000001)
    assert RECORDS["timesheet read from the ledger"](ledger).submittable_timesheet() \
        .canonical_form().count(b"an older banner") == 1
    role = RECORDS["role with dates and times in its settings"](ledger).__reduce__()[1][1]
    assert "since = 1979-05-27T07:32:00.999999999-07:00\n" in role["config"]
    assert "local = 1979-05-27T07:32:00\n" in role["config"]


def test_a_pickle_loads_in_a_process_that_only_imports_pickle(ledger):
    records = [RECORDS[name](ledger) for name in RECORDS]
    data = pickle.dumps(records)
    assert b"cdrev_core\n_restore\n" in pickle.dumps(records[0], protocol=0)
    child = subprocess.run(
        [sys.executable, "-c", "import pickle, sys; "
         "sys.stdout.buffer.write(pickle.dumps(pickle.load(sys.stdin.buffer)))"],
        input=data, capture_output=True, check=True)
    assert [fields(r) for r in pickle.loads(child.stdout)] == [fields(r) for r in records]


# ----- generated records ----------------------------------------------------

ZONES = ["Europe/London", "UTC", "America/New_York", "Australia/Lord_Howe", "Asia/Kolkata"]
awkward_text = st.text(
    alphabet=st.one_of(st.sampled_from('"\\\n\r\t=#[]{}\x00\x7f\u2028 '),
                       st.characters(blacklist_categories=("Cs",))),
    max_size=10)
optional_text = st.none() | awkward_text


@st.composite
def moments(draw):
    """An aware datetime in a zone with daylight saving or none, on a single instant."""
    zone = ZoneInfo(draw(st.sampled_from(ZONES)))
    local = draw(st.datetimes(min_value=dt.datetime(1900, 1, 1), max_value=dt.datetime(2100, 1, 1)))
    first, second = local.replace(tzinfo=zone, fold=0), local.replace(tzinfo=zone, fold=1)
    assume(first.utcoffset() == second.utcoffset())  # neither in a gap nor in a repeated hour
    return first


@st.composite
def sessions(draw):
    session = Session(
        draw(moments()), title=draw(optional_text), role=draw(optional_text),
        impact=draw(optional_text), mode=draw(optional_text), subject=draw(optional_text),
        trackers=draw(st.lists(awkward_text, max_size=3)), end=draw(st.none() | moments()),
        note=draw(optional_text))
    score = draw(st.none() | st.integers(min_value=-(2**31), max_value=2**31 - 1))
    return session.with_reflection(score, draw(optional_text))


logs = st.builds(Log, st.dates(), st.sampled_from(ZONES), st.lists(sessions(), max_size=4))


@settings(deadline=None)
@given(record=st.one_of(sessions(), logs), way=st.sampled_from(list(WAYS)))
def test_generated_sessions_and_logs_copy_to_the_same_fields(record, way):
    assert fields(WAYS[way](record)) == fields(record)


@st.composite
def instants(draw):
    """(zone, nanoseconds) of any instant a session can hold."""
    earliest = dt.datetime(1678, 1, 1, tzinfo=dt.timezone.utc)
    seconds = draw(st.integers(0, int((dt.datetime(2262, 1, 1, tzinfo=dt.timezone.utc)
                                       - earliest).total_seconds())))
    nanos = (int(earliest.timestamp()) + seconds) * 10**9 + draw(st.integers(0, 10**9 - 1))
    return draw(st.sampled_from(ZONES)), nanos


session_states = st.fixed_dictionaries({
    "id": optional_text, "title": optional_text, "role": optional_text,
    "impact": optional_text, "mode": optional_text, "subject": optional_text,
    "trackers": st.lists(awkward_text, max_size=3), "start": instants(),
    "end": st.none() | instants(), "note": optional_text,
    "reflection_score": st.none() | st.integers(-(2**31), 2**31 - 1),
    "reflection": optional_text,
})


@settings(deadline=None)
@given(state=session_states)
def test_any_session_state_comes_back_whole(state):
    """Including what Python values cannot carry: nanoseconds, instants in a
    repeated hour, an identifier that is not stored."""
    session = pickle.loads(pickle.dumps(drev_core._restore("Session", state)))
    assert session.__reduce__()[1] == ("Session", state)


toml_keys = st.text(max_size=6)
toml_scalars = (st.text(max_size=10) | st.integers(-(2**63), 2**63 - 1) | st.booleans()
                | st.floats(allow_nan=False))
toml_values = st.recursive(
    toml_scalars,
    lambda inner: st.lists(inner, max_size=3) | st.dictionaries(toml_keys, inner, max_size=3),
    max_leaves=12)


@settings(deadline=None)
@given(table=st.dictionaries(toml_keys, toml_values, max_size=4))
def test_any_role_settings_come_back_whole(table):
    config = Config.from_dict({"timezone": "UTC", "role": [{"name": "r", "config": table}]})
    assert pickle.loads(pickle.dumps(config)).roles[0].config == table


# ----- damaged state -----------------------------------------------------------

DROP = object()


def state_of(name, ledger):
    return RECORDS[name](ledger).__reduce__()[1]


@pytest.mark.parametrize("name, changes, reason", [
    ("session with every field", {"start": DROP}, "missing 'start'"),
    ("session with every field", {"start": ("Mars/Base", 0)},
     "'start': 'Mars/Base' is not a valid timezone"),
    ("session with every field", {"end": ("UTC", 2**80)}, "'end': number out of range"),
    ("session with every field", {"start": ("UTC", -(2**63))}, "'start': instant out of range"),
    ("session with every field", {"start": ["UTC", 0]},
     "'start': expected a tuple of 2 items, got list"),
    ("session with every field", {"trackers": "abc"},
     "argument 'trackers': expected a sequence of str, got str"),
    ("session with every field", {"reflection_score": 2**31},
     "argument 'reflection_score': int does not fit in 32 bits"),
    ("session with every field", {"title": b"x"}, "'title': expected str, got bytes"),
    ("log read from a file", {"timeline": [1]},
     "argument 'timeline' item 0: expected Session, got int"),
    ("log read from a file", {"date": (2025, 2, 29)}, "'date': no such date"),
    ("log read from a file", {"date": (10000, 1, 1)}, "'date': year outside 1 to 9999"),
    ("log read from a file", {"timezone": "Mars/Base"},
     "'timezone': 'Mars/Base' is not a valid timezone"),
    ("plan with every field", {"hints": [{"role": "r"}]}, "missing field `title` in hint 1"),
    ("plan with every field", {"valid_until": (0, 1, 1)},
     "'valid_until': year outside 1 to 9999"),
    ("timesheet meta with every field", {"submission_status": "Failed"},
     "'submission_status': no such status \"Failed\""),
    ("signed timesheet", {"meta": {"audience_id": "acme"}},
     "argument 'meta': expected TimesheetMeta, got dict"),
    ("signed timesheet", {"signatures": {"me": "sig"}},
     "argument 'signatures': expected dict, got str"),
    ("config from a dict", {"roles": [Session(at(2025, 1, 1))]},
     "argument 'roles': expected Role, got Session"),
    ("filter on an alias, its value holding operators", {"operator": "<"},
     "'operator': no such operator \"<\""),
    ("filter on an alias, its value holding operators", {"field": "colour"},
     "Invalid field: colour"),
])
def test_a_damaged_state_raises_value_error_naming_the_fault(ledger, name, changes, reason):
    kind, state = state_of(name, ledger)
    state = {key: value for key, value in {**state, **changes}.items() if value is not DROP}
    with pytest.raises(ValueError) as raised:
        drev_core._restore(kind, state)
    assert str(raised.value) == f"Cannot restore {kind} from its state: {reason}"
    assert raised.value.__cause__ is not None


def test_a_tampered_pickle_fails_to_load_with_a_value_error():
    data = pickle.dumps(full_session()).replace(b"Europe/London", b"Europe/Londom")
    with pytest.raises(ValueError) as raised:
        pickle.loads(data)
    assert str(raised.value) == ("Cannot restore Session from its state: "
                                 "'start': 'Europe/Londom' is not a valid timezone")


@pytest.mark.parametrize("kind, state, message", [
    ("Role", {"name": "r", "config": "x = [1"},
     "Cannot restore Role from its state: 'config': "),
    ("Log", [], "Cannot restore Log from its state: expected a dict, got list"),
    ("Sessions", {}, 'Cannot restore "Sessions": no such record'),
])
def test_a_state_that_is_no_record_state_is_refused(kind, state, message):
    with pytest.raises(ValueError) as raised:
        drev_core._restore(kind, state)
    assert str(raised.value).startswith(message)


@pytest.mark.parametrize("depth, loads", [(255, True), (256, False)])
def test_role_settings_too_deep_to_load_are_refused_when_pickled(tmp_path, depth, loads):
    # Only a hand-written config's table headers nest settings this deep.
    root = tmp_path / "ledger"
    drev_core.FileSystemStorage.init_at(str(root))
    header = ".".join(f"k{level}" for level in range(depth))
    (root / "config.toml").write_text(
        f'timezone = "UTC"\n[[role]]\nname = "r"\n[role.config.{header}]\nleaf = 1\n')
    config = drev_core.Workspace(storage=drev_core.FileSystemStorage.at_path(str(root))).config()
    if loads:
        again = pickle.loads(pickle.dumps(config))
        assert again.roles[0].config == config.roles[0].config
    else:
        with pytest.raises(ValueError) as raised:
            pickle.dumps(config)
        assert str(raised.value) == \
            "Cannot pickle Role: its settings are nested more than 255 levels deep"
