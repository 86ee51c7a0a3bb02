"""What the same work costs when Python does only its unavoidable part."""
import os
import pathlib
import subprocess
import sys

# The peak of resident memory is reset just before the listing (a fork also
# hands the parent's peak to the child), then read after it.
PROBE = """
import sys
import drev_core
ws = drev_core.Workspace(storage=drev_core.FileSystemStorage.at_path(sys.argv[1]))
# Warmed up: the zone database and the reading threads are the process's,
# not the listing's.
ws.logs.list_logs_recent(8)

def status(field):
    with open("/proc/self/status") as lines:
        for line in lines:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024

with open("/proc/self/clear_refs", "w") as refs:
    refs.write("5")
before = status("VmRSS")
logs = ws.logs.list_logs()
print(status("VmHWM") - before)
"""


def read_all_bytes(paths):
    for path in paths:
        with open(path, "rb") as file:
            file.read()


def atomic_write(path, data):
    """A temporary file, written and flushed to disk, renamed over `path`."""
    path = pathlib.Path(path)
    temporary = path.with_name(f".{path.name}.tmp")
    with open(temporary, "wb") as file:
        file.write(data)
        file.flush()
        os.fsync(file.fileno())
    os.rename(temporary, path)


def rss_growth_of_listing(root):
    """Peak resident memory added by reading every log, in a fresh process,
    and the bytes of the log files."""
    out = subprocess.run([sys.executable, "-c", PROBE, str(root)], check=True,
                         capture_output=True, text=True).stdout
    size = sum(path.stat().st_size for path in pathlib.Path(root, "logs").glob("*.toml"))
    return int(out), size
