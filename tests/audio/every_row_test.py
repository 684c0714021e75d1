#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Every sweep speed and test signal in every rate and encoding, as a user gets them.

For each row of the program and each format of the given rate:
  - one pass (`tessimar export FILE`) is as long as the row says and sounds on both channels; a
    steady tone, which has no pass, is refused with a word about --seconds;
  - `export --seconds 2.5` writes 2.5 s that sound;
  - `play --seconds 2.5` on the ALSA file device puts out exactly the bytes that export wrote.
The lengths are worked out here from each signal's definition, not asked of the program. A row
that has no renderer in some format shows up as a wrong length, silence or a refusal.

Usage: every_row_test.py TESSIMAR RATE
"""
import math
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np

TESSIMAR = sys.argv[1]
RATE = int(sys.argv[2])
SECONDS = 2.5


def scaled(frames44100):
    """A length of frames at 44.1 kHz in frames of RATE, rounded half away from zero."""
    return math.floor(frames44100 * RATE / 44100 + 0.5)


def burst_frames():
    return sum(math.floor(6.5 * RATE / f + 0.5) + RATE for f in (20, 25, 31.5, 40, 50, 63))


def noise_frames():
    return 65536 * (1 if RATE <= 48000 else 2 if RATE <= 96000 else 4)


# The rows: the command-line words, and the frames of one pass (None: a steady tone, no pass).
# Slow sweeps are 5 s of 20 steps of 250 ms (--duration 5 --steps 20).
STEP = 250 * RATE // 1000
ROWS = [
    ("--speed fast-smooth", scaled(43) * 1333),
    ("--speed fast-stepped", scaled(2205) * 26),
    ("--speed slow", 20 * STEP),
    ("--speed slow-loop", 20 * STEP),
    ("--speed manual", None),
    ("--speed white --seed 3", scaled(57330)),
    ("--speed pink", scaled(57330)),
    ("--speed impulse", scaled(57330)),
    ("--speed no-sweep --f1 997", None),
    ("--signal smpte", RATE),
    ("--signal din", RATE),
    ("--signal ccif", RATE),
    ("--signal multitone", scaled(65536) // 4 * 4),
    ("--signal bursts", burst_frames()),
    # Periodic noise: 65536 frames at 44.1 and 48 kHz, doubled with each doubling of the rate.
    ("--signal periodic-white", noise_frames()),
    ("--signal periodic-pink", noise_frames()),
    ("--signal band-pink", noise_frames()),
    ("--signal band-pink --band subwoofer --length 262144 --seed 9", 262144),
    ("--signal harmonics --f1 1000", RATE),
    ("--signal pulse --f1 1000 --duty 25", RATE),
    ("--signal jitter", 256 * 192),
    ("--signal dim", RATE),
    ("--signal tones --tones 440,1000,5000 --ratio 1,2,0.5", RATE),
]

FORMATS = [f"--rate {RATE} --format {e}" for e in ("s16", "s24", "f32")]
if RATE == 48000:
    FORMATS += [f"--rate {RATE} --format {e} --oscillator precise" for e in ("s16", "s24", "f32")]
if RATE == 44100:
    FORMATS.append(f"--rate {RATE} --format s16 --oscillator precise --dither tpdf")

COMMON = "--duration 5 --steps 20 --range wide -q".split()


def data_chunk(path):
    """(channels, rate, encoding, bytes) of a WAV file's format and data chunks."""
    with open(path, "rb") as f:
        blob = f.read()
    assert blob[:4] == b"RIFF" and blob[8:12] == b"WAVE", path
    at = 12
    fmt = None
    while at + 8 <= len(blob):
        cid = blob[at:at + 4]
        size = struct.unpack_from("<I", blob, at + 4)[0]
        body = blob[at + 8:at + 8 + size]
        if cid == b"fmt ":
            tag, channels, rate = struct.unpack_from("<HHI", body, 0)
            bits = struct.unpack_from("<H", body, 14)[0]
            if tag == 0xFFFE:
                tag = struct.unpack_from("<H", body, 24)[0]
            fmt = (channels, rate, "f32" if tag == 3 else f"s{bits}")
        if cid == b"data":
            return fmt + (body,)
        at += 8 + size + (size & 1)
    raise AssertionError(f"{path}: no data chunk")


