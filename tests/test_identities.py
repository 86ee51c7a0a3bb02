"""Identities: Ed25519 key pairs kept as private and public key files."""
import base64
import os
import stat

import pytest

import drev_core

IdentityManager = drev_core.managers.IdentityManager
SEED = bytes(range(32))


@pytest.fixture
def ledger(tmp_path):
    drev_core.FileSystemStorage.init_at(str(tmp_path / "ledger"))
    return tmp_path / "ledger"


@pytest.fixture
def ids(ledger):
    return IdentityManager(drev_core.FileSystemStorage.at_path(str(ledger)))


def write_key(ledger, file_name, text):
    (ledger / "keys" / file_name).write_text(text)


def test_a_new_identity_is_kept_in_owner_only_files_and_read_back(ledger, ids):
    created = ids.create_identity("work")
    assert set(created) == {"signing_key", "verifying_key"}
    assert len(created["signing_key"]) == len(created["verifying_key"]) == 32
    private, public = ledger / "keys" / "id_work", ledger / "keys" / "id_work.pub"
    assert base64.b64decode(private.read_text(), validate=True) == created["signing_key"]
    assert base64.b64decode(public.read_text(), validate=True) == created["verifying_key"]
    assert stat.S_IMODE(private.stat().st_mode) == 0o600
    assert stat.S_IMODE((ledger / "keys").stat().st_mode) == 0o700
    assert ids.get_identity("work") == created["signing_key"]
    assert ids.list_identities() == {"work": created["signing_key"]}
    assert ids.identity_exists("work") and not ids.identity_exists("home")
    assert ids.get_identity("home") is None


def test_the_key_directory_is_private_from_init_and_closed_again_on_create(ledger, ids):
    keys = ledger / "keys"
    assert stat.S_IMODE(keys.stat().st_mode) == 0o700
    os.chmod(keys, 0o755)
    ids.create_identity("work")
    assert stat.S_IMODE(keys.stat().st_mode) == 0o700


def test_overwrite_replaces_the_key_pair(ids):
    first = ids.create_identity("work")
    with pytest.raises(RuntimeError, match=r"^Identity 'work' already exists$"):
        ids.create_identity("work")
    second = ids.create_identity("work", overwrite=True)
    assert second["signing_key"] != first["signing_key"]
    assert ids.get_identity("work") == second["signing_key"]


def test_deleting_removes_the_identity_even_without_its_public_file(ledger, ids):
    ids.create_identity("work")
    (ledger / "keys" / "id_work.pub").unlink()
    ids.delete_identity("work")
    assert list((ledger / "keys").iterdir()) == []


def test_the_empty_name_is_an_identity_of_its_own(ledger, ids):
    created = ids.create_identity("")
    assert (ledger / "keys" / "id_").is_file()
    assert ids.get_identity("") == created["signing_key"]
    assert ids.list_identities() == {"": created["signing_key"]}
    ids.delete_identity("")
    assert ids.list_identities() == {}
    with pytest.raises(RuntimeError, match=r"^Identity 'work' does not exist$"):
        ids.delete_identity("work")


def test_a_key_file_others_can_read_is_used_with_a_warning(ledger, ids, capfd):
    created = ids.create_identity("work")
    private = ledger / "keys" / "id_work"
    assert ids.get_identity("work") == created["signing_key"]
    assert capfd.readouterr().err == ""
    os.chmod(private, 0o644)
    assert ids.get_identity("work") == created["signing_key"]
    warning = capfd.readouterr().err
    assert warning.count("\n") == 1 and str(private) in warning


@pytest.mark.parametrize("name", ["../escape", "a/b", "a\\b", ".", "..", "nul\0", "bell\a"])
def test_names_that_are_not_plain_file_names_are_refused(ledger, ids, name):
    for call in (lambda: ids.create_identity(name), lambda: ids.delete_identity(name)):
        with pytest.raises(RuntimeError, match=r"^Invalid identity name"):
            call()
    assert not (ledger / "escape").exists()
    assert list((ledger / "keys").iterdir()) == []


@pytest.mark.parametrize("text, message", [
    (base64.b64encode(SEED).decode().rstrip("="), "Failed to decode base64 key for identity 'bad'"),
    (base64.b64encode(SEED).decode()[:-2] + "B=", "Failed to decode base64 key for identity 'bad'"),
    ("not base64!", "Failed to decode base64 key for identity 'bad'"),
    (base64.b64encode(SEED[:31]).decode(),
     "Invalid key length for identity 'bad': expected 32 bytes, got 31"),
    (base64.b64encode(SEED + b"!").decode(),
     "Invalid key length for identity 'bad': expected 32 bytes, got 33"),
])
def test_one_corrupt_key_file_fails_every_lookup(ledger, ids, text, message):
    ids.create_identity("good")
    write_key(ledger, "id_bad", text)
    assert ids.identity_exists("bad")
    for call in (ids.list_identities, lambda: ids.get_identity("good")):
        with pytest.raises(RuntimeError) as raised:
            call()
        assert str(raised.value) == message


