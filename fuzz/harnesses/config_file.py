"""A ledger's config file, read when a workspace opens, and the same document
given to Config.from_dict; where both accept it they must agree."""
import tomllib

import drev_core

from .common import accepted, check, new_ledger, workspace

root = new_ledger()
FILE = root / "config.toml"


def described(config):
    return str(config.timezone), [(role.name, role.config) for role in config.roles]


def fuzz_one(data):
    FILE.write_bytes(data)
    opened = accepted(workspace, root)
    read = opened and accepted(opened.config)
    try:
        document = tomllib.loads(data.decode("utf-8"))
    except (UnicodeDecodeError, tomllib.TOMLDecodeError):
        return read is not None
    converted = accepted(drev_core.models.Config.from_dict, document)
    if read is not None and converted is not None:
        check(described(read) == described(converted),
              "the config file and its document as a dict read differently")
    return read is not None or converted is not None
