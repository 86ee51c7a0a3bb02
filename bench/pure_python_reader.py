"""A pure-Python reader of daily log files (tomllib and zoneinfo): the
baseline the library's reader is compared with."""
import datetime as dt
import pathlib
import tomllib
from zoneinfo import ZoneInfo


def read_log(text):
    data = tomllib.loads(text)
    day = dt.date.fromisoformat(data["date"])
    zone = ZoneInfo(data["timezone"])
    sessions = []
    for table in data.get("session", []):
        session = dict(table)
        session["start"] = _at(day, table["start"], zone)
        if "end" in table:
            session["end"] = _at(day, table["end"], zone)
        trackers = table.get("trackers", [])
        session["trackers"] = [trackers] if isinstance(trackers, str) else trackers
        sessions.append(session)
    return day, zone, sessions


def _at(day, text, zone):
    hours, minutes = text[:5].split(":")
    return dt.datetime.combine(day, dt.time(int(hours), int(minutes)), zone)


def seconds_by_role(log_dir):
    """Reads every log file and sums the closed sessions' seconds by role."""
    totals = {}
    for path in sorted(pathlib.Path(log_dir).glob("*.toml")):
        _, _, sessions = read_log(path.read_text())
        for session in sessions:
            if "end" in session and "role" in session:
                seconds = (session["end"] - session["start"]).total_seconds()
                totals[session["role"]] = totals.get(session["role"], 0) + seconds
    return totals