def test_the_listing_reads_id_files_but_not_public_ones(ledger, ids):
    text = base64.b64encode(SEED).decode()
    for name in ("id_", "id_x.txt", "id_work.pub", "notes.txt"):
        write_key(ledger, name, text)
    write_key(ledger, "id_home", text + "\n")
    assert ids.list_identities() == {"": SEED, "x.txt": SEED, "home": SEED}
    assert ids.identity_exists("work.pub") and ids.get_identity("work.pub") is None


class OnlyABase:
    def base_dir(self):
        return "/nowhere"


class FailingList(OnlyABase):
    def list_files(self, directory, pattern):
        raise OSError("disk on fire")


@pytest.mark.parametrize("storage", [OnlyABase(), FailingList()])
def test_a_storage_that_cannot_list_gives_only_the_managers_message(storage):
    with pytest.raises(RuntimeError) as raised:
        IdentityManager(storage).list_identities()
    assert str(raised.value) == "Failed to list identity files"


def test_workspace_identities_share_the_ledger(ledger, monkeypatch):
    monkeypatch.setenv("DREV_DIR", str(ledger))
    workspace = drev_core.Workspace()
    first, second = workspace.identities, workspace.identities
    assert first is not second
    created = first.create_identity("work")
    assert second.get_identity("work") == created["signing_key"]


def test_overwrite_must_be_a_bool(ids):
    with pytest.raises(TypeError, match="overwrite"):
        ids.create_identity("work", 1)


def test_methods_publish_their_signatures():
    assert IdentityManager.__doc__ == "Python wrapper for IdentityManager"
    assert IdentityManager.__text_signature__ == "(storage)"
    assert IdentityManager.create_identity.__text_signature__ == "($self, name, overwrite=False)"
    assert IdentityManager.list_identities.__doc__.startswith("List all identities\n")
    assert [n for n in vars(drev_core.managers) if not n.startswith("_")][0] == "IdentityManager"


class MemoryStorage:
    """A ledger in memory whose `failing` (method, path suffix) pairs raise."""

    def __init__(self, failing=()):
        self.files = {}
        self.failing = set(failing)

    def _check(self, method, path):
        if any(method == m and path.endswith(suffix) for m, suffix in self.failing):
            raise OSError(f"{method} refused")

    def base_dir(self):
        return "/ledger"

    def exists(self, path):
        return path in self.files

    def create_dir_all(self, path):
        self._check("create_dir_all", path)

    def write_string(self, path, text):
        self._check("write_string", path)
        self.files[path] = text

    def read_string(self, path):
        self._check("read_string", path)
        return self.files[path]

    def list_files(self, directory, pattern):
        return [p for p in self.files if os.path.dirname(p) == directory
                and os.path.basename(p).startswith("id_")]

    def delete(self, path):
        self._check("delete", path)
        del self.files[path]


@pytest.mark.parametrize("failing, call, message, left", [
    (("create_dir_all", "keys"), "create", "Failed to create identity directory", []),
    (("write_string", "id_work"), "create", "Failed to write private key for identity 'work'", []),
    (("write_string", ".pub"), "create", "Failed to write public key for identity 'work'",
     ["id_work"]),
    (("read_string", "id_work"), "get", "Failed to read identity file 'work'",
     ["id_work", "id_work.pub"]),
    (("delete", "id_work"), "delete", "Failed to delete private key for identity 'work'",
     ["id_work", "id_work.pub"]),
    (("delete", ".pub"), "delete", "Failed to delete public key for identity 'work'",
     ["id_work.pub"]),
])
def test_storage_failures_name_the_step_and_keep_what_was_written(failing, call, message, left):
    storage = MemoryStorage()
    ids = IdentityManager(storage)
    if call != "create":
        ids.create_identity("work")
    storage.failing.add(failing)
    calls = {"create": lambda: ids.create_identity("work"),
             "get": lambda: ids.get_identity("work"),
             "delete": lambda: ids.delete_identity("work")}
    with pytest.raises(RuntimeError) as raised:
        calls[call]()
    assert str(raised.value) == message
    assert sorted(os.path.basename(p) for p in storage.files) == left


def test_a_file_name_that_is_not_utf8_stops_the_listing(ledger, ids):
    with open(os.path.join(os.fsencode(ledger / "keys"), b"id_\xff"), "w") as file:
        file.write(base64.b64encode(SEED).decode())
    with pytest.raises(RuntimeError) as raised:
        ids.list_identities()
    assert str(raised.value) == (
        f'Invalid filename in identity directory: "{ledger / "keys"}/id_\\xFF"')
