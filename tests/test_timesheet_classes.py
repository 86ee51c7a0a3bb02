"""Timesheet, TimesheetMeta and SubmittableTimesheet as Python sees them."""
import datetime as dt
import hashlib
import json

import pytest
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
from hypothesis import example, given, settings
from hypothesis import strategies as st

import drev_core
from conftest import LONDON, UTC, at

models = drev_core.models
TimesheetMeta = models.TimesheetMeta
Timesheet = models.Timesheet
Session = models.Session
DAY = dt.date(2025, 6, 2)
SEED = bytes(range(32))


def session(title="Write report", note=None, start=(9, 0), end=(10, 30)):
    opened = Session(at(2025, 6, 2, *start), title=title, note=note, trackers=["work:ABC-1"])
    return opened.with_end(at(2025, 6, 2, *end)) if end else opened


def timesheet(**overrides):
    fields = dict(date=DAY, compiled=at(2025, 6, 2, 18, tz=UTC), timezone=LONDON,
                  timeline=[session()], meta=TimesheetMeta("work", log_hash="abc"))
    fields.update(overrides)
    return Timesheet(**fields)


def plain(sheet, **meta):
    """The plain-data form of a timesheet that Timesheet.from_dict reads."""
    data = json.loads(sheet.submittable_timesheet().canonical_form(), strict=False)
    def local_time(value):  # "HH:MM" in the timesheet's zone, as from_dict reads it
        return value.astimezone(sheet.timezone).strftime("%H:%M")

    data["timeline"] = [
        {key: value for key, value in item.items() if value is not None and key != "id"}
        | {"start": local_time(s.start), **({"end": local_time(s.end)} if s.end else {})}
        for item, s in zip(data["timeline"], sheet.timeline)]
    data["meta"] = {"audience_id": "work", **meta}
    return data


@pytest.mark.parametrize("obj, signature", [
    (TimesheetMeta, "(audience_id, log_hash=..., submitted_at=None)"),
    (TimesheetMeta.as_dict, "($self)"),
    (TimesheetMeta.from_dict, "($cls, dict)"),
    (Timesheet, "(*, actor=None, date, compiled, timezone, timeline=None, signatures=None, meta)"),
    (Timesheet.sign, "($self, id, signing_key)"),
    (Timesheet.update_meta, "($self, audience_id, submitted_at=None)"),
    (Timesheet.submittable_timesheet, "($self)"),
    (Timesheet.from_dict, "($cls, dict)"),
    (models.SubmittableTimesheet.canonical_form, "($self)"),
])
def test_text_signatures(obj, signature):
    assert obj.__text_signature__ == signature


@pytest.mark.parametrize("cls, doc", [
    (TimesheetMeta, "The Python-visible TimesheetMeta class"),
    (Timesheet, "The Python-visible Timesheet class"),
    (models.SubmittableTimesheet, None),
])
def test_class_docstrings(cls, doc):
    assert cls.__doc__ == doc


# ----- TimesheetMeta -------------------------------------------------------

def test_meta_with_only_an_audience_has_an_empty_present_hash():
    meta = TimesheetMeta("work")
    assert (meta.audience_id, meta.log_hash, meta.submitted_at) == ("work", "", None)
    assert (meta.submission_status, meta.submission_error) == (None, None)
    assert meta.as_dict() == {"audience_id": "work", "log_hash": ""}


def test_meta_as_dict_keeps_key_order_and_converted_datetime():
    when = at(2025, 6, 2, 18)
    meta = TimesheetMeta("work", log_hash="h", submitted_at=when)
    assert list(meta.as_dict().items()) == [
        ("audience_id", "work"), ("submitted_at", when), ("log_hash", "h")]
    assert meta.submitted_at.tzinfo.key == "Europe/London"


def test_meta_from_dict_reads_texts_and_drops_malformed_optionals():
    meta = TimesheetMeta.from_dict({
        "audience_id": "work", "submitted_at": "2025-06-02T17:00:00+01:00",
        "submission_status": "partial", "submission_error": "boom"})
    assert meta.submitted_at == at(2025, 6, 2, 16, tz=UTC)
    assert meta.submitted_at.tzinfo.key == "UTC"
    assert (meta.log_hash, meta.submission_status, meta.submission_error) == (
        None, "partial", "boom")
    lenient = TimesheetMeta.from_dict({"audience_id": "w", "submitted_at": "yesterday",
                                       "submission_status": "Failed"})
    assert (lenient.submitted_at, lenient.submission_status) == (None, None)


