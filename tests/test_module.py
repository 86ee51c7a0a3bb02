import importlib
import inspect
import re
import subprocess
import sys
import textwrap

import pytest

import drev_core

# The public names of the package, in registration order.
TOP_LEVEL = [
    "hello_world", "version", "models", "managers", "Workspace", "FileSystemStorage",
    "Storage", "Filter", "query_sessions", "start_watching", "DrevEvent", "EventStream",
    "UninitializedLedgerError",
]
MODELS = ["Config", "Role", "Session", "Log", "Plan", "TimesheetMeta", "Timesheet",
          "SubmittableTimesheet", "Toy"]
MANAGERS = ["IdentityManager", "LogManager", "PlanManager", "PluginManager", "TimesheetManager"]


def public_names(module):
    # `plugins` is a Python submodule that shows up once some test imports it.
    return [name for name in vars(module) if not name.startswith("_") and name != "plugins"]


@pytest.mark.parametrize("module, table", [
    (drev_core, TOP_LEVEL),
    (drev_core.models, MODELS),
    (drev_core.managers, MANAGERS),
])
def test_public_names_follow_the_registration_table(module, table):
    names = public_names(module)
    # Classes land one by one; whatever is registered must be in the table, in its order.
    assert names == [name for name in table if name in names]
    assert set(names) <= set(table)


def test_core_names_are_present():
    for name in ["hello_world", "version", "models", "managers", "UninitializedLedgerError"]:
        assert name in public_names(drev_core)
    assert drev_core.models.Session.__name__ == "Session"
    assert drev_core.models.Toy.__name__ == "Toy"


def test_classes_have_bare_names_and_object_base():
    for cls in (drev_core.models.Session, drev_core.models.Toy):
        assert "." not in cls.__name__
        assert cls.__qualname__ == cls.__name__
        assert cls.__bases__ == (object,)


def test_submodules_are_attributes_only():
    assert drev_core.__doc__ == ""
    with pytest.raises(ImportError):
        importlib.import_module("drev_core.models")


def test_uninitialized_ledger_error_type():
    error = drev_core.UninitializedLedgerError
    assert error.__mro__ == (error, Exception, BaseException, object)
    assert error.__module__ == "drev_core"
    assert error.__name__ == "UninitializedLedgerError"
    assert error.__doc__ == "Raised when attempting to use a drev ledger that has not been initialized."


def test_hello_world():
    greeting = drev_core.hello_world()
    assert isinstance(greeting, str) and len(greeting) == 16
    assert str(inspect.signature(drev_core.hello_world)) == "()"
    assert drev_core.hello_world.__doc__ is None


def test_version_text():
    text = drev_core.version()
    assert text == drev_core.version()
    pattern = (r"0\.1\.19 \((?P<branch>\S+) (?P<revision>[0-9a-f]{40})-dirty, "
               r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{9}Z\)")
    assert re.fullmatch(pattern, text), text
    assert str(inspect.signature(drev_core.version)) == "()"
    assert drev_core.version.__doc__ is None


def run_python(code):
    result = subprocess.run([sys.executable, "-c", textwrap.dedent(code)],
                            capture_output=True, text=True, check=True)
    return result.stdout.strip()


def test_import_starts_no_threads_and_plugins_load_on_demand():
    out = run_python("""
        import os
        before = len(os.listdir("/proc/self/task"))
        import drev_core
        after = len(os.listdir("/proc/self/task"))
        had_plugins = "plugins" in vars(drev_core)
        import drev_core.plugins
        print(before, after, had_plugins, "plugins" in vars(drev_core))
    """)
    before, after, had_plugins, has_plugins = out.split()
    assert before == after
    assert (had_plugins, has_plugins) == ("False", "True")


def test_the_shared_runtime_starts_on_the_first_manager_call_only():
    out = run_python("""
        import datetime, os, threading, time
        import drev_core

        class Empty:
            def base_dir(self): return "/nowhere"
            def list_files(self, directory, pattern): return []

        def threads():
            return len(os.listdir("/proc/self/task"))

        counts = [threads()]
        manager = drev_core.managers.PlanManager(Empty())
        counts.append(threads())
        manager.get_roles(datetime.date(2025, 1, 1))
        counts.append(threads())
        racers = [threading.Thread(target=manager.get_roles, args=(datetime.date(2025, 1, 1),))
                  for _ in range(4)]
        for racer in racers: racer.start()
        for racer in racers: racer.join()
        manager.get_modes(datetime.date(2025, 1, 1))
        # A joined thread may linger in the kernel for a moment.
        for _ in range(300):
            if threads() <= counts[-1]: break
            time.sleep(0.01)
        counts.append(threads())
        print(*counts)
    """)
    imported, constructed, first_call, later_calls = map(int, out.split())
    assert constructed == imported
    assert first_call > imported
    assert later_calls == first_call


def test_a_forked_child_runs_manager_calls_on_a_runtime_of_its_own(tmp_path):
    ledger = tmp_path / "ledger"
    out = run_python(f"""
        import datetime, os, signal
        import drev_core
        manager = drev_core.managers.PlanManager(drev_core.FileSystemStorage.init_at({str(ledger)!r}))
        day = datetime.date(2025, 1, 1)
        manager.get_roles(day)
        child = os.fork()
        if child == 0:
            signal.alarm(10)  # a hang ends the child instead of the suite
            manager.write_plan(drev_core.models.Plan("forked", day, roles=["r"]))
            os._exit(0 if manager.get_roles(day) == ["forked:r"] else 1)
        print(os.waitpid(child, 0)[1])
    """)
    assert out == "0"
