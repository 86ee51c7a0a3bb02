"""The Python Log class: construction, timeline operations and statistics."""

import datetime as dt
import time
from zoneinfo import ZoneInfo

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import drev_core

Log = drev_core.models.Log
Session = drev_core.models.Session

LONDON = ZoneInfo("Europe/London")
DAY = dt.date(2025, 6, 1)


def at(hour, minute=0, second=0, day=DAY, zone=LONDON):
    return dt.datetime.combine(day, dt.time(hour, minute, second), tzinfo=zone)


def session(start_hour, end_hour=None, **fields):
    end = at(end_hour) if end_hour is not None else None
    return Session(at(start_hour), end=end, **fields)


@pytest.fixture
def open_and_closed():
    """A closed session followed by two open ones."""
    return Log(DAY, LONDON, [session(8, 9, title="closed"), session(9, title="a"),
                             session(10, title="b")])


# ----- construction and properties ------------------------------------------------


def test_new_log_from_a_zone_name_is_empty_and_closed():
    log = Log(DAY, "Europe/London")
    assert log.timeline == []
    assert log.is_closed()
    assert log.date == DAY
    assert log.timezone == LONDON


def test_timeline_is_copied_and_read_back_in_order():
    sessions = [session(10, title="late"), session(8, title="early")]
    log = Log(DAY, LONDON, sessions)
    sessions.clear()
    assert [s.title for s in log.timeline] == ["late", "early"]


@pytest.mark.parametrize(
    ("args", "error", "message"),
    [
        ((DAY, "Nowhere/Zone"), ValueError, "Invalid timezone: 'Nowhere/Zone' is not a valid timezone"),
        # The zone is whatever str() gives, also for a class (whose __str__ is unbound).
        ((DAY, str), ValueError, "Invalid timezone: '<class 'str'>' is not a valid timezone"),
        # Messages keep every character of the offending text.
        ((DAY, "UTC\0x"), ValueError, "Invalid timezone: 'UTC\0x' is not a valid timezone"),
        ((at(9), LONDON), ValueError, "trailing input"),
        ((DAY, LONDON, "sessions"), TypeError, None),
        ((DAY, LONDON, [session(9), "not a session"]), TypeError, None),
    ],
)
def test_constructor_errors(args, error, message):
    with pytest.raises(error) as raised:
        Log(*args)
    if message is not None:
        assert str(raised.value) == message


def test_timeline_is_checked_before_the_date():
    with pytest.raises(TypeError):
        Log("not a date", LONDON, "sessions")


def test_str_and_repr_count_the_sessions():
    log = Log(DAY, LONDON, [session(9)])
    assert str(log) == repr(log) == "Log(date=2025-06-01, timezone=Europe/London, timeline=[1 sessions])"


def test_logs_compare_by_identity_and_hash():
    a, b = Log(DAY, LONDON), Log(DAY, LONDON)
    assert a != b and a == a
    assert len({a, b}) == 2


@pytest.mark.parametrize(
    ("name", "signature"),
    [
        ("to_log_file", "($self, trackers)"),
        ("hash", "($self, trackers)"),
        ("calculate_hash", "(toml_content)"),
        ("from_dict", "($cls, data)"),
        ("active_sessions", "($self)"),
        ("start_session", "($self, session)"),
        ("stop_session", "($self, id_prefix, stop_time)"),
        ("stop_all_active_sessions", "($self, stop_time)"),
        ("has_concurrent_sessions", "($self)"),
        ("is_closed", "($self)"),
        ("total_recorded_time", "($self)"),
        ("summary", "($self, now)"),
    ],
)
def test_text_signatures(name, signature):
    method = getattr(Log, name)
    assert method.__text_signature__ == signature
    if name != "summary":
        assert not method.__doc__


