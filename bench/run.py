"""`make bench`: the library's speed beside floors and baselines measured in
the same run, on ledgers written through the library itself.

Run: PYTHONPATH=<build>/package python bench/run.py [--quick]
Every row is a median; ratios compare numbers taken minutes apart on the
same machine, so they hold where absolute times would not.
"""
import argparse
import datetime as dt
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

import drev_core

from floors import atomic_write, read_all_bytes, rss_growth_of_listing
from ledger_generator import build_ledger
from pure_python_reader import seconds_by_role
from report import Row, print_table

ROLE = [drev_core.Filter.parse("role=engineer")]


def median_ms(action, repeats, setup=None):
    times = []
    for _ in range(repeats):
        if setup:
            setup()
        begin = time.perf_counter()
        action()
        times.append(time.perf_counter() - begin)
    return statistics.median(times) * 1e3


def paired_ms(action, floor, repeats, between=None):
    """Medians of `action`, of `floor` and of their difference, the two run by
    turns so that slow and fast moments of the disk fall on both."""
    ours, floors_, differences = [], [], []
    for _ in range(repeats):
        begin = time.perf_counter()
        action()
        middle = time.perf_counter()
        if between:
            between()
        resumed = time.perf_counter()
        floor()
        end = time.perf_counter()
        ours.append(middle - begin)
        floors_.append(end - resumed)
        differences.append((middle - begin) - (end - resumed))
    return tuple(statistics.median(values) * 1e3 for values in (ours, floors_, differences))


def open_workspace(root):
    return drev_core.Workspace(storage=drev_core.FileSystemStorage.at_path(str(root)))


def import_rows(repeats):
    def interpreter(code):
        return median_ms(lambda: subprocess.run([sys.executable, "-c", code], check=True),
                         repeats)
    bare = interpreter("pass")
    imported = interpreter("import drev_core")
    return [Row("import drev_core", imported, "bare interpreter", bare,
                "<= 10 ms above", imported - bare <= 10)]


