import inspect
import os
import re
import zoneinfo

import pytest

from drev_core import FileSystemStorage, Storage

LEDGER_DIRECTORIES = ["keys", "logs", "plans", "plugin_state", "plugins", "remotes", "timesheets"]


@pytest.fixture
def ledger(tmp_path):
    return FileSystemStorage.init_at(str(tmp_path / "ledger"))


@pytest.fixture
def files(tmp_path):
    """A storage rooted at an empty directory, for plain file operations."""
    return FileSystemStorage.at_path(str(tmp_path))


def test_init_creates_the_ledger_directories_and_the_default_config(ledger):
    root = ledger.base_dir()
    assert sorted(os.listdir(root)) == sorted(LEDGER_DIRECTORIES + ["config.toml"])
    assert all(os.listdir(os.path.join(root, name)) == [] for name in LEDGER_DIRECTORIES)
    text = open(ledger.config_file()).read()
    match = re.fullmatch(r'timezone = "([^"]+)"\nrole = \[\]\n', text)
    assert match, text
    zoneinfo.ZoneInfo(match.group(1))


def test_init_refuses_an_initialised_ledger_and_changes_nothing(ledger):
    root = ledger.base_dir()
    with open(ledger.config_file(), "w") as config:
        config.write('timezone = "Asia/Tokyo"\n')
    os.rmdir(ledger.log_dir())
    with pytest.raises(RuntimeError) as raised:
        FileSystemStorage.init_at(root)
    assert str(raised.value) == f"Drev ledger already initialized at {root}"
    assert open(ledger.config_file()).read() == 'timezone = "Asia/Tokyo"\n'
    assert not os.path.exists(ledger.log_dir())


def test_init_keeps_other_content_of_the_directory(tmp_path):
    (tmp_path / "notes.txt").write_text("mine")
    storage = FileSystemStorage.init_at(str(tmp_path))
    assert (tmp_path / "notes.txt").read_text() == "mine"
    assert storage.exists(storage.config_file())


def test_init_without_a_path_uses_drev_dir(tmp_path, monkeypatch):
    monkeypatch.setenv("DREV_DIR", str(tmp_path / "from-env"))
    storage = FileSystemStorage.init_at()
    assert storage.base_dir() == str(tmp_path / "from-env")
    assert (tmp_path / "from-env" / "config.toml").is_file()


@pytest.mark.parametrize(
    "method, expected",
    [
        ("base_dir", "/x/ledger"),
        ("log_dir", "/x/ledger/logs"),
        ("plan_dir", "/x/ledger/plans"),
        ("identity_dir", "/x/ledger/keys"),
        ("timesheet_dir", "/x/ledger/timesheets"),
        ("remotes_dir", "/x/ledger/remotes"),
        ("config_file", "/x/ledger/config.toml"),
    ],
)
def test_layout_paths_need_no_existing_directory(method, expected):
    assert getattr(FileSystemStorage.at_path("/x/ledger"), method)() == expected


def test_new_reports_a_missing_ledger_with_its_path(tmp_path, monkeypatch):
    monkeypatch.setenv("DREV_DIR", str(tmp_path / "absent"))
    with pytest.raises(RuntimeError) as raised:
        FileSystemStorage.new()
    assert str(raised.value) == (
        f"No drev directory found at {tmp_path / 'absent'}. Run 'drev init' to create one."
    )


def test_new_falls_back_to_the_home_directory(tmp_path, monkeypatch):
    monkeypatch.delenv("DREV_DIR", raising=False)
    monkeypatch.setenv("HOME", str(tmp_path))
    (tmp_path / ".drev").write_text("a file counts as present")
    assert FileSystemStorage.new().base_dir() == str(tmp_path / ".drev")


def test_a_pipe_in_place_of_a_file_is_refused_not_waited_for(tmp_path):
    os.mkfifo(tmp_path / "pipe.toml")
    storage = FileSystemStorage.at_path(str(tmp_path))
    with pytest.raises(RuntimeError, match="^Failed to read file: "):
        storage.read_string(str(tmp_path / "pipe.toml"))


