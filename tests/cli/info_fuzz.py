#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Damaged files, made from real `tessimar export` files (plain and --describe, 16-bit, 24-bit
and float, several rates) by a repeatable generator: cut short, bits flipped, chunk sizes and
counts set to zero, odd, off by one, huge or random, format fields edited, random bytes (controls,
escape sequences, ill-formed UTF-8) written over labels and INFO texts, chunks added, doubled or
dropped; two of the bases rewritten by hand as RF64 (ds64 after "WAVE", its 64-bit sizes also
edited). Each file goes through `tessimar info`, `info --json` and `plot` (a small picture), each
run under `timeout` and, in the optimised tree, `ulimit -v`; the sanitizer tree reserves
terabytes of address space, so there the bound is the run's peak resident memory instead.

Each run must end by itself within the bound, with exit status 0 or 1 (plot: 0, 1 or 2), never a
signal or an abort, and without a sanitizer report; info's standard output is UTF-8 without raw
control characters, --json's one JSON object that Python's strict parser reads; a refusal is one
line naming the file, the same for info, --json and plot.

Usage: info_fuzz.py TESSIMAR FILES [sanitized]
"""
import concurrent.futures
import json
import os
import random
import re
import struct
import subprocess
import sys
import tempfile
import time

from rf64_files import to_rf64

TESSIMAR = os.path.realpath(sys.argv[1])
FILES = int(sys.argv[2])
SANITIZED = len(sys.argv) > 3 and sys.argv[3] == "sanitized"
SEED = 20240309
BOUND = 60 if SANITIZED else 20  # s per run; a good run takes milliseconds (plot: a few tenths)
VIRTUAL_KIB = 1 << 20  # ulimit -v, optimised tree: 1 GiB
RESIDENT_KIB = 3 << 20  # peak resident memory, sanitizer tree: 3 GiB
WORKERS = 4
# Files whose rate is above this are read by info only; None: every file is also plotted (plot
# bounds its analysis whatever the header's rate).
PLOT_RATE_LIMIT = None

# name, export options (each file a few tenths of a second long).
BASES = [
    ("plain", "--speed slow --duration 5 --steps 10 --seconds 0.2"),
    ("slow", "--speed slow --duration 5 --steps 20 --markers --range wide --seconds 0.4 "
             "--describe"),
    ("stepped-s24", "--speed fast-stepped --format s24 --rate 96000 --seconds 0.2 --describe"),
    ("impulse-f32", "--speed impulse --format f32 --rate 48000 --seconds 0.3 --describe"),
    ("phase", "--speed no-sweep --seconds 0.2 --phase-step 45 --phase-period 5 --describe"),
    ("plain-f32", "--speed white --seed 3 --format f32 --rate 192000 --seconds 0.05"),
]
SPECIAL32 = [0, 1, 2, 3, 7, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFF0, 0xFFFFFFFE,
             0x10000000, 0x00FFFFFF]
HOSTILE = [b"\x1b]0;title\x07", b"\x1b[2J\x1b[H", b"\x1b[31m", b"\n", b"\r", b"\t", b"\x00",
           b"\x7f", b"\xc2\x9b", b"\xff", b"\xc0\xaf", b"\xed\xa0\x80", b"\xe2\x82", b"\xf4\x90",
           b"\x80", "°".encode(), "Привет".encode(), "日本".encode()]


# Bases rewritten as RF64 after export (export writes RF64 only past 4 GiB).
RF64_BASES = ["slow", "impulse-f32"]
SPECIAL64 = [0, 1, 0xFFFFFFFF, 1 << 32, (1 << 63) - 1, 1 << 63, (1 << 64) - 1]


def fields(b):
    """The places in b worth editing: [(kind, offset, length)] for the RIFF size, every chunk
    and subchunk size, the cue and loop counts, the format's fields and the text bodies."""
    out = [("size", 4, 4)]
    at = 12
    while at + 8 <= len(b):
        cid = b[at:at + 4]
        size = struct.unpack_from("<I", b, at + 4)[0]
        out.append(("size", at + 4, 4))
        body = at + 8
        end = min(body + size, len(b))
        if cid == b"ds64":
            out += [("ds64", body + o, 8) for o in (0, 8, 16) if body + o + 8 <= end]
            if body + 28 <= end:
                out.append(("size", body + 24, 4))
        elif cid == b"fmt ":
            out += [("fmt", body + o, n) for o, n in ((0, 2), (2, 2), (4, 4), (8, 4), (12, 2),
                                                      (14, 2), (18, 2), (24, 2)) if body + o + n <= end]
        elif cid == b"cue " or cid == b"smpl":
            count = body if cid == b"cue " else body + 28
            if count + 4 <= end:
                out.append(("size", count, 4))
            if cid == b"cue ":
                out += [("field", o, 4) for o in range(body + 4, end - 3, 4)]
        elif cid == b"LIST" and end - body >= 4:
            sub = body + 4
            while sub + 8 <= end:
                ssize = struct.unpack_from("<I", b, sub + 4)[0]
                out.append(("size", sub + 4, 4))
                text = sub + 8 + (4 if b[sub:sub + 4] == b"labl" else 0)
                if sub + 8 + ssize <= end and sub + 8 + ssize > text:
                    out.append(("text", text, sub + 8 + ssize - text))
                sub += 8 + ssize + (ssize & 1)
        at = body + size + (size & 1)
    return out


