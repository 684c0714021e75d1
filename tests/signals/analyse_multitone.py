#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The measurement multitone as `tessimar export` writes it, measured with numpy.

Usage: analyse_multitone.py TESSIMAR GROUP    (GROUP: bins, levels, describe)

bins      at 44.1 kHz in 16-bit, 24-bit and float, at 48, 96 and 192 kHz, and for other spacings and
          lengths: the file is one block of 2^n frames (65536 at 44.1/48 kHz, 131072 at 96,
          262144 at 192); the tones are found from the file's own FFT, each on one bin with
          nothing above -100 dBFS between them (24-bit and float), each inside its centre's
          band, and no 2a, 3a, a + b, |a - b|, 2a + b or |2a - b| of any two tones on a tone's bin
          (every pair, both ways); the crest factor of the default is at most 11.5 dB; a played
          export is the block repeated without a join; the same check finds the products on the
          plain multitone's tones.
levels    --level-sets tone and rms in 24-bit and float: each tone's peak, or the sum's RMS
          (0 dB the RMS of a full-scale sine), within 0.01 dB of the level; the default (peak)
          puts the block's peak at the level; a level that would clip is refused (exit 2).
describe  the cues of a described file name every tone found in its FFT, bin and frequency;
          the stored command reproduces the file's samples; sox and libsndfile read 16-bit,
          24-bit and float files; wrong option values exit 2.
"""
import math
import os
import shlex
import struct
import subprocess
import sys
import tempfile
import warnings

import numpy as np
from scipy.io import wavfile

warnings.simplefilter("ignore", wavfile.WavFileWarning)  # the cue, LIST and smpl chunks

FULL_SCALE = {"int16": 32767.0, "int32": 8388607.0 * 256.0, "float32": 1.0}
CREST_LIMIT_DB = 11.5
LEVEL_DB = 0.01
THIRD = 10.0 ** 0.1

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def export(tessimar, path, args):
    subprocess.run([tessimar, "export", "-q", path] + args, check=True)
    rate, data = wavfile.read(path)
    assert data.ndim == 2 and data.shape[1] == 2, path
    return rate, data.astype(np.float64) / FULL_SCALE[str(data.dtype)], str(data.dtype)


def found_tones(x, floor_db):
    """Bins whose amplitude stands above floor_db below the largest; and the amplitudes."""
    a = np.abs(np.fft.rfft(x)) * 2.0 / len(x)
    top = a.max()
    return np.nonzero(a > top * 10.0 ** (floor_db / 20.0))[0], a


def product_hits(bins):
    """Every product of two tones (or a harmonic) that lands on a tone's bin."""
    tones = set(int(b) for b in bins)
    hits = []
    for a in tones:
        for p in (2 * a, 3 * a):
            if p in tones:
                hits.append((f"{'23'[p // a - 2]}x{a}", p))
        for b in tones:
            if a == b:
                continue
            for name, p in (("a+b", a + b), ("a-b", abs(a - b)), ("2a+b", 2 * a + b),
                            ("2a-b", abs(2 * a - b))):
                if p in tones:
                    hits.append((f"{name} of {a},{b}", p))
    return hits


def centres_third_octave(low=20.0, high=20000.0):
    return [1000.0 * 10.0 ** (k / 10.0) for k in range(-40, 20)
            if low / 1.02 <= 1000.0 * 10.0 ** (k / 10.0) <= high * 1.02]