def test_an_empty_drev_dir_means_unset(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    monkeypatch.setenv("DREV_DIR", "")
    monkeypatch.setenv("HOME", str(tmp_path / "home"))
    storage = FileSystemStorage.init_at(None)
    assert storage.base_dir() == str(tmp_path / "home" / ".drev")
    assert not (tmp_path / "config.toml").exists()


def test_relative_drev_dir_is_used_as_given(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    monkeypatch.setenv("DREV_DIR", "led")
    FileSystemStorage.init_at()
    storage = FileSystemStorage.new()
    assert storage.base_dir() == "led"
    assert storage.list_files("led", "*.toml") == ["led/config.toml"]


@pytest.mark.parametrize("data", [b"abc", bytearray(b"abc"), [97, 98, 99], (97, 98, 99)])
def test_write_bytes_takes_any_sequence_of_byte_values(files, tmp_path, data):
    files.write_bytes(str(tmp_path / "f.bin"), data)
    assert files.read_bytes(str(tmp_path / "f.bin")) == b"abc"


@pytest.mark.parametrize("data", ["abc", [97, 256], [-1], [97, "b"], 5])
def test_write_bytes_refuses_other_data(files, tmp_path, data):
    with pytest.raises(TypeError, match="argument 'data'"):
        files.write_bytes(str(tmp_path / "f.bin"), data)
    assert not (tmp_path / "f.bin").exists()


def test_write_creates_missing_directories_and_replaces_content(files, tmp_path):
    target = tmp_path / "logs" / "deep" / "2025-03-01.toml"
    files.write_string(str(target), "first")
    files.write_string(str(target), "second ✓")
    assert files.read_string(str(target)) == "second ✓"
    assert os.listdir(target.parent) == ["2025-03-01.toml"]


def test_create_dir_all_delete_and_exists(files, tmp_path):
    files.create_dir_all(str(tmp_path / "a" / "b"))
    files.create_dir_all(str(tmp_path / "a" / "b"))
    assert files.exists(str(tmp_path / "a" / "b"))
    files.write_string(str(tmp_path / "a" / "f"), "x")
    files.delete(str(tmp_path / "a" / "f"))
    assert not files.exists(str(tmp_path / "a" / "f"))
    os.symlink(tmp_path / "nowhere", tmp_path / "dangling")
    assert not files.exists(str(tmp_path / "dangling"))


@pytest.fixture
def obstacles(tmp_path):
    """A file where a directory is expected, a directory, and a non-UTF-8 file."""
    (tmp_path / "plain").write_text("x")
    (tmp_path / "dir").mkdir()
    (tmp_path / "latin1.toml").write_bytes(b"caf\xe9")
    return tmp_path


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda s, p: s.read_bytes(f"{p}/missing"), "Failed to read file: {p}/missing"),
        (lambda s, p: s.read_string(f"{p}/missing"), "Failed to read file: {p}/missing"),
        (lambda s, p: s.read_string(f"{p}/latin1.toml"), "Failed to read file: {p}/latin1.toml"),
        (lambda s, p: s.read_bytes(f"{p}/dir"), "Failed to read file: {p}/dir"),
        (lambda s, p: s.write_string(f"{p}/plain/f", "x"), "Failed to create directory: {p}/plain"),
        (lambda s, p: s.write_bytes(f"{p}/dir", b"x"), "Failed to write file: {p}/dir"),
        (lambda s, p: s.delete(f"{p}/missing"), "Failed to delete file: {p}/missing"),
        (lambda s, p: s.delete(f"{p}/dir"), "Failed to delete file: {p}/dir"),
        (lambda s, p: s.create_dir_all(f"{p}/plain"), "Failed to create directory: {p}/plain"),
        (lambda s, p: s.list_files(p, "[a"), "Failed to parse glob pattern"),
    ],
)
def test_failures_name_the_operation_and_the_path(obstacles, call, message):
    storage = FileSystemStorage.at_path(str(obstacles))
    with pytest.raises(RuntimeError) as raised:
        call(storage, str(obstacles))
    assert str(raised.value) == message.format(p=obstacles)


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda s, p: s.write_string(f"{p}/plain\0.bak", "new"), "Failed to write file: "),
        (lambda s, p: s.write_bytes(f"{p}/plain\0.bak", b"new"), "Failed to write file: "),
        (lambda s, p: s.read_string(f"{p}/plain\0.bak"), "Failed to read file: "),
        (lambda s, p: s.delete(f"{p}/plain\0.bak"), "Failed to delete file: "),
        (lambda s, p: s.create_dir_all(f"{p}/new\0.bak"), "Failed to create directory: "),
    ],
)
def test_a_nul_byte_ends_no_path_early(obstacles, call, message):
    # The system calls take a path up to its first NUL: "plain" is not what a
    # path naming "plain\0.bak" may read, replace or delete.
    storage = FileSystemStorage.at_path(str(obstacles))
    with pytest.raises(RuntimeError) as raised:
        call(storage, str(obstacles))
    assert re.fullmatch(f"{message}{obstacles}/(plain|new)\0.bak", str(raised.value))
    assert sorted(os.listdir(obstacles)) == ["dir", "latin1.toml", "plain"]
    assert (obstacles / "plain").read_text() == "x"


def test_nothing_with_a_nul_byte_exists_or_is_listed(obstacles):
    storage = FileSystemStorage.at_path(str(obstacles))
    assert storage.exists(f"{obstacles}/plain\0") is False
    assert storage.list_files(str(obstacles), "plain\0") == []
    assert storage.list_files(f"{obstacles}\0", "*") == []


def test_list_files_of_a_missing_directory_is_empty(tmp_path):
    storage = FileSystemStorage.at_path(str(tmp_path))
    assert storage.list_files(str(tmp_path / "absent"), "*.toml") == []