def test_meta_as_dict_feeds_from_dict_until_it_holds_a_datetime():
    meta = TimesheetMeta("work", log_hash="h")
    assert TimesheetMeta.from_dict(meta.as_dict()).as_dict() == meta.as_dict()
    dated = TimesheetMeta("work", submitted_at=at(2025, 6, 2, 18))
    with pytest.raises(ValueError, match="^Unsupported type for key 'submitted_at'$"):
        TimesheetMeta.from_dict(dated.as_dict())


@pytest.mark.parametrize("call, error, message", [
    (lambda: TimesheetMeta.from_dict({"log_hash": "h"}), ValueError,
     "^Missing 'audience_id' field$"),
    (lambda: TimesheetMeta.from_dict([("audience_id", "w")]), TypeError, "'dict'"),
    (lambda: TimesheetMeta.from_dict({1: "w"}), TypeError, None),
    (lambda: TimesheetMeta("w", submitted_at="2025-06-02"), TypeError, "'submitted_at'"),
    (lambda: TimesheetMeta(5), TypeError, "audience_id"),
    (lambda: TimesheetMeta("w", submitted_at=dt.datetime(2025, 6, 2)), ValueError,
     "^Expected timezone-aware datetime$"),
])
def test_meta_errors(call, error, message):
    with pytest.raises(error, match=message):
        call()


# ----- Timesheet -----------------------------------------------------------

def test_timesheet_exposes_its_fields_as_fresh_python_values():
    sheet = timesheet(actor={"name": "Ann"}, timezone="Europe/London",
                      signatures={"me": {"k": "s"}})
    assert sheet.date == DAY and sheet.compiled == at(2025, 6, 2, 18, tz=UTC)
    assert sheet.timezone.key == "Europe/London"
    assert [s.title for s in sheet.timeline] == ["Write report"]
    assert sheet.signatures == {"me": {"k": "s"}}
    assert sheet.meta.as_dict() == {"audience_id": "work", "log_hash": "abc"}
    sheet.actor["name"] = "Bob"
    sheet.signatures["me"]["k"] = "forged"
    assert sheet.actor == {"name": "Ann"} and sheet.signatures == {"me": {"k": "s"}}


def test_timesheet_defaults_leave_actor_and_signatures_out_of_the_canonical_form():
    sheet = timesheet(timeline=None)
    assert (sheet.actor, sheet.timeline, sheet.signatures) == ({}, [], {})
    canonical = json.loads(sheet.submittable_timesheet().canonical_form())
    assert list(canonical) == ["compiled", "date", "timeline", "timezone", "version"]
    assert canonical["version"].startswith("Quorvel-generated timesheet v1.0 please see ")


@pytest.mark.parametrize("overrides, error, message", [
    ({"timezone": "Mars/Olympus"}, ValueError, "^Invalid timezone: Mars/Olympus$"),
    ({"date": "2025-06-02"}, TypeError, "'date'"),
    ({"date": dt.datetime(2025, 6, 2, 9)}, ValueError, "^trailing input$"),
    ({"compiled": DAY}, TypeError, "'compiled'"),
    ({"compiled": dt.datetime(2025, 6, 2, 18)}, ValueError,
     "^Expected timezone-aware datetime$"),
    ({"timeline": "sessions"}, TypeError, "'timeline'"),
    ({"timeline": [{"start": "09:00"}]}, TypeError, "'timeline'"),
    ({"actor": {"name": 1}}, TypeError, "'actor'"),
    ({"signatures": {"me": "sig"}}, TypeError, "'signatures'"),
    ({"meta": {"audience_id": "work"}}, TypeError, "'meta'"),
])
def test_timesheet_constructor_errors(overrides, error, message):
    with pytest.raises(error, match=message):
        timesheet(**overrides)


def test_timesheet_arguments_are_keyword_only_and_meta_required():
    with pytest.raises(TypeError, match="positional"):
        Timesheet(DAY)
    with pytest.raises(TypeError, match="meta"):
        Timesheet(date=DAY, compiled=at(2025, 6, 2, 18), timezone="UTC")


