"""What every harness shares: the exceptions readers may raise, a scratch
ledger, and the way a broken invariant is reported."""
import atexit
import datetime as dt
import json
import os
import shutil
import tempfile
from pathlib import Path

import drev_core

# Refusals a reader documents; any other exception escapes and is a finding.
EXPECTED = (ValueError, TypeError, KeyError, RuntimeError, FileNotFoundError, OverflowError,
            drev_core.UninitializedLedgerError)

DAY = dt.date(2025, 6, 2)


class InvariantBroken(AssertionError):
    """A reader accepted an input and then broke a promise about it."""


def check(holds, message):
    if not holds:
        raise InvariantBroken(message)


def accepted(call, *args):
    """The call's result, or None when it refused its input as documented."""
    try:
        return call(*args)
    except EXPECTED:
        return None


def succeeds(call, *args):
    """Whether the call went through rather than refusing its input as documented."""
    try:
        call(*args)
    except EXPECTED:
        return False
    return True


def json_of(data):
    """The JSON document in the fuzz bytes, or None."""
    try:
        return json.loads(data.decode("utf-8"), strict=False)
    except (UnicodeDecodeError, json.JSONDecodeError, RecursionError):
        return None


def text_of(data):
    """Fuzz bytes as a Python string (methods taking str never see invalid UTF-8)."""
    return data.decode("utf-8", "replace")


def scratch_space():
    """Where scratch ledgers go: the runner's directory, else memory-backed space."""
    return os.environ.get("DREV_FUZZ_SCRATCH") or ("/dev/shm" if os.path.isdir("/dev/shm") else None)


def new_ledger(config='timezone = "Europe/London"\nrole = []\n'):
    """A fresh ledger, removed when the process ends normally."""
    scratch = tempfile.mkdtemp(prefix="drev-fuzz-", dir=scratch_space())
    atexit.register(shutil.rmtree, scratch, ignore_errors=True)
    root = Path(scratch) / "ledger"
    drev_core.FileSystemStorage.init_at(str(root))
    (root / "config.toml").write_text(config)
    return root


def workspace(root):
    return drev_core.Workspace(storage=drev_core.FileSystemStorage.at_path(str(root)))


def described(log, written=False):
    """Everything a log holds, zones and offsets included, for comparisons.
    written: as a writer keeps it, which sorts sessions and leaves empty
    notes and reflections out."""
    def kept(text):
        return (text or None) if written else text

    sessions = [
        (s.id, s.title, s.role, s.impact, s.mode, s.subject, s.trackers, s.start,
         str(s.start.tzinfo), s.start.utcoffset(), s.end, s.end and str(s.end.tzinfo),
         kept(s.note), s.reflection_score, kept(s.reflection))
        for s in log.timeline]
    return (log.date, str(log.timezone), sorted(sessions, key=repr) if written else sessions)


def python_can_hold(log):
    """A log the readers give back must have a date Python can hold: one that
    raises on access is a finding."""
    try:
        log.date
    except ValueError as error:
        raise AssertionError(f"a log's date cannot be read: {error}") from error
    return True
