import datetime as dt
import inspect
import json
import subprocess
import sys
from zoneinfo import ZoneInfo

import pytest

import drev_core

Toy = drev_core.models.Toy
PARIS = ZoneInfo("Europe/Paris")


def test_word_hello_and_toy():
    toy = Toy("a")
    assert toy.word == "a" and toy.hello() == "a"
    other = toy.toy("b")
    assert isinstance(other, Toy) and other.word == "b" and toy.word == "a"
    with pytest.raises(TypeError):
        Toy(1)


@pytest.mark.parametrize("name, signature", [
    ("hello", "(self, /)"),
    ("toy", "(self, /, word)"),
    ("do_a_datetime", "(self, /, datetime)"),
    ("add_days", "(self, /, datetime, days)"),
])
def test_signatures(name, signature):
    assert str(inspect.signature(getattr(Toy, name))) == signature
    assert str(inspect.signature(Toy)) == "(word)"


def test_equality_prints_once_per_comparison(capsys):
    assert Toy("a") == Toy("a")
    assert capsys.readouterr().out == "I'm __eq__ing!\n"
    assert Toy("a") != Toy("b")
    assert (Toy("a") == "a") is False
    with pytest.raises(TypeError):
        Toy("a") < Toy("b")


def test_hash_is_siphash13_of_the_word_and_a_terminator(capsys):
    words = ["", "a", "hello", "seven77", "eight888", "nine99999", "é ünïcödé", "x" * 100]
    # The interpreter hashes bytes with SipHash-1-3 too; with PYTHONHASHSEED=0 its keys are zero.
    reference = subprocess.run(
        [sys.executable, "-c",
         "import json, sys; print(json.dumps([hash(w.encode() + b'\\xff') "
         "for w in json.loads(sys.argv[1])]))", json.dumps(words)],
        env={"PYTHONHASHSEED": "0"}, capture_output=True, text=True, check=True)
    expected = json.loads(reference.stdout)
    assert [hash(Toy(word)) for word in words] == expected
    assert capsys.readouterr().out == "I'm hashing!\n" * len(words)


def test_do_a_datetime():
    toy = Toy("t")
    assert toy.do_a_datetime(dt.datetime(2025, 1, 15, 10, tzinfo=PARIS)) == "2025-01-15 10:00:00 CET"
    assert toy.do_a_datetime(
        dt.datetime(2025, 7, 1, 8, 30, 5, 250000, tzinfo=PARIS)) == "2025-07-01 08:30:05.250 CEST"
    with pytest.raises(TypeError):
        toy.do_a_datetime("2025-01-15")
    with pytest.raises(ValueError, match="Expected timezone-aware datetime"):
        toy.do_a_datetime(dt.datetime(2025, 1, 15))


def test_add_days_counts_elapsed_time_across_daylight_saving():
    moved = Toy("t").add_days(dt.datetime(2025, 3, 29, 12, tzinfo=PARIS), 1)
    assert moved == dt.datetime(2025, 3, 30, 13, tzinfo=PARIS)
    assert moved.hour == 13 and moved.tzinfo == PARIS
    back = Toy("t").add_days(moved, -1)
    assert back == dt.datetime(2025, 3, 29, 12, tzinfo=PARIS)


@pytest.mark.parametrize("start, days", [
    (dt.datetime(2025, 1, 1, tzinfo=PARIS), 10**6),
    (dt.datetime(2025, 1, 1, tzinfo=PARIS), 10**12),
    (dt.datetime(2025, 1, 1, tzinfo=PARIS), -(10**6)),
    # Lands within the zone's offset of the last instant there is: the local reading would not fit.
    (dt.datetime(2261, 12, 31, 23, 59, tzinfo=ZoneInfo("Pacific/Kiritimati")), 101),
])
def test_add_days_out_of_range(start, days):
    with pytest.raises(ValueError, match=r"^Inner error: "):
        Toy("t").add_days(start, days)
