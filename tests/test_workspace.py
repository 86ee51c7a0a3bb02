import datetime as dt
import inspect
import os
from zoneinfo import ZoneInfo

import pytest

import drev_core

from conftest import LONDON

Workspace = drev_core.Workspace


class TestOpening:
    def test_missing_ledger_is_uninitialised(self, tmp_path, monkeypatch):
        missing = tmp_path / "nowhere"
        monkeypatch.setenv("DREV_DIR", str(missing))
        with pytest.raises(drev_core.UninitializedLedgerError) as caught:
            Workspace()
        assert str(caught.value) == (
            f"No drev directory found at {missing}. Run 'drev init' to create one.")

    def test_empty_directory_has_no_config(self, tmp_path, monkeypatch):
        monkeypatch.setenv("DREV_DIR", str(tmp_path))
        with pytest.raises(RuntimeError) as caught:
            Workspace()
        assert not isinstance(caught.value, drev_core.UninitializedLedgerError)
        assert str(caught.value) == f"Failed to read file: {tmp_path / 'config.toml'}"

    @pytest.mark.parametrize("config, detail", [
        ("timezone = ", "Failed to parse config: "),
        ("role = []\n", "Failed to parse config: "),
        ('timezone = "Mars/Base"\n', "'Mars/Base' is not a valid timezone"),
    ])
    def test_bad_config(self, ledger_dir, config, detail):
        (ledger_dir / "config.toml").write_text(config)
        with pytest.raises(RuntimeError) as caught:
            Workspace()
        assert str(caught.value).startswith("Failed to parse config: ")
        assert detail in str(caught.value)

    def test_freshly_initialised_ledger_opens(self, tmp_path, monkeypatch):
        root = tmp_path / "fresh"
        drev_core.FileSystemStorage.init_at(str(root))
        monkeypatch.setenv("DREV_DIR", str(root))
        workspace = Workspace()
        zone = (root / "config.toml").read_text().split('"')[1]
        assert repr(workspace) == f"Workspace(timezone={zone})"

    def test_signature(self):
        assert str(inspect.signature(Workspace)) == "(storage=None)"
        assert Workspace.__doc__ is None


class TestClock:
    def test_zone_config_and_storage(self, ledger_dir):
        workspace = Workspace()
        assert repr(workspace) == "Workspace(timezone=Europe/London)"
        assert workspace.timezone() == LONDON
        config = workspace.config()
        assert repr(config) == "Config(timezone=Europe/London, roles=0)"
        assert workspace.storage().base_dir() == str(ledger_dir)

    @pytest.mark.parametrize("zone", ["Pacific/Kiritimati", "Pacific/Pago_Pago"])
    def test_now_and_today_follow_the_ledger_zone(self, ledger_dir, zone):
        # Fourteen hours ahead of and eleven behind UTC: the ledger's date is not the host's.
        (ledger_dir / "config.toml").write_text(f'timezone = "{zone}"\n')
        workspace = Workspace()
        before = dt.datetime.now(ZoneInfo(zone))
        now = workspace.now()
        after = dt.datetime.now(ZoneInfo(zone))
        assert before <= now <= after
        assert now.tzinfo == ZoneInfo(zone)
        assert workspace.today() in {before.date(), after.date()}

    @pytest.mark.parametrize("name, doc", [
        ("now", "Get the current time in the configured timezone"),
        ("today", "Get today's date"),
        ("timezone", "Get the configured timezone"),
        ("config", "Get the config"),
        ("storage", "Get the storage object"),
    ])
    def test_method_docs(self, name, doc):
        method = getattr(Workspace, name)
        assert method.__doc__ == doc
        assert str(inspect.signature(method)) == "(self, /)"


