"""Log file text through both readers: the fast one must give the general
one's log whenever it answers, and a log read must write back to itself."""
import drev_core

from .common import accepted, check, described, python_can_hold, text_of

read_both = drev_core._read_log_file_both


def fuzz_one(data):
    fast, general = read_both(text_of(data))
    if isinstance(general, str):
        check(fast is None, f"the fast reader accepted a text the general one refused: {general}")
        return False
    if not python_can_hold(general):
        return False
    if fast is not None:
        check(described(fast) == described(general), "the fast and general readers disagree")
    check_written_reads_back(general)
    return True


def check_written_reads_back(log):
    if not python_can_hold(log):
        return
    written = accepted(log.to_log_file, {})
    if written is not None:
        again = read_both(written)[1]
        check(not isinstance(again, str), f"a written log does not read back: {again}")
        check(described(again, True) == described(log, True), "a written log reads back changed")