def frames_of(encoding, data):
    """The samples as floats of full scale, shape (frames, 2)."""
    if encoding == "s16":
        x = np.frombuffer(data, dtype="<i2").astype(np.float64) / 32768.0
    elif encoding == "s24":
        b = np.frombuffer(data, dtype=np.uint8).reshape(-1, 3).astype(np.int32)
        v = b[:, 0] | (b[:, 1] << 8) | (b[:, 2] << 16)
        x = np.where(v >= 1 << 23, v - (1 << 24), v).astype(np.float64) / 8388608.0
    else:
        x = np.frombuffer(data, dtype="<f4").astype(np.float64)
    return x.reshape(-1, 2)


failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


def sounds(x, what):
    for channel, name in ((0, "left"), (1, "right")):
        rms = float(np.sqrt(np.mean(x[:, channel] ** 2))) if len(x) else 0.0
        check(rms > 1e-3, f"{what}: the {name} channel is silent (RMS {rms:.2e})")


with tempfile.TemporaryDirectory() as work:
    asound = os.path.join(work, "asound.conf")
    capture = os.path.join(work, "capture.raw")
    with open(asound, "w") as f:
        f.write('pcm.null { type null }\n'
                f'pcm.!default {{ type file slave.pcm "null" file "{capture}" format "raw" }}\n')
    # The program's ALSA path goes to the file device; no sound server is asked.
    env = dict(os.environ, ALSA_CONFIG_PATH=asound)
    for key in ("PULSE_SERVER", "PULSE_RUNTIME_PATH", "PIPEWIRE_REMOTE", "JACK_DEFAULT_SERVER"):
        env.pop(key, None)
    env["XDG_RUNTIME_DIR"] = work
    env["HOME"] = work
    wav = os.path.join(work, "x.wav")
    for fmt in FORMATS:
        encoding = fmt.split("--format ")[1].split()[0]
        for row, pass_frames in ROWS:
            what = f"{row} {fmt}"
            args = row.split() + fmt.split() + COMMON
            # One pass.
            r = subprocess.run([TESSIMAR, "export", wav] + args, env=env, capture_output=True,
                               text=True)
            if pass_frames is None:
                check(r.returncode == 2 and "--seconds" in r.stderr,
                      f"{what}: a steady tone's pass is refused with a word about --seconds "
                      f"(exit {r.returncode}: {r.stderr.strip()})")
            else:
                check(r.returncode == 0, f"{what}: export exit {r.returncode}: {r.stderr.strip()}")
                if r.returncode == 0:
                    channels, rate, enc, data = data_chunk(wav)
                    check((channels, rate, enc) == (2, RATE, encoding),
                          f"{what}: file format {channels} {rate} {enc}")
                    x = frames_of(enc, data)
                    check(len(x) == pass_frames, f"{what}: {len(x)} frames, want {pass_frames}")
                    sounds(x, what + " (one pass)")
            # What playing puts out: written, then played on the file device.
            want = math.floor(SECONDS * RATE + 0.5)
            r = subprocess.run([TESSIMAR, "export", wav, "--seconds", str(SECONDS)] + args,
                               env=env, capture_output=True, text=True)
            check(r.returncode == 0, f"{what} --seconds: exit {r.returncode}: {r.stderr.strip()}")
            if r.returncode != 0:
                continue
            channels, rate, enc, written = data_chunk(wav)
            x = frames_of(enc, written)
            check(len(x) == want, f"{what} --seconds: {len(x)} frames, want {want}")
            sounds(x, what + " --seconds")
            if os.path.exists(capture):
                os.remove(capture)
            r = subprocess.run([TESSIMAR, "play", "--seconds", str(SECONDS)] + args, env=env,
                               capture_output=True, text=True, timeout=60)
            check(r.returncode == 0, f"{what} play: exit {r.returncode}: {r.stderr.strip()}")
            played = open(capture, "rb").read() if os.path.exists(capture) else b""
            check(played == written,
                  f"{what}: play put out {len(played)} bytes, export wrote {len(written)}"
                  + ("" if len(played) != len(written) else " (other bytes)"))

print(f"{len(FORMATS) * len(ROWS)} rows and formats at {RATE} Hz, {len(failures)} failures")
sys.exit(1 if failures else 0)
