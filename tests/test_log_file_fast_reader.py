"""The fast log file reader gives the general reader's log wherever it accepts
a text: written logs and hand-edited variants of them."""
import re

from hypothesis import given, settings
from hypothesis import strategies as st

import drev_core
from test_log_file_properties import awkward_text, logs

read_both = drev_core._read_log_file_both


def described(log):
    """Everything a log holds, zones and offsets included."""
    return (log.date, str(log.timezone), [
        (s.id, s.title, s.role, s.impact, s.mode, s.subject, s.trackers, s.start,
         str(s.start.tzinfo), s.start.utcoffset(), s.end, s.end and str(s.end.tzinfo),
         s.note, s.reflection_score, s.reflection)
        for s in log.timeline])


def key_lines(text):
    return [i for i, line in enumerate(text.split("\n")) if re.match(r"^\w+ *= ", line)]


def on_a_key_line(draw, text, change):
    lines = text.split("\n")
    candidates = key_lines(text)
    if not candidates:
        return text
    index = draw(st.sampled_from(candidates))
    lines[index] = change(lines[index])
    return "\n".join(lines)


def literal_string(line):
    key, _, value = line.partition("=")
    inner = value.strip()
    if inner.startswith('"') and inner.endswith('"') and "\\" not in inner and "'" not in inner:
        return f"{key}= '{inner[1:-1]}'"
    return line


def unicode_escape(line):
    match = re.search(r'"([^"\\])', line)
    if not match:
        return line
    return line[:match.start(1)] + f"\\u{ord(match.group(1)):04X}" + line[match.end(1):]


# Edits people make by hand, and damage that no writer makes.
EDITS = {
    "comment line": lambda draw, text: on_a_key_line(
        draw, text, lambda line: "# " + draw(awkward_text).replace("\n", " ") + "\n" + line),
    "trailing comment": lambda draw, text: on_a_key_line(
        draw, text, lambda line: line + "   # " + draw(awkward_text).replace("\n", " ")),
    "indent": lambda draw, text: on_a_key_line(draw, text, lambda line: "\t  " + line),
    "literal string": lambda draw, text: on_a_key_line(draw, text, literal_string),
    "unicode escape": lambda draw, text: on_a_key_line(draw, text, unicode_escape),
    "duplicate key": lambda draw, text: on_a_key_line(draw, text, lambda line: line + "\n" + line),
    "swap lines": lambda draw, text: swap_key_lines(draw, text),
    "inline table": lambda draw, text: on_a_key_line(
        draw, text, lambda line: line.split("=")[0] + '= { a = "b" }'),
    "array": lambda draw, text: on_a_key_line(
        draw, text, lambda line: line.split("=")[0] + '= ["a", "b",]  # x'),
    "number": lambda draw, text: on_a_key_line(
        draw, text, lambda line: line.split("=")[0] + "= " + draw(
            st.sampled_from(["+3", "3.0", "0x3", "03", "1_000", "-0", "12", "9" * 19, "true"]))),
    "crlf": lambda draw, text: text.replace("\n", "\r\n"),
    "bom": lambda draw, text: "\ufeff" + text,
    "header": lambda draw, text: text.replace("[[session]]", draw(st.sampled_from(
        ["[[timeline]]", "[session]", "[[ session ]]", "[[session]] # s", "[[session]]x"])), 1),
    "root key": lambda draw, text: text.replace("version", draw(
        st.sampled_from(["session", "timeline", "a.b", '"version"'])), 1),
    "splice": lambda draw, text: splice(draw, text),
}


def swap_key_lines(draw, text):
    lines = text.split("\n")
    candidates = key_lines(text)
    if len(candidates) < 2:
        return text
    first, second = draw(st.permutations(candidates))[:2]
    lines[first], lines[second] = lines[second], lines[first]
    return "\n".join(lines)


def splice(draw, text):
    cut = draw(st.integers(min_value=0, max_value=len(text)))
    removed = draw(st.integers(min_value=0, max_value=8))
    inserted = draw(st.text(alphabet=st.sampled_from('"\\[]={}#\n\r.:\x00 -+aZ9\'\t'),
                            max_size=6))
    return text[:cut] + inserted + text[cut + removed:]


@st.composite
def log_texts(draw):
    log = draw(logs())
    names = {tracker: draw(awkward_text) for s in log.timeline for tracker in s.trackers[:1]}
    text = log.to_log_file(names)
    edits = draw(st.lists(st.sampled_from(sorted(EDITS)), max_size=3))
    for edit in edits:
        text = EDITS[edit](draw, text)
    return text, edits


@settings(max_examples=600, deadline=None)
@given(case=log_texts())
def test_the_fast_reader_agrees_with_the_general_reader(case):
    text, edits = case
    fast, general = read_both(text)
    if not edits:
        assert fast is not None, "the fast reader takes what the writer writes"
    if fast is not None:
        assert not isinstance(general, str), general
        assert described(fast) == described(general)


def test_texts_the_fast_reader_leaves_to_the_general_reader():
    written = drev_core.models.Log.from_dict(
        {"date": "2025-03-04", "timezone": "Europe/London", "session": []})
    base = written.to_log_file({}) + "\n"
    for text in [base.replace("\n", "\r\n"), "\ufeff" + base, base + "x = 1.5\n",
                 base + "[[session]]\nstart = '09:00'\n",
                 # Thousands of keys: the fast reader's lookups are linear.
                 base + "".join(f"k{i} = 1\n" for i in range(65)),
                 base + '[[session]]\nstart = "09:00"\n' + "".join(f"k{i} = 1\n" for i in range(64))]:
        fast, general = read_both(text)
        assert fast is None and not isinstance(general, str)
