"""The exact text of daily log files, and reading it back."""

import datetime as dt
import hashlib
from zoneinfo import ZoneInfo

import pytest

import drev_core

Log = drev_core.models.Log
Session = drev_core.models.Session

LONDON = ZoneInfo("Europe/London")
UTC = ZoneInfo("UTC")
TUESDAY = dt.date(2025, 3, 4)

HEADER = (
    "# This is a Drev-format log file - see https://drev.example/log-format for details.\n"
    "# It has been generated but can be edited manually.\n"
    "# Changes to rows starting with '#' will not be saved.\n"
)


def at(hour, minute=0, second=0, day=TUESDAY, zone=LONDON):
    return dt.datetime.combine(day, dt.time(hour, minute, second), tzinfo=zone)


def session_lines(text):
    """The lines from the first session block on."""
    return text[text.index("[[session]]") :].split("\n")


def test_empty_log_is_nine_lines_aligned_to_the_longest_key():
    assert Log(TUESDAY, "Europe/London").to_log_file({}) == HEADER + (
        'version  = "1.2"\n'
        'date     = "2025-03-04" # Tuesday\n'
        'timezone = "Europe/London"\n'
        '# date_format = "HH:mm"\n'
        "\n"
        "# Timeline is empty."
    )


def test_full_session_with_a_score_widens_every_key():
    session = Session(
        at(9), title="Report", role="dev", impact="high", mode="deep", subject="docs",
        trackers=["work:ABC-1"], end=at(10, 30), note="done",
    ).with_reflection(4, "went well")
    text = Log(TUESDAY, LONDON, [session]).to_log_file({"work:ABC-1": "Quarterly report"})
    assert text == HEADER + (
        'version          = "1.2"\n'
        'date             = "2025-03-04" # Tuesday\n'
        'timezone         = "Europe/London"\n'
        '# date_format = "HH:mm"\n'
        "\n"
        "[[session]]\n"
        f'id               = "{session.id}"\n'
        'title            = "Report"\n'
        'role             = "dev"\n'
        'impact           = "high"\n'
        'mode             = "deep"\n'
        'subject          = "docs"\n'
        'trackers         = "work:ABC-1" # Quarterly report\n'
        'start            = "09:00"\n'
        'end              = "10:30"\n'
        '# duration = "1 hour and 30 minutes"\n'
        'note             = "done"\n'
        "reflection_score = 4\n"
        'reflection       = "went well"'
    )


def test_several_trackers_named_and_bare_use_the_array_form():
    session = Session(at(9), title="Sync", trackers=["work:A-1", "home:B-2"])
    text = Log(TUESDAY, LONDON, [session]).to_log_file({"work:A-1": "Alpha"})
    assert session_lines(text) == [
        "[[session]]",
        f'id       = "{session.id}"',
        'title    = "Sync"',
        "trackers = [",
        '   "work:A-1", # Alpha',
        '   "home:B-2",',
        "]",
        'start    = "09:00"',
    ]


def test_single_tracker_without_a_name_has_no_comment():
    text = Log(TUESDAY, LONDON, [Session(at(9), trackers=["work:A-1"])]).to_log_file({})
    assert 'trackers = "work:A-1"' in text.split("\n")


def test_value_holding_an_equals_sign_keeps_its_line_unaligned():
    text = Log(TUESDAY, LONDON, [Session(at(9), title="a=b")]).to_log_file({})
    assert 'title = "a=b"' in text.split("\n")
    assert 'start    = "09:00"' in text.split("\n")


def test_empty_title_is_written_and_empty_note_and_reflection_are_not():
    session = Session(at(9), title="", note="").with_reflection(None, "")
    lines = session_lines(Log(TUESDAY, LONDON, [session]).to_log_file({}))
    assert lines[2:] == ['title    = ""', 'start    = "09:00"']


def test_sessions_are_written_by_start_and_the_log_keeps_its_order():
    late, early, also_early = (
        Session(at(11), title="late"), Session(at(9), title="first"), Session(at(9), title="second"))
    log = Log(TUESDAY, LONDON, [late, early, also_early])
    titles = [line for line in log.to_log_file({}).split("\n") if line.startswith("title")]
    assert titles == ['title    = "first"', 'title    = "second"', 'title    = "late"']
    assert [s.title for s in log.timeline] == ["late", "first", "second"]