def test_list_files_includes_hidden_entries_in_name_order(tmp_path):
    for name in ["c.txt", "a.toml", ".b.toml"]:
        (tmp_path / name).write_text("")
    (tmp_path / "sub.toml").mkdir()
    storage = FileSystemStorage.at_path(str(tmp_path))
    assert storage.list_files(str(tmp_path), "*.toml") == [
        f"{tmp_path}/.b.toml",
        f"{tmp_path}/a.toml",
        f"{tmp_path}/sub.toml",
    ]
    assert storage.list_files(str(tmp_path), "*") == [
        f"{tmp_path}/{name}" for name in [".b.toml", "a.toml", "c.txt", "sub.toml"]
    ]


@pytest.mark.parametrize("folder", ["ledger [2025]", "a*b", "what?", "[!x]", "ab"])
def test_only_the_pattern_is_a_pattern_not_the_directory(tmp_path, folder):
    (tmp_path / folder).mkdir()
    (tmp_path / folder / "x.toml").write_text("")
    for decoy in ["ledger 2", "aXb", "whatX", "a", "ab2"]:  # names the folder would match
        (tmp_path / decoy).mkdir(exist_ok=True)
        (tmp_path / decoy / "y.toml").write_text("")
    storage = FileSystemStorage.at_path(str(tmp_path))
    assert storage.list_files(str(tmp_path / folder), "*.toml") == [
        f"{tmp_path}/{folder}/x.toml"]


def test_paths_that_are_not_utf8_come_back_with_replacement_characters(tmp_path):
    with open(os.path.join(os.fsencode(tmp_path), b"caf\xe9.toml"), "w"):
        pass
    storage = FileSystemStorage.at_path(str(tmp_path))
    assert storage.list_files(str(tmp_path), "*.toml") == [f"{tmp_path}/caf\ufffd.toml"]


def test_paths_from_python_may_name_files_that_are_not_utf8(tmp_path):
    # os.fsdecode's lone surrogates stand for the bytes that are no UTF-8.
    name = os.fsdecode(b"caf\xe9.toml")
    storage = FileSystemStorage.at_path(os.fsdecode(os.fsencode(tmp_path) + b"/led\xe9"))
    assert storage.base_dir() == f"{tmp_path}/led\ufffd"
    storage.write_string(f"{tmp_path}/{name}", "x")
    assert os.listdir(os.fsencode(tmp_path)) == [b"caf\xe9.toml"]
    assert storage.exists(f"{tmp_path}/{name}")
    assert storage.read_bytes(f"{tmp_path}/{name}") == b"x"
    storage.delete(f"{tmp_path}/{name}")
    assert os.listdir(tmp_path) == []


def test_list_files_refuses_a_pattern_that_is_not_utf8(tmp_path):
    directory = os.fsdecode(os.fsencode(tmp_path) + b"/caf\xe9")
    os.mkdir(directory)
    storage = FileSystemStorage.at_path(str(tmp_path))
    for where, pattern in [(directory, "*"), (str(tmp_path), os.fsdecode(b"\xe9*"))]:
        with pytest.raises(RuntimeError) as raised:
            storage.list_files(where, pattern)
        assert str(raised.value) == "Invalid path pattern"


@pytest.mark.parametrize("cls", [FileSystemStorage, Storage])
def test_storage_classes_have_no_constructor(cls):
    with pytest.raises(TypeError):
        cls()


SHARED_METHODS = [
    ("base_dir", "($self)", "Get the base directory (the drev ledger directory)"),
    ("log_dir", "($self)", "Get the log directory"),
    ("plan_dir", "($self)", "Get the plan directory"),
    ("identity_dir", "($self)", "Get the identity directory"),
    ("timesheet_dir", "($self)", "Get the timesheet directory"),
    ("remotes_dir", "($self)", "Get the remotes directory"),
    ("config_file", "($self)", "Get the config file path"),
    ("exists", "($self, path)", "Check if a file exists"),
    ("list_files", "($self, dir, pattern)", "List files matching a pattern"),
]
FILE_METHODS = [
    ("new", "()", "Create a new FileSystemStorage using DREV_DIR or ~/.drev"),
    (
        "at_path",
        "(path)",
        "Create a FileSystemStorage at a specific path (doesn't check if directory exists)",
    ),
    ("init_at", "(path=None)", "Initialize a new drev repository at the given path"),
    ("read_bytes", "($self, path)", "Read file as bytes"),
    ("read_string", "($self, path)", "Read file as string"),
    ("write_bytes", "($self, path, data)", "Write bytes to file"),
    ("write_string", "($self, path, data)", "Write string to file"),
    ("delete", "($self, path)", "Delete a file"),
    ("create_dir_all", "($self, path)", "Create directory and all parent directories"),
]


@pytest.mark.parametrize(
    "cls, name, signature, summary",
    [(FileSystemStorage, *row) for row in SHARED_METHODS + FILE_METHODS]
    + [(Storage, *row) for row in SHARED_METHODS],
)
def test_methods_publish_their_signature_and_summary(cls, name, signature, summary):
    method = getattr(cls, name)
    assert method.__text_signature__ == signature
    assert inspect.getdoc(method).splitlines()[0] == summary


def test_the_workspace_view_exposes_paths_and_listing_only():
    public = {name for name in vars(Storage) if not name.startswith("_")}
    assert public == {name for name, _, _ in SHARED_METHODS}