def test_constructor_signature_and_summary_docstring():
    assert Log.__text_signature__ == "(date, timezone, timeline=...)"
    assert Log.summary.__doc__ == (
        "Calculate summary statistics for this log\n\n"
        "Args:\n"
        "    now: Current datetime (for calculating duration of open sessions)\n\n"
        "Returns a dict with:\n"
        "    total_minutes: Total recorded time in minutes\n"
        "    by_title: Dict of title -> minutes\n"
        "    by_tracker: Dict of tracker -> minutes\n"
        "    by_tracker_source: Dict of tracker source -> minutes\n"
        "    mean_reflection_score: Float or None"
    )


@pytest.mark.parametrize(
    ("trackers", "error"),
    [([("work:A", "Alpha")], TypeError), ({1: "Alpha"}, ValueError), ({"work:A": None}, ValueError)],
)
def test_tracker_names_must_be_a_dict_of_str(trackers, error):
    log = Log(DAY, LONDON, [session(9, trackers=["work:A"])])
    for method in (log.to_log_file, log.hash):
        with pytest.raises(error) as raised:
            method(trackers)
        if error is ValueError:
            assert str(raised.value).startswith("Invalid trackers dict: ")


# ----- from_dict -------------------------------------------------------------------


def test_from_dict_reads_wall_clock_times_in_the_log_zone():
    log = Log.from_dict({
        "date": "2025-06-01",
        "timezone": "Europe/London",
        "timeline": [{"start": "09:00", "end": "10:30", "title": "x", "trackers": "work:A"}],
    })
    (read,) = log.timeline
    assert (read.start, read.end, read.title, read.trackers) == (at(9), at(10, 30), "x", ["work:A"])
    assert read.id == Session(at(9), title="x").id
    assert log.date == DAY and log.timezone == LONDON


@pytest.mark.parametrize("timeline", ["09:00", None, {"start": "09:00"}])
def test_from_dict_without_a_timeline_list_is_empty(timeline):
    data = {"date": "2025-06-01", "timezone": "UTC"}
    if timeline is not None:
        data["timeline"] = timeline
    assert Log.from_dict(data).timeline == []


@pytest.mark.parametrize(
    ("data", "error", "message"),
    [
        ([], TypeError, None),
        ({"timezone": "UTC"}, KeyError, None),
        ({"date": "2025-06-01"}, KeyError, None),
        ({"date": DAY, "timezone": "UTC"}, TypeError, None),
        ({"date": "2025-06-01", "timezone": LONDON}, TypeError, None),
        ({"date": "2025-6-x", "timezone": "UTC"}, ValueError, "input contains invalid characters"),
        ({"date": "2025-06-01", "timezone": "Mars/Base"}, ValueError,
         "Invalid timezone: 'Mars/Base' is not a valid timezone"),
        ({"date": "2025-06-01", "timezone": "UTC", "timeline": ["09:00"]}, TypeError, None),
        ({"date": "2025-06-01", "timezone": "UTC", "timeline": [{"title": "x"}]}, ValueError,
         "Missing 'start' field in session dict"),
        ({"date": "2025-06-01", "timezone": "UTC", "timeline": [{"start": "9:00+01:00"}]},
         ValueError, "Fixed-offset time strings like '9:00+01:00' are not allowed. Use HH:MM format."),
        ({"date": "9999-12-31", "timezone": "UTC", "timeline": [{"start": "09:00"}]},
         ValueError, "Ambiguous or nonexistent time for 9999-12-31 09:00:00 in UTC"),
    ],
)
def test_from_dict_errors(data, error, message):
    with pytest.raises(error) as raised:
        Log.from_dict(data)
    if message is not None:
        assert str(raised.value) == message


# ----- timeline operations ---------------------------------------------------------


def test_start_session_returns_a_new_log(open_and_closed):
    added = session(11, title="new")
    longer = open_and_closed.start_session(added)
    assert longer.timeline[-1] == added
    assert len(longer.timeline) == 4 and len(open_and_closed.timeline) == 3
    with pytest.raises(TypeError):
        open_and_closed.start_session({"start": "09:00"})


