"""Session.from_dict_with_tz over {"session": ..., "date": ..., "tz": ...}, the
date as the text of its isoformat()."""
import drev_core

from .common import accepted, json_of


class IsoText:
    """A date as the binding reads one: whatever its isoformat() gives."""

    def __init__(self, text):
        self.text = text

    def isoformat(self):
        return self.text


def fuzz_one(data):
    document = json_of(data)
    if not isinstance(document, dict):
        return False
    made = accepted(drev_core.models.Session.from_dict_with_tz,
                    document.get("session"), IsoText(document.get("date")),
                    document.get("tz"))
    if made is None:
        return False
    accepted(made.as_dict), accepted(made.__getstate__)
    return True