@pytest.mark.parametrize(
    ("day", "zone", "date_format", "start_text"),
    [
        (dt.date(2025, 3, 30), "Europe/London", "HH:mmZ", "09:00+0100"),  # clocks go forward
        (dt.date(2025, 10, 26), "Europe/London", "HH:mmZ", "09:00+0000"),  # clocks go back
        (dt.date(2025, 3, 30), "UTC", "HH:mm", "09:00"),
        (dt.date(2025, 6, 1), "America/New_York", "HH:mm", "09:00"),
        # Midnight itself is skipped, so the day keeps the plain format.
        (dt.date(2024, 9, 8), "America/Santiago", "HH:mm", "09:00"),
    ],
)
def test_days_with_an_offset_change_carry_the_offset(day, zone, date_format, start_text):
    session = Session(at(9, day=day, zone=ZoneInfo(zone)))
    lines = Log(day, zone, [session]).to_log_file({}).split("\n")
    assert f'# date_format = "{date_format}"' in lines
    assert f'start    = "{start_text}"' in lines


@pytest.mark.parametrize(
    ("zone", "day", "first_pass", "second_pass"),
    [
        # The day's format has no offsets (23:59 itself is repeated), so only these times get one.
        ("America/Santiago", dt.date(2024, 4, 6), "23:30-0300", "23:30-0400"),
        ("Europe/London", dt.date(2025, 10, 26), "01:30+0100", "01:30+0000"),
    ],
)
def test_both_passes_of_a_repeated_hour_read_back(zone, day, first_pass, second_pass,
                                                  read_log):
    local = dt.datetime.combine(day, dt.time(hour=int(first_pass[:2]), minute=30))
    instants = [local.replace(tzinfo=ZoneInfo(zone), fold=fold).astimezone(UTC) for fold in (0, 1)]
    sessions = [Session(instant) for instant in instants]
    text = Log(day, zone, sessions).to_log_file({})
    starts = [line for line in text.split("\n") if line.startswith("start")]
    assert starts == [f'start    = "{first_pass}"', f'start    = "{second_pass}"']
    assert read_log(text).timeline == sessions


def test_negative_offsets_are_written_with_a_minus_sign():
    day, zone = dt.date(2025, 3, 9), ZoneInfo("America/New_York")
    session = Session(at(9, day=day, zone=zone))
    assert 'start    = "09:00-0400"' in Log(day, zone, [session]).to_log_file({}).split("\n")


@pytest.mark.parametrize(
    ("seconds", "text"),
    [
        (0, "0 seconds"),
        (1, "1 second"),
        (59, "59 seconds"),
        (60, "1 minute"),
        (120, "2 minutes"),
        (65, "1 minute and 5 seconds"),
        (3600, "1 hour"),
        (7200, "2 hours"),
        (3601, "1 hour and 1 second"),
        (5400, "1 hour and 30 minutes"),
        (7261, "2 hours, 1 minute and 1 second"),
        (-90, "-30 seconds"),
    ],
)
def test_duration_comment_forms(seconds, text):
    start = at(12)
    session = Session(start, end=start + dt.timedelta(seconds=seconds))
    assert f'# duration = "{text}"' in Log(TUESDAY, LONDON, [session]).to_log_file({}).split("\n")


