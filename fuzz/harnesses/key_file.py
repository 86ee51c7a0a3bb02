"""A private key file, read by the identity manager alone and in the listing."""
import os

from .common import accepted, check, new_ledger, workspace

root = new_ledger()
FILE = root / "keys" / "id_work"
ids = workspace(root).identities


def fuzz_one(data):
    # Owner-only, as the manager writes them, so no warning floods the output.
    fd = os.open(FILE, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "wb") as file:
        file.write(data)
    seed = accepted(ids.get_identity, "work")
    if seed is None:
        return False
    check(isinstance(seed, bytes) and len(seed) == 32, "a key read is not a 32-byte seed")
    check(accepted(ids.list_identities) == {"work": seed}, "the listing reads the key otherwise")
    return True
