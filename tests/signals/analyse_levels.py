#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Levels as peak or RMS, in 0.01 dB steps and in the bench's units, measured on real
`tessimar export` files with numpy (read back with scipy's WAV reader).

Usage: analyse_levels.py TESSIMAR GROUP
       (GROUP: rms, peak, steps, units, refusals, table)

  rms       --level-is rms: the RMS of what plays (AES: 20 log10(rms x sqrt 2), a full-scale sine
            is 0 dBFS) within 0.01 dB of the level, in 24-bit and float: steady square,
            triangle, sawtooth and sine at several frequencies (both oscillators), and every
            looped test signal, noise and the impulses over one pass of their block.
  peak      the default (peak) is untouched: --level-is peak writes the bytes of no option, and a
            sine's RMS level writes the bytes of its peak level (sweeps and tones).
  steps     0.01 dB steps: -20.00 and -20.01 dB differ by 0.01 dB within 0.001 dB, and every
            hundredth from 20.00 to 20.10 lands on its own gain.
  units     with --calibration, dBu (0.775 V), dBV (1 V), volts and millivolts give the dBFS
            they stand for (within the 0.005 dB of the 0.01 dB grid).
  refusals  what cannot be played is refused in words with exit 2.
  table     prints what the level sets for each signal (the README's table).
"""
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy.io import wavfile

failures = []
FULL_SCALE = {"int16": 32767.0, "int32": 8388607.0 * 256.0, "float32": 1.0}


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def export(tessimar, work, args):
    """Both channels of an export in full-scale units (frames x 2)."""
    path = os.path.join(work, "x.wav")
    subprocess.run([tessimar, "export", "-q", path] + args.split(), check=True)
    rate, data = wavfile.read(path)
    assert data.ndim == 2 and data.shape[1] == 2, path
    return rate, data.astype(np.float64) / FULL_SCALE[str(data.dtype)]


def export_bytes(tessimar, work, args):
    path = os.path.join(work, "b.wav")
    subprocess.run([tessimar, "export", "-q", path] + args.split(), check=True)
    with open(path, "rb") as f:
        return f.read()


def rms_db(x):
    """AES RMS level in dBFS: a full-scale sine is 0."""
    return 20.0 * math.log10(math.sqrt(np.mean(x * x)) * math.sqrt(2.0))


def peak_db(x):
    return 20.0 * math.log10(np.max(np.abs(x)))


FORMATS = ["--format s24 --oscillator precise", "--format f32 --oscillator precise",
           "--format s24 --rate 96000", "--format f32"]
LOOPED = ["--signal smpte", "--signal din", "--signal ccif", "--signal multitone",
          "--signal bursts", "--speed white --seed 7", "--speed pink", "--speed impulse",
          "--signal periodic-white", "--signal periodic-pink", "--signal band-pink"]


def check_rms(tessimar, work):
    level = 13.37
    for fmt in FORMATS:
        for wave in ["sine", "square", "triangle", "sawtooth"]:
            for hz in [50, 997, 9000]:
                rate, x = export(tessimar, work,
                                 f"{fmt} --level-is rms --left-level {level} --speed no-sweep "
                                 f"--waveform {wave} --f1 {hz} --seconds 1")
                # One second of a whole number of hertz: whole cycles.
                got = rms_db(x[:rate, 0])
                if abs(got + level) > 0.01:
                    fail(f"{fmt} {wave} {hz} Hz: RMS {got:.4f} dBFS, asked {-level}")
        for signal in LOOPED:
            # Two levels in the first format, one in the others.
            levels = [30.0, 25.0] if "impulse" in signal else [20.0, 12.5]
            for lvl in levels if fmt == FORMATS[0] else levels[1:]:
                _, x = export(tessimar, work, f"{fmt} --level-is rms --left-level {lvl} {signal}")
                for ch in (0, 1):
                    got = rms_db(x[:, ch])
                    if abs(got + lvl) > 0.01:
                        fail(f"{fmt} {signal} ch{ch}: RMS {got:.4f} dBFS, asked {-lvl}")
    # The default format takes RMS levels in whole dB; its 16-bit grid keeps them within 0.01 dB
    # at -20 dB.
    for signal in LOOPED:
        lvl = 30 if "impulse" in signal else 20
        _, x = export(tessimar, work, f"--level-is rms --left-level {lvl} {signal}")
        got = rms_db(x[:, 0])
        if abs(got + lvl) > 0.01:
            fail(f"default {signal}: RMS {got:.4f} dBFS, asked {-lvl}")
    # Channels apart: each its own RMS; a channel switched off stays silent.
    _, x = export(tessimar, work, "--format f32 --level-is rms --channels independent "
                  "--left-level 10 --right-level 30 --signal multitone")
    if abs(rms_db(x[:, 0]) + 10) > 0.01 or abs(rms_db(x[:, 1]) + 30) > 0.01:
        fail(f"independent multitone: {rms_db(x[:, 0]):.4f} / {rms_db(x[:, 1]):.4f}")
    _, x = export(tessimar, work, "--format f32 --level-is rms --right-off --signal din")
    if np.any(x[:, 1] != 0.0) or abs(rms_db(x[:, 0]) + 20) > 0.01:
        fail("right-off din: right not silent or left off its level")


def check_peak(tessimar, work):
    for args in ["", "--signal multitone", "--speed pink", "--format s24 --signal smpte",
                 "--speed slow --duration 5 --format f32"]:
        plain = export_bytes(tessimar, work, args)
        peak = export_bytes(tessimar, work, args + " --level-is peak")
        if plain != peak:
            fail(f"--level-is peak changes the bytes of '{args}'")
    # A sine's RMS level is its peak level: the same bytes.
    for args in ["", "--speed fast-stepped --left-level 7", "--speed slow --duration 5",
                 "--format s24 --oscillator precise --speed no-sweep --f1 1000 --seconds 0.5"
                 " --left-level 3.25"]:
        if export_bytes(tessimar, work, args) != export_bytes(tessimar, work,
                                                              args + " --level-is rms"):
            fail(f"a sine's RMS level is not its peak level in '{args}'")
    # The peak still means the peak: a precise 0 dBFS square reaches full scale in float.
    _, x = export(tessimar, work, "--format f32 --oscillator precise --speed no-sweep "
                  "--waveform square --f1 1000 --seconds 0.2 --left-level 6")
    if abs(peak_db(x[:, 0]) + 6.0) > 0.01:
        fail(f"peak square: {peak_db(x[:, 0]):.4f} dBFS")


def check_steps(tessimar, work):
    for fmt in ["--format f32 --oscillator precise", "--format s24 --oscillator precise"]:
        levels = [20.00 + 0.01 * k for k in range(11)]
        rms = []
        for lvl in levels:
            rate, x = export(tessimar, work, f"{fmt} --speed no-sweep --f1 1000 --seconds 1 "
                             f"--left-level {lvl:.2f}")
            rms.append(rms_db(x[:rate, 0]))
        for k in range(1, len(levels)):
            step = rms[k - 1] - rms[k]
            if abs(step - 0.01) > 0.001:
                fail(f"{fmt}: step {levels[k - 1]:.2f} -> {levels[k]:.2f} dB is {step:.5f} dB")
        for lvl, got in zip(levels, rms):
            if abs(got + lvl) > 0.001:
                fail(f"{fmt}: {lvl:.2f} dB measures {got:.5f} dBFS")


def check_units(tessimar, work):
    cal = 1.228
    cases = [
        ("1.228V", "-10dBu", 20 * math.log10(0.775 * 10 ** (-10 / 20) / cal)),
        ("1.228V", "-6dBV", 20 * math.log10(10 ** (-6 / 20) / cal)),
        ("1.228V", "0.5V", 20 * math.log10(0.5 / cal)),
        ("1.228V", "250mV", 20 * math.log10(0.25 / cal)),
        ("1228mV", "-20dBFS", -20.0),
        ("+4dBu", "-10dBV", 20 * math.log10(10 ** (-10 / 20) / (0.775 * 10 ** (4 / 20)))),
        ("2", "-3.5dBu", 20 * math.log10(0.775 * 10 ** (-3.5 / 20) / 2)),
    ]
    for calibration, level, want in cases:
        for rms in ["", "--level-is rms"]:
            rate, x = export(tessimar, work,
                             f"--format f32 --oscillator precise --speed no-sweep --f1 1000 "
                             f"--seconds 1 --calibration {calibration} --left-level {level} {rms}")
            got = rms_db(x[:rate, 0])
            if abs(got - want) > 0.0051:
                fail(f"--calibration {calibration} --left-level {level}: {got:.4f} dBFS, "
                     f"want {want:.4f}")
    # The levels are shown in every unit on standard error.
    r = subprocess.run([tessimar, "export", os.path.join(work, "n.wav"), "--format", "s24",
                        "--calibration", "1.228V", "--left-level", "-10dBu", "--level-is", "rms",
                        "--signal", "din"], capture_output=True, text=True)
    want = "note: levels (RMS): -14.00 dBFS = -10.00 dBu = -12.22 dBV = 0.245 V"
    if r.returncode != 0 or want not in r.stderr:
        fail(f"level note: exit {r.returncode}, said {r.stderr.strip()!r}")
    # A square at an RMS level in volts: its RMS voltage, not its peak.
    rate, x = export(tessimar, work, "--format f32 --oscillator precise --speed no-sweep "
                     "--waveform square --f1 1000 --seconds 1 --calibration 1.228V "
                     "--left-level 0.3V --level-is rms")
    volts = math.sqrt(np.mean(x[:rate, 0] ** 2)) * math.sqrt(2.0) * 1.228
    if abs(20 * math.log10(volts / 0.3)) > 0.0051:
        fail(f"square at 0.3 V RMS measures {volts:.5f} V")


def check_refusals(tessimar, work):
    path = os.path.join(work, "refused.wav")
    cases = [
        ("--left-level -10dBu", "needs --calibration"),
        ("--format s24 --left-level 0.5V", "needs --calibration"),
        ("--calibration abc", "is not a voltage"),
        ("--calibration 0V", "is not a voltage"),
        ("--format s24 --left-level 3dBFS", "above full scale"),
        ("--format s24 --calibration 1V --left-level 2V", "above full scale"),
        ("--format s24 --left-level 12furlongs", "is not a level"),
        ("--left-level -20.5dBFS", "0.01 dB steps need another output format"),
        ("--format s24 --left-level 20.555", "in 0.01 dB steps"),
        ("--level-is loud", "--level-is"),
        ("--level-is rms --waveform square", "--waveform sine only"),
        ("--level-is rms --waveform triangle --speed slow --duration 5", "--waveform sine only"),
        ("--format f32 --level-is rms --signal multitone --left-level 1",
         "would pass full scale"),
        ("--format f32 --level-is rms --signal bursts --left-level 0", "would pass full scale"),
    ]
    for args, words in cases:
        r = subprocess.run([tessimar, "export", path] + args.split(), capture_output=True,
                           text=True)
        if r.returncode != 2 or words not in r.stderr:
            fail(f"'{args}': exit {r.returncode}, said {r.stderr.strip()!r}; want 2 and "
                 f"'{words}'")
        if os.path.exists(path):
            fail(f"'{args}' left a file")


def print_table(tessimar, work):
    print("| signal | level 0 dB, peak: peak dBFS | RMS dBFS (AES) |")
    for signal in ["--speed no-sweep --f1 1000 --seconds 1", "--signal smpte", "--signal din",
                   "--signal ccif", "--signal multitone", "--signal bursts",
                   "--speed white --seed 7", "--speed pink", "--speed impulse"]:
        for fmt in ["", "--format f32"]:
            _, x = export(tessimar, work, f"{fmt} --left-level 0 {signal}")
            print(f"| {signal} {fmt} | {peak_db(x[:, 0]):.2f} | {rms_db(x[:, 0]):.2f} |")


def main():
    tessimar, group = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as work:
        {"rms": check_rms, "peak": check_peak, "steps": check_steps, "units": check_units,
         "refusals": check_refusals, "table": print_table}[group](tessimar, work)
    if failures:
        print(f"{len(failures)} failed")
        return 1
    print("all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
