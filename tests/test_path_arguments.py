"""Every path argument takes a str or any os.PathLike; paths come back as str."""
import os
import pathlib

import pytest

import drev_core
from drev_core import FileSystemStorage


class FsPath:
    """A path-like object of the caller's own; __fspath__ gives str or bytes."""

    def __init__(self, path, as_bytes):
        self.path, self.as_bytes = os.fspath(path), as_bytes

    def __fspath__(self):
        return os.fsencode(self.path) if self.as_bytes else self.path


KINDS = {
    "pathlib": pathlib.Path,
    "fspath-str": lambda path: FsPath(path, as_bytes=False),
    "fspath-bytes": lambda path: FsPath(path, as_bytes=True),
}


@pytest.fixture
def tree(tmp_path):
    """A file, an empty directory, and a regular file where logs/ would be watched."""
    (tmp_path / "a.toml").write_text("alpha")
    (tmp_path / "sub").mkdir()
    (tmp_path / "logs").write_text("")
    return tmp_path


def files(root):
    return FileSystemStorage.at_path(str(root))


def after(call_result, observe):
    """What `observe` sees once the call that gave `call_result` has run."""
    return observe()


class Recorder:
    """A Python storage that records the paths the library hands it."""

    def __init__(self, root):
        self.root, self.seen = str(root), []

    def base_dir(self):
        return self.root

    def read_string(self, path):
        return 'timezone = "UTC"\nrole = []\n'

    def exists(self, path):
        self.seen.append(path)
        return True

    def list_files(self, directory, pattern):
        self.seen.append(directory)
        return []


def seen_by_python_storage(root, call):
    recorder = Recorder(root)
    call(drev_core.Workspace(storage=recorder).storage())
    return recorder.seen


def watch_failure(path):
    with pytest.raises(RuntimeError) as raised:
        drev_core.start_watching(path)
    return str(raised.value)


# (call with a path maker P and the root, expected result from the root)
ENTRY_POINTS = {
    "at_path": (lambda P, r: FileSystemStorage.at_path(P(r / "x")).log_dir(),
                lambda r: f"{r}/x/logs"),
    "init_at": (lambda P, r: FileSystemStorage.init_at(P(r / "new")).config_file(),
                lambda r: f"{r}/new/config.toml"),
    "exists": (lambda P, r: files(r).exists(P(r / "a.toml")), lambda r: True),
    "list_files": (lambda P, r: files(r).list_files(P(r), "*.toml"),
                   lambda r: [f"{r}/a.toml"]),
    "read_bytes": (lambda P, r: files(r).read_bytes(P(r / "a.toml")), lambda r: b"alpha"),
    "read_string": (lambda P, r: files(r).read_string(P(r / "a.toml")), lambda r: "alpha"),
    "write_bytes": (lambda P, r: after(files(r).write_bytes(P(r / "sub" / "w"), b"w"),
                                      (r / "sub" / "w").read_bytes), lambda r: b"w"),
    "write_string": (lambda P, r: after(files(r).write_string(P(r / "new" / "w"), "w"),
                                       (r / "new" / "w").read_text), lambda r: "w"),
    "delete": (lambda P, r: after(files(r).delete(P(r / "a.toml")), (r / "a.toml").exists),
               lambda r: False),
    "create_dir_all": (lambda P, r: after(files(r).create_dir_all(P(r / "d" / "e")),
                                         (r / "d" / "e").is_dir), lambda r: True),
    "Storage.exists": (lambda P, r: seen_by_python_storage(r, lambda s: s.exists(P(r / "x"))),
                       lambda r: [f"{r}/x"]),
    "Storage.list_files": (
        lambda P, r: seen_by_python_storage(r, lambda s: s.list_files(P(r / "d"), "*")),
        lambda r: [f"{r}/d"]),
    "start_watching": (lambda P, r: watch_failure(P(r)),
                       lambda r: "Failed to watch logs directory"),
}


@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("entry", ENTRY_POINTS)
def test_path_like_arguments_act_as_their_str(tree, entry, kind):
    call, expected = ENTRY_POINTS[entry]
    assert call(KINDS[kind], tree) == expected(tree)


def test_bytes_from_fspath_are_the_file_name_itself(tmp_path):
    name = FsPath(os.fsencode(tmp_path) + b"/caf\xe9", as_bytes=True)
    storage = files(tmp_path)
    storage.write_string(name, "x")
    assert os.listdir(os.fsencode(tmp_path)) == [b"caf\xe9"]
    assert storage.list_files(tmp_path, "*") == [f"{tmp_path}/caf\ufffd"]
    # A Python storage is still handed only paths that are UTF-8.
    view = drev_core.Workspace(storage=Recorder(tmp_path)).storage()
    with pytest.raises(RuntimeError) as raised:
        view.exists(name)
    assert str(raised.value) == "Path contains invalid UTF-8"


class Misbehaving:
    def __init__(self, result):
        self.result = result

    def __fspath__(self):
        if isinstance(self.result, Exception):
            raise self.result
        return self.result


@pytest.mark.parametrize("call, message", [
    (lambda s: FileSystemStorage.at_path(b"/x"),
     "argument 'path': expected str or os.PathLike, got bytes"),
    (lambda s: FileSystemStorage.at_path(None),
     "argument 'path': expected str or os.PathLike, got NoneType"),
    (lambda s: FileSystemStorage.init_at(3),
     "argument 'path': expected str, os.PathLike or None, got int"),
    (lambda s: s.read_string(1.5), "argument 'path': expected str or os.PathLike, got float"),
    (lambda s: s.list_files(b"/x", "*"),
     "argument 'dir': expected str or os.PathLike, got bytes"),
    (lambda s: s.list_files("/x", pathlib.Path("*")),
     "argument 'pattern': expected str, got PosixPath"),
    (lambda s: drev_core.start_watching(b"/x"),
     "argument 'path': expected str or os.PathLike, got bytes"),
    (lambda s: s.exists(Misbehaving(7)),
     "expected Misbehaving.__fspath__() to return str or bytes, not int"),
])
def test_other_types_are_refused(tmp_path, call, message):
    with pytest.raises(TypeError) as raised:
        call(files(tmp_path))
    assert str(raised.value) == message


def test_an_exception_from_fspath_reaches_the_caller(tmp_path):
    failure = ValueError("no path today")
    with pytest.raises(ValueError) as raised:
        files(tmp_path).delete(Misbehaving(failure))
    assert raised.value is failure