class TestNaturalDates:
    @pytest.fixture
    def workspace(self, ledger_dir):
        return Workspace()

    @pytest.mark.parametrize("text", [None, "", "  ", "today", "ToDay"])
    def test_words_for_today(self, workspace, text):
        assert workspace.parse_natural_date(text) == workspace.today()

    def test_relative_and_absolute_dates(self, workspace):
        today = workspace.today()
        assert workspace.parse_natural_date("yesterday") == today - dt.timedelta(days=1)
        assert workspace.parse_natural_date("2 days ago") == today - dt.timedelta(days=2)
        assert workspace.parse_natural_date("2025-08-03") == dt.date(2025, 8, 3)
        assert workspace.parse_natural_date("03/04/2025") == dt.date(2025, 4, 3)

    @pytest.mark.parametrize("text", [None, "now", " NOW "])
    def test_words_for_now(self, workspace, text):
        before = dt.datetime.now(LONDON)
        value = workspace.parse_natural_datetime(text)
        assert before <= value <= dt.datetime.now(LONDON)
        assert value.tzinfo == LONDON

    def test_time_of_day_is_today_in_the_ledger_zone(self, workspace):
        value = workspace.parse_natural_datetime("00:00")
        assert value == dt.datetime.combine(workspace.today(), dt.time(0, 0), LONDON)

    def test_yesterday_is_refused_for_date_times(self, workspace):
        today = workspace.today()
        yesterday = today - dt.timedelta(days=1)
        with pytest.raises(ValueError) as caught:
            workspace.parse_natural_datetime("yesterday")
        assert str(caught.value) == (
            f"Invalid date string: Parsed time 'yesterday' resulted in date {yesterday} but "
            f"expected {today}. The --since flag only accepts times on today's date.")

    def test_unreadable_text(self, workspace):
        with pytest.raises(ValueError, match=r"^Natural date parse error: "):
            workspace.parse_natural_date("banana")

    @pytest.mark.parametrize("name", ["parse_natural_date", "parse_natural_datetime"])
    def test_argument_type(self, workspace, name):
        parameter = "date_str" if name == "parse_natural_date" else "datetime_str"
        with pytest.raises(TypeError, match=parameter):
            getattr(workspace, name)(42)
        assert str(inspect.signature(getattr(Workspace, name))) == f"(self, /, {parameter})"

    def test_docstrings(self):
        date_doc = Workspace.parse_natural_date.__doc__
        assert date_doc.startswith("Parse a natural language date string relative to today\n")
        for form in ["2025-08-03", "yesterday", "last monday", "April 1", "2 days ago", "None"]:
            assert form in date_doc
        time_doc = Workspace.parse_natural_datetime.__doc__
        assert time_doc.startswith(
            "Parse a natural language datetime string, restricted to today's date\n")
        for form in ["09:30", "14:30", "3pm", "midnight", "2 hours ago", "30 minutes ago",
                     "now", "ValueError"]:
            assert form in time_doc


class StorageDouble:
    """A ledger held by a Python object; each method can be replaced per test."""

    def __init__(self, root, **overrides):
        self.root = str(root)
        self.files = {f"{root}/config.toml": 'timezone = "Asia/Tokyo"\nrole = []\n'}
        self.calls = []
        for name, method in overrides.items():
            setattr(self, name, method)

    def base_dir(self):
        return self.root

    def read_string(self, path):
        self.calls.append(("read_string", path))
        return self.files[path]

    def exists(self, path):
        return path in self.files

    def list_files(self, directory, pattern):
        return tuple(p for p in self.files if p.startswith(directory))


def fail(*args):
    raise OSError("disk on fire")


def ledger_zone(storage):
    """The zone that config.toml of a file-system storage names."""
    import tomllib
    return ZoneInfo(tomllib.loads(storage.read_string(storage.config_file()))["timezone"])


