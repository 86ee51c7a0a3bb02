"""Property tests: a written log reads back as written; broken files never crash."""

import datetime as dt
from zoneinfo import ZoneInfo

from hypothesis import assume, given, settings
from hypothesis import strategies as st

import drev_core

Log = drev_core.models.Log
Session = drev_core.models.Session

LOG_ZONES = ["Europe/London", "UTC", "America/New_York", "Australia/Lord_Howe", "America/Santiago"]
# Zones without daylight saving in the generated years, so any instant has one wall-clock reading.
OTHER_ZONES = ["UTC", "Asia/Tokyo", "Asia/Kolkata"]

# Characters that have broken log files: quotes, escapes, line breaks, control
# characters, and the "=", "#" and "--" of keys, comments and derived lines.
awkward_text = st.text(
    alphabet=st.one_of(
        st.sampled_from('"\\\n\r\t=#[]-\x00\x07\x1f\x7f\x85\u2028 '),
        st.characters(blacklist_categories=("Cs",)),
    ),
    max_size=12,
)
optional_text = st.none() | awkward_text
# The file leaves out empty notes and reflections, so only non-empty ones read back.
optional_nonempty_text = st.none() | awkward_text.filter(bool)
# Days on which the zones change their offset, where most formats go wrong.
TRANSITION_DAYS = [
    ("Europe/London", dt.date(2025, 3, 30)), ("Europe/London", dt.date(2025, 10, 26)),
    ("America/New_York", dt.date(2025, 11, 2)), ("Australia/Lord_Howe", dt.date(2025, 4, 6)),
    ("America/Santiago", dt.date(2024, 4, 6)), ("America/Santiago", dt.date(2024, 9, 8)),
]


@st.composite
def instants_of_day(draw, day, zone):
    """An instant on whole minutes whose wall-clock date in `zone` is `day`."""
    around_midnight = dt.datetime.combine(day, dt.time(0), tzinfo=zone).astimezone(dt.timezone.utc)
    minutes = draw(st.integers(min_value=-60, max_value=25 * 60))
    instant = around_midnight + dt.timedelta(minutes=minutes)
    assume(instant.astimezone(zone).date() == day)
    return instant


@st.composite
def sessions_of_day(draw, day, zone):
    start = draw(instants_of_day(day, zone))
    end = draw(st.none() | instants_of_day(day, zone))
    shown_in = ZoneInfo(draw(st.sampled_from([zone.key, *OTHER_ZONES])))
    try:
        session = Session(
            start.astimezone(shown_in),
            title=draw(optional_text), role=draw(optional_text), impact=draw(optional_text),
            mode=draw(optional_text), subject=draw(optional_text),
            trackers=draw(st.lists(awkward_text, max_size=3)),
            end=end.astimezone(shown_in) if end else None,
            note=draw(optional_nonempty_text),
        )
    except ValueError:
        assume(False)  # a wall-clock reading in a repeated hour names no single instant
    score = draw(st.none() | st.integers(min_value=-(2**31), max_value=2**31 - 1))
    return session.with_reflection(score, draw(optional_nonempty_text))


@st.composite
def logs(draw):
    any_day = st.tuples(
        st.sampled_from(LOG_ZONES),
        st.dates(min_value=dt.date(1990, 1, 1), max_value=dt.date(2037, 12, 31)))
    zone_name, day = draw(any_day | st.sampled_from(TRANSITION_DAYS))
    zone = ZoneInfo(zone_name)
    timeline = draw(st.lists(sessions_of_day(day, zone), max_size=4))
    return Log(day, zone, timeline)


@settings(max_examples=300, deadline=None)
@given(log=logs(), names=st.dictionaries(awkward_text, awkward_text, max_size=3))
def test_a_written_log_reads_back_with_equal_sessions(log, names, read_log):
    for session in log.timeline[:2]:
        names.update({tracker: "named " + tracker for tracker in session.trackers[:1]})
    read = read_log(log.to_log_file(names))
    assert read.date == log.date
    assert read.timezone == log.timezone
    by_start = sorted(log.timeline, key=lambda s: s.start)
    assert read.timeline == by_start
    assert [s.id for s in read.timeline] == [s.id for s in by_start]


@st.composite
def damaged_files(draw):
    day = dt.date(2025, 3, 4)
    zone = ZoneInfo("Europe/London")
    text = Log(day, zone, [draw(sessions_of_day(day, zone))]).to_log_file({"x": "y"})
    cut = draw(st.integers(min_value=0, max_value=len(text)))
    removed = draw(st.integers(min_value=0, max_value=20))
    inserted = draw(st.text(alphabet=st.sampled_from('"\\[]={}#\n.:\x00 -+aZ9'), max_size=8))
    return text[:cut] + inserted + text[cut + removed :]


@settings(max_examples=300, deadline=None)
@given(text=damaged_files())
def test_a_damaged_file_reads_or_fails_with_a_value_error(text, read_log):
    try:
        read_log(text)
    except ValueError as error:
        assert str(error)