@pytest.mark.parametrize("start, end, message", [
    (dt.datetime(2025, 6, 3, 23, 0, tzinfo=UTC), dt.datetime(2025, 6, 4, 0, 30, tzinfo=UTC),
     'ends on 2025-06-04, not on the log\'s date 2025-06-03'),
    (dt.datetime(2025, 6, 2, 22, 0, tzinfo=UTC), dt.datetime(2025, 6, 3, 1, 0, tzinfo=UTC),
     'starts on 2025-06-02, not on the log\'s date 2025-06-03'),
    (dt.datetime(1700, 1, 1, tzinfo=UTC), dt.datetime(2200, 1, 1, tzinfo=UTC),
     'starts on 1700-01-01, not on the log\'s date 2025-06-03'),
])
def test_a_session_off_the_log_date_is_refused_rather_than_written_wrong(start, end, message):
    # "00:30" in the log of 3 June would read back as 00:30 on 3 June.
    session = Session(start, title="Late", end=end)
    log = Log(dt.date(2025, 6, 3), UTC, [session])
    for write in (log.to_log_file, log.hash):
        with pytest.raises(ValueError) as raised:
            write({})
        assert str(raised.value) == f'Session {session.id[:8]} ("Late") {message}'


@pytest.mark.parametrize("far_day", [dt.date(9999, 12, 31), dt.date(1, 1, 1)])
def test_a_day_beyond_the_clock_range_is_written_without_offsets(far_day):
    lines = Log(far_day, LONDON).to_log_file({}).split("\n")
    assert f'date     = "{far_day.isoformat()}" # {far_day.strftime("%A")}' in lines
    assert '# date_format = "HH:mm"' in lines


def test_times_of_a_session_in_another_zone_are_written_in_the_log_zone(read_log):
    day = dt.date(2025, 6, 2)
    session = Session(at(8, day=day, zone=UTC), end=at(9, 15, day=day, zone=UTC))
    text = Log(day, LONDON, [session]).to_log_file({})
    assert session_lines(text)[2:4] == ['start    = "09:00"', 'end      = "10:15"']
    assert read_log(text).timeline == [session]


@pytest.mark.parametrize(
    ("title", "written"),
    [
        ('say "hi"', r'"say \"hi\""'),
        ("C:\\temp", r'"C:\\temp"'),
        ("two\nlines", r'"two\nlines"'),
        ("cr\rlf", r'"cr\rlf"'),
        ("bell\x07del\x7f", r'"bell\u0007del\u007F"'),
        ("tab\tstays", '"tab\tstays"'),
        ("plain ünïcode ☕", '"plain ünïcode ☕"'),
    ],
)
def test_awkward_values_are_written_as_escaped_strings(title, written, read_log):
    log = Log(TUESDAY, LONDON, [Session(at(9), title=title)])
    text = log.to_log_file({})
    assert f"title    = {written}" in text.split("\n")
    assert read_log(text).timeline[0].title == title


def test_tracker_name_with_a_line_break_stays_one_comment_line(read_log):
    session = Session(at(9), trackers=["work:A", "work:B"])
    text = Log(TUESDAY, LONDON, [session]).to_log_file({"work:A": 'x\n--evil = "1"'})
    # The comment's "=" still takes part in the alignment, as in any comment after an id.
    assert '"work:A", # x\\n--evil = "1"' in text.split("\n")
    assert read_log(text).timeline[0].trackers == ["work:A", "work:B"]


def test_tracker_id_holding_an_equals_sign_reads_back_unchanged(read_log):
    session = Session(at(9), trackers=["a=b", "c"])
    text = Log(TUESDAY, LONDON, [session]).to_log_file({})
    assert '   "a=b",' in text.split("\n")
    assert read_log(text).timeline[0].trackers == ["a=b", "c"]


def test_hash_is_the_sha256_of_the_file_and_follows_tracker_names():
    log = Log(TUESDAY, LONDON, [Session(at(9), trackers=["work:A"])])
    named = log.hash({"work:A": "Alpha"})
    assert named == Log.calculate_hash(log.to_log_file({"work:A": "Alpha"}))
    assert named == hashlib.sha256(log.to_log_file({"work:A": "Alpha"}).encode()).hexdigest()
    assert named != log.hash({"work:A": "Beta"})
    assert Log.calculate_hash("") == hashlib.sha256(b"").hexdigest()


def test_reading_stores_the_identifier_it_was_written_with(read_log):
    session = Session(at(9), title="Report", end=at(10))
    read = read_log(Log(TUESDAY, LONDON, [session]).to_log_file({})).timeline[0]
    assert read == session
    assert read.id == session.id