def reading_rows(ledgers, repeats):
    rows = []
    for years, root in ledgers.items():
        ws = open_workspace(root)
        files = sorted((root / "logs").glob("*.toml"))

        def library():
            drev_core.query_sessions(ws.logs.list_logs(), ROLE, None, None)
        ours = median_ms(library, repeats)
        floor = median_ms(lambda: read_all_bytes(files), repeats)
        pure = median_ms(lambda: seconds_by_role(root / "logs"), max(3, repeats // 3))
        name = f"list_logs+query_sessions {years}y"
        ten = years == 10
        rows.append(Row(name, ours, "Python reads the bytes", floor, "<= 3x" if ten else "",
                        ours <= 3 * floor if ten else None))
        rows.append(Row(name, ours, "pure-Python reader", pure,
                        "<= 0.05x (20x faster)" if ten else "",
                        pure >= 20 * ours if ten else None))
    return rows


def session_rows(ledgers, repeats):
    """start+stop beside the two atomic writes of the same bytes, by turns."""
    rows, cost = [], {}
    for label, root in ledgers.items():
        ws = open_workspace(root)
        logs = ws.logs
        today = pathlib.Path(logs.log_file_path(ws.today()))
        scratch = pathlib.Path(root) / "scratch"
        current = {}

        def start_and_stop():
            logs.start_session(title="Bench", role="engineer", trackers=["Team:TEAM-1"])
            logs.stop_all_active_sessions()

        def read_today():  # the floor writes what the library just wrote
            current["data"] = today.read_bytes()

        def two_writes():
            atomic_write(scratch, current["data"])
            atomic_write(scratch, current["data"])
        start_and_stop()
        ours, floor, above = paired_ms(start_and_stop, two_writes, repeats, read_today)
        cost[label] = above
        rows.append(Row(f"start_session+stop_session {label}", ours,
                        "two atomic writes in Python", floor,
                        f"<= 0.5 ms above ({above:+.2f})", above <= 0.5))
    growth_logs = cost["10y"] - cost["1y"]
    growth_plans = cost["1y, 1000 plans"] - cost["1y"]
    rows.append(Row("  growth 1y -> 10y logs", growth_logs, "", None, "within noise (0.3 ms)",
                    abs(growth_logs) <= 0.3))
    rows.append(Row("  growth 10 -> 1000 plan files", growth_plans, "", None, "<= 0.5 ms",
                    growth_plans <= 0.5))
    return rows


def chosen_plan_files(plan_dir, day):
    """The files the plans of `day` come from: per source, the latest dated
    on or before the day."""
    latest = {}
    for name in os.listdir(plan_dir):
        source, _, rest = name.rpartition(".")[0].rpartition(".")
        if not rest.isdigit() or len(rest) != 8 or rest > day.strftime("%Y%m%d"):
            continue
        if source not in latest or rest > latest[source][0]:
            latest[source] = (rest, name)
    return [pathlib.Path(plan_dir) / name for _, name in latest.values()]


def plan_rows(ledgers, repeats):
    rows = []
    for label, root in ledgers.items():
        ws = open_workspace(root)
        day = dt.date(2016, 6, 1)
        ours = median_ms(lambda: ws.plans.get_start_data(day), repeats)
        floor = median_ms(lambda: read_all_bytes(chosen_plan_files(root / "plans", day)),
                          repeats)
        rows.append(Row(f"get_start_data {label}", ours,
                        "Python lists plans/, reads the 2", floor, "", None))
    return rows


class Compiler:
    """A stand-in audience: the timesheet of a log's sessions."""

    def compile_time_sheet(self, log):
        return drev_core.models.Timesheet(
            date=log.date, compiled=dt.datetime(2020, 1, 1, tzinfo=dt.timezone.utc),
            timezone=log.timezone, timeline=log.timeline,
            meta=drev_core.models.TimesheetMeta("client"))


def timesheet_rows(root, repeats):
    ws = open_workspace(root)
    ws.identities.create_identity("bench", overwrite=True)
    day = ws.logs.list_log_dates()[10]
    log = ws.logs.get_log(day)
    sheets = ws.timesheets
    scratch = pathlib.Path(root) / "scratch"

    def compile_sign_write():
        sheet = sheets.sign_timesheet(sheets.compile(log, Compiler()), ["bench"])
        sheets.write_timesheet(sheet)
    data = sheets.get_timesheet("client", day)
    payload = data.submittable_timesheet().canonical_form() if data else b"{}" * 2000
    ours, floor, _ = paired_ms(
        compile_sign_write,
        lambda: (atomic_write(scratch, payload), atomic_write(scratch, b"{}")), repeats)
    files = sorted((pathlib.Path(root) / "timesheets").rglob("*.json*"))
    listing = median_ms(sheets.list_timesheets, max(3, repeats // 4))
    read = median_ms(lambda: read_all_bytes(files), max(3, repeats // 4))
    return [Row("compile+sign+write_timesheet", ours, "two atomic writes in Python", floor,
                "", None),
            Row(f"list_timesheets ({len(files) // 2} timesheets)", listing,
                "Python reads the bytes", read, "", None)]


def memory_rows(root):
    growth, size = rss_growth_of_listing(root)
    return [Row("peak RSS growth, list_logs 10y (MB)", growth / 1e6, "bytes of the files (MB)",
                size / 1e6, "<= 4x", growth <= 4 * size)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quick", action="store_true", help="fewer repeats")
    quick = parser.parse_args().quick
    repeats = 3 if quick else 9
    # In memory by default: a disk's fsync times wander by milliseconds, far
    # more than the costs measured here; BENCH_DIR picks a disk instead.
    where = os.environ.get("BENCH_DIR") or ("/dev/shm" if os.path.isdir("/dev/shm") else None)
    with tempfile.TemporaryDirectory(dir=where) as tmp:
        base = pathlib.Path(tmp)
        print(f"building ledgers in {base} ...", file=sys.stderr)
        ledgers = {years: base / f"{years}y" for years in (1, 3, 10)}
        for years, root in ledgers.items():
            build_ledger(root, years, timesheet_days=365 if years == 1 else 0)
        many_plans = base / "1y-1000-plans"
        build_ledger(many_plans, 1, plan_files=1000)
        rows = import_rows(repeats)
        rows += [Row("Workspace()", median_ms(lambda: open_workspace(ledgers[1]), repeats),
                     "Python reads config.toml",
                     median_ms(lambda: read_all_bytes([ledgers[1] / "config.toml"]), repeats),
                     "", None)]
        ws = open_workspace(ledgers[1])
        day = ws.logs.list_log_dates()[0]
        rows.append(Row("get_log", median_ms(lambda: ws.logs.get_log(day), repeats * 5),
                        "Python reads the file",
                        median_ms(lambda: read_all_bytes([ws.logs.log_file_path(day)]),
                                  repeats * 5), "", None))
        rows += reading_rows(ledgers, repeats)
        rows += session_rows({"1y": ledgers[1], "10y": ledgers[10],
                              "1y, 1000 plans": many_plans}, repeats * 4)
        rows += plan_rows({"10 plan files": ledgers[1], "1000 plan files": many_plans}, repeats)
        rows += timesheet_rows(ledgers[1], repeats * 2)
        rows += memory_rows(ledgers[10])
    print_table(rows)


if __name__ == "__main__":
    main()
