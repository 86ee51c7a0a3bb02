"""Natural-language dates and date-times, relative to the ledger's today."""
import datetime as dt

from .common import accepted, check, new_ledger, text_of, workspace

ws = workspace(new_ledger())


def fuzz_one(data):
    text = text_of(data)
    day = accepted(ws.parse_natural_date, text)
    moment = accepted(ws.parse_natural_datetime, text)
    check(day is None or type(day) is dt.date, "a natural date is not a date")
    check(moment is None or moment.tzinfo is not None, "a natural date-time is naive")
    return day is not None or moment is not None
