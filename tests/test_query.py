import datetime as dt
import inspect
from zoneinfo import ZoneInfo

import pytest

import drev_core

from conftest import LONDON, UTC

Filter = drev_core.Filter
Log = drev_core.models.Log
Session = drev_core.models.Session
query_sessions = drev_core.query_sessions


def session(day, start, end=None, tz=LONDON, **fields):
    """A session on `day` from `start` to `end`, each an (hour, minute[, second[, µs]]) tuple."""
    begin = dt.datetime(day.year, day.month, day.day, *start, tzinfo=tz)
    finish = dt.datetime(day.year, day.month, day.day, *end, tzinfo=tz) if end else None
    return Session(begin, end=finish, **fields)


MONDAY = dt.date(2025, 6, 2)
TUESDAY = dt.date(2025, 6, 3)
WEDNESDAY = dt.date(2025, 6, 4)


@pytest.fixture
def week():
    """Three days of work: roles and subjects vary, one session is still open."""
    return [
        Log(MONDAY, LONDON, [
            session(MONDAY, (9, 0), (10, 0), role="engineer", subject="api", title="Sprint planning"),
            session(MONDAY, (10, 0), (10, 30), role="engineer", subject="db"),
            session(MONDAY, (11, 0), (12, 0), role="manager", subject="api"),
        ]),
        Log(TUESDAY, LONDON, [
            session(TUESDAY, (9, 0), (11, 0), role="engineer", subject="api"),
            session(TUESDAY, (13, 0), role="engineer", subject="api"),  # open: not counted
            session(TUESDAY, (14, 0), (13, 0), role="engineer", subject="api"),  # end before start
        ]),
        Log(WEDNESDAY, LONDON, [session(WEDNESDAY, (9, 0), (9, 15), subject="api")]),
    ]


def test_groups_by_the_filtered_fields(week):
    totals = query_sessions(week, [Filter.parse("role~ENG"), Filter.parse("subject~")], None, None)
    assert totals == {("engineer", "api"): 3 * 3600, ("engineer", "db"): 1800}


def test_without_filters_everything_closed_lands_under_one_key(week):
    assert query_sessions(week, [], None, None) == {(): (1 + 0.5 + 1 + 2 + 0.25) * 3600}


@pytest.mark.parametrize("from_date, to_date, expected", [
    (TUESDAY, None, 2 * 3600 + 900),
    (None, TUESDAY, 4.5 * 3600),
    (TUESDAY, TUESDAY, 2 * 3600),
    (dt.date(2025, 6, 5), None, None),
])
def test_bounds_are_inclusive(week, from_date, to_date, expected):
    totals = query_sessions(week, [], from_date, to_date)
    assert totals == ({} if expected is None else {(): expected})


def test_sessions_without_the_field_never_match(week):
    assert query_sessions(week, [Filter.parse("role!=manager")], None, None) == {
        ("engineer",): 3.5 * 3600}


def test_empty_inputs():
    assert query_sessions([], [], None, None) == {}
    assert query_sessions([Log(MONDAY, LONDON)], [Filter.parse("title~x")], None, None) == {}


def test_sub_second_parts_are_summed_before_truncation():
    short = [session(MONDAY, (9, 0, 0), (9, 0, 0, 900000), title="blink"),
             session(MONDAY, (10, 0, 0), (10, 0, 0, 900000), title="blink"),
             session(MONDAY, (11, 0, 0), (11, 0, 0, 900000), title="once")]
    title = [Filter.parse("title~")]
    assert query_sessions([Log(MONDAY, LONDON, short[:1])], title, None, None) == {("blink",): 0}
    assert query_sessions([Log(MONDAY, LONDON, short)], title, None, None) == {
        ("blink",): 1, ("once",): 0}


def test_zero_length_session_creates_its_key():
    log = Log(MONDAY, LONDON, [session(MONDAY, (9, 0), (9, 0), role="r")])
    assert query_sessions([log], [Filter.parse("role=r")], None, None) == {("r",): 0}


@pytest.mark.parametrize("day, hours", [(dt.date(2025, 3, 30), 1), (dt.date(2025, 10, 26), 3)])
def test_elapsed_time_across_daylight_saving(day, hours):
    # 00:30 to 02:30 local spans the clock change; 01:30 itself is not a valid local time.
    log = Log(day, LONDON, [session(day, (0, 30), (2, 30), title="night")])
    assert query_sessions([log], [], None, None) == {(): hours * 3600 - 0}


def test_elapsed_time_ignores_zone_offsets():
    start = dt.datetime(2025, 6, 2, 9, tzinfo=LONDON)
    mixed = Session(start, end=dt.datetime(2025, 6, 2, 9, 30, tzinfo=UTC), title="t")
    assert query_sessions([Log(MONDAY, LONDON, [mixed])], [], None, None) == {(): 90 * 60}


def test_totals_of_sessions_spanning_centuries_are_exact():
    early, late = dt.datetime(1700, 1, 1, tzinfo=UTC), dt.datetime(2250, 1, 1, tzinfo=UTC)
    span = Session(early, end=late, title="t")
    seconds = int((late - early).total_seconds())
    assert query_sessions([Log(MONDAY, LONDON, [span, span])], [], None, None) == {(): 2 * seconds}


def test_logs_replaced_while_the_bounds_are_read_still_count():
    logs = [Log(MONDAY, LONDON, [session(MONDAY, (9, 0), (10, 0))]) for _ in range(3)]

    class ReplacingDate(dt.date):
        def isoformat(self):
            # Frees the caller's logs and lets new ones take their memory.
            logs.clear()
            logs.extend(Log(TUESDAY, LONDON, []) for _ in range(3))
            return super().isoformat()

    assert query_sessions(logs, [], ReplacingDate(2025, 6, 2), None) == {(): 3 * 3600}


@pytest.mark.parametrize("args, name", [
    (("not logs", [], None, None), "logs"),
    (([5], [], None, None), "logs"),
    (([], ["role=x"], None, None), "filters"),
    (([], [], "2025-06-01", None), "from_date"),
    (([], [], None, 20250601), "to_date"),
])
def test_argument_types(args, name):
    with pytest.raises(TypeError, match=name):
        query_sessions(*args)


def test_datetime_bounds_are_refused_like_any_date_with_a_time():
    with pytest.raises(ValueError, match="trailing input"):
        query_sessions([], [], dt.datetime(2025, 6, 1, 9), None)


def test_signature_and_docstring():
    assert str(inspect.signature(query_sessions)) == "(logs, filters, from_date, to_date)"
    doc = query_sessions.__doc__
    assert doc.startswith("Query sessions across multiple logs")
    for text in ["List of Log objects to query", "List of Filter objects to apply",
                 "Optional start date (inclusive)", "Optional end date (inclusive)",
                 "Dictionary where keys are tuples of filter field values and values are "
                 "durations in seconds"]:
        assert text in doc
    assert query_sessions(logs=[], filters=[], from_date=None, to_date=None) == {}
