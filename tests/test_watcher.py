"""The change watcher seen from Python: start_watching, EventStream, DrevEvent.

Every wait is bounded: `deadline` interrupts a blocked next() through the
stream's own signal checks, and a sentinel log file written last marks the
end of what a step may produce (events of one ledger arrive in order).
"""
import contextlib
import datetime
import inspect
import os
import signal
import subprocess
import sys
import textwrap
import threading
import time

import pytest

import drev_core

LOG = "2025-03-01.toml"
SENTINEL = "2099-12-31.toml"


@contextlib.contextmanager
def deadline(seconds=3.0):
    def expire(signum, frame):
        raise TimeoutError("no event in time")

    previous = signal.signal(signal.SIGALRM, expire)
    signal.setitimer(signal.ITIMER_REAL, seconds)
    try:
        yield
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)


def events_until_sentinel(stream, root):
    """Writes the sentinel log, then takes events up to its own, which is left out."""
    sentinel = str(root / "logs" / SENTINEL)
    (root / "logs" / SENTINEL).write_text("")
    seen = []
    with deadline():
        for event in stream:
            if event.path == sentinel:
                return seen
            seen.append((event.event_type, os.path.relpath(event.path, root)))
    raise AssertionError("the stream ended")


@pytest.fixture
def ledger(tmp_path):
    root = tmp_path / "ledger"
    storage = drev_core.FileSystemStorage.init_at(str(root))
    return root.resolve(), storage


@pytest.fixture
def watched(ledger):
    root, storage = ledger
    return root, storage, drev_core.start_watching(str(root))


def write_through_storage(root, storage):
    storage.write_string(str(root / "logs" / LOG), "x = 1\n")


def write_like_an_editor(root, storage):
    # Truncate, then several writes of one file.
    with open(root / "logs" / LOG, "w") as file:
        for chunk in ("a = 1\n", "b = 2\n", "c = 3\n"):
            file.write(chunk)
            file.flush()


def save_like_vim(root, storage):
    # The old file moved to a backup, a new one written, the backup removed.
    path = root / "logs" / LOG
    path.write_text("old\n")
    os.rename(path, str(path) + "~")
    path.write_text("new\n")
    os.remove(str(path) + "~")


@pytest.mark.parametrize("write", [write_through_storage, write_like_an_editor, save_like_vim])
def test_one_write_gives_one_event(watched, write):
    root, storage, stream = watched
    write(root, storage)
    assert events_until_sentinel(stream, root) == [("log_changed", f"logs/{LOG}")]


def test_an_atomic_write_leaves_no_trace_of_its_temporary_or_lock_file(watched):
    root, storage, stream = watched
    logs = drev_core.Workspace(storage=storage).logs
    logs.write_log_raw(datetime.date(2025, 3, 1), 'date = "2025-03-01"\n')
    assert events_until_sentinel(stream, root) == [("log_changed", f"logs/{LOG}")]
    assert sorted(os.listdir(root / "logs")) == [LOG, SENTINEL]


def test_a_slow_save_gives_one_event_once_the_file_has_settled(watched):
    root, _, stream = watched
    path = root / "logs" / LOG
    lines = [f"k{n} = {n}\n" for n in range(4)]

    def save_slowly():
        # Pauses shorter than the window, all in one open.
        with open(path, "w") as file:
            for line in lines:
                file.write(line)
                file.flush()
                time.sleep(0.1)

    writer = threading.Thread(target=save_slowly)
    writer.start()
    with deadline():
        event = next(stream)
    # Read at once, as a viewer woken by the event would.
    content = path.read_text()
    writer.join()
    assert event.path == str(path)
    assert content == "".join(lines)
    assert events_until_sentinel(stream, root) == []


def test_each_path_has_its_own_window(watched):
    root, storage, stream = watched
    storage.write_string(str(root / "logs" / LOG), "1")
    storage.write_string(str(root / "plans" / "work.20250101.toml"), "1")
    storage.write_string(str(root / "logs" / LOG), "2")
    # The log's second write holds its event back past the plan's.
    assert events_until_sentinel(stream, root) == [
        ("plan_changed", "plans/work.20250101.toml"), ("log_changed", f"logs/{LOG}")]
    # Once an event has come, the next write of the same file makes another.
    storage.write_string(str(root / "logs" / LOG), "3")
    assert events_until_sentinel(stream, root) == [("log_changed", f"logs/{LOG}")]


OTHER_FILES = [
    "config.toml", "remotes/work.toml", "plans/sub/x.toml", "logs/sub/2025-03-01.toml",
    "logs/notes.txt", "logs/2025-03-01.toml.bak", "logs/2025-03-01.TOML", "logs/x.toml/inner",
    "keys/id_me", ".drev.lock",
]


def test_other_files_give_no_event(watched):
    root, storage, stream = watched
    for name in OTHER_FILES:
        storage.write_string(str(root / name), "x")
    # Any event here names the file that gave it.
    assert events_until_sentinel(stream, root) == []