def damage(base, rng):
    b = bytearray(base)
    for _ in range(rng.choice([1, 1, 1, 2, 2, 3])):
        places = fields(bytes(b))
        kind = rng.choice(["cut", "flip", "size", "size", "fmt", "text", "text", "chunk",
                           "drop", "field"] + (["ds64", "ds64"] if b[:4] == b"RF64" else []))
        if kind == "cut":
            # At a field (the cut runs through a header or a body) or anywhere.
            at = rng.choice(places)[1] + rng.randrange(-2, 9) if rng.random() < 0.7 else \
                rng.randrange(len(b) + 1)
            del b[max(0, min(len(b), at)):]
        elif kind == "flip":
            for _ in range(rng.randrange(1, 9)):
                if b:
                    b[rng.randrange(len(b))] ^= 1 << rng.randrange(8)
        elif kind in ("size", "field", "fmt", "ds64"):
            choices = [p for p in places if p[0] == kind]
            if not choices:
                continue
            _, at, n = rng.choice(choices)
            old = int.from_bytes(b[at:at + n], "little")
            value = rng.choice((SPECIAL64 if kind == "ds64" else SPECIAL32) +
                               [old + 1, old - 1, old | 1, old * 2, old + 24,
                                rng.getrandbits(8 * n), rng.randrange(64)])
            b[at:at + n] = (value % (1 << (8 * n))).to_bytes(n, "little")
        elif kind == "text":
            texts = [p for p in places if p[0] == "text"]
            if not texts:
                continue
            _, at, n = rng.choice(texts)
            junk = b"".join(rng.choice(HOSTILE) if rng.random() < 0.6 else
                            bytes([rng.randrange(256)]) for _ in range(n))
            b[at:at + n] = junk[:n]  # the same length: the layout stays whole
        elif kind == "chunk":
            size = rng.choice([0, 1, 3, 5, 40, rng.randrange(100)])
            cid = rng.choice([b"junk", b"fmt ", b"data", b"cue ", b"LIST", b"smpl", b"\x1b[2J"])
            body = bytes(rng.randrange(256) for _ in range(size))
            if cid == b"LIST":
                body = rng.choice([b"INFO", b"adtl", b"xxxx"]) + body
            pad = b"\0" if len(body) % 2 and rng.random() < 0.7 else b""
            new = cid + struct.pack("<I", len(body)) + body + pad
            at = rng.choice([p[1] - 4 for p in places if p[0] == "size" and p[1] >= 12] +
                            [len(b)])
            b[at:at] = new
            if rng.random() < 0.8:  # the RIFF size made whole again (RF64: in ds64)
                if b[:4] == b"RF64" and b[12:16] == b"ds64" and len(b) >= 28:
                    struct.pack_into("<Q", b, 20, len(b) - 8)
                else:
                    struct.pack_into("<I", b, 4, (len(b) - 8) % (1 << 32))
        elif kind == "drop":
            heads = [p[1] - 4 for p in places if p[0] == "size" and p[1] >= 12]
            if heads:
                at = rng.choice(heads)
                size = struct.unpack_from("<I", b, at + 4)[0] if at + 8 <= len(b) else 0
                del b[at:at + 8 + size + (size & 1)]
    return bytes(b)