def check_block(name, x, rate, frames, centres, ratio, floor):
    if len(x) != frames:
        fail(f"{name}: {len(x)} frames, want {frames}")
        return None
    bins, a = found_tones(x, -60.0)
    if len(bins) != len(centres):
        fail(f"{name}: {len(bins)} tones found, want {len(centres)}")
        return None
    for b, c in zip(bins, centres):
        hz = b * rate / frames
        if not (c / ratio <= hz <= c * ratio) or b % 2 != 1:
            fail(f"{name}: tone at bin {b} ({hz:.3f} Hz) outside the band of {c:.2f} Hz")
    rest = a.copy()
    rest[bins] = 0.0
    worst = 20.0 * math.log10(max(rest.max(), 1e-30))
    if worst > floor:
        fail(f"{name}: bin {int(np.argmax(rest))} at {worst:.1f} dBFS between the tones")
    hits = product_hits(bins)
    if hits:
        fail(f"{name}: products on tone bins: {hits[:5]}")
    spread = 20.0 * math.log10(a[bins].max() / a[bins].min())
    if spread > LEVEL_DB:
        fail(f"{name}: tone levels spread over {spread:.4f} dB")
    crest = 20.0 * math.log10(np.abs(x).max() / math.sqrt(np.mean(x * x)))
    print(f"{name}: {len(bins)} tones on odd bins {bins[0]}..{bins[-1]} of {frames}, "
          f"{len(bins) * (len(bins) - 1) * 4 + 2 * len(bins)} products off every tone bin, "
          f"crest {crest:.2f} dB, largest other bin {worst:.1f} dBFS")
    return bins, crest


