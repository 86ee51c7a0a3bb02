import datetime as dt
from zoneinfo import ZoneInfo

import pytest

LONDON = ZoneInfo("Europe/London")
UTC = ZoneInfo("UTC")


@pytest.fixture
def london():
    return LONDON


def at(year, month, day, hour=0, minute=0, second=0, microsecond=0, tz=LONDON):
    """An aware datetime, by default in Europe/London."""
    return dt.datetime(year, month, day, hour, minute, second, microsecond, tzinfo=tz)
