#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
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
- --json's schemaVersion and each cue's frequency as a number (or null) beside its label;
- RF64 files made here (sizes in ds64, a few frames; a ds64 table of other chunks' sizes, a
  described export rewritten as RF64): info, --json and plot read them, with the frames, rate and
  channels that soxi and sndfile-info read, and the RF64 layout shown; each damage (no ds64, ds64
  not first, short, its table or sizes past the end, 32-bit sizes or a frame count that disagree
  with it) is one refusal line naming the fault, the same from info, --json and plot.

Usage: info_test.py TESSIMAR
"""
import json
import os
import struct
import subprocess
import sys
import tempfile
import time

from rf64_files import to_rf64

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
    for key in ("file", "format", "container", "frames", "seconds", "dataOffset", "dataBytes", "info", "cues",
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


FFFF = 0xFFFFFFFF


def rf64(fmt, data, before=b"", after=b"", riff_field=FFFF, data_field=FFFF, riff=None,
         data_size=None, frames=None, table=(), ds64_size=None, ds64_at=0):
    """An RF64 file: "RF64", ds64 (riff, data and frame sizes, then table [(id, size)]), the
    chunks before (bytes), "fmt ", "data" with its 32-bit size data_field, the chunks after.
    Each size not given is the true one; ds64_at 1 moves ds64 after "fmt ", -1 leaves it out."""
    block = struct.unpack_from("<H", fmt, 12)[0]
    rest_head = before + chunk(b"fmt ", fmt)
    rest_tail = b"data" + struct.pack("<I", data_field) + data + (b"\0" if len(data) % 2 else b"") \
        + after
    body = struct.pack("<QQQI", 0, 0, 0, len(table)) + b"".join(
        i + struct.pack("<Q", n) for i, n in table)
    ds64_len = 0 if ds64_at < 0 else 8 + len(body)
    true_riff = 4 + ds64_len + len(rest_head) + len(rest_tail)
    body = struct.pack("<QQQ", true_riff if riff is None else riff,
                       len(data) if data_size is None else data_size,
                       len(data) // block if frames is None else frames) + body[24:]
    ds64 = b"ds64" + struct.pack("<I", len(body) if ds64_size is None else ds64_size) + body
    if ds64_at < 0:
        ds64 = b""
    chunks = ds64 + rest_head if ds64_at == 0 else rest_head + ds64
    return b"RF64" + struct.pack("<I", riff_field) + b"WAVE" + chunks + rest_tail


PCM16 = struct.pack("<HHIIHH", 1, 2, 44100, 44100 * 4, 4, 16)
F32 = struct.pack("<HHIIHHHH", 3, 1, 48000, 48000 * 4, 4, 32, 0, 0)
FACT = chunk(b"fact", struct.pack("<I", FFFF))
DATA = bytes(range(32))  # 8 frames of 16-bit stereo
INFO = chunk(b"LIST", b"INFO" + chunk(b"INAM", b"wide list\0"))
# A LIST whose size is in the ds64 table: 0xFFFFFFFF in its own field.
WIDE_LIST = b"LIST" + struct.pack("<I", FFFF) + INFO[8:]

# name, file; the good ones are read with (channels, rate, frames).
RF64_GOOD = [
    ("rf64-pcm16.wav", rf64(PCM16, DATA), (2, 44100, 8)),
    ("rf64-f32-fact.wav", rf64(F32, bytes(40), before=FACT), (1, 48000, 10)),
    ("rf64-sizes-agree.wav", rf64(PCM16, DATA, data_field=32, after=INFO), (2, 44100, 8)),
    ("rf64-table.wav", rf64(PCM16, DATA, after=WIDE_LIST, table=[(b"LIST", len(INFO) - 8)]),
     (2, 44100, 8)),
    ("rf64-no-frame-count.wav", rf64(PCM16, DATA, frames=0), (2, 44100, 8)),
]
# name, file, what the refusal says (after "NAME: ").
RF64_BAD = [
    ("no-ds64.wav", rf64(PCM16, DATA, ds64_at=-1),
     'an RF64 file without a "ds64" chunk (it holds the file\'s 64-bit sizes)'),
    ("ds64-second.wav", rf64(PCM16, DATA, ds64_at=1),
     'chunk "ds64" at byte 36: not the first chunk (byte 12), where an RF64 file keeps its '
     '64-bit sizes'),
    ("ds64-short.wav", rf64(PCM16, DATA, ds64_size=20),
     'chunk "ds64" at byte 12: 20 bytes, under the 28 of its sizes'),
    ("ds64-past-end.wav", rf64(PCM16, DATA, ds64_size=0x7FFFFFF0),
     'chunk "ds64" at byte 12: 2147483632 bytes run past the end of the file (112 bytes)'),
    ("ds64-table-too-big.wav", rf64(PCM16, DATA, table=[(b"LIST", 4)] * 2, ds64_size=28 + 12),
     'chunk "ds64" at byte 12: a table of 2 chunk sizes does not fit 40 bytes'),
    ("ds64-table-huge.wav", rf64(PCM16, DATA, table=[(b"junk", 0)] * 4097),
     'chunk "ds64" at byte 12: a table of 4097 chunk sizes, more than any file needs'),
    ("riff-past-end.wav", rf64(PCM16, DATA, riff=1 << 40),
     "RF64 size (from ds64) 1099511627776 runs past the end of the file (112 bytes)"),
    ("riff-too-small.wav", rf64(PCM16, DATA, riff=2), "RF64 size (from ds64) 2 is too small"),
    ("data-past-end.wav", rf64(PCM16, DATA, data_size=(1 << 32) + 32),
     'chunk "data" at byte 72: 4294967328 bytes (its size from ds64) run past the end of the '
     'file (112 bytes)'),
    ("data-size-all-ones.wav", rf64(PCM16, DATA, data_size=(1 << 64) - 1),
     'chunk "data" at byte 72: 18446744073709551615 bytes (its size from ds64) run past the end '
     'of the file (112 bytes)'),
    ("data-size-ffffffff.wav", rf64(PCM16, DATA, data_size=FFFF),
     'chunk "data" at byte 72: 4294967295 bytes (its size from ds64) run past the end of the '
     'file (112 bytes)'),
    ("cut-short.wav", rf64(PCM16, DATA)[:100],
     'chunk "data" at byte 72: 32 bytes (its size from ds64) run past the end of the file '
     '(100 bytes)'),
    ("riff-disagrees.wav", rf64(PCM16, DATA, riff_field=1000),
     "RF64 size 1000, but ds64 says 104"),
    ("data-disagrees.wav", rf64(PCM16, DATA, data_field=16),
     'chunk "data" at byte 72: size 16, but ds64 says 32'),
    ("frames-disagree.wav", rf64(PCM16, DATA, frames=9),
     "ds64 says 9 frames, the data chunk holds 8"),
    ("table-disagrees.wav", rf64(PCM16, DATA, after=INFO, table=[(b"LIST", 6)]),
     'chunk "LIST" at byte 124: size 22, but ds64 says 6'),
    ("wide-list-not-in-table.wav", rf64(PCM16, DATA, after=WIDE_LIST),
     'chunk "LIST" at byte 112: 4294967295 bytes run past the end of the file (142 bytes)'),
]


def external_reading(path):
    """(channels, rate, frames) as soxi and as sndfile-info read path; None where one cannot."""
    readings = []
    try:
        readings.append(tuple(int(subprocess.run(["soxi", flag, path], capture_output=True,
                                                 text=True, timeout=BOUND).stdout)
                              for flag in ("-c", "-r", "-s")))
    except ValueError:
        readings.append(None)
    said = subprocess.run(["sndfile-info", path], capture_output=True, text=True,
                          timeout=BOUND).stdout
    found = {}
    for line in said.split("\n"):
        key, _, value = line.partition(":")
        if key.strip() in ("Channels", "Sample Rate", "Frames") and value.strip().isdigit():
            found[key.strip()] = int(value)
    readings.append(tuple(found.get(k) for k in ("Channels", "Sample Rate", "Frames"))
                    if len(found) == 3 else None)
    return readings


def check_rf64(work):
    for name, data, want in RF64_GOOD:
        with open(os.path.join(work, name), "wb") as f:
            f.write(data)
        for reader, reading in zip(("soxi", "sndfile-info"),
                                   external_reading(os.path.join(work, name))):
            if reading != want:
                fail("%s: %s reads %r, want %r" % (name, reader, reading, want))
        status, out, err, _ = run("info", name, "--json", cwd=work)
        if status != 0:
            fail("info --json %s: exit %s, %r" % (name, status, err))
            continue
        doc = json.loads(out)
        got = (doc["format"]["channels"], doc["format"]["sampleRate"], doc["frames"])
        if got != want or doc["container"] != "RF64":
            fail("info --json %s: %r, container %r; want %r, RF64" % (name, got,
                                                                     doc["container"], want))
        if b"INFO" in data and doc["info"] != {"INAM": "wide list"}:
            fail("info --json %s: info %r" % (name, doc["info"]))
        status, out, err, _ = run("info", name, cwd=work)
        lines = out.decode().split("\n")
        if status != 0 or "layout:   RF64 (64-bit sizes, in its ds64 chunk)" not in lines or \
                "length:   %d frames, %.3f s" % (want[2], want[2] / want[1]) not in lines:
            fail("info %s: exit %s, %r" % (name, status, out + err))
        status, _, err, _ = run("plot", name, "-o", name + ".png", "--size", "320x320", cwd=work)
        if status != 0 or open(os.path.join(work, name + ".png"), "rb").read(8) != \
                b"\x89PNG\r\n\x1a\n":
            fail("plot %s: exit %s, %r" % (name, status, err))
    for name, data, want in RF64_BAD:
        with open(os.path.join(work, name), "wb") as f:
            f.write(data)
        for cmd in (["info", name], ["info", name, "--json"],
                    ["plot", name, "-o", name + ".png"]):
            status, out, err, _ = run(*cmd, cwd=work)
            line = "tessimar %s: %s: %s\n" % (cmd[0], name, want)
            if status != 1 or out or err.decode() != line:
                fail("%s: exit %s, %r, %r; want 1 and %r" % (" ".join(cmd), status, out, err,
                                                             line))
        if os.path.exists(os.path.join(work, name + ".png")):
            fail("plot wrote a picture of %s" % name)
    # A described export rewritten as RF64 reads as the RIFF file does, the layout line, the
    # container and the data's place (36 bytes on, past ds64) aside.
    status, _, err, _ = run("export", "riff.wav", "-q", "--seconds", "0.2", "--markers",
                            "--describe", cwd=work)
    if status != 0:
        fail("export riff.wav: %r" % err)
        return
    with open(os.path.join(work, "riff.wav"), "rb") as f:
        riff = f.read()
    with open(os.path.join(work, "rf64.wav"), "wb") as f:
        f.write(to_rf64(riff))
    docs = []
    for name in ("riff.wav", "rf64.wav"):
        status, out, err, _ = run("info", name, "--json", cwd=work)
        if status != 0:
            fail("info --json %s: exit %s, %r" % (name, status, err))
            return
        docs.append(json.loads(out))
    riff_doc, rf64_doc = docs
    if riff_doc["container"] != "RIFF" or rf64_doc["container"] != "RF64" or \
            rf64_doc["dataOffset"] != riff_doc["dataOffset"] + 36 or not riff_doc["cues"]:
        fail("info --json: RIFF %r, RF64 %r" % (riff_doc, rf64_doc))
    for d in docs:
        for key in ("file", "container", "dataOffset"):
            del d[key]
    if riff_doc != rf64_doc:
        fail("info --json: the RF64 rewrite reads %r, the RIFF file %r" % (rf64_doc, riff_doc))
    texts = [run("info", n, cwd=work)[1].decode().split("\n")[1:] for n in ("riff.wav",
                                                                            "rf64.wav")]
    if [x for x in texts[1] if not x.startswith("layout:   ")] != texts[0]:
        fail("info: the RF64 rewrite shows %r, the RIFF file %r" % (texts[1], texts[0]))


with tempfile.TemporaryDirectory(prefix="tessimar-info-") as work:
    check_refusals(work)
    check_texts(work)
    check_json_layout(work)
    check_command(work)
    check_rf64(work)

if failures:
    print("info: %d failures" % len(failures))
    sys.exit(1)
print("info: all cases passed")
