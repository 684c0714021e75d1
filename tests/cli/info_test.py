#!/usr/bin/env python3
"""`tessimar info` (and `plot` where it reads the same way) through the real program, on files
built here byte by byte:

- paths that are not regular files (a FIFO with no writer, a directory, a missing file): a prompt
  error, exit 1, one line that names the file once, under a time bound that a blocking open
  would overrun;
- words too many, listed in the order they were given;
- INFO texts, cue labels and a file name that hold escape sequences, other control characters,
  C1 controls, UTF-8 text ("°", Cyrillic, CJK, an emoji) and ill-formed UTF-8: the text form
  shows them escaped, compared with an escaping written here over Python's own UTF-8 decoder;
  the --json form is valid UTF-8 JSON whose strings are Python's decoding with "replace";
- a cue whose dwPosition and dwSampleOffset differ: the frame shown is dwSampleOffset;
- a reproducing command with shell quoting shows its backslashes as they are;
- --json's schemaVersion and each cue's frequency as a number (or null) beside its label.

Usage: info_test.py TESSIMAR
"""
import json
import os
import struct
import subprocess
import sys
import tempfile
import time

TESSIMAR = os.path.realpath(sys.argv[1])
BOUND = 20  # s; a run that blocks is stopped here, a good one ends in milliseconds
failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def run(*args, cwd):
    """(exit status, stdout bytes, stderr bytes, seconds); status None when the bound ran out."""
    start = time.monotonic()
    try:
        p = subprocess.run([TESSIMAR, *args], cwd=cwd, capture_output=True, timeout=BOUND,
                           stdin=subprocess.DEVNULL)
        return p.returncode, p.stdout, p.stderr, time.monotonic() - start
    except subprocess.TimeoutExpired:
        return None, b"", b"", time.monotonic() - start


def chunk(cid, body):
    return cid + struct.pack("<I", len(body)) + body + (b"\0" if len(body) % 2 else b"")


def wav(info, cues, labels):
    """16-bit stereo 44.1 kHz, 1000 frames; info: [(id, text bytes)]; cues: [(id, dwPosition,
    dwSampleOffset)]; labels: {id: label bytes}."""
    fmt = struct.pack("<HHIIHH", 1, 2, 44100, 44100 * 4, 4, 16)
    data = bytes(4000)
    cue = struct.pack("<I", len(cues)) + b"".join(
        struct.pack("<II4sIII", i, pos, b"data", 0, 0, offset) for i, pos, offset in cues)
    adtl = b"adtl" + b"".join(chunk(b"labl", struct.pack("<I", i) + t + b"\0")
                              for i, t in labels.items())
    listinfo = b"INFO" + b"".join(chunk(i, t + b"\0") for i, t in info)
    body = b"WAVE" + chunk(b"fmt ", fmt) + chunk(b"data", data) + chunk(b"cue ", cue) + \
        chunk(b"LIST", adtl) + chunk(b"LIST", listinfo)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def shown(raw):
    """raw bytes as the text form shows them, written apart from the program: each ill-formed
    byte as \\xHH (Python's backslashreplace), tab, line feed and carriage return as \\t, \\n and
    \\r, other C0 controls and DEL as \\xHH, C1 controls as \\u00HH."""
    out = []
    for ch in raw.decode("utf-8", "backslashreplace"):
        o = ord(ch)
        if ch in "\t\n\r":
            out.append({"\t": "\\t", "\n": "\\n", "\r": "\\r"}[ch])
        elif o < 0x20 or o == 0x7F:
            out.append("\\x%02x" % o)
        elif 0x80 <= o <= 0x9F:
            out.append("\\u%04x" % o)
        else:
            out.append(ch)
    return "".join(out)


def controls(text):
    """The control characters in decoded output, line feeds apart."""
    return [c for c in text if c != "\n" and (ord(c) < 0x20 or 0x7F <= ord(c) <= 0x9F)]


