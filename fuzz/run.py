"""Runs every fuzz target (or those named) for a bounded time each and prints
the inputs tried and any finding. Exits 1 when there is a finding.

    python fuzz/run.py [--seconds N] [--timeout N] [TARGET ...]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from harnesses import TARGETS

HERE = Path(__file__).resolve().parent
OUT = HERE.parent / "build" / "fuzz"


def arguments():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("targets", nargs="*", metavar="TARGET", help=", ".join(TARGETS))
    parser.add_argument("--seconds", type=int, default=int(os.environ.get("FUZZ_SECONDS", 60)),
                        help="time per target (default 60, or FUZZ_SECONDS)")
    parser.add_argument("--timeout", type=int, default=10,
                        help="seconds one input may take before it counts as a hang")
    args = parser.parse_args()
    unknown = set(args.targets) - set(TARGETS)
    if unknown:
        parser.error(f"unknown targets: {', '.join(sorted(unknown))}")
    return args


def finding(log, artifacts):
    """A line naming what went wrong, or None."""
    if not artifacts:
        return None
    python_error = re.search(r"=== Uncaught Python exception: ===\n(.+)", log)
    summary = python_error.group(1) if python_error else \
        (re.findall(r"SUMMARY: libFuzzer: (.+)", log) or ["unknown"])[-1]
    return f"{summary} (input: {artifacts[0]})"


def fuzz(name, seconds, timeout):
    out = OUT / name
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir(parents=True)
    scratch = tempfile.mkdtemp(prefix=f"drev-fuzz-{name}-",
                               dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    command = [sys.executable, str(HERE / "target.py"), name, f"-max_total_time={seconds}",
               f"-timeout={timeout}", "-print_final_stats=1", "-max_len=65536",
               f"-artifact_prefix={out}/"]
    env = {**os.environ, "DREV_FUZZ_SCRATCH": scratch}
    try:
        ran = subprocess.run(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             text=True, errors="replace", timeout=seconds + 2 * timeout + 60)
        log = ran.stdout
    except subprocess.TimeoutExpired as hung:
        log = (hung.stdout or b"").decode(errors="replace") + "\nSUMMARY: libFuzzer: runner hung\n"
        (out / "hang").write_text("the target outlived its time; see log.txt")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    (out / "log.txt").write_text(log)
    runs = re.findall(r"stat::number_of_executed_units: (\d+)", log)
    artifacts = sorted(str(p) for p in out.iterdir() if p.name != "log.txt")
    return int(runs[-1]) if runs else 0, finding(log, artifacts)


def main():
    args = arguments()
    found = 0
    for name in args.targets or TARGETS:
        runs, problem = fuzz(name, args.seconds, args.timeout)
        print(f"{name:16} {runs:>9} inputs  {'FINDING: ' + problem if problem else 'ok'}",
              flush=True)
        found += problem is not None
    print(f"{found} finding(s); logs and inputs in {OUT}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
