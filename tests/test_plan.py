"""The Python Plan class: construction, views, dict forms and TOML text."""
import collections.abc
import datetime as dt
import inspect
import tomllib

import pytest
from hypothesis import given, settings, strategies as st

import drev_core

Plan = drev_core.models.Plan
MARCH = dt.date(2025, 3, 1)


@pytest.fixture
def plan():
    return Plan("work", MARCH, dt.date(2025, 12, 31), roles=["dev", "lead"], modes=["focus"],
                subjects=["api"], trackers={"ABC-1": "Billing", "x y": 'Say "hi"'}).with_hints([
        {"title": "Standup", "role": "work:lead", "trackers": ["work:ABC-1", "work:x y"]},
        {"title": "Solo", "mode": None, "ignored": 1},
    ])


def test_a_plan_of_source_and_date_alone_is_empty():
    plan = Plan("local", MARCH)
    assert (plan.source, plan.valid_from, plan.valid_until) == ("local", MARCH, None)
    assert plan.roles == plan.modes == plan.impacts == plan.subjects == plan.hints == []
    assert plan.trackers == {}
    assert plan.id() == "local"
    assert plan.to_toml() == 'source = "local"\nvalid_from = "2025-03-01"\n'
    assert plan.as_dict() == {"source": "local", "valid_from": "2025-03-01"}


def test_aliases_extend_their_lists():
    plan = Plan("s", MARCH, modes=["a"], actions=["b"], impacts=("c",), objectives=["d"])
    assert plan.modes == ["a", "b"]
    assert plan.impacts == ["c", "d"]


def test_compact_text_and_dict_forms(plan):
    assert plan.to_toml() == (
        'source = "work"\nvalid_from = "2025-03-01"\nvalid_until = "2025-12-31"\n'
        'roles = ["dev", "lead"]\nmodes = ["focus"]\nsubjects = ["api"]\n'
        '\n[trackers]\nABC-1 = "Billing"\n"x y" = \'Say "hi"\'\n'
        '\n[[hints]]\ntitle = "Standup"\nrole = "work:lead"\ntrackers = ["work:ABC-1", "work:x y"]\n'
        '\n[[hints]]\ntitle = "Solo"\n')
    as_dict = plan.as_dict()
    assert list(as_dict) == ["source", "valid_from", "valid_until", "roles", "modes", "subjects",
                             "trackers", "hints"]
    assert as_dict["hints"] == [
        {"title": "Standup", "role": "work:lead", "trackers": ["work:ABC-1", "work:x y"]},
        {"title": "Solo"},
    ]
    assert tomllib.loads(plan.to_toml()) == as_dict


def test_hints_property_carries_every_key_in_its_own_order(plan):
    first, second = plan.hints
    assert list(first) == ["title", "role", "subject", "impact", "mode", "trackers"]
    assert second == {"title": "Solo", "role": None, "subject": None, "impact": None,
                      "mode": None, "trackers": []}


def test_with_hints_takes_any_mapping(plan):
    class Hint(collections.abc.Mapping):
        def __init__(self, **items):
            self.items = items

        def __getitem__(self, key):
            return self.items[key]

        def __iter__(self):
            return iter(self.items)

        def __len__(self):
            return len(self.items)

    hints = plan.with_hints([Hint(title="t", role="r")]).hints
    assert (hints[0]["title"], hints[0]["role"]) == ("t", "r")


@pytest.mark.parametrize("text", ["0000-01-01", "-001-01-01", "+12025-03-01"])
def test_plan_dates_keep_to_the_years_of_file_names(text):
    class Odd:
        def isoformat(self):
            return text

    with pytest.raises(ValueError, match="out of range|invalid characters|trailing"):
        Plan.from_dict({"source": "x", "valid_from": text})
    with pytest.raises(ValueError):
        Plan("x", Odd())


def test_with_hints_replaces_and_leaves_the_original(plan):
    assert plan.with_hints([]).hints == []
    assert len(plan.hints) == 2
    assert plan.with_hints([{"title": "Only"}]).hints[0]["title"] == "Only"


def test_from_dict_reads_back_as_dict_without_hints(plan):
    again = Plan.from_dict(plan.as_dict())
    assert again.as_dict() == {k: v for k, v in plan.as_dict().items() if k != "hints"}


@pytest.mark.parametrize("data, expected", [
    ({"actions": ["a"], "objectives": ["o"]}, {"modes": ["a"], "impacts": ["o"]}),
    ({"modes": "not a list", "actions": ["a"]}, {"modes": ["a"]}),
    ({"roles": "abc", "subjects": [1], "trackers": {"a": 1}}, {}),
    ({"roles": ("t",), "trackers": []}, {"roles": ["t"]}),
])
def test_from_dict_falls_back_quietly_for_lists(data, expected):
    plan = Plan.from_dict({"source": "s", "valid_from": "2025-03-01", **data})
    assert plan.as_dict() == {"source": "s", "valid_from": "2025-03-01", **expected}


