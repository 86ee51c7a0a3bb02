"""A short use of the installed wheel, run by scripts/check-wheel.

Usage: python -I wheel_smoke.py VENV SOURCE_TREE, from a temporary directory.
drev_core must come from VENV, with nothing of SOURCE_TREE on the path, and
the libraries it bundles must be the ones this process loaded.
"""
import datetime as dt
import os
import sys
import tempfile

venv, tree = (os.path.realpath(arg) + os.sep for arg in sys.argv[1:3])


def inside(path, directory):
    return os.path.realpath(path).startswith(directory)


assert not any(inside(entry or ".", tree) for entry in sys.path), sys.path

import drev_core  # noqa: E402

extension = sys.modules["drev_core.drev_core"]
for module in (drev_core, extension):
    assert inside(module.__file__, venv), f"{module.__name__} from {module.__file__}"

# The shared libraries mapped into this process: the bundled ones, each from
# drev_core.libs/ next to the package, and no copy of the system's.
bundled_dir = os.path.join(os.path.dirname(os.path.dirname(drev_core.__file__)),
                           "drev_core.libs") + os.sep
families = ("libsodium", "libtomlplusplus", "libre2", "libicuuc", "libicui18n",
            "libicudata", "libdate-tz")
with open("/proc/self/maps") as maps:
    fields = (line.split(None, 5) for line in maps)
    mapped = {parts[5].strip() for parts in fields if len(parts) == 6}
loaded = {family: sorted(path for path in mapped
                         if os.path.basename(path).startswith((family + "-", family + ".")))
          for family in families}
for family, paths in loaded.items():
    assert paths, f"{family} is not loaded"
    assert all(inside(path, bundled_dir) for path in paths), f"{family} from {paths}"

# A ledger in a temporary directory: a log written and read back, a filter
# parsed and used on it, an identity made (libsodium).
with tempfile.TemporaryDirectory() as scratch:
    root = os.path.join(scratch, "ledger")
    drev_core.FileSystemStorage.init_at(root)
    with open(os.path.join(root, "config.toml"), "w") as config:
        config.write('timezone = "Europe/London"\nrole = []\n')
    workspace = drev_core.Workspace(storage=drev_core.FileSystemStorage.at_path(root))

    from zoneinfo import ZoneInfo
    london = ZoneInfo("Europe/London")
    day = dt.date(2025, 6, 2)
    session = drev_core.models.Session(
        dt.datetime(2025, 6, 2, 9, 0, tzinfo=london), title="Write report",
        role="engineer", end=dt.datetime(2025, 6, 2, 10, 30, tzinfo=london))
    text = drev_core.models.Log(day, "Europe/London", [session]).to_log_file({})
    workspace.logs.write_log_raw(day, text)
    assert workspace.logs.read_log_raw(day) == text
    (read,) = workspace.logs.get_log(day).timeline
    assert (read.title, read.duration) == ("Write report", dt.timedelta(minutes=90)), read

    engineer = drev_core.Filter.parse("role=engineer")
    totals = drev_core.query_sessions(workspace.logs.list_logs(), [engineer], day, day)
    assert totals == {("engineer",): 5400}, totals

    keys = workspace.identities.create_identity("smoke")
    assert workspace.identities.get_identity("smoke") == keys["signing_key"]

print(f"drev_core {drev_core.version()} from {os.path.dirname(drev_core.__file__)}: "
      f"a log written and read, a filter applied, an identity made; "
      f"{sum(map(len, loaded.values()))} bundled libraries loaded from drev_core.libs/")