def check_refusals(work):
    os.mkfifo(os.path.join(work, "pipe.wav"), 0o600)
    os.mkdir(os.path.join(work, "folder.wav"))
    # name, what the one line says after "tessimar CMD: NAME: "
    for name, want in [("pipe.wav", "not a regular file (a FIFO)"),
                       ("folder.wav", "not a regular file (a directory)"),
                       ("missing.wav", "No such file or directory")]:
        for cmd in (["info", name], ["info", name, "--json"], ["plot", name, "-o", "out.png"]):
            status, out, err, seconds = run(*cmd, cwd=work)
            what = " ".join(cmd)
            if status is None:
                fail("%s: still running after %d s" % (what, BOUND))
                continue
            line = "tessimar %s: %s: %s\n" % (cmd[0], name, want)
            if status != 1 or out or err.decode() != line:
                fail("%s: exit %s, %r, %r; want 1 and %r" % (what, status, out, err, line))
            if err.decode().count(name) != 1:
                fail("%s: the message names the file %d times" % (what, err.decode().count(name)))
    if os.path.exists(os.path.join(work, "out.png")):
        fail("plot wrote a picture of a file it refused")
    # Words too many: named in the order given.
    for cmd, extras in [(["info", "a.wav", "b.wav"], "argument was not expected: b.wav"),
                        (["info", "a.wav", "b.wav", "c.wav"],
                         "arguments were not expected: b.wav c.wav"),
                        (["plot", "a.wav", "b.wav", "c.wav", "-o", "x.png"],
                         "arguments were not expected: b.wav c.wav"),
                        (["export", "a.wav", "b.wav", "c.wav"],
                         "arguments were not expected: b.wav c.wav")]:
        status, out, err, _ = run(*cmd, cwd=work)
        line = "tessimar %s: The following %s (try --help)\n" % (cmd[0], extras)
        if status != 2 or err.decode() != line:
            fail("%s: exit %s, %r; want 2 and %r" % (" ".join(cmd), status, err, line))


# Texts that a terminal would act on, text that prints as itself, and ill-formed UTF-8 of each
# kind: a stray continuation byte, bytes never used (C0 C1 F5 FF), an overlong form, a surrogate,
# a code point past U+10FFFF, a sequence cut short inside the text and one cut at its end.
TEXTS = {
    b"INAM": b"title\x1b]0;retitled\x07 \x1b[2J\x1b[Hcleared",
    b"ISBJ": b"25 \xc2\xb0C \xe2\x80\x93 \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 "
             b"\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb5 C:\\x1b path",
    b"IKEY": b"tab\there\nline\rback\x7fdel\x01\x1f \xc2\x9b31m \xc2\x85 end",
    b"IART": b"\x80 \xc0\xaf \xc1\xbf \xf5\x80 \xff\xfe \xe0\x80\xaf \xed\xa0\x80 "
             b"\xf4\x90\x80\x80 \xe2\x82x \xf0\x9f\x8e\xe2\x82",
}
LABELS = {1: b"\x1b[31mred\x1b[0m", 2: b"phase +45\xc2\xb0", 3: b"\xe4\xb8\xad\xe6\x96\x87\xff"}
# id, dwPosition, dwSampleOffset: the two fields differ, the frame is dwSampleOffset.
CUES = [(1, 7777, 100), (2, 0, 250), (3, 999, 3)]
NAME = "t\x1b[31m\x07name\n.wav"