@pytest.mark.parametrize("data, error, message", [
    ({"valid_from": "2025-03-01"}, KeyError, "'source'"),
    ({"source": "s"}, KeyError, "'valid_from'"),
    ({"source": 1, "valid_from": "2025-03-01"}, TypeError,
     "invalid type for 'source': expected str, got int"),
    ({"source": "s", "valid_from": MARCH}, TypeError,
     "invalid type for 'valid_from': expected str, got datetime.date"),
    ({"source": "s", "valid_from": "2025-3-01x"}, ValueError, "trailing input"),
    ({"source": "s", "valid_from": "2025-03-01", "valid_until": None}, TypeError,
     "invalid type for 'valid_until': expected str, got NoneType"),
    ({"source": "s", "valid_from": "2025-03-01", "valid_until": "2025-02-30"}, ValueError,
     "no possible date and time matching input"),
])
def test_from_dict_errors(data, error, message):
    with pytest.raises(error) as raised:
        Plan.from_dict(data)
    assert str(raised.value) == message


@pytest.mark.parametrize("call, error, message", [
    (lambda: Plan("s", "2025-03-01"), AttributeError, "'str' object has no attribute 'isoformat'"),
    (lambda: Plan("s", dt.datetime(2025, 3, 1)), ValueError, "trailing input"),
    (lambda: Plan("s", MARCH, dt.datetime(2025, 3, 1, 9)), ValueError, "trailing input"),
    (lambda: Plan(1, MARCH), TypeError, "argument 'source': expected str, got int"),
    (lambda: Plan("s", MARCH, roles="dev"), TypeError,
     "argument 'roles': expected a sequence of str, got str"),
    (lambda: Plan("s", MARCH, trackers={"a": 1}), TypeError,
     "argument 'trackers': expected a dict of str to str"),
    (lambda: Plan("s", MARCH, trackers=[("a", "b")]), TypeError,
     "argument 'trackers': expected dict, got list"),
    (lambda: Plan.from_dict([]), TypeError, "argument 'data': expected dict, got list"),
])
def test_constructor_and_from_dict_argument_errors(call, error, message):
    with pytest.raises(error) as raised:
        call()
    assert str(raised.value) == message


@pytest.mark.parametrize("hints, error, message", [
    ([{"role": "r"}], ValueError, "missing field `title` in hint 1"),
    ([{"title": "a"}, {"title": 2}], ValueError,
     "invalid type for field `title` in hint 2: expected str, got int"),
    ([{"title": "a", "role": 1}], ValueError,
     "invalid type for field `role` in hint 1: expected str or None, got int"),
    ([{"title": "a", "trackers": "x"}], ValueError,
     "invalid type for field `trackers` in hint 1: expected a sequence of str, got str"),
    ([{"title": "a", "trackers": ["x", 1]}], ValueError,
     "invalid type for field `trackers` in hint 1 item 1: expected str, got int"),
    ([3], ValueError, "invalid type for hint 1: expected a mapping, got int"),
    ([[("title", "a")]], ValueError, "invalid type for hint 1: expected a mapping, got list"),
    ("title", TypeError, "argument 'hints': expected a sequence of mappings, got str"),
])
def test_with_hints_errors(plan, hints, error, message):
    with pytest.raises(error) as raised:
        plan.with_hints(hints)
    assert str(raised.value) == message


@pytest.mark.parametrize("source, text", [
    ("local", 'Plan(source="local", valid_from=2025-03-01)'),
    ('a"b\\c\n', 'Plan(source="a\\"b\\\\c\\n", valid_from=2025-03-01)'),
])
def test_repr_quotes_the_source(source, text):
    plan = Plan(source, MARCH)
    assert repr(plan) == str(plan) == text


@pytest.mark.parametrize("source, plan_id", [
    ("My Source!", "my-source"), ("Ünïcode Team", "unicode-team"), ("--a--b--", "a-b"),
    ("???", ""),
])
def test_id_is_the_slug_of_the_source(source, plan_id):
    assert Plan(source, MARCH).id() == plan_id


def test_text_signatures_and_no_equality():
    assert Plan.with_hints.__text_signature__ == "($self, hints)"
    assert str(inspect.signature(Plan.from_dict)) == "(data)"
    assert [Plan.id.__text_signature__, Plan.to_toml.__text_signature__] == ["($self)", "($self)"]
    assert Plan.__text_signature__.startswith("(source, valid_from, valid_until=None, roles=...")
    assert Plan("s", MARCH) != Plan("s", MARCH)
    with pytest.raises(AttributeError):
        Plan("s", MARCH).source = "t"


texts = st.text(max_size=12)
text_lists = st.lists(texts, max_size=3)
optional_texts = st.none() | texts
hint_dicts = st.fixed_dictionaries({"title": texts}, optional={
    "role": optional_texts, "impact": optional_texts, "mode": optional_texts,
    "subject": optional_texts, "trackers": text_lists})
dates = st.dates(min_value=dt.date(1000, 1, 1))


@settings(max_examples=300, deadline=None)
@given(source=texts, valid_from=dates, valid_until=st.none() | dates, roles=text_lists,
       modes=text_lists, impacts=text_lists, subjects=text_lists,
       trackers=st.dictionaries(texts, texts, max_size=3), hints=st.lists(hint_dicts, max_size=2))
def test_toml_text_reads_back_with_an_independent_reader(source, valid_from, valid_until, roles,
                                                         modes, impacts, subjects, trackers, hints):
    plan = Plan(source, valid_from, valid_until, roles, modes, impacts, subjects,
                trackers).with_hints(hints)
    text = plan.to_toml()
    read = tomllib.loads(text)
    assert read == plan.as_dict()
    again = Plan.from_dict(read).with_hints(read.get("hints", []))
    assert again.to_toml() == text
