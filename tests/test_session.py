import datetime as dt
import hashlib
import inspect
from zoneinfo import ZoneInfo

import pytest

import drev_core

Session = drev_core.models.Session

from conftest import LONDON, UTC, at


def report(**changes):
    fields = dict(start=at(2025, 6, 1, 9), title="Report", end=at(2025, 6, 1, 10, 30))
    fields.update(changes)
    return Session(**fields)


def expected_id(start_seconds, *texts):
    """The identifier of a start second and up to five texts (title, role, impact, mode, subject)."""
    texts = list(texts) + [None] * (5 - len(texts))
    parts = [str(start_seconds)] + [text or "" for text in texts]
    return hashlib.sha256("\n".join(parts).encode()).hexdigest()


class TestConstruction:
    def test_text_signature(self):
        assert str(inspect.signature(Session)) == (
            "(start, title=None, role=None, impact=None, mode=None, subject=None, "
            "trackers=Ellipsis, end=None, note=None)")
        assert Session.__doc__ == "The Python-visible Session class"

    def test_defaults(self):
        session = Session(at(2025, 6, 1, 9))
        assert (session.title, session.role, session.impact, session.mode, session.subject,
                session.end, session.note, session.reflection_score,
                session.reflection) == (None,) * 9
        assert session.trackers == []

    def test_identifier_depends_on_start_second_and_texts_only(self):
        start = dt.datetime(2025, 3, 4, 9, tzinfo=UTC)
        session = Session(start, title="Write report", trackers=["a:1"], end=start)
        assert session.id == expected_id(1741078800, "Write report")
        other_zone = Session(start.astimezone(ZoneInfo("Asia/Tokyo")), title="Write report")
        assert other_zone.id == session.id
        later_fraction = Session(start.replace(microsecond=999999), title="Write report")
        assert later_fraction.id == session.id

    def test_identifier_includes_every_text_field(self):
        session = Session(dt.datetime(2025, 3, 4, 9, tzinfo=UTC), title="t", role="r",
                          impact="i", mode="m", subject="s", note="not part of it")
        assert session.id == expected_id(1741078800, "t", "r", "i", "m", "s")

    @pytest.mark.parametrize("kwargs", [
        {"start": "2025-06-01T09:00"},
        {"start": dt.date(2025, 6, 1)},
        {"start": at(2025, 6, 1), "title": 5},
        {"start": at(2025, 6, 1), "trackers": "jira:1"},
        {"start": at(2025, 6, 1), "trackers": ["jira:1", 2]},
        {"start": at(2025, 6, 1), "end": "10:00"},
    ])
    def test_wrong_types(self, kwargs):
        with pytest.raises(TypeError):
            Session(**kwargs)

    def test_argument_errors_name_the_parameter(self):
        with pytest.raises(TypeError, match="'start'"):
            Session()
        with pytest.raises(TypeError, match="'colour'"):
            Session(at(2025, 6, 1), colour="red")

    def test_trackers_accept_any_sequence(self):
        assert Session(at(2025, 6, 1), trackers=("a:1", "b:2")).trackers == ["a:1", "b:2"]

    def test_end_conversion_failure_is_a_value_error(self):
        with pytest.raises(ValueError, match="Expected timezone-aware datetime"):
            Session(at(2025, 6, 1), end=dt.datetime(2025, 6, 1, 10))


class TestDurations:
    def test_duration(self):
        assert report().duration == dt.timedelta(hours=1, minutes=30)
        assert report(end=at(2025, 6, 1, 9)).duration == dt.timedelta(0)

    @pytest.mark.parametrize("session, message", [
        (Session(at(2025, 6, 1, 9)), "Cannot compute duration: session has no end time"),
        (Session(at(2025, 6, 1, 9), end=at(2025, 6, 1, 8)),
         "Cannot compute duration: end time is before start time"),
    ])
    def test_duration_errors(self, session, message):
        with pytest.raises(ValueError) as caught:
            session.duration
        assert str(caught.value) == message

    def test_duration_across_zones_compares_instants(self):
        session = Session(at(2025, 6, 1, 9), end=dt.datetime(2025, 6, 1, 8, 30, tzinfo=UTC))
        assert session.duration == dt.timedelta(minutes=30)

    def test_elapsed(self):
        session = Session(at(2025, 6, 1, 9))
        assert session.elapsed(at(2025, 6, 1, 9, 45)) == dt.timedelta(minutes=45)
        with pytest.raises(TypeError):
            session.elapsed("now")

    def test_spans_of_centuries_are_exact(self):
        early = dt.datetime(1700, 1, 1, tzinfo=UTC)
        late = dt.datetime(2250, 1, 1, 0, 0, 0, 1, tzinfo=UTC)
        assert Session(early, end=late).duration == late - early
        assert Session(late).elapsed(early) == early - late

    def test_elapsed_on_closed_session(self):
        with pytest.raises(ValueError) as caught:
            report().elapsed(dt.datetime(2025, 6, 1))  # not converted for a closed session
        assert str(caught.value) == (
            "elapsed() called on closed session - use duration property instead")

    def test_elapsed_docstring(self):
        assert Session.elapsed.__doc__ == (
            "Get elapsed time for an open session\n\n"
            "For open sessions, returns time elapsed since start.\n"
            "Raises ValueError if session is already closed (use duration property instead).")


