"""Throughput of query_sessions over a year-scale ledger.

Run: PYTHONPATH=<build>/package python bench/bench_query.py [days] [repeats]
The cost should grow linearly with the number of sessions.
"""
import sys
import time

import drev_core

from ledger_generator import generate_logs


def main():
    days = int(sys.argv[1]) if len(sys.argv) > 1 else 3650
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    logs = generate_logs(days)
    sessions = sum(len(log.timeline) for log in logs)
    cases = {
        "no filters": [],
        "role=engineer": [drev_core.Filter.parse("role=engineer")],
        "role~ENG, subject~": [drev_core.Filter.parse("role~ENG"),
                               drev_core.Filter.parse("subject~")],
        "title~école": [drev_core.Filter.parse("title~école")],
    }
    print(f"{days} logs, {sessions} sessions, best of {repeats}")
    for name, filters in cases.items():
        best = min(_timed(logs, filters) for _ in range(repeats))
        print(f"  {name:<22} {best * 1e3:8.2f} ms  {sessions / best / 1e6:6.2f} M sessions/s")


def _timed(logs, filters):
    begin = time.perf_counter()
    drev_core.query_sessions(logs, filters, None, None)
    return time.perf_counter() - begin


if __name__ == "__main__":
    main()