def test_a_permission_change_gives_no_event(watched):
    root, storage, stream = watched
    path = root / "logs" / LOG
    path.write_text("x")
    assert events_until_sentinel(stream, root) == [("log_changed", f"logs/{LOG}")]
    os.chmod(path, 0o600)
    assert events_until_sentinel(stream, root) == []


def test_renames_in_out_and_within_and_removal(watched, tmp_path):
    root, storage, stream = watched
    outside = tmp_path / "outside.toml"
    outside.write_text("x")
    os.rename(outside, root / "logs" / LOG)
    assert events_until_sentinel(stream, root) == [("log_changed", f"logs/{LOG}")]
    os.rename(root / "logs" / LOG, outside)
    assert events_until_sentinel(stream, root) == [("log_changed", f"logs/{LOG}")]

    (root / "plans" / "a.20250101.toml").write_text("x")
    assert events_until_sentinel(stream, root) == [("plan_changed", "plans/a.20250101.toml")]
    os.rename(root / "plans" / "a.20250101.toml", root / "plans" / "b.20250101.toml")
    assert events_until_sentinel(stream, root) == [
        ("plan_changed", "plans/a.20250101.toml"), ("plan_changed", "plans/b.20250101.toml")]
    storage.delete(str(root / "plans" / "b.20250101.toml"))
    assert events_until_sentinel(stream, root) == [("plan_changed", "plans/b.20250101.toml")]


def test_two_streams_each_see_every_event(watched):
    root, storage, first = watched
    second = drev_core.start_watching(str(root))
    for name in ("logs/2025-03-01.toml", "plans/a.20250101.toml", "logs/2025-03-02.toml"):
        storage.write_string(str(root / name), "x")
    expected = [("log_changed", "logs/2025-03-01.toml"), ("plan_changed", "plans/a.20250101.toml"),
                ("log_changed", "logs/2025-03-02.toml")]
    assert events_until_sentinel(first, root) == expected
    # The sentinel was written once; the second stream has it queued as well.
    with deadline():
        seen = [(e.event_type, os.path.relpath(e.path, root)) for e in
                (next(second) for _ in range(4))]
    assert seen == expected + [("log_changed", f"logs/{SENTINEL}")]


def test_thousands_of_dropped_streams_leave_the_watcher_prompt(watched):
    # As a viewer that starts a stream on every refresh leaves them behind.
    root, storage, stream = watched
    for _ in range(2000):
        drev_core.start_watching(str(root))
    # Fewer than the stream holds (100), since they may all arrive at once.
    names = [f"2025-01-{day:03}.toml" for day in range(1, 61)]
    for name in names:
        (root / "logs" / name).write_text("x")
    assert events_until_sentinel(stream, root) == [("log_changed", f"logs/{n}") for n in names]


def test_a_linked_ledger_reports_paths_under_its_target(ledger, tmp_path):
    root, storage = ledger
    link = tmp_path / "link"
    link.symlink_to(root)
    stream = drev_core.start_watching(str(link))
    (link / "logs" / LOG).write_text("x")
    with deadline():
        event = next(stream)
    assert event.path == str(root / "logs" / LOG)


@pytest.mark.parametrize("given, home_is_parent", [
    ("~/ledger", True), ("~//ledger", True), ("~", False),
])
def test_a_leading_tilde_stands_for_the_home_directory(ledger, monkeypatch, given, home_is_parent):
    root, storage = ledger
    monkeypatch.setenv("HOME", str(root.parent if home_is_parent else root))
    stream = drev_core.start_watching(given)
    storage.write_string(str(root / "logs" / LOG), "x")
    with deadline():
        assert next(stream).path == str(root / "logs" / LOG)


def test_a_lagging_stream_ends_with_its_message(watched):
    root, storage, lagging = watched
    keeping_up = drev_core.start_watching(str(root))
    for day in range(1, 111):
        (root / "logs" / f"2025-01-{day:03}.toml").write_text("x")
    sentinel = root / "logs" / SENTINEL
    sentinel.write_text("")
    with deadline():
        while True:
            try:
                if next(keeping_up).path == str(sentinel):
                    break
            except StopIteration:
                pass  # this one may fall behind as well; it goes on with the oldest kept
    with pytest.raises(StopIteration, match=r"^Event stream lagged \(too slow consuming events\)$"):
        next(lagging)


def test_close_leaves_the_stream_working(watched):
    root, storage, stream = watched
    assert stream.close() is None
    assert iter(stream) is stream
    storage.write_string(str(root / "logs" / LOG), "x")
    with deadline():
        event = next(stream)
    assert (event.event_type, event.path) == ("log_changed", str(root / "logs" / LOG))
    assert str(event) == repr(event) == f"DrevEvent(type='log_changed', path='{event.path}')"


def remove_logs(root, other):
    os.rmdir(root / "logs")


def move_logs(root, other):
    os.rename(root / "logs", root / "logs.old")
    (root / "logs.old" / LOG).write_text("x")


def move_logs_and_link_another_ledgers(root, other):
    os.rename(root / "logs", root / "logs.old")
    (root / "logs").symlink_to(other / "logs")
    (root / "logs.old" / LOG).write_text("x")


