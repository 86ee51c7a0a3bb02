import inspect

import pytest

import drev_core

Filter = drev_core.Filter


@pytest.mark.parametrize("text, field, operator, value", [
    ("ROLE = engineer ", "role", "=", "engineer"),
    ("role=", "role", "=", ""),
    ("alias~Plan", "title", "~", "Plan"),
    ("Objective!=x", "impact", "!=", "x"),
    ("action=a=b", "mode", "=", "a=b"),
    ("note!=a~b", "note", "!=", "a~b"),
    ("subject = x~y", "subject", "=", "x~y"),
])
def test_parse(text, field, operator, value):
    parsed = Filter.parse(text)
    assert (parsed.field(), parsed.operator(), parsed.value()) == (field, operator, value)


@pytest.mark.parametrize("text, message", [
    ("engineer", "Invalid filter format: engineer"),
    ("roles=x", "Invalid field: roles"),
    (" colour ~ red", "Invalid field: colour"),
    ("title~a=b", "Invalid field: title~a"),
])
def test_parse_errors(text, message):
    with pytest.raises(ValueError) as caught:
        Filter.parse(text)
    assert str(caught.value) == message


def test_repr_inserts_texts_unescaped():
    assert repr(Filter.parse("title~it's")) == "Filter(field='title', operator='~', value='it's')"


def test_class_surface():
    with pytest.raises(TypeError):
        Filter()
    with pytest.raises(TypeError):
        Filter.parse(5)
    assert str(inspect.signature(Filter.parse)) == "(filter_str)"
    assert Filter.field.__doc__ == "Get the field name"
    assert Filter.operator.__doc__ == "Get the operator"
    assert Filter.value.__doc__ == "Get the filter value"
    doc = Filter.parse.__doc__
    assert doc.startswith("Parse a filter from a string\n")
    for line in ["Format: key=value, key~value, or key!=value",
                 "Supported keys: title, role, impact, mode, subject, note",
                 "= : equals", "~ : contains (case-insensitive)", "!= : not equals",
                 "role=engineer", "impact~planning", "note!=standup"]:
        assert line in doc