def test_active_sessions_in_timeline_order(open_and_closed):
    assert [s.title for s in open_and_closed.active_sessions()] == ["a", "b"]


def test_stop_session_with_empty_prefix_stops_the_first_open_one(open_and_closed):
    stopped = open_and_closed.stop_session("", at(12))
    assert [s.end for s in stopped.timeline] == [at(9), at(12), None]
    assert [s.id for s in stopped.timeline] == [s.id for s in open_and_closed.timeline]
    assert [s.end for s in open_and_closed.timeline] == [at(9), None, None]


def test_stop_session_matches_an_id_prefix(open_and_closed):
    target = open_and_closed.timeline[2]
    stopped = open_and_closed.stop_session(target.id[:7], at(12))
    assert [s.end for s in stopped.timeline] == [at(9), None, at(12)]


@pytest.mark.parametrize("which", ["closed", "unknown with a NUL"])
def test_stop_session_ignores_closed_sessions_and_unknown_prefixes(open_and_closed, which):
    prefix = open_and_closed.timeline[0].id if which == "closed" else "ab\0cd"
    with pytest.raises(ValueError) as raised:
        open_and_closed.stop_session(prefix, at(12))
    assert str(raised.value) == "Session not found: " + prefix


def test_stop_all_active_sessions_ends_every_open_one(open_and_closed):
    stopped = open_and_closed.stop_all_active_sessions(at(12))
    assert [s.end for s in stopped.timeline] == [at(9), at(12), at(12)]
    assert stopped.is_closed() and not open_and_closed.is_closed()
    with pytest.raises(ValueError) as raised:
        stopped.stop_all_active_sessions(at(13))
    assert str(raised.value) == "No active session to stop."


@pytest.mark.parametrize(
    ("stop_time", "error", "message"),
    [
        ("12:00", TypeError, None),
        (dt.datetime(2025, 6, 1, 12), ValueError, "Expected timezone-aware datetime"),
        (at(1, 30, day=dt.date(2025, 10, 26)), ValueError, "Ambiguous or invalid datetime"),
        # Beyond the nanosecond clock's range (1678 to 2261): no instant, not a wrapped-around one.
        (at(9, day=dt.date(9999, 12, 31)), ValueError, "Ambiguous or invalid datetime"),
        (at(9, day=dt.date(1, 1, 2)), ValueError, "Ambiguous or invalid datetime"),
    ],
)
def test_stop_time_must_be_an_aware_datetime(open_and_closed, stop_time, error, message):
    for stop in (lambda: open_and_closed.stop_session("", stop_time),
                 lambda: open_and_closed.stop_all_active_sessions(stop_time)):
        with pytest.raises(error) as raised:
            stop()
        if message is not None:
            assert str(raised.value) == message


@pytest.mark.parametrize(
    ("first", "second", "overlap"),
    [
        ((9, 10), (10, 11), False),  # touching
        ((9, 11), (10, 12), True),
        ((10, 12), (9, 11), True),
        ((9, 12), (10, 11), True),
        ((9, None), (15, 16), True),  # an open session runs on
        ((9, None), (7, 8), False),
        ((9, None), (7, 10), True),
        ((10, 11), (9, None), True),
        ((12, 13), (9, None), True),
        ((9, None), (10, None), True),
        ((11, 10), (9, 12), True),  # a span that ends before it starts
        ((11, 10), (10, 11), False),
        ((11, 10), (9, 10), False),
        ((11, 10), (11, 12), False),
        ((11, 10), (12, 9), False),  # two such spans never meet
    ],
)
def test_concurrent_sessions(first, second, overlap):
    for pair in ([session(*first), session(*second)], [session(*second), session(*first)]):
        log = Log(DAY, LONDON, pair)
        assert log.has_concurrent_sessions() is overlap
        assert log.summary(at(23))["has_concurrent_sessions"] is overlap


