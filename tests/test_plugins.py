"""PluginManager: plugin discovery, the cache, instances and the remote files."""
import datetime as dt
import inspect
import os
import pathlib
import subprocess
import sys
import textwrap

import pytest

import drev_core

PluginManager = drev_core.managers.PluginManager

SOURCE = """
from drev_core.plugins import PlanSource

class Source(PlanSource):
    def fetch_plan(self, date):
        return None
"""

# Appends one character to runs.log beside the plugin file on each execution.
COUNTING = """
import pathlib
with open(pathlib.Path(__file__).with_name("runs.log"), "a") as runs:
    runs.write("x")
"""

RECORDING = """
from drev_core.plugins import Audience

class Recorder(Audience):
    def __init__(self, *args, **kwargs):
        super().__init__(*args)
        self.args = args
        self.kwargs = kwargs

    def compile_time_sheet(self, log):
        return None

    def submit_timesheet(self, timesheet):
        return None
"""


@pytest.fixture
def ledger(tmp_path):
    root = tmp_path / "ledger"
    drev_core.FileSystemStorage.init_at(str(root))
    return root


@pytest.fixture
def storage(ledger):
    return drev_core.FileSystemStorage.at_path(str(ledger))


@pytest.fixture
def manager(storage):
    return PluginManager(storage)


def write_plugin(ledger, name, source=SOURCE):
    file = ledger / "plugins" / name / "plugin" / "plugin.py"
    file.parent.mkdir(parents=True, exist_ok=True)
    file.write_text(textwrap.dedent(source))
    return file


def write_remote(ledger, remote_id, plugin, extra=""):
    text = f'id = "{remote_id}"\nplugin = "{plugin}"\n' + textwrap.dedent(extra)
    (ledger / "remotes" / f"{remote_id}.toml").write_text(text)


def runs(ledger, name):
    log = ledger / "plugins" / name / "plugin" / "runs.log"
    return len(log.read_text()) if log.exists() else 0


def tree(root):
    return sorted(str(path.relative_to(root)) for path in root.rglob("*"))


class Overriding:
    """A storage object that serves from a FileSystemStorage, except for the given methods."""

    def __init__(self, storage, **overrides):
        self._storage = storage
        self._overrides = overrides

    def __getattr__(self, name):
        return self._overrides.get(name) or getattr(self._storage, name)


def fail(*args):
    raise OSError("disk on fire")


class TestSignatures:
    def test_class(self):
        assert PluginManager.__doc__ == "Python wrapper for PluginManager"
        assert PluginManager.__text_signature__ == "(storage)"

    @pytest.mark.parametrize("name, parameters, summary", [
        ("load_plugins", [], "Load all available plugins from the plugins directory"),
        ("instantiate_plugin", ["plugin_name", "instance_name", "config", "defaults"],
         "Instantiate a plugin with the given config"),
        ("get_remote_configs", [], "Get remote configurations"),
        ("plan_remotes", [], "Get instantiated plan remote plugins based on config"),
        ("audiences", [], "Get instantiated audience plugins based on config"),
        ("get_audience_by_id", ["audience_id"], "Get a specific audience plugin by ID"),
    ])
    def test_methods(self, name, parameters, summary):
        method = getattr(PluginManager, name)
        assert list(inspect.signature(method).parameters) == ["self"] + parameters
        assert method.__doc__.split("\n")[0] == summary