def test_update_meta_replaces_audience_and_time_and_keeps_the_hash():
    sheet = timesheet(meta=TimesheetMeta("old", log_hash="h", submitted_at=at(2025, 6, 1)))
    moved = sheet.update_meta("new")
    assert moved.meta.as_dict() == {"audience_id": "new", "log_hash": "h"}
    assert sheet.meta.audience_id == "old"
    stamped = moved.update_meta("new", submitted_at=at(2025, 6, 3, 8))
    assert stamped.meta.submitted_at == at(2025, 6, 3, 8)
    with pytest.raises(TypeError, match="'submitted_at'"):
        sheet.update_meta("new", "2025-06-03")


# ----- signing -------------------------------------------------------------

def signed_bytes(sheet):
    """The bytes a signature covers, rebuilt independently of the library:
    compact ordinary JSON, members in field order, no signatures."""
    data = json.loads(sheet.submittable_timesheet().canonical_form(), strict=False)
    order = ["id", "title", "role", "impact", "mode", "subject", "trackers", "start", "end",
             "note", "reflection_score", "reflection"]
    unsigned = {"actor": data["actor"]} if "actor" in data else {}
    unsigned |= {key: data[key] for key in ["version", "date", "compiled", "timezone"]}
    unsigned["timeline"] = [{key: item[key] for key in order if key in item}
                            for item in data["timeline"]]
    return json.dumps(unsigned, separators=(",", ":"), ensure_ascii=False).encode()


def verify(sheet, identity, seed):
    public = Ed25519PrivateKey.from_private_bytes(seed).public_key()
    raw = public.public_bytes_raw()
    ((key_id, signature),) = sheet.signatures[identity].items()
    assert key_id == "ed25519:" + hashlib.sha256(raw).hexdigest()
    assert len(signature) == 128 and signature == signature.lower()
    public.verify(bytes.fromhex(signature), signed_bytes(sheet))  # raises when invalid


@pytest.mark.parametrize("actor, note", [
    ({}, None),
    ({"name": "Ann"}, "line one\nline two\t\x00\x1f \"quoted\" \\ café ☕"),
    ({"b": "2", "a": "1"}, None),  # several actor members are signed in key order
])
def test_signature_verifies_with_an_independent_ed25519(actor, note):
    signed = timesheet(actor=actor, timeline=[session(note=note)]).sign("me", SEED)
    verify(signed, "me", SEED)


def test_signing_replaces_the_entry_of_its_id_and_keeps_others():
    sheet = timesheet()
    once = sheet.sign("me", SEED)
    assert once.sign("me", SEED).signatures == once.signatures  # deterministic
    both = once.sign("other", bytes(32)).sign("me", bytes([7]) * 32)
    assert set(both.signatures) == {"me", "other"}
    verify(both, "me", bytes([7]) * 32)
    verify(both, "other", bytes(32))
    assert both.meta.as_dict() == sheet.meta.as_dict() and sheet.signatures == {}


@pytest.mark.parametrize("key, error, message", [
    (bytes(5), ValueError, "^Signing key must be exactly 32 bytes$"),
    (bytes(33), ValueError, "^Signing key must be exactly 32 bytes$"),
    (bytearray(32), TypeError, "'signing_key'"),
    ("0" * 32, TypeError, "'signing_key'"),
])
def test_sign_refuses_bad_keys_and_changes_nothing(key, error, message):
    sheet = timesheet(signatures={"me": {"k": "s"}})
    with pytest.raises(error, match=message):
        sheet.sign("me", key)
    assert sheet.signatures == {"me": {"k": "s"}}


# ----- SubmittableTimesheet ------------------------------------------------

def test_submittable_timesheet_mirrors_the_timesheet_and_cannot_be_built():
    sheet = timesheet(actor={"name": "Ann"}).sign("me", SEED)
    sub = sheet.submittable_timesheet()
    for name in ["actor", "date", "compiled", "timezone", "timeline", "signatures"]:
        assert getattr(sub, name) == getattr(sheet, name), name
    assert not hasattr(sub, "meta")
    with pytest.raises(TypeError):
        models.SubmittableTimesheet()


def test_canonical_form_writes_raw_control_characters_and_sorted_keys():
    canonical = timesheet(actor={"b": "2", "a": "1"},
                          timeline=[session(note="a\nb\"c")]).submittable_timesheet()
    form = canonical.canonical_form()
    assert isinstance(form, bytes)
    assert b'"actor":{"a":"1","b":"2"},"compiled":"2025-06-02T18:00:00Z",' in form
    assert b'"note":"a\nb\\"c"' in form and b"\\n" not in form
    item = json.loads(form, strict=False)["timeline"][0]
    assert list(item) == sorted(item)


