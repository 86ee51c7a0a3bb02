"""Delivery of a burst of log changes beside streams left behind unread.

Run: PYTHONPATH=<build>/package python bench/bench_watch.py [files]
The time after the quiet window should not grow with the streams dropped.
A stream keeps 100 events, so a burst stays below that.
"""
import pathlib
import sys
import tempfile
import time

import drev_core

QUIET_WINDOW = 0.2


def burst_seconds(root, dropped, files):
    stream = drev_core.start_watching(str(root))
    for _ in range(dropped):
        drev_core.start_watching(str(root))
    last = root / "logs" / f"last-{dropped}.toml"
    begin = time.perf_counter()
    for n in range(files):
        (root / "logs" / f"burst-{dropped}-{n}.toml").write_text("x")
    last.write_text("x")
    for event in stream:
        if event.path == str(last):
            return time.perf_counter() - begin - QUIET_WINDOW


def main():
    files = min(int(sys.argv[1]) if len(sys.argv) > 1 else 90, 98)
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp, "ledger").resolve()
        drev_core.FileSystemStorage.init_at(str(root))
        print(f"a burst of {files} files, beyond the {QUIET_WINDOW * 1e3:.0f} ms window")
        for dropped in (0, 100, 1000, 5000):
            seconds = burst_seconds(root, dropped, files)
            print(f"  {dropped:>5} dropped streams  {seconds * 1e3:8.1f} ms")


if __name__ == "__main__":
    main()