@settings(max_examples=300, deadline=None)
@given(spans=st.lists(st.tuples(st.integers(0, 20), st.none() | st.integers(0, 20)), max_size=8))
def test_concurrency_is_any_pair_overlapping(spans):
    def minute(m):
        return at(9) + dt.timedelta(minutes=m)

    def overlap(x, y):  # each span [start, end), an open one never ending
        return (y[1] is None or x[0] < y[1]) and (x[1] is None or y[0] < x[1])

    sessions = [Session(minute(a), end=None if b is None else minute(b)) for a, b in spans]
    expected = any(overlap(x, y) for i, x in enumerate(spans) for y in spans[i + 1:])
    assert Log(DAY, LONDON, sessions).has_concurrent_sessions() is expected


def test_sessions_overlapping_at_scale_take_little_memory():
    # 20,000 sessions starting at one minute: every pair overlaps. Building the
    # pairs would need gigabytes.
    many = [session(9, 10)] * 20_000
    log = Log(DAY, LONDON, many)
    assert log.has_concurrent_sessions() is True
    assert log.summary(at(23))["has_concurrent_sessions"] is True
    apart = Log(DAY, LONDON, [Session(at(9, 0), end=at(9, 0, 1))] + [
        Session(at(10) + dt.timedelta(seconds=i), end=at(10) + dt.timedelta(seconds=i + 1))
        for i in range(20_000)])
    assert apart.has_concurrent_sessions() is False


# ----- totals ------------------------------------------------------------------------


def test_total_recorded_time_of_closed_sessions_includes_negative_ones():
    log = Log(DAY, LONDON, [session(9, 11), session(13, 12), Session(at(14), end=at(14, 0, 30))])
    assert log.total_recorded_time() == dt.timedelta(hours=1, seconds=30)


def test_total_recorded_time_runs_an_open_session_on_a_past_day_to_its_last_second():
    log = Log(DAY, LONDON, [session(23)])
    assert log.total_recorded_time() == dt.timedelta(minutes=59, seconds=59)


def test_total_recorded_time_runs_an_open_session_of_today_to_now():
    today = dt.date.today()
    start = dt.datetime.now(dt.timezone.utc) - dt.timedelta(minutes=5)
    total = Log(today, "UTC", [Session(start)]).total_recorded_time()
    assert dt.timedelta(minutes=5) <= total < dt.timedelta(minutes=6)


def test_today_is_the_date_in_the_logs_zone_not_the_machines(monkeypatch):
    # A traveller: the machine says it is already tomorrow, the log's zone
    # is still on today, where the open session runs to now.
    kiritimati, pago = ZoneInfo("Pacific/Kiritimati"), ZoneInfo("Pacific/Pago_Pago")
    now = dt.datetime.now(pago)
    monkeypatch.setenv("TZ", "Pacific/Kiritimati")
    time.tzset()
    try:
        assert dt.datetime.now(kiritimati).date() != now.date()
        start = now - dt.timedelta(minutes=5)
        total = Log(now.date(), pago, [Session(start)]).total_recorded_time()
        assert dt.timedelta(minutes=5) <= total < dt.timedelta(minutes=6)
    finally:
        monkeypatch.undo()
        time.tzset()


def test_total_recorded_time_fails_when_the_day_end_is_repeated():
    santiago = ZoneInfo("America/Santiago")
    day = dt.date(2024, 4, 6)  # 23:00 to 24:00 happens twice
    log = Log(day, santiago, [Session(at(9, day=day, zone=santiago))])
    with pytest.raises(ValueError) as raised:
        log.total_recorded_time()
    assert str(raised.value) == ("Failed to calculate total time: Ambiguous datetime during DST "
                                 "transition: 2024-04-06 23:59:59 in America/Santiago")