class TestPythonStorage:
    def test_workspace_reads_config_through_the_object(self, tmp_path):
        double = StorageDouble(tmp_path)
        workspace = Workspace(storage=double)
        assert repr(workspace) == "Workspace(timezone=Asia/Tokyo)"
        assert double.calls == [("read_string", f"{tmp_path}/config.toml")]
        storage = workspace.storage()
        assert storage.base_dir() == str(tmp_path)
        assert storage.log_dir() == f"{tmp_path}/logs"
        assert storage.exists(f"{tmp_path}/config.toml") is True
        assert storage.list_files(str(tmp_path), "*") == [f"{tmp_path}/config.toml"]

    @pytest.mark.parametrize("overrides, message", [
        ({"read_string": fail}, "Failed to call read_string"),
        ({"read_string": lambda path: b"timezone"}, "read_string must return str"),
        ({"read_string": lambda path: 'timezone = "Nowhere"'},
         "Failed to parse config: "),
    ])
    def test_open_failures(self, tmp_path, overrides, message):
        with pytest.raises(RuntimeError) as caught:
            Workspace(storage=StorageDouble(tmp_path, **overrides))
        assert str(caught.value).startswith(message)

    def test_object_without_the_needed_method(self, tmp_path):
        class OnlyBaseDir:
            def base_dir(self):
                return str(tmp_path)

        with pytest.raises(RuntimeError) as caught:
            Workspace(storage=OnlyBaseDir())
        assert str(caught.value) == "Failed to call read_string"

    def test_a_file_system_storage_serves_from_inside_the_opening(self, tmp_path):
        ledger = drev_core.FileSystemStorage.init_at(str(tmp_path / "ledger"))

        class Logging:
            """A wrapper that adds to a FileSystemStorage, as users write them."""
            def __init__(self):
                self.seen = []

            def __getattr__(self, name):
                self.seen.append(name)
                return getattr(ledger, name)

        wrapper = Logging()
        for storage in (ledger, wrapper):
            workspace = Workspace(storage=storage)
            assert workspace.config().timezone == ledger_zone(ledger)
        assert "read_string" in wrapper.seen

    def test_the_exception_of_the_object_is_the_cause(self, tmp_path):
        with pytest.raises(RuntimeError) as caught:
            Workspace(storage=StorageDouble(tmp_path, read_string=fail))
        assert str(caught.value) == "Failed to call read_string"
        assert isinstance(caught.value.__cause__, OSError)
        assert str(caught.value.__cause__) == "disk on fire"

    @pytest.mark.parametrize("base_dir, message", [
        (fail, "Failed to call base_dir"),
        (lambda: 42, "base_dir must return str"),
    ])
    def test_failing_base_dir_surfaces_as_an_exception(self, tmp_path, base_dir, message):
        with pytest.raises(Exception) as caught:
            Workspace(storage=StorageDouble(tmp_path, base_dir=base_dir))
        assert str(caught.value) == message

    @pytest.mark.parametrize("exists, message", [
        (fail, "Failed to call exists"),
        (lambda path: 1, "exists must return bool"),
    ])
    def test_failing_exists_surfaces_as_an_exception(self, tmp_path, exists, message):
        storage = Workspace(storage=StorageDouble(tmp_path, exists=exists)).storage()
        with pytest.raises(Exception) as caught:
            storage.exists(f"{tmp_path}/config.toml")
        assert str(caught.value) == message

    @pytest.mark.parametrize("call, message", [
        (lambda storage, path: storage.exists(path), "Path contains invalid UTF-8"),
        (lambda storage, path: storage.list_files(path, "*"),
         "Directory path contains invalid UTF-8"),
    ])
    def test_paths_that_are_not_utf8_never_reach_the_object(self, tmp_path, call, message):
        reached = []
        double = StorageDouble(tmp_path, exists=lambda path: reached.append(path) or True,
                               list_files=lambda directory, pattern: reached.append(directory))
        storage = Workspace(storage=double).storage()
        with pytest.raises(Exception) as caught:
            call(storage, os.fsdecode(b"caf\xe9"))
        assert str(caught.value) == message
        assert reached == []

    @pytest.mark.parametrize("list_files, message", [
        (fail, "Failed to call list_files"),
        (lambda d, p: "one", "list_files must return list of str"),
        (lambda d, p: [1], "list_files must return list of str"),
    ])
    def test_list_files_failures(self, tmp_path, list_files, message):
        storage = Workspace(storage=StorageDouble(tmp_path, list_files=list_files)).storage()
        with pytest.raises(RuntimeError) as caught:
            storage.list_files(str(tmp_path), "*")
        assert str(caught.value) == message