# ----- Timesheet.from_dict -------------------------------------------------

def test_from_dict_rebuilds_the_timesheet_and_meta():
    sheet = timesheet(actor={"name": "Ann"}).sign("me", SEED)
    back = Timesheet.from_dict(plain(sheet, log_hash="abc", submission_status="success"))
    for field in ["actor", "date", "compiled", "timezone", "timeline", "signatures"]:
        assert getattr(back, field) == getattr(sheet, field), field
    unsigned = timesheet(actor={"name": "Ann"})
    assert Timesheet.from_dict(plain(unsigned)).submittable_timesheet().canonical_form() == (
        unsigned.submittable_timesheet().canonical_form())
    assert back.compiled.tzinfo.key == "UTC"
    assert back.meta.as_dict() == {"audience_id": "work", "log_hash": "abc",
                                   "submission_status": "success"}


@pytest.mark.parametrize("timeline", [None, {"start": "09:00"}, "09:00"])
def test_from_dict_ignores_a_timeline_that_is_no_list(timeline):
    data = plain(timesheet()) | {"timeline": timeline}
    assert Timesheet.from_dict(data).timeline == []


@pytest.mark.parametrize("change, error, message", [
    ({"date": None}, ValueError, "^Missing 'date' field$"),
    ({"compiled": None}, ValueError, "^Missing 'compiled' field$"),
    ({"timezone": None}, ValueError, "^Missing 'timezone' field$"),
    ({"meta": None}, ValueError, "^Missing 'meta' field$"),
    ({"date": "02/06/2025"}, ValueError, "^Invalid date format: "),
    ({"date": 20250602}, TypeError, None),
    ({"compiled": "yesterday"}, ValueError, "^Invalid compiled datetime: "),
    ({"timezone": "Mars/Olympus"}, ValueError, "^Invalid timezone: Mars/Olympus$"),
    ({"timeline": ["09:00"]}, TypeError, None),
    ({"timeline": [{"title": "no start"}]}, ValueError, None),
    ({"actor": None}, TypeError, "actor"),
    ({"signatures": None}, TypeError, "signatures"),
    ({"meta": "work"}, TypeError, "meta"),
    ({"meta": {"log_hash": "h"}}, ValueError, "^Missing 'audience_id' field$"),
    ({"meta": {"audience_id": 1}}, ValueError, "^Unsupported type for key 'audience_id'$"),
])
def test_from_dict_errors(change, error, message):
    data = plain(timesheet())
    for key, value in change.items():
        if value is None and key in {"date", "compiled", "timezone", "meta"}:
            del data[key]
        else:
            data[key] = value
    with pytest.raises(error, match=message):
        Timesheet.from_dict(data)


def test_from_dict_needs_a_dict():
    with pytest.raises(TypeError, match="'dict'"):
        Timesheet.from_dict([("date", "2025-06-02")])


# ----- round trip over every control character ----------------------------

TEXT = st.text(st.characters(max_codepoint=0x7F) | st.characters(exclude_categories=["Cs"]),
               max_size=12)


CONTROLS = "".join(map(chr, range(0x20))) + "\x7f"


@settings(max_examples=150, deadline=None)
@example(title=CONTROLS, note=CONTROLS[::-1], actor={CONTROLS: CONTROLS},
         signatures={CONTROLS: {CONTROLS: CONTROLS}})
@given(title=TEXT, note=TEXT, actor=st.dictionaries(TEXT, TEXT, max_size=3),
       signatures=st.dictionaries(TEXT, st.dictionaries(TEXT, TEXT, max_size=2), max_size=2))
def test_plain_form_round_trips_texts_with_control_characters(title, note, actor, signatures):
    sheet = timesheet(actor=actor, signatures=signatures,
                      timeline=[session(title=title, note=note)])
    form = sheet.submittable_timesheet().canonical_form()
    back = Timesheet.from_dict(plain(sheet))
    assert back.submittable_timesheet().canonical_form() == form
    assert (back.actor, back.signatures) == (actor, signatures)
    assert (back.timeline[0].title, back.timeline[0].note) == (title, note)