@pytest.mark.parametrize("change, why", [
    (remove_logs, "removed"), (move_logs, "moved"), (move_logs_and_link_another_ledgers, "moved"),
])
def test_a_watched_directory_gone_is_reported_and_watching_goes_on(
        watched, tmp_path, capfd, change, why):
    root, storage, stream = watched
    drev_core.FileSystemStorage.init_at(str(tmp_path / "other"))
    other = (tmp_path / "other").resolve()
    other_stream = drev_core.start_watching(str(other))
    change(root, other)
    storage.write_string(str(root / "plans" / "a.20250101.toml"), "x")
    # No event for the file in the moved directory, under its old name or as another's.
    with deadline():
        assert next(stream).event_type == "plan_changed"
    assert events_until_sentinel(other_stream, other) == []
    line = f"[drev-core] Filesystem watcher error: stopped watching {root / 'logs'}: "
    assert line + f"the directory was {why}\n" in capfd.readouterr().err


@pytest.mark.parametrize("blocked, message", [
    ("logs", "Failed to watch logs directory"), ("plans", "Failed to watch plans directory"),
])
def test_a_directory_that_cannot_be_watched_fails_the_call(tmp_path, blocked, message):
    (tmp_path / "logs").mkdir()
    (tmp_path / "plans").mkdir()
    (tmp_path / blocked).rmdir()
    (tmp_path / blocked).write_text("not a directory")
    with pytest.raises(RuntimeError) as raised:
        drev_core.start_watching(str(tmp_path))
    assert str(raised.value) == message


def test_arguments_and_a_missing_ledger(tmp_path):
    assert str(inspect.signature(drev_core.start_watching)) == "(path)"
    assert drev_core.EventStream.close.__text_signature__ == "($self)"
    with pytest.raises(TypeError, match="path"):
        drev_core.start_watching(1)
    with pytest.raises(ValueError, match="^embedded null byte$"):
        drev_core.start_watching(str(tmp_path) + "\0zzz")
    assert isinstance(drev_core.start_watching(str(tmp_path / "missing")), drev_core.EventStream)
    for cls in (drev_core.EventStream, drev_core.DrevEvent):
        with pytest.raises(TypeError):
            cls()


def run_child(code, tmp_path, **options):
    return subprocess.Popen([sys.executable, "-c", textwrap.dedent(code), str(tmp_path)],
                            stdout=subprocess.PIPE, text=True, **options)


def test_ctrl_c_ends_a_blocked_next(tmp_path):
    child = run_child("""
        import sys, drev_core
        stream = drev_core.start_watching(sys.argv[1])
        print("waiting", flush=True)
        try:
            next(stream)
        except KeyboardInterrupt:
            print("interrupted", flush=True)
    """, tmp_path)
    try:
        assert child.stdout.readline() == "waiting\n"
        time.sleep(0.2)  # into the wait
        child.send_signal(signal.SIGINT)
        # Generous for a busy machine; a wait that ignores signals never ends.
        child.wait(timeout=1.0)
        assert child.stdout.read() == "interrupted\n"
    finally:
        child.kill()
        child.wait()


def test_the_process_exits_cleanly_while_a_daemon_thread_waits_for_events(tmp_path):
    child = run_child("""
        import sys, threading, time, drev_core
        stream = drev_core.start_watching(sys.argv[1])
        threading.Thread(target=lambda: [e for e in stream], daemon=True).start()
        time.sleep(0.3)  # into the wait, where the interpreter's shutdown finds it
    """, tmp_path, stderr=subprocess.PIPE)
    error = child.communicate(timeout=10)[1]
    assert (child.returncode, error) == (0, "")


def test_the_watcher_thread_starts_on_first_use_only(tmp_path):
    child = run_child("""
        import os, sys, drev_core
        count = lambda: len(os.listdir("/proc/self/task"))
        counts = [count()]
        for _ in range(2):
            drev_core.start_watching(sys.argv[1])
            counts.append(count())
        print(*counts)
    """, tmp_path)
    imported, first, second = map(int, child.communicate(timeout=10)[0].split())
    assert (first, second) == (imported + 1, imported + 1)


def test_a_forked_child_has_a_watcher_of_its_own_and_no_inherited_stream(ledger, tmp_path):
    root, _ = ledger
    child = run_child(f"""
        import os, signal, sys, drev_core
        inherited = drev_core.start_watching(sys.argv[1])
        pid = os.fork()
        if pid == 0:
            signal.alarm(5)  # a hang ends the child instead of the suite
            try:
                next(inherited)
            except RuntimeError as error:
                print(error, flush=True)
            stream = drev_core.start_watching({str(root)!r})
            open(os.path.join({str(root)!r}, "logs", "2025-03-01.toml"), "w").close()
            os._exit(0 if next(stream).event_type == "log_changed" else 1)
        print(os.waitpid(pid, 0)[1])
    """, tmp_path)
    assert child.communicate(timeout=10)[0] == "Event stream was created in another process\n0\n"
