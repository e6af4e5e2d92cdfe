#!/usr/bin/python3
"""The settings' JSON reader against Python's json module, a strict reader
of RFC 8259, on texts made from JSON values and broken at random: each text
the one takes as JSON the other takes too, and of the same kind at the top.
Python's json takes a lone surrogate and NaN, which the settings refuse,
and reads on past a depth at which the settings stop: those are told apart.

Usage: json_reader_test.py VERDICTS [COUNT] [SEED]"""
import json
import random
import struct
import subprocess
import sys

MAX_DEPTH = 8  # the object at the top and 7 levels of values in it


def python_verdict(data):
    if data.startswith(b"\xef\xbb\xbf"):
        data = data[3:]  # a byte order mark, which both may ignore
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        return "not"
    try:
        value = json.loads(text, parse_constant=lambda c: int("not a number: " + c))
    except RecursionError:
        return None
    except ValueError:
        return "not"
    depth, lone = 0, False
    todo = [(value, 1)]
    while todo:
        v, d = todo.pop()
        if isinstance(v, (dict, list)):
            depth = max(depth, d)
            items = list(v.items()) if isinstance(v, dict) else [(None, e) for e in v]
            for k, e in items:
                todo.append((e, d + 1))
                if k is not None:
                    todo.append((k, d))
        elif isinstance(v, str):
            try:
                v.encode("utf-8")
            except UnicodeEncodeError:
                lone = True
    if lone:
        return "char"
    if depth > MAX_DEPTH:
        return "deep"
    return "object" if isinstance(value, dict) else "other"


def agree(ours, theirs):
    if theirs == "not":
        return ours in ("not", "char", "deep")  # refused, whatever it met first
    if theirs in ("char", "deep"):
        return ours in ("char", "deep")
    return ours == theirs


def random_string(rng):
    pieces = ["a", "Z", " ", "\\", '"', "/", "\t", "\n", "\x7f", "\x00", "\x1b", "é", "☺",
              "\U0001f600", "\ud83d", "\ude00", "\u2028", "F1", "Alt v"]
    return "".join(rng.choice(pieces) for _ in range(rng.randrange(6)))


def random_value(rng, depth=0):
    kind = rng.randrange(9 if depth < 10 else 5)
    if kind == 0:
        return rng.choice([0, -0, 1, -1, 255, 2**63, -(2**63) - 1, 10**30])
    if kind == 1:
        return rng.choice([0.5, -1.5e3, 1e300, 31.0])
    if kind == 2:
        return rng.choice([True, False, None])
    if kind in (3, 4):
        return random_string(rng)
    if kind in (5, 6):
        return [random_value(rng, depth + 1) for _ in range(rng.randrange(4))]
    keys = ["hot_key", "help_file", "menu_entries", "", "a\tb", "\ud83d"]
    return {rng.choice(keys) + random_string(rng): random_value(rng, depth + 1)
            for _ in range(rng.randrange(4))}


# Bytes a broken text may gain: JSON's own, and what JSON does not allow.
BITS = [b"{", b"}", b"[", b"]", b'"', b":", b",", b"\\", b"\\u", b"\\ud83d", b"\\ude00",
        b"\\U0041", b"0", b"01", b"-", b".", b"e", b"1e", b"true", b"nul", b"NaN", b" ",
        b"\t", b"\n", b"\r", b"\x0b", b"\x00", b"\x7f", b"\xc3\xa9", b"\xc3", b"\xff",
        b"\xed\xa0\x80", b"\xef\xbb\xbf", b"'", b"#", b"\xc2\xa0"]


def random_text(rng):
    value = random_value(rng)
    for _ in range(rng.randrange(5, 10) if rng.random() < 0.1 else 0):
        value = [value]  # about the depth where the settings stop
    if rng.random() < 0.7:
        value = {"hot_key": "F2", "x": value}
    data = json.dumps(value, ensure_ascii=rng.random() < 0.5,
                      indent=rng.choice([None, 0, 2])).encode("utf-8", "surrogatepass")
    if rng.random() < 0.2 and b"\xed" in data:
        return data  # a raw surrogate in UTF-8, which is none
    for _ in range(rng.randrange(4)):
        at = rng.randrange(len(data) + 1)
        cut = rng.randrange(3) if rng.random() < 0.5 else 0
        data = data[:at] + (rng.choice(BITS) if rng.random() < 0.8 else b"") + data[at + cut:]
    return data


def main():
    verdicts = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    texts = [b"", b" ", b"{}", b"[]", b"1", b"-0", b"null", b'"x"', b"\xef\xbb\xbf{}",
             b'{"a":"\\ud83d\\ude00"}', b'{"a":"\\ud83d"}', b'{"a":"\\ud83d\\u0041"}',
             b'{"a":"\x7f"}', b'{"a":"\t"}', b'{"a":1e400}', b'{"a":NaN}', b'{"a":[[[[[[[1]]]]]]]}',
             b'{"a":[[[[[[[[1]]]]]]]]}', b'{"a":1,"a":2}', b"{hot_key:1}"]
    texts += [random_text(rng) for _ in range(count)]
    feed = b"".join(struct.pack("<I", len(t)) + t for t in texts)
    ours = subprocess.run([verdicts], input=feed, stdout=subprocess.PIPE, check=True)
    ours = ours.stdout.decode().split()
    if len(ours) != len(texts):
        print("the reader gave %d verdicts for %d texts" % (len(ours), len(texts)))
        return 1
    wrong, kinds = 0, {}
    for text, mine in zip(texts, ours):
        theirs = python_verdict(text)
        if theirs is None:
            continue
        kinds[theirs] = kinds.get(theirs, 0) + 1
        if not agree(mine, theirs):
            wrong += 1
            if wrong <= 10:
                print("settings: %s, Python: %s: %r" % (mine, theirs, text[:200]))
    print("texts by Python's verdict:", kinds, "; disagreements:", wrong)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
