"""A short tour of drev_core, run by `make demo` against a temporary ledger."""
import datetime as dt
from zoneinfo import ZoneInfo

import drev_core

Session = drev_core.models.Session
LONDON = ZoneInfo("Europe/London")


def show_sessions():
    print("== Sessions")
    day = dt.date(2025, 6, 2)
    morning = Session(dt.datetime(2025, 6, 2, 9, 0, tzinfo=LONDON), title="Write report",
                      trackers=["work:ABC-1"], end=dt.datetime(2025, 6, 2, 10, 30, tzinfo=LONDON))
    afternoon = Session.from_dict_with_tz(
        {"start": "14:00", "title": "Review", "role": "dev"}, day, "Europe/London")
    for session in (morning, afternoon.with_end(dt.datetime(2025, 6, 2, 15, 15, tzinfo=LONDON))):
        print(session)
        print("   id:", session.id)
        print("   duration:", session.duration)


def main():
    print(drev_core.hello_world(), drev_core.version())
    show_sessions()


if __name__ == "__main__":
    main()