def check_texts(work):
    path = os.path.join(work, NAME)
    with open(path, "wb") as f:
        f.write(wav(list(TEXTS.items()), CUES, LABELS))
    status, out, err, _ = run("info", NAME, cwd=work)
    text = out.decode("utf-8", "replace")
    if status != 0 or err:
        fail("info: exit %s, %r" % (status, err))
    try:
        out.decode("utf-8")
    except UnicodeDecodeError as e:
        fail("info: output is not UTF-8: %s" % e)
    if controls(text):
        fail("info: raw control characters on standard output: %r" % controls(text))
    want = ["file:     " + shown(NAME.encode())]
    want += ["%s:     %s" % (i.decode(), shown(t)) for i, t in TEXTS.items()]
    want += ["cues:     3"]
    want += ["  %4u  %10.3f s  frame %9u  %s" % (i, offset / 44100, offset, shown(LABELS[i]))
             for i, _, offset in CUES]
    missing = [line for line in want if line not in text.split("\n")]
    if missing:
        fail("info: no lines %s in:\n%s" % ("\n".join(map(repr, missing)), text))

    status, out, err, _ = run("info", NAME, "--json", cwd=work)
    if status != 0 or err:
        fail("info --json: exit %s, %r" % (status, err))
    try:
        doc = json.loads(out.decode("utf-8"))
    except (UnicodeDecodeError, ValueError) as e:
        fail("info --json: not UTF-8 JSON (%s): %r" % (e, out))
        return
    if controls(out.decode()):
        fail("info --json: raw control characters: %r" % controls(out.decode()))
    if doc["file"] != NAME:
        fail("info --json: file %r" % doc["file"])
    for i, t in TEXTS.items():
        if doc["info"].get(i.decode()) != t.decode("utf-8", "replace"):
            fail("info --json: %s is %r, want %r" % (i, doc["info"].get(i.decode()),
                                                     t.decode("utf-8", "replace")))
    got = [(c["id"], c["frame"], c["label"]) for c in doc["cues"]]
    wanted = [(i, offset, LABELS[i].decode("utf-8", "replace")) for i, _, offset in CUES]
    if got != wanted:
        fail("info --json: cues %r, want %r" % (got, wanted))


def check_json_layout(work):
    """--json's schemaVersion (1, first) and each cue's frequency as a number: the number the
    label names before " Hz" ("1000.000 Hz", "marker 2052 Hz"), null for labels that name none
    or that are not a plain decimal before " Hz"."""
    labels = {1: b"1000.000 Hz", 2: b"marker 2052 Hz", 3: b"impulse 1", 4: b"phase +45\xc2\xb0",
              5: b"43.089 Hz", 6: b"1e3 Hz", 7: b" Hz", 8: b"-5 Hz", 9: b"0.5 Hz"}
    want = {1: 1000.0, 2: 2052, 3: None, 4: None, 5: 43.089, 6: None, 7: None, 8: None, 9: 0.5}
    path = os.path.join(work, "labels.wav")
    with open(path, "wb") as f:
        f.write(wav([], [(i, 0, 10 * i) for i in labels], labels))
    status, out, err, _ = run("info", "labels.wav", "--json", cwd=work)
    if status != 0:
        fail("info --json labels.wav: exit %s, %r" % (status, err))
        return
    if not out.startswith(b'{"schemaVersion":1,'):
        fail("info --json: does not start with schemaVersion 1: %r" % out[:40])
    doc = json.loads(out)
    got = {c["id"]: c["frequencyHz"] for c in doc["cues"]}
    if got != want or any(type(got[i]) is not type(want[i]) for i in want):
        fail("info --json: frequencies %r, want %r" % (got, want))
    # The fields that were there before stay, with their meaning.
    for key in ("file", "format", "frames", "seconds", "dataOffset", "dataBytes", "info", "cues",
                "loops", "command"):
        if key not in doc:
            fail("info --json: no %s" % key)


def check_command(work):
    # The reproducing command's quoting of a name with a quote in it keeps its backslashes.
    name = "it's.wav"
    status, _, err, _ = run("export", name, "-q", "--seconds", "0.05", "--describe", cwd=work)
    if status != 0:
        fail("export %s: %s" % (name, err))
        return
    _, out, _, _ = run("info", name, cwd=work)
    line = [x for x in out.decode().split("\n") if x.startswith("command:  ")]
    if not line or not line[0].startswith("command:  tessimar export 'it'\\''s.wav' --speed"):
        fail("info: command line %r" % line)


with tempfile.TemporaryDirectory(prefix="tessimar-info-") as work:
    check_refusals(work)
    check_texts(work)
    check_json_layout(work)
    check_command(work)

if failures:
    print("info: %d failures" % len(failures))
    sys.exit(1)
print("info: all cases passed")
