"""Mutations for inputs of text formats, drawn from a pool of inputs that parsed.

The extension is built without coverage instrumentation, so libFuzzer cannot
tell which inputs are worth keeping; the pool keeps every input a reader
accepted and mutates those, so mutants stay close to valid files.
"""
import random

# Tokens of the formats read: TOML and JSON syntax, keys and values of the
# ledger's files, and characters that have broken hand-written parsers.
TOKENS = [
    b"=", b" = ", b"\n", b"\r\n", b"\t", b"#", b"[", b"]", b"[[", b"]]", b"{", b"}", b",",
    b":", b'"', b"'", b'"""', b"'''", b"\\", b"\\u0000", b"\\U0010FFFF", b"\\n", b"\\x",
    b"\x00", b"\x7f", b"\xef\xbb\xbf", b"\xc3", b"\xe2\x80\xa8", b"\xf0\x9f\x98\x80",
    b"true", b"false", b"null", b"nan", b"inf", b"-inf", b"-0", b"+1", b"0x1F", b"0o7",
    b"0b1", b"1_000", b"1e308", b"1e-400", b"9223372036854775808", b"-9223372036854775809",
    b"00:00", b"23:59", b"24:00", b"09:00:60", b"2025-06-02", b"0000-01-01", b"9999-12-31",
    b"2025-02-29", b"2025-06-02T09:00:00Z", b"2025-06-02T09:00:00+14:00", b"1979-05-27 07:32",
    b"[[session]]", b"[connection]", b"[vocabulary]", b"[[vocabulary_mapping]]", b"[[hints]]",
    b"version", b"date", b"timezone", b"start", b"end", b"title", b"role", b"impact", b"mode",
    b"subject", b"trackers", b"note", b"reflection", b"reflection_score", b"duration",
    b"source", b"valid_from", b"valid_until", b"roles", b"modes", b"impacts", b"subjects",
    b"id", b"plugin", b"pattern", b"field", b"(?P<name>", b"(a*)*", b"{client|lowercase}",
    b"{", b"|", b"UTC", b"Europe/London", b"America/Santiago", b"../", b"Etc/GMT+14",
    b"audience_id", b"log_hash", b"submitted_at", b"submission_status", b"signatures",
    b"actor", b"compiled", b"timeline", b"meta", b"ed25519:", b"failed", b"success",
    b"today", b"yesterday", b"tomorrow", b"last", b"next", b"monday", b"ago", b"in", b"days",
    b"weeks", b"months", b"years", b"pm", b"am", b"noon", b"midnight", b"at", b"~", b"!=",
]

INTERESTING_NUMBERS = [b"0", b"-1", b"1", b"59", b"60", b"255", b"256", b"65535", b"2147483647",
                       b"2147483648", b"4294967296", b"-2147483649", b"99999999999999999999"]


def _span(rng, data):
    start = rng.randrange(len(data) + 1)
    return start, min(len(data), start + rng.randrange(1, 32))


def flip_bit(rng, data, pool):
    if not data:
        return data
    i = rng.randrange(len(data))
    return data[:i] + bytes([data[i] ^ (1 << rng.randrange(8))]) + data[i + 1:]


def set_byte(rng, data, pool):
    i = rng.randrange(len(data) + 1)
    return data[:i] + bytes([rng.randrange(256)]) + data[i + 1:]


def delete_span(rng, data, pool):
    start, end = _span(rng, data)
    return data[:start] + data[end:]


def repeat_span(rng, data, pool):
    start, end = _span(rng, data)
    return data[:end] + data[start:end] * rng.randrange(1, 4) + data[end:]


def insert_token(rng, data, pool):
    i = rng.randrange(len(data) + 1)
    return data[:i] + rng.choice(TOKENS) + data[i:]


def replace_number(rng, data, pool):
    digits = [i for i, c in enumerate(data) if 48 <= c <= 57]
    if not digits:
        return insert_token(rng, data, pool)
    start = end = rng.choice(digits)
    while end < len(data) and 48 <= data[end] <= 57:
        end += 1
    return data[:start] + rng.choice(INTERESTING_NUMBERS) + data[end:]


def splice(rng, data, pool):
    other = rng.choice(pool)
    return data[:rng.randrange(len(data) + 1)] + other[rng.randrange(len(other) + 1):]


def _lines(data):
    return data.split(b"\n")


def shuffle_lines(rng, data, pool):
    lines = _lines(data)
    i, j = rng.randrange(len(lines)), rng.randrange(len(lines))
    lines[i], lines[j] = lines[j], lines[i]
    return b"\n".join(lines)


def duplicate_line(rng, data, pool):
    lines = _lines(data)
    i = rng.randrange(len(lines))
    lines.insert(rng.randrange(len(lines) + 1), lines[i])
    return b"\n".join(lines)


def drop_line(rng, data, pool):
    lines = _lines(data)
    del lines[rng.randrange(len(lines))]
    return b"\n".join(lines)


def borrow_line(rng, data, pool):
    lines, theirs = _lines(data), _lines(rng.choice(pool))
    lines.insert(rng.randrange(len(lines) + 1), rng.choice(theirs))
    return b"\n".join(lines)


MUTATIONS = [flip_bit, set_byte, delete_span, repeat_span, insert_token, insert_token,
             replace_number, splice, shuffle_lines, duplicate_line, drop_line, borrow_line]


class Pool:
    """The seeds and every input a harness accepted since, up to a bound."""

    def __init__(self, seeds, limit=4000, remembered=20000):
        self.inputs = list(seeds) or [b""]
        self.seen = set(self.inputs)
        self.limit = limit
        # Telling repeats apart is best effort: a fast target accepts
        # millions of inputs, too many to remember them all.
        self.remembered = remembered
        self.unrun = list(self.inputs)  # each seed is tried once as it is

    def keep(self, data):
        if data in self.seen:
            return
        if len(self.seen) >= self.remembered:
            self.seen = set(self.inputs)
        self.seen.add(data)
        if len(self.inputs) < self.limit:
            self.inputs.append(data)
        else:
            self.inputs[random.randrange(len(self.inputs))] = data

    def mutate(self, data, max_size, seed):
        if self.unrun:
            return self.unrun.pop()[:max_size]
        rng = random.Random(seed)
        # libFuzzer's own input is rarely better than the pool without coverage.
        current = bytes(data) if rng.random() < 0.1 else rng.choice(self.inputs)
        for _ in range(rng.randrange(1, 5)):
            current = rng.choice(MUTATIONS)(rng, current, self.inputs)
        return current[:max_size]
