"""A day's log file in a ledger, stored raw and read by the log manager; a log
read must store and read back unchanged."""
from .common import DAY, accepted, check, described, new_ledger, succeeds, workspace

logs = workspace(new_ledger()).logs
path = logs.log_file_path(DAY)


def fuzz_one(data):
    try:
        logs.write_log_raw(DAY, data.decode("utf-8"))
    except UnicodeDecodeError:
        # Text that is not UTF-8 can only come from an editor.
        with open(path, "wb") as file:
            file.write(data)
    log = accepted(logs.get_log, DAY)
    if log is None:
        return False
    if succeeds(logs.write_log, log, {}):
        again = accepted(logs.get_log, DAY)
        check(again is not None and described(again, True) == described(log, True),
              "a stored log does not read back unchanged")
    return True