class TestLoading:
    def test_only_plugin_directories_count(self, ledger, manager):
        write_plugin(ledger, "good")
        write_plugin(ledger, ".hidden")
        (ledger / "plugins" / "flat").mkdir()
        (ledger / "plugins" / "flat" / "plugin.py").write_text(SOURCE)
        (ledger / "plugins" / "empty").mkdir()
        (ledger / "plugins" / "notes.txt").write_text(SOURCE)
        plugins = manager.load_plugins()
        assert list(plugins) == ["good"]
        assert plugins["good"].__name__ == "Source"
        assert "good" not in sys.modules

    def test_without_a_plugins_directory(self, ledger, manager):
        (ledger / "plugins").rmdir()
        assert manager.load_plugins() == {}
        with pytest.raises(RuntimeError, match="^Plugin 'x' not found$"):
            manager.instantiate_plugin("x", "work", {}, {})

    def test_plugin_code_runs_once_per_load_and_again_per_instance(self, ledger, manager):
        write_plugin(ledger, "p", COUNTING + SOURCE)
        first = manager.load_plugins()
        assert manager.load_plugins() == first
        assert runs(ledger, "p") == 1
        write_plugin(ledger, "late")
        assert list(manager.load_plugins()) == ["p"]
        with pytest.raises(RuntimeError, match="^Plugin 'late' not found$"):
            manager.instantiate_plugin("late", "work", {}, {})
        manager.instantiate_plugin("p", "work", {}, {})
        assert runs(ledger, "p") == 2

    def test_the_cache_keeps_the_last_class_and_instances_use_the_first(self, ledger, manager):
        write_plugin(ledger, "two", """
            from drev_core.plugins import PlanSource

            class A(PlanSource):
                def fetch_plan(self, date):
                    return None

            class B(A):
                pass

            class Abstract(PlanSource):
                pass

            not_a_class = 7
            """)
        assert manager.load_plugins()["two"].__name__ == "B"
        assert type(manager.instantiate_plugin("two", "work", {}, {})).__name__ == "A"

    def test_a_plugin_that_raises_fails_the_load_until_it_is_removed(self, ledger, manager):
        write_plugin(ledger, "good")
        bad = write_plugin(ledger, "bad", SOURCE + "raise LookupError('boom')\n")
        for _ in range(2):
            with pytest.raises(RuntimeError) as caught:
                manager.load_plugins()
            assert str(caught.value) == "Python error: LookupError: boom"
            assert type(caught.value.__cause__) is LookupError
        bad.unlink()
        assert list(manager.load_plugins()) == ["good"]

    def test_storage_that_says_nothing_exists(self, tmp_path):
        asked = []

        class Nothing:
            def base_dir(self):
                return str(tmp_path)

            def exists(self, path):
                asked.append(path)
                return False

        assert PluginManager(Nothing()).load_plugins() == {}
        assert asked == [f"{tmp_path}/plugins"]

    @pytest.mark.parametrize("list_files, message", [
        (fail, "Failed to list plugin directories"),
        (lambda d, p: [d + "/x/"], "Invalid plugin directory name"),
    ])
    def test_listing_failures(self, ledger, storage, list_files, message):
        (ledger / "plugins" / "x").mkdir()
        manager = PluginManager(Overriding(storage, list_files=list_files))
        with pytest.raises(RuntimeError) as caught:
            manager.load_plugins()
        assert str(caught.value) == message


