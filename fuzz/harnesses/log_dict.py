"""Log.from_dict over JSON documents; a log made must write and read back."""
import drev_core

from .common import accepted, json_of
from .log_text import check_written_reads_back


def fuzz_one(data):
    log = accepted(drev_core.models.Log.from_dict, json_of(data))
    if log is None:
        return False
    check_written_reads_back(log)
    return True
