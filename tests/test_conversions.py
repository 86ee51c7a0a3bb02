"""Conversions of dates, date-times, zones and durations, seen through Session."""
import datetime as dt
import hashlib
from zoneinfo import ZoneInfo

import pytest

import drev_core

Session = drev_core.models.Session

from conftest import LONDON, UTC, at


@pytest.mark.parametrize("start, message", [
    (dt.datetime(2025, 6, 1, 9), "Expected timezone-aware datetime"),
    (at(2025, 3, 30, 1, 30), "Ambiguous or invalid datetime"),
    (at(2025, 10, 26, 1, 30), "Ambiguous or invalid datetime"),
    (at(2025, 10, 26, 1, 30).replace(fold=1), "Ambiguous or invalid datetime"),
    (dt.datetime(2025, 6, 1, tzinfo=dt.timezone(dt.timedelta(hours=1))),
     "Unrecognized timezone 'UTC+01:00'"),
])
def test_refused_datetimes(start, message):
    with pytest.raises(ValueError) as caught:
        Session(start)
    assert str(caught.value) == message


@pytest.mark.parametrize("start, accepted", [
    (dt.datetime(1678, 1, 1, tzinfo=LONDON), True),
    (dt.datetime(2261, 12, 31, 23, 59, 59, 999999, tzinfo=UTC), True),
    (dt.datetime(1677, 12, 31, 23, 59, tzinfo=UTC), False),
    (dt.datetime(2262, 1, 1, tzinfo=UTC), False),
    (dt.datetime.min.replace(tzinfo=UTC), False),
    (dt.datetime.max.replace(tzinfo=LONDON), False),
])
def test_datetimes_beyond_the_instant_range_are_refused(start, accepted):
    if accepted:
        assert Session(start).start == start
        return
    with pytest.raises(ValueError) as caught:
        Session(start)
    assert str(caught.value) == "Ambiguous or invalid datetime"


@pytest.mark.parametrize("call, message", [
    (lambda: drev_core.Filter.parse("engineer\0role"), "Invalid filter format: engineer\0role"),
    (lambda: Session.from_dict_with_tz({"start": "09:00"}, dt.date(2025, 6, 1), "UTC\0x"),
     "'UTC\0x' is not a valid timezone"),
])
def test_error_messages_keep_every_character(call, message):
    with pytest.raises(ValueError) as caught:
        call()
    assert str(caught.value) == message


def test_utc_timezone_object_becomes_the_utc_zone():
    session = Session(dt.datetime(2025, 6, 1, 8, tzinfo=dt.timezone.utc))
    assert session.start.tzinfo == ZoneInfo("UTC")
    assert session.start == dt.datetime(2025, 6, 1, 8, tzinfo=UTC)


class ZoneAttribute(dt.tzinfo):
    """A tzinfo naming its zone through a `zone` attribute, as older zone libraries do."""

    def __init__(self, zone):
        self.zone = zone

    def utcoffset(self, moment):
        return dt.timedelta(0)


def test_zone_attribute_is_used_when_there_is_no_key():
    session = Session(dt.datetime(2025, 1, 15, 10, tzinfo=ZoneAttribute("Europe/Paris")))
    assert session.start.tzinfo == ZoneInfo("Europe/Paris")
    assert session.start.hour == 10


def test_zone_attribute_that_is_not_text_is_a_type_error():
    with pytest.raises(TypeError):
        Session(dt.datetime(2025, 1, 15, 10, tzinfo=ZoneAttribute(42)))


def test_out_going_datetime_keeps_microseconds_and_zone():
    start = at(2025, 6, 1, 12, 0, 0, 123456)
    value = Session(start).start
    assert value == start
    assert value.microsecond == 123456
    assert value.tzinfo is LONDON or value.tzinfo == LONDON
    assert value.fold == 0


def test_negative_durations_normalise_like_timedelta():
    session = Session(at(2025, 6, 1, 9))
    elapsed = session.elapsed(at(2025, 6, 1, 8, 58, 30))
    assert elapsed == dt.timedelta(seconds=-90)
    assert (elapsed.days, elapsed.seconds) == (-1, 86400 - 90)


class IsoText:
    def __init__(self, text):
        self.text = text

    def isoformat(self):
        return self.text


@pytest.mark.parametrize("date, message", [
    (dt.datetime(2025, 6, 1, 9), "trailing input"),
    (IsoText("2025-13-01"), "input is out of range"),
    (IsoText("2025-02-30"), "no possible date and time matching input"),
    (IsoText("2025-06"), "premature end of input"),
    (IsoText("2025/06/01"), "input contains invalid characters"),
])
def test_date_parser_messages(date, message):
    with pytest.raises(ValueError) as caught:
        Session.from_dict_with_tz({"start": "09:00"}, date, "UTC")
    assert str(caught.value) == message


def test_date_accepts_any_object_with_an_iso_text():
    session = Session.from_dict_with_tz({"start": "09:00"}, IsoText("2025-06-01"), "UTC")
    assert session.start == dt.datetime(2025, 6, 1, 9, tzinfo=UTC)


def test_date_whose_isoformat_is_not_text_is_a_type_error():
    with pytest.raises(TypeError):
        Session.from_dict_with_tz({"start": "09:00"}, IsoText(20250601), "UTC")


def test_identifier_of_the_epoch_session():
    session = Session(dt.datetime(1970, 1, 1, tzinfo=UTC))
    assert session.id == hashlib.sha256(b"0\n\n\n\n\n").hexdigest()


def test_second_pass_of_a_repeated_hour_comes_out_with_fold():
    # 02:30 BST plus 24 hours is 01:30 GMT: the second 01:30 of the fall-back day.
    toy = drev_core.models.Toy("t")
    second_pass = toy.add_days(dt.datetime(2025, 10, 25, 2, 30, tzinfo=LONDON), 1)
    assert (second_pass.hour, second_pass.minute, second_pass.fold) == (1, 30, 1)
    # (Python never calls an ambiguous time equal to one in another zone: compare instants.)
    assert second_pass.timestamp() == dt.datetime(2025, 10, 26, 1, 30, tzinfo=UTC).timestamp()
    first_pass = toy.add_days(dt.datetime(2025, 10, 25, 1, 30, tzinfo=LONDON), 1)
    assert (first_pass.hour, first_pass.minute, first_pass.fold) == (1, 30, 0)
    assert first_pass.timestamp() == dt.datetime(2025, 10, 26, 0, 30, tzinfo=UTC).timestamp()