class TestInstantiating:
    def test_constructor_arguments(self, ledger, manager):
        write_plugin(ledger, "p", RECORDING)
        config = {"url": "https://x", "n": 1, "f": 1.5, "on": True, "list": [1, "a"],
                  "nested": {"k": ["v"]}}
        plugin = manager.instantiate_plugin("p", "work", config, {"roles": ["dev"]})
        state_dir = ledger / "plugin_state" / "work"
        assert plugin.args == ("p", "work", config, {"roles": ["dev"]}, state_dir)
        assert plugin.kwargs == {}
        assert isinstance(plugin.state_dir, pathlib.Path)
        assert state_dir.is_dir()

    @pytest.mark.parametrize("config, defaults, error, message", [
        ([], {}, TypeError, "argument 'config': expected dict, got list"),
        ({}, "x", TypeError, "argument 'defaults': expected dict, got str"),
        ({"k": object()}, {"k": object()}, ValueError,
         "Invalid config: unsupported value of type object"),
        ({}, {1: 2}, ValueError, "Invalid defaults: dict keys must be str, got int"),
    ])
    def test_argument_errors(self, ledger, manager, config, defaults, error, message):
        write_plugin(ledger, "p")
        with pytest.raises(error) as caught:
            manager.instantiate_plugin("p", "work", config, defaults)
        assert str(caught.value) == message
        assert not (ledger / "plugin_state" / "work").exists()

    @pytest.mark.parametrize("source, message, cause", [
        (RECORDING.replace("super().__init__(*args)", "raise KeyError('nope')"),
         "Failed to instantiate plugin: KeyError: 'nope'", KeyError),
        # A concrete class on the first run only: the load finds it, the instance does not.
        (COUNTING + "from drev_core.plugins import PlanSource\n"
                    "if len(pathlib.Path(__file__).with_name('runs.log').read_text()) == 1:\n"
                    "    class Source(PlanSource):\n"
                    "        def fetch_plan(self, date): pass\n",
         "Failed to instantiate plugin: ValueError: No concrete plugin class found in p",
         ValueError),
    ])
    def test_python_failures(self, ledger, manager, source, message, cause):
        write_plugin(ledger, "p", source)
        with pytest.raises(RuntimeError) as caught:
            manager.instantiate_plugin("p", "work", {}, {})
        assert str(caught.value) == message
        assert type(caught.value.__cause__) is cause
        assert (ledger / "plugin_state" / "work").is_dir()

    def test_state_directory_that_cannot_be_made(self, ledger, manager):
        write_plugin(ledger, "p")
        (ledger / "plugin_state").rmdir()
        (ledger / "plugin_state").write_text("")
        with pytest.raises(RuntimeError) as raised:
            manager.instantiate_plugin("p", "work", {}, {})
        assert str(raised.value) == "Failed to create plugin state directory"

    @pytest.mark.parametrize("instance_name", [
        "", ".", "..", "../escape", "a/b", "a\\b", "a\0b", "a\nb", "a\x7fb",
    ])
    def test_instance_names_that_leave_the_state_directory(self, ledger, manager, instance_name):
        write_plugin(ledger, "p")
        manager.load_plugins()
        before = tree(ledger.parent)
        with pytest.raises(RuntimeError) as caught:
            manager.instantiate_plugin("p", instance_name, {}, {})
        assert str(caught.value).startswith("Invalid remote id ")
        assert tree(ledger.parent) == before

    def test_a_plugin_calling_back_into_a_manager_is_refused(self, ledger):
        write_plugin(ledger, "p", """
            import drev_core
            from drev_core.plugins import PlanSource

            class Nested(PlanSource):
                def __init__(self, *args):
                    storage = drev_core.FileSystemStorage.at_path(str(args[4].parents[1]))
                    drev_core.managers.PluginManager(storage).load_plugins()

                def fetch_plan(self, date):
                    return None
            """)
        script = textwrap.dedent(f"""
            import drev_core
            storage = drev_core.FileSystemStorage.at_path({str(ledger)!r})
            try:
                drev_core.managers.PluginManager(storage).instantiate_plugin("p", "w", {{}}, {{}})
            except RuntimeError as error:
                print(error)
            """)
        environment = {**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)}
        done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                              timeout=120, env=environment)
        assert done.returncode == 0, done.stderr
        assert done.stdout == ("Failed to instantiate plugin: RuntimeError: Cannot wait for an "
                               "operation from inside another operation running on this thread\n")


REMOTE_TEXT = """
    [connection]
    url = "https://tracker.example"
    since = 1979-05-27T07:32:00Z
    day = 2025-01-02
    checks = [07:30:00, {at = 2025-01-02T09:00:00.5}]
    limits = {count = 3, ratio = 0.5, strict = false}

    [vocabulary]
    roles = ["dev"]
    objectives = ["ship"]

    [[vocabulary_mapping]]
    source_type = "tracker"
    target_type = "objective"
    pattern = "(?P<key>[A-Z]+)-"
    impact = "{key|lowercase}"
    trackers = ["{key}"]
"""