class TestCopies:
    def test_with_end_keeps_identifier_and_source(self):
        open_session = Session(at(2025, 6, 1, 9), title="x")
        closed = open_session.with_end(at(2025, 6, 1, 10))
        assert closed.id == open_session.id
        assert closed.end == at(2025, 6, 1, 10)
        assert open_session.end is None
        with pytest.raises(TypeError):
            open_session.with_end(None)

    def test_with_reflection_sets_and_clears(self):
        reflected = report().with_reflection(4, "good")
        assert (reflected.reflection_score, reflected.reflection) == (4, "good")
        cleared = reflected.with_reflection(None, None)
        assert (cleared.reflection_score, cleared.reflection) == (None, None)

    def test_with_reflection_score_must_fit_32_bits(self):
        with pytest.raises(OverflowError):
            report().with_reflection(2**31, None)
        with pytest.raises(TypeError):
            report().with_reflection("4", None)

    @pytest.mark.parametrize("name, signature", [
        ("with_end", "(self, /, end)"),
        ("with_reflection", "(self, /, score, reflection)"),
        ("as_dict", "(self, /)"),
        ("__getstate__", "(self, /)"),
        ("from_dict_with_tz", "(dict, date, tz)"),
    ])
    def test_method_signatures(self, name, signature):
        assert str(inspect.signature(getattr(Session, name))) == signature


class TestDicts:
    def test_minimal_session_has_only_start(self):
        session = Session(at(2025, 6, 1, 9))
        assert session.as_dict() == {"start": at(2025, 6, 1, 9)}
        assert session.__getstate__() == {"start": "2025-06-01T09:00:00+01:00"}

    def test_full_layout_and_key_order(self):
        session = Session(dt.datetime(2025, 6, 1, 8, tzinfo=UTC), title="t", role="r",
                          impact="i", mode="m", subject="s", trackers=["a:1"],
                          end=dt.datetime(2025, 6, 1, 9, 0, 0, 500000, tzinfo=UTC),
                          note="n").with_reflection(3, "fine")
        state = session.__getstate__()
        assert list(state) == ["title", "role", "impact", "mode", "subject", "trackers",
                               "start", "end", "note", "reflection_score", "reflection"]
        assert state["start"] == "2025-06-01T08:00:00+00:00"
        assert state["end"] == "2025-06-01T09:00:00.500+00:00"
        assert list(session.as_dict()) == list(state)
        assert session.as_dict()["end"] == dt.datetime(2025, 6, 1, 9, 0, 0, 500000, tzinfo=UTC)

    def test_empty_texts_are_kept(self):
        assert Session(at(2025, 6, 1), title="").as_dict()["title"] == ""