def run(args, cwd):
    """(status, stdout, stderr, peak KiB); status None when the time bound stopped it."""
    limit = "" if SANITIZED else "ulimit -v %d && " % VIRTUAL_KIB
    wrapped = ["sh", "-c", limit + 'exec timeout -s KILL %d "$@"' % BOUND, "sh", TESSIMAR, *args]
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        p = subprocess.Popen(wrapped, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        _, status, usage = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        code = p.returncode
        return (None if code in (124, 137) else code), out.read(), err.read(), usage.ru_maxrss


CONTROL = re.compile("[\x00-\x09\x0b-\x1f\x7f-\x9f]")
REPORTS = (b"Sanitizer", b"runtime error:", b"terminate called", b"Aborted", b"core dumped")


def check(name, work):
    """The problems of one file's three runs, as lines."""
    problems = []
    results = {}
    rate = None
    for what, args in (("info", ["info", name]), ("json", ["info", name, "--json"]),
                       ("plot", ["plot", name, "-o", name + ".png", "--size", "320x320"])):
        if what == "plot" and PLOT_RATE_LIMIT is not None and (rate or 0) > PLOT_RATE_LIMIT:
            continue
        status, out, err, kib = run(args, work)
        results[what] = status
        where = "%s: %s" % (name, " ".join(args))
        if status is None:
            problems.append("%s: still running after %d s" % (where, BOUND))
            continue
        if status not in ((0, 1, 2) if what == "plot" else (0, 1)):
            problems.append("%s: exit status %d: %r" % (where, status, err[-300:]))
        if any(r in err for r in REPORTS):
            problems.append("%s: %r" % (where, err[-600:]))
        if SANITIZED and kib > RESIDENT_KIB:
            problems.append("%s: %d MiB resident" % (where, kib >> 10))
        try:
            text = out.decode("utf-8")
        except UnicodeDecodeError as e:
            problems.append("%s: output is not UTF-8 (%s)" % (where, e))
            text = out.decode("utf-8", "replace")
        if CONTROL.search(text):
            problems.append("%s: raw control characters %r" % (where, CONTROL.findall(text)))
        if what == "plot":
            if status == 0 and not open(os.path.join(work, name + ".png"), "rb").read(8) == \
                    b"\x89PNG\r\n\x1a\n":
                problems.append("%s: exit 0 without a picture" % where)
            continue
        if status == 1:
            lines = err.decode("utf-8", "replace").split("\n")
            if out or len(lines) != 2 or not lines[0].startswith("tessimar info: %s: " % name):
                problems.append("%s: refusal %r, output %r" % (where, err, out[:200]))
        elif what == "json":
            try:
                rate = json.loads(text)["format"]["sampleRate"]
            except (ValueError, KeyError, TypeError) as e:
                problems.append("%s: not JSON (%s): %r" % (where, e, out[:300]))
            if text.count("\n") != 1:
                problems.append("%s: not one line" % where)
    # The three read the file alike: a file info refuses, --json and plot refuse too.
    if results.get("info") is not None and results.get("json") is not None and \
            results["info"] != results["json"]:
        problems.append("%s: info exit %s, --json exit %s" % (name, results["info"],
                                                             results["json"]))
    if results.get("info") == 1 and results.get("plot") not in (None, 1):
        problems.append("%s: info refuses it, plot exits %s" % (name, results["plot"]))
    return problems, results


def main():
    start = time.monotonic()
    rng = random.Random(SEED)
    failures = []
    with tempfile.TemporaryDirectory(prefix="tessimar-fuzz-") as work:
        bases = []
        for name, opts in BASES:
            # A relative name and a fixed date: the described files' commands and dates, and
            # so every damaged file, are the same in every run.
            p = subprocess.run([TESSIMAR, "export", name + ".wav", "-q", *opts.split()],
                               cwd=work, capture_output=True,
                               env=dict(os.environ, SOURCE_DATE_EPOCH="0"))
            if p.returncode != 0:
                print("FAIL: export %s: %s" % (opts, p.stderr.decode()))
                return 1
            bases.append(open(os.path.join(work, name + ".wav"), "rb").read())
        bases += [to_rf64(bases[[n for n, _ in BASES].index(n)]) for n in RF64_BASES]
        names = []
        for i in range(FILES):
            name = "f%03d.wav" % i
            with open(os.path.join(work, name), "wb") as f:
                f.write(damage(bases[i % len(bases)], rng))
            names.append(name)
        read = drawn = skipped = 0
        with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
            for problems, results in pool.map(lambda n: check(n, work), names):
                failures += problems
                read += results.get("info") == 0
                drawn += results.get("plot") == 0
                skipped += "plot" not in results
        for name in names:
            # Keep the first few failing files where they can be looked at.
            if any(p.startswith(name + ":") for p in failures) and \
                    os.environ.get("TESSIMAR_FUZZ_KEEP"):
                os.replace(os.path.join(work, name),
                           os.path.join(os.environ["TESSIMAR_FUZZ_KEEP"], name))
    for p in failures[:40]:
        print("FAIL: " + p)
    print("fuzz: %d files (seed %d): info read %d, plot drew %d (%d at absurd rates left out); "
          "%d problems, %.1f s" % (FILES, SEED, read, drawn, skipped, len(failures),
                                   time.monotonic() - start))
    return 1 if failures else 0


sys.exit(main())