class TestRemotes:
    def test_remote_configs_as_dicts(self, ledger, manager):
        write_remote(ledger, "work", "jira", REMOTE_TEXT)
        write_remote(ledger, "bare", "none")
        configs = manager.get_remote_configs()
        assert [list(config) for config in configs] == [
            ["id", "plugin", "connection", "vocabulary", "vocabulary_mapping"]] * 2
        assert configs == [
            {"id": "bare", "plugin": "none", "connection": {},
             "vocabulary": {"roles": [], "impacts": [], "modes": [], "subjects": []},
             "vocabulary_mapping": []},
            {"id": "work", "plugin": "jira",
             "connection": {
                 "url": "https://tracker.example",
                 "since": {"$__toml_private_datetime": "1979-05-27T07:32:00Z"},
                 "day": {"$__toml_private_datetime": "2025-01-02"},
                 "checks": [{"$__toml_private_datetime": "07:30:00"},
                            {"at": {"$__toml_private_datetime": "2025-01-02T09:00:00.5"}}],
                 "limits": {"count": 3, "ratio": 0.5, "strict": False}},
             "vocabulary": {"roles": ["dev"], "impacts": ["ship"], "modes": [], "subjects": []},
             "vocabulary_mapping": [
                 {"source_type": "tracker", "target_type": "impact", "pattern": "(?P<key>[A-Z]+)-",
                  "impact": "{key|lowercase}", "trackers": ["{key}"]}]},
        ]
        assert list(configs[1]["vocabulary_mapping"][0]) == [
            "source_type", "target_type", "pattern", "impact", "trackers"]

    def test_plugins_are_not_loaded_for_remote_configs(self, ledger, manager):
        write_plugin(ledger, "bad", "raise LookupError('boom')\n")
        write_remote(ledger, "work", "bad")
        assert [config["id"] for config in manager.get_remote_configs()] == ["work"]

    def test_plan_remotes_hand_each_plugin_its_remote(self, ledger, manager):
        write_plugin(ledger, "jira", COUNTING + RECORDING)
        write_remote(ledger, "work", "jira", REMOTE_TEXT)
        write_remote(ledger, "home", "jira", '[vocabulary]\nactions = ["code"]\nimpacts = ["x"]\n')
        home, work = manager.plan_remotes()
        assert (home.id, work.id) == ("home", "work")
        assert home.defaults == {"impacts": ["x"], "modes": ["code"]}
        assert work.defaults == {"roles": ["dev"], "impacts": ["ship"]}
        assert list(work.defaults) == ["roles", "impacts"]
        assert work.config == manager.get_remote_configs()[1]["connection"]
        assert work.state_dir == ledger / "plugin_state" / "work"

    def test_every_call_makes_new_instances(self, ledger, manager):
        write_plugin(ledger, "jira", COUNTING + RECORDING)
        write_remote(ledger, "work", "jira")
        write_remote(ledger, "home", "jira")
        remotes, audiences = manager.plan_remotes(), manager.audiences()
        assert len(remotes) == len(audiences) == 2
        assert len({id(plugin) for plugin in remotes + audiences}) == 4
        assert runs(ledger, "jira") == 1 + 4

    @pytest.mark.parametrize("id_attribute", [
        "del self.id",
        "self.id = b'work'",
        "type(self).id = property(lambda self: 1 / 0)",
    ])
    def test_audience_by_id(self, ledger, manager, id_attribute):
        write_plugin(ledger, "good", RECORDING)
        write_plugin(ledger, "odd", RECORDING.replace("self.kwargs = kwargs", id_attribute))
        write_remote(ledger, "a-odd", "odd")
        write_remote(ledger, "work", "good")
        assert manager.get_audience_by_id("work").instance_name == "work"
        assert manager.get_audience_by_id("a-odd") is None
        assert manager.get_audience_by_id("nobody") is None

    def test_a_failing_remote_names_itself_and_keeps_the_cause(self, ledger, manager):
        write_plugin(ledger, "p", RECORDING.replace("super().__init__(*args)", "1 / 0"))
        write_remote(ledger, "work", "p")
        for call in (manager.plan_remotes, manager.audiences,
                     lambda: manager.get_audience_by_id("work")):
            with pytest.raises(RuntimeError) as caught:
                call()
            assert str(caught.value) == "Failed to instantiate plan remote plugin 'work'"
            assert type(caught.value.__cause__) is ZeroDivisionError

    def test_a_remote_id_that_leaves_the_state_directory(self, ledger, manager):
        write_plugin(ledger, "p")
        (ledger / "remotes" / "evil.toml").write_text('id = "../../escape"\nplugin = "p"\n')
        before = tree(ledger.parent)
        with pytest.raises(RuntimeError) as caught:
            manager.plan_remotes()
        assert str(caught.value) == "Failed to instantiate plan remote plugin '../../escape'"
        assert tree(ledger.parent) == before

    @pytest.mark.parametrize("setup, message, calls", [
        (lambda remotes: (remotes / "bad.toml").mkdir(), 'Failed to read remote file: "{}"',
         ["get_remote_configs", "plan_remotes"]),
        (lambda remotes: (remotes / "bad.toml").write_text("id = "),
         'Failed to parse remote config: "{}"', ["get_remote_configs", "plan_remotes"]),
        (lambda remotes: (remotes / "bad.toml").write_text('id = "x"\nplugin = "missing"\n'),
         "Failed to instantiate plan remote plugin 'x'", ["plan_remotes", "audiences"]),
    ])
    def test_remote_file_failures(self, ledger, manager, setup, message, calls):
        setup(ledger / "remotes")
        for call in calls:
            with pytest.raises(RuntimeError) as caught:
                getattr(manager, call)()
            assert str(caught.value) == message.format(ledger / "remotes" / "bad.toml")

    def test_remotes_that_cannot_be_listed(self, ledger, storage):
        def list_files(directory, pattern):
            return fail() if directory.endswith("remotes") else storage.list_files(directory,
                                                                                  pattern)

        manager = PluginManager(Overriding(storage, list_files=list_files))
        for call in (manager.get_remote_configs, manager.plan_remotes):
            with pytest.raises(RuntimeError) as raised:
                call()
            assert str(raised.value) == "Failed to list remote config files"