class TestFromDict:
    def test_builds_session_with_stored_identifier(self):
        session = Session.from_dict_with_tz({"start": "09:00", "title": "x"},
                                            dt.date(2025, 6, 1), "Europe/London")
        assert session.start == at(2025, 6, 1, 9)
        assert str(session) == ("Session(title=Some(\"x\"), role=None, "
                                "start=2025-06-01T09:00:00BST, end=None, note=None)")
        assert session.id == expected_id(int(at(2025, 6, 1, 9).timestamp()), "x")

    def test_aliases_lists_and_scores(self):
        session = Session.from_dict_with_tz(
            {"start": "9:30", "end": "10:00", "alias": "a", "objective": "o", "action": "m",
             "trackers": "j:1", "reflection_score": True, "id": "abc", "unknown": None},
            dt.date(2025, 6, 1), LONDON)
        assert (session.title, session.impact, session.mode, session.trackers,
                session.reflection_score, session.id) == ("a", "o", "m", ["j:1"], 1, "abc")
        assert session.duration == dt.timedelta(minutes=30)

    def test_values_of_other_types_are_dropped(self):
        session = Session.from_dict_with_tz(
            {"start": "09:00", "title": None, "note": ("x",), "end": at(2025, 6, 1, 10)},
            dt.date(2025, 6, 1), "UTC")
        assert (session.title, session.note, session.end) == (None, None, None)

    @pytest.mark.parametrize("fields, message", [
        ({"title": "x"}, "Missing 'start' field in session dict"),
        ({"start": at(2025, 6, 1, 9)}, "Missing 'start' field in session dict"),
        ({"start": "09:00+01:00"},
         "Fixed-offset time strings like '09:00+01:00' are not allowed. Use HH:MM format."),
        ({"start": "09:00", "end": "-1"},
         "Fixed-offset time strings like '-1' are not allowed. Use HH:MM format."),
        ({"start": "25:00"}, "Invalid time format: 25:00"),
        ({"start": "9"}, "Invalid time format: 9"),
        ({"start": "01:30"},
         "Ambiguous or nonexistent time for 2025-03-30 01:30:00 in Europe/London"),
    ])
    def test_field_errors(self, fields, message):
        with pytest.raises(ValueError) as caught:
            Session.from_dict_with_tz(fields, dt.date(2025, 3, 30), "Europe/London")
        assert str(caught.value) == message

    def test_date_beyond_the_instant_range(self):
        with pytest.raises(ValueError) as caught:
            Session.from_dict_with_tz({"start": "09:00"}, dt.date(9999, 1, 1), "UTC")
        assert str(caught.value) == "Ambiguous or nonexistent time for 9999-01-01 09:00:00 in UTC"

    def test_unknown_zone(self):
        with pytest.raises(ValueError) as caught:
            Session.from_dict_with_tz({"start": "09:00"}, dt.date(2025, 6, 1), "Mars/Base")
        assert str(caught.value) == "'Mars/Base' is not a valid timezone"

    @pytest.mark.parametrize("fields, error", [
        ({1: "x", "start": "09:00"}, TypeError),
        ({"start": "09:00", "trackers": ["a", 1]}, TypeError),
        ({"start": "09:00", "reflection_score": 2**40}, OverflowError),
    ])
    def test_argument_type_errors(self, fields, error):
        with pytest.raises(error):
            Session.from_dict_with_tz(fields, dt.date(2025, 6, 1), "UTC")
        with pytest.raises(TypeError):
            Session.from_dict_with_tz([("start", "09:00")], dt.date(2025, 6, 1), "UTC")


class TestText:
    @pytest.mark.parametrize("session, text", [
        (report(), 'Session(title=Some("Report"), role=None, start=2025-06-01T09:00:00BST, '
                   "end=Some(2025-06-01T10:30:00BST), note=None)"),
        (Session(dt.datetime(2025, 1, 2, 3, 4, 5, 120000, tzinfo=UTC), role="r",
                 note='say "hi"\\\n\t\x00\x07é'),
         'Session(title=None, role=Some("r"), start=2025-01-02T03:04:05.120UTC, end=None, '
         'note=Some("say \\"hi\\"\\\\\\n\\t\\0\\u{7}é"))'),
        (Session(dt.datetime(2025, 1, 2, 3, 4, 5, 123456, tzinfo=ZoneInfo("Europe/Paris"))),
         "Session(title=None, role=None, start=2025-01-02T03:04:05.123456CET, end=None, "
         "note=None)"),
    ])
    def test_str_and_repr(self, session, text):
        assert str(session) == text
        assert repr(session) == text


class TestComparison:
    def test_equality_compares_instants_not_zones(self):
        start = at(2025, 6, 1, 9)
        a = Session(start, title="x")
        b = Session(start.astimezone(UTC), title="x")
        assert a == b and not (a != b)
        assert a != Session(start, title="y")
        assert a != a.with_reflection(1, None)

    def test_stored_identifier_never_equals_a_computed_one(self):
        stored = Session.from_dict_with_tz({"start": "09:00", "id": "custom"},
                                           dt.date(2025, 6, 1), "Europe/London")
        assert stored != Session(at(2025, 6, 1, 9))

    def test_other_types_and_ordering(self):
        session = report()
        assert (session == 5) is False
        assert session != "x"
        with pytest.raises(TypeError):
            session < session
        with pytest.raises(TypeError):
            hash(session)
        assert Session.__hash__ is None
