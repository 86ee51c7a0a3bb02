"""Plan.from_dict and Plan.with_hints over {"plan": ..., "hints": ...}; a plan
made must write a file whose TOML is its dict."""
import tomllib

import drev_core

from .common import accepted, check, json_of


def fuzz_one(data):
    document = json_of(data)
    if not isinstance(document, dict):
        return False
    plan = accepted(drev_core.models.Plan.from_dict, document.get("plan"))
    plan = plan and accepted(plan.with_hints, document.get("hints"))
    if plan is None:
        return False
    text = accepted(plan.to_toml)
    if text is not None:
        check(tomllib.loads(text) == plan.as_dict(), "a plan's file is not its dict")
    return True