class TestThroughTheWorkspace:
    @pytest.fixture
    def workspace(self, ledger, monkeypatch):
        monkeypatch.setenv("DREV_DIR", str(ledger))
        write_plugin(ledger, "jira", COUNTING + RECORDING)
        write_remote(ledger, "work", "jira")
        return drev_core.Workspace()

    def test_plan_remotes_and_plugins_share_the_loaded_plugins(self, ledger, workspace):
        assert list(workspace.plugins.load_plugins()) == ["jira"]
        assert runs(ledger, "jira") == 1
        (remote,) = workspace.plans.remotes()
        assert remote.id == "work"
        # The load was shared; only the instantiation ran the module again.
        assert runs(ledger, "jira") == 2
        assert workspace.plugins is not workspace.plugins

    def test_a_plugin_calling_back_into_a_manager_is_refused(self, ledger, workspace):
        write_plugin(ledger, "jira", RECORDING.replace(
            "super().__init__(*args)",
            "super().__init__(*args)\n"
            "        import drev_core, datetime\n"
            "        drev_core.Workspace().plans.get_roles(datetime.date(2025, 1, 1))"))
        with pytest.raises(RuntimeError) as raised:
            workspace.plans.remotes()
        assert str(raised.value) == "Failed to instantiate plan remote plugin 'work'"
        assert "another operation" in str(raised.value.__cause__)