def run_bins(tessimar, work):
    third = centres_third_octave()
    for rate, frames, fmt in ((44100, 65536, "s16"), (44100, 65536, "s24"),
                              (44100, 65536, "f32"), (48000, 65536, "s24"),
                              (96000, 131072, "f32"), (192000, 262144, "s24")):
        name = f"default-{rate}-{fmt}"
        args = ["--signal", "measurement-multitone", "--left-level", "0"]
        if rate != 44100 or fmt != "s16":
            args += ["--rate", str(rate), "--format", fmt]
        got_rate, data, _ = export(tessimar, os.path.join(work, name + ".wav"), args)
        floor = -80.0 if fmt == "s16" else -100.0
        result = check_block(name, data[:, 0], got_rate, frames, third, math.sqrt(THIRD),
                             floor)
        if result and result[1] > CREST_LIMIT_DB:
            fail(f"{name}: crest {result[1]:.2f} dB above {CREST_LIMIT_DB} dB")
    octave = [1000.0 * 10.0 ** (0.3 * k) for k in range(-5, 5)]  # 31.6 Hz .. 15.8 kHz
    decade = [1000.0 * 10.0 ** (k / 20.0) for k in range(-20, 27)]  # 100 Hz .. 20 kHz? below
    decade = [c for c in decade if 100.0 / 1.02 <= c <= 20000.0 * 1.02]
    linear = [500.0 + i * 500.0 for i in range(20)]
    for name, extra, centres, ratio, frames in (
            ("octave", ["--spacing", "octave"], octave, 2.0 ** 0.5, 65536),
            ("decade20", ["--spacing", "decade:20", "--from", "100", "--length", "262144"],
             decade, 10.0 ** (1 / 40.0), 262144),
            ("linear", ["--spacing", "linear", "--count", "20", "--from", "500", "--to", "10000",
                        "--length", "16384", "--rate", "48000"], linear, None, 16384)):
        args = ["--signal", "measurement-multitone", "--format", "f32", "--left-level", "0"] + extra
        got_rate, data, _ = export(tessimar, os.path.join(work, name + ".wav"), args)
        if ratio is None:  # linear: half the spacing either side
            x = data[:, 0]
            bins, _ = found_tones(x, -60.0)
            hz = bins * got_rate / frames
            if len(bins) != 20 or np.max(np.abs(hz - np.array(linear))) > 250.0 \
                    or product_hits(bins) or len(x) != frames:
                fail(f"{name}: tones {hz}")
            else:
                print(f"{name}: 20 tones within 250 Hz of 500, 1000, .. 10000 Hz, no products")
            continue
        check_block(name, data[:, 0], got_rate, frames, centres, ratio, -100.0)
    # The check above finds the faults of the plain multitone: its tones' second harmonics and
    # products land on its own tone bins.
    _, plain, _ = export(tessimar, os.path.join(work, "plain.wav"), ["--signal", "multitone"])
    plain_hits = product_hits(found_tones(plain[:, 0], -60.0)[0])
    if not plain_hits:
        fail("the plain multitone shows no products on its tones: the check sees nothing")
    else:
        print(f"plain multitone: {len(plain_hits)} products on tone bins, e.g. {plain_hits[0]}")
    # Looped without a join: three seconds of playing are the block over and over.
    _, block, _ = export(tessimar, os.path.join(work, "block.wav"),
                         ["--signal", "measurement-multitone", "--rate", "48000"])
    _, played, _ = export(tessimar, os.path.join(work, "played.wav"),
                          ["--signal", "measurement-multitone", "--rate", "48000",
                           "--seconds", "3"])
    want = np.tile(block, (len(played) // len(block) + 1, 1))[:len(played)]
    if len(played) != 144000 or not np.array_equal(played, want):
        fail("played output is not the block repeated")
    else:
        print(f"played: 144000 frames, the {len(block)}-frame block repeated exactly")


def run_levels(tessimar, work):
    for fmt, rate, rule, level in (("s24", 44100, "tone", 30.0), ("s24", 44100, "rms", 12.3),
                                   ("s24", 44100, "peak", 6.2), ("f32", 96000, "tone", 25.5),
                                   ("f32", 96000, "rms", 20.0)):
        name = f"{rule}-{level}-{fmt}-{rate}"
        args = ["--signal", "measurement-multitone", "--level-sets", rule, "--left-level",
                str(level), "--rate", str(rate), "--format", fmt]
        _, data, _ = export(tessimar, os.path.join(work, name + ".wav"), args)
        x = data[:, 0]
        bins, a = found_tones(x, -60.0)
        want = 10.0 ** (-level / 20.0)
        if rule == "tone":
            got = a[bins]
            error = 20.0 * np.log10(got / want)
            what = f"tones {20 * math.log10(got.min()):.4f} .. " \
                   f"{20 * math.log10(got.max()):.4f} dBFS"
        elif rule == "rms":
            got = math.sqrt(np.mean(x * x)) * math.sqrt(2.0)  # AES: sine RMS is 0 dB
            error = np.array([20.0 * math.log10(got / want)])
            what = f"RMS {20 * math.log10(got):.4f} dBFS (AES)"
        else:
            got = np.abs(x).max()
            error = np.array([20.0 * math.log10(got / want)])
            what = f"peak {20 * math.log10(got):.4f} dBFS"
        worst = float(np.max(np.abs(error)))
        print(f"{name}: {what}, want {-level:.2f}, off by at most {worst:.5f} dB")
        if worst > LEVEL_DB:
            fail(f"{name}: {what}, want {-level:.2f} dBFS")
    # At 0 dB RMS the sum would clip: refused, in words, with no file left.
    path = os.path.join(work, "clip.wav")
    r = subprocess.run([tessimar, "export", path, "--signal", "measurement-multitone",
                        "--level-sets", "rms", "--left-level", "0", "--format", "f32"],
                       capture_output=True, text=True)
    if r.returncode != 2 or "peak would be" not in r.stderr or os.path.exists(path):
        fail(f"clipping rms level: exit {r.returncode}, {r.stderr.strip()}")
    else:
        print("clip: " + r.stderr.strip())


def chunks(path):
    with open(path, "rb") as f:
        raw = f.read()
    out = []
    pos = 12
    while pos + 8 <= len(raw):
        cid, size = raw[pos:pos + 4], struct.unpack("<I", raw[pos + 4:pos + 8])[0]
        out.append((cid, raw[pos + 8:pos + 8 + size]))
        pos += 8 + size + (size & 1)
    return out


def labels_and_comment(path):
    labels, comment = [], None
    for cid, body in chunks(path):
        if cid == b"LIST" and body[:4] == b"adtl":
            pos = 4
            while pos + 8 <= len(body):
                size = struct.unpack("<I", body[pos + 4:pos + 8])[0]
                if body[pos:pos + 4] == b"labl":
                    labels.append(body[pos + 12:pos + 8 + size].rstrip(b"\0").decode())
                pos += 8 + size + (size & 1)
        if cid == b"LIST" and body[:4] == b"INFO":
            pos = 4
            while pos + 8 <= len(body):
                size = struct.unpack("<I", body[pos + 4:pos + 8])[0]
                if body[pos:pos + 4] == b"ICMT":
                    comment = body[pos + 8:pos + 8 + size].rstrip(b"\0").decode()
                pos += 8 + size + (size & 1)
    return labels, comment


def run_describe(tessimar, work):
    for name, args in (
            ("described", ["--rate", "96000", "--format", "s24"]),
            ("described-rms", ["--spacing", "decade:5", "--from", "50", "--to", "15000",
                               "--length", "32768", "--level-sets", "rms", "--left-level",
                               "15.5", "--format", "f32"])):
        path = os.path.join(work, name + ".wav")
        rate, data, _ = export(tessimar, path, ["--signal", "measurement-multitone",
                                                "--describe"] + args)
        bins, _ = found_tones(data[:, 0], -60.0)
        labels, comment = labels_and_comment(path)
        want = [f"tone {b * rate / len(data):.3f} Hz, bin {b} of {len(data)}" for b in bins]
        if labels != want:
            fail(f"{name}: cues {labels[:3]}.. want {want[:3]}..")
        else:
            print(f"{name}: {len(labels)} cues name the {len(bins)} tones, e.g. {labels[0]!r}")
        words = shlex.split(comment or "")
        again = os.path.join(work, name + "-again.wav")
        if len(words) < 3 or words[:2] != ["tessimar", "export"]:
            fail(f"{name}: comment {comment!r}")
            continue
        subprocess.run([tessimar, "export", "-q", again] + words[3:], check=True)
        _, data2, _ = export(tessimar, again, words[3:])
        if not np.array_equal(data, data2):
            fail(f"{name}: the stored command gives other samples: {comment}")
        else:
            print(f"{name}: the stored command gives the same samples")
    # sox and libsndfile read each format as written: rate, channels and frames.
    for fmt in ("s16", "s24", "f32"):
        path = os.path.join(work, f"readers-{fmt}.wav")
        export(tessimar, path, ["--signal", "measurement-multitone", "--describe", "--format",
                                fmt, "--rate", "48000"])
        soxi = subprocess.run(["soxi", "-s", path], capture_output=True, text=True)
        info = subprocess.run(["sndfile-info", path], capture_output=True, text=True)
        if soxi.returncode != 0 or soxi.stdout.strip() != "65536" or info.returncode != 0 \
                or "Frames      : 65536" not in info.stdout \
                or "Sample Rate : 48000" not in info.stdout:
            fail(f"readers {fmt}: soxi {soxi.stdout.strip()!r} {soxi.stderr.strip()!r}, "
                 f"sndfile-info {info.returncode}")
        else:
            print(f"readers {fmt}: soxi and sndfile-info read 65536 frames at 48000 Hz")
    for args, words in (
            (["--spacing", "fifth"], "--spacing: must be"),
            (["--spacing", "decade:0"], "--spacing: must be"),
            (["--count", "5"], "--count: applies to --spacing linear"),
            (["--spacing", "linear", "--count", "0"], "--count: must be"),
            (["--length", "50000"], "--length: must be a power of two"),
            (["--length", "2048"], "--length: must be a power of two"),
            (["--to", "30000"], "--to: must be"),
            (["--from", "abc"], "--from: must be"),
            (["--from", "2000", "--to", "1000"], "--from: must not lie above --to"),
            (["--level-sets", "loud"], "--level-sets: must be"),
            (["--spacing", "linear", "--count", "200", "--from", "100", "--to", "10000"],
             "keeps the tones free")):
        path = os.path.join(work, "refused.wav")
        r = subprocess.run([tessimar, "export", path, "--signal", "measurement-multitone"] + args,
                           capture_output=True, text=True)
        if r.returncode != 2 or words not in r.stderr or os.path.exists(path):
            fail(f"{args}: exit {r.returncode}, {r.stderr.strip()}")
        else:
            print(f"refused {' '.join(args)}: {r.stderr.strip()}")
    r = subprocess.run([tessimar, "export", os.path.join(work, "x.wav"), "--signal", "multitone",
                        "--spacing", "octave"], capture_output=True, text=True)
    if r.returncode != 2 or "applies to --signal measurement-multitone only" not in r.stderr:
        fail(f"--spacing with multitone: exit {r.returncode}, {r.stderr.strip()}")


def main():
    tessimar, group = sys.argv[1], sys.argv[2]
    runs = {"bins": run_bins, "levels": run_levels, "describe": run_describe}
    with tempfile.TemporaryDirectory() as work:
        runs[group](tessimar, work)
    if failures:
        print(f"{len(failures)} failure(s)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