def test_summary_keys_and_minutes():
    log = Log(DAY, LONDON, [
        Session(at(9), end=at(9, 1, 30), title="short", trackers=["work:A", "work:B"]),
        Session(at(10), end=at(10, 0, 59), title="short", trackers=["plain"]),
        Session(at(11), end=at(11, 30), trackers=[":empty-source", "home:C"]),
    ])
    assert log.summary(at(23)) == {
        "total_minutes": 31,
        "by_title": {"short": 1, "": 30},
        "by_tracker": {"work:A": 1, "work:B": 1, "plain": 0, ":empty-source": 30, "home:C": 30},
        "by_tracker_source": {"work": 2, "plain": 0, "home": 30},
        "mean_reflection_score": None,
        "has_concurrent_sessions": False,
    }
    assert list(log.summary(at(23))) == [
        "total_minutes", "by_title", "by_tracker", "by_tracker_source",
        "mean_reflection_score", "has_concurrent_sessions"]


def test_summary_mean_score_is_weighted_by_minutes():
    log = Log(DAY, LONDON, [
        Session(at(9), end=at(9, 30)).with_reflection(4, None),
        Session(at(10), end=at(10, 10)).with_reflection(2, None),
        Session(at(11), end=at(12)),
    ])
    assert log.summary(at(23))["mean_reflection_score"] == 3.5


def test_summary_mean_score_is_none_when_scored_minutes_are_zero():
    log = Log(DAY, LONDON, [Session(at(9), end=at(9, 0, 30)).with_reflection(5, None)])
    assert log.summary(at(23))["mean_reflection_score"] is None


@pytest.mark.parametrize(
    ("now", "minutes"),
    [
        (at(12, 15), 195),  # the log's own day: up to now
        (at(8, day=dt.date(2025, 6, 2)), 899),  # a later day: up to 23:59
        # Still June 1 in now's own zone, though June 2 in London: up to now.
        (dt.datetime(2025, 6, 1, 23, 30, tzinfo=dt.timezone.utc), 930),
    ],
)
def test_summary_runs_open_sessions_to_now_or_to_the_day_end(now, minutes):
    assert Log(DAY, LONDON, [session(9)]).summary(now)["total_minutes"] == minutes


# ----- dates and spans at the edges of the clock ------------------------------------


@pytest.mark.parametrize("far_day", [dt.date(9999, 12, 31), dt.date(1, 1, 1)])
def test_an_open_session_on_a_day_beyond_the_clock_range_has_no_day_end(far_day):
    log = Log(far_day, LONDON, [session(9)])
    # The day's 23:59 names no instant, so the summary runs the session to now.
    assert log.summary(at(8, day=dt.date(2025, 6, 2)))["total_minutes"] == 23 * 60
    with pytest.raises(ValueError) as raised:
        log.total_recorded_time()
    assert str(raised.value) == (
        "Failed to calculate total time: Ambiguous datetime during DST transition: "
        f"{far_day.isoformat()} 23:59:59 in Europe/London")


def test_sessions_spanning_centuries_are_counted_exactly():
    utc = ZoneInfo("UTC")
    start, end = dt.datetime(1700, 1, 1, tzinfo=utc), dt.datetime(2200, 1, 1, 0, 0, 30, tzinfo=utc)
    log = Log(DAY, utc, [Session(start, end=end), Session(start, end=end)])
    assert log.total_recorded_time() == 2 * (end - start)
    assert log.summary(at(23))["total_minutes"] == 2 * ((end - start) // dt.timedelta(minutes=1))


def test_a_total_beyond_64_bit_microseconds_comes_out_as_zero():
    utc = ZoneInfo("UTC")
    longest = Session(dt.datetime(1678, 1, 1, tzinfo=utc), end=dt.datetime(2261, 12, 31, tzinfo=utc))
    assert Log(DAY, utc, [longest] * 490).total_recorded_time() == dt.timedelta(days=490 * 213_300)
    assert Log(DAY, utc, [longest] * 520).total_recorded_time() == dt.timedelta(0)  # past 292,000 years
