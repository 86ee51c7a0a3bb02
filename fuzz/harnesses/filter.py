"""Query filters, parsed and applied to a day of sessions."""
import datetime as dt
from zoneinfo import ZoneInfo

import drev_core

from .common import DAY, accepted, text_of

ZONE = ZoneInfo("Europe/London")
Session = drev_core.models.Session
LOG = drev_core.models.Log(DAY, "Europe/London", [
    Session(dt.datetime(2025, 6, 2, 9, tzinfo=ZONE), title="Write report", role="work:dev",
            subject="api", note="a note", end=dt.datetime(2025, 6, 2, 10, tzinfo=ZONE)),
    Session(dt.datetime(2025, 6, 2, 11, tzinfo=ZONE), title="Ünïcode", mode="deep",
            end=dt.datetime(2025, 6, 2, 12, tzinfo=ZONE)),
])


def fuzz_one(data):
    parsed = accepted(drev_core.Filter.parse, text_of(data))
    if parsed is None:
        return False
    parsed.field(), parsed.operator(), parsed.value()
    accepted(drev_core.query_sessions, [LOG], [parsed], None, None)
    return True
