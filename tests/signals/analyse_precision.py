#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Precision of the output formats, measured on real `tessimar export` files.

Usage: analyse_precision.py TESSIMAR GROUP
       (GROUP: thdn, dither, frequency, levels, pink, peaks, table)

Files are read back with scipy's WAV reader (which takes the extensible 24-bit and float
headers) and analysed with numpy's FFT:
  thdn       THD+N of a 1 kHz 0 dBFS sine, 4-term Blackman-Harris window, 20 Hz to 20 kHz:
             precise 16-bit <= -97.5 dB, precise 24-bit and float <= -140 dB (and the table at
             44.1 kHz 16-bit stays the design's -85 dB, so the measurement is known to see it).
  dither     precise 16-bit with TPDF dither: no narrow-band spur above -120 dBFS, where the
             same tone without dither has its quantisation spurs above it; at 0 dBFS the fitted
             tone's peak plus the dither's largest step (1 LSB) stays within full scale, so no
             dithered sample is clamped, and every sample lies within 1.5 LSB of the fit.
  peaks      precise band-limited square and sawtooth at 0 dBFS in float, fast and slow sweeps
             at 44.1 to 192 kHz: no sample beyond +-1.0.
  frequency  a fit over 10 s at 96 kHz (of the tone's phase, second by second) lies within 1e-6
             relative of fractional requests.
  levels     RMS of a 24-bit precise sine within 0.01 dB of the request from 0 to -100 dB.
  pink       pink noise at 44.1 kHz (outside the default format) to 192 kHz: octave bands
             within 0.5 dB of pink from 31.5 Hz to 16 kHz, RMS within 0.01 dB of the built-in
             block's, below full scale, no jump at the loop.
  table      prints the README's table of measured THD+N for each oscillator and format.
One second of a coherently sampled tone (1000 whole cycles in the FFT) keeps the window's
leakage within three bins of the tone, so the residual is the signal's own.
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


def export(tessimar, work, name, args):
    """Left channel of an export in full-scale units, and the file's rate."""
    path = os.path.join(work, name + ".wav")
    subprocess.run([tessimar, "export", "-q", path] + args.split(), check=True)
    rate, data = wavfile.read(path)
    assert data.ndim == 2 and data.shape[1] == 2, path
    full = FULL_SCALE[str(data.dtype)]
    return rate, data[:, 0].astype(np.float64) / full


def blackman_harris(n):
    k = np.arange(n) * 2.0 * math.pi / n
    return 0.35875 - 0.48829 * np.cos(k) + 0.14128 * np.cos(2 * k) - 0.01168 * np.cos(3 * k)


def thdn_db(x, rate, hz=1000.0, seconds=1.0, skip=0.5):
    """THD+N in dB: power from 20 Hz to 20 kHz outside the tone's bins over the tone's power."""
    n = int(round(seconds * rate))
    start = int(round(skip * rate))
    segment = x[start:start + n]
    power = np.abs(np.fft.rfft(segment * blackman_harris(n))) ** 2
    bins = np.fft.rfftfreq(n, 1.0 / rate)
    tone = int(round(hz * seconds))
    near = slice(tone - 5, tone + 6)
    fundamental = power[near].sum()
    band = (bins >= 20.0) & (bins <= 20000.0)
    band[near] = False
    return 10.0 * math.log10(power[band].sum() / fundamental)


def spur_dbfs(x, rate, hz=1000.0, seconds=10.0):
    """Largest narrow-band component (dBFS, sine amplitude) away from the tone, 20 Hz..20 kHz."""
    n = int(round(seconds * rate))
    w = blackman_harris(n)
    amplitude = np.abs(np.fft.rfft(x[:n] * w)) * 2.0 / w.sum()
    bins = np.fft.rfftfreq(n, 1.0 / rate)
    tone = int(round(hz * seconds))
    amplitude[tone - 8:tone + 9] = 0.0
    amplitude[(bins < 20.0) | (bins > 20000.0)] = 0.0
    worst = int(np.argmax(amplitude))
    return 20.0 * math.log10(amplitude[worst]), bins[worst]


TONE = "--speed no-sweep --f1 1000 --left-level 0 --seconds 2"

THDN_CASES = [
    # name, format options, goal (dB), or None for a row shown but not held to a goal
    ("table 44.1 kHz 16-bit", "", -84.0),
    ("table 96 kHz 24-bit", "--rate 96000 --format s24", None),
    ("precise 44.1 kHz 16-bit", "--oscillator precise", -97.5),
    ("precise 44.1 kHz 16-bit TPDF", "--oscillator precise --dither tpdf", None),
    ("precise 48 kHz 16-bit", "--rate 48000 --oscillator precise", -97.5),
    ("precise 44.1 kHz 24-bit", "--format s24 --oscillator precise", -140.0),
    ("precise 96 kHz 24-bit", "--rate 96000 --format s24 --oscillator precise", -140.0),
    ("precise 192 kHz 24-bit", "--rate 192000 --format s24 --oscillator precise", -140.0),
    ("precise 44.1 kHz float", "--format f32 --oscillator precise", -140.0),
    ("precise 96 kHz float", "--rate 96000 --format f32 --oscillator precise", -140.0),
]


def measure_thdn(tessimar, work):
    rows = []
    for i, (name, options, goal) in enumerate(THDN_CASES):
        rate, x = export(tessimar, work, f"thdn{i}", f"{TONE} {options}")
        rows.append((name, options, goal, thdn_db(x, rate)))
    return rows


def run_thdn(tessimar, work):
    for name, _, goal, got in measure_thdn(tessimar, work):
        print(f"{name}: THD+N {got:.1f} dB" + (f" (goal <= {goal} dB)" if goal else ""))
        if goal is not None and got > goal:
            fail(f"{name}: THD+N {got:.2f} dB above {goal} dB")


def run_dither(tessimar, work):
    cases = [("TPDF", "--dither tpdf", True), ("no dither", "", False)]
    for name, options, dithered in cases:
        rate, x = export(tessimar, work, "dither-" + name.replace(" ", ""),
                         "--speed no-sweep --f1 1000 --left-level 0 --seconds 10 "
                         f"--oscillator precise {options}")
        level, at = spur_dbfs(x, rate)
        print(f"precise 16-bit {name}: largest spur {level:.1f} dBFS at {at:.1f} Hz")
        if dithered and level > -120.0:
            fail(f"TPDF: spur at {at:.1f} Hz of {level:.1f} dBFS, above -120 dBFS")
        if not dithered and level <= -120.0:
            fail(f"no dither: the quantisation spurs ({level:.1f} dBFS) should show above "
                 "-120 dBFS; the measurement would not see a dither that does nothing")
        if dithered:
            # The tone fitted by least squares (its phase starts at 0): amplitude in LSB.
            lsb = x * 32767.0
            n = np.arange(len(lsb))
            basis = np.stack([np.sin(2 * math.pi * 1000.0 * n / rate),
                              np.cos(2 * math.pi * 1000.0 * n / rate)], axis=1)
            coeffs, *_ = np.linalg.lstsq(basis, lsb, rcond=None)
            peak = float(np.hypot(*coeffs))
            residual = np.abs(lsb - basis @ coeffs).max()
            print(f"precise 16-bit TPDF at 0 dBFS: tone peak {peak:.3f} LSB, "
                  f"samples within {residual:.3f} LSB of it")
            if peak + 1.0 > 32767.5:
                fail(f"TPDF at 0 dBFS: a peak of {peak:.3f} LSB leaves no room for the dither's "
                     "step: samples are clamped at full scale")
            if residual >= 1.5:
                fail(f"TPDF at 0 dBFS: a sample {residual:.3f} LSB from the tone")


def fitted_frequency(x, rate, guess):
    """Frequency by a fit of the tone's phase over time: each second's complex amplitude at the
    guess (Hann window), the phases unwrapped and fitted by a straight line, whose slope is the
    difference from the guess; twice, from the better guess."""
    f = guess
    block = int(rate)
    w = np.hanning(block)
    for _ in range(2):
        starts = np.arange(0, len(x) - block + 1, block)
        t = np.arange(block) / rate
        phases = []
        for s0 in starts:
            z = np.sum(x[s0:s0 + block] * w * np.exp(-2j * math.pi * f * (t + s0 / rate)))
            phases.append(np.angle(z))
        centres = (starts + block / 2) / rate
        slope = np.polyfit(centres, np.unwrap(phases), 1)[0]
        f += slope / (2 * math.pi)
    return f


def run_frequency(tessimar, work):
    for hz in ["1000.25", "31.125", "12345.678", "440.001"]:
        for fmt in ["s24", "f32"]:
            rate, x = export(tessimar, work, f"freq-{hz}-{fmt}",
                             f"--speed no-sweep --f1 {hz} --left-level 0 --seconds 10 "
                             f"--rate 96000 --format {fmt} --oscillator precise")
            # coarse estimate from the FFT peak, refined by the fit
            spectrum = np.abs(np.fft.rfft(x * np.hanning(len(x))))
            coarse = float(np.argmax(spectrum)) * rate / len(x)
            got = fitted_frequency(x, rate, coarse)
            error = abs(got - float(hz)) / float(hz)
            print(f"{hz} Hz {fmt}: fitted {got:.6f} Hz, relative error {error:.2e}")
            if error > 1e-6:
                fail(f"{hz} Hz {fmt}: fitted {got:.6f} Hz, {error:.2e} relative off")


def run_levels(tessimar, work):
    for level in ["0", "0.1", "3", "20.5", "41.7", "60", "80.3", "99.9", "100"]:
        rate, x = export(tessimar, work, f"level-{level}",
                         f"--speed no-sweep --f1 1000 --left-level {level} --seconds 1 "
                         "--rate 96000 --format s24 --oscillator precise")
        rms = math.sqrt(np.mean(x ** 2))
        got = 20.0 * math.log10(rms * math.sqrt(2.0))
        error = got + float(level)
        print(f"-{level} dB: measured {got:.4f} dBFS ({error:+.4f} dB)")
        if abs(error) > 0.01:
            fail(f"-{level} dB: measured {got:.4f} dBFS, {error:+.4f} dB off")


def octave_bands_db(x, rate):
    """Power of each octave band 31.5 Hz .. 16 kHz (the top one cut at 20 kHz) over that of ideal
    pink noise in the same band, in dB relative to their mean. One period of a looped block:
    the rectangular window is exact."""
    power = np.abs(np.fft.rfft(x)) ** 2
    bins = np.fft.rfftfreq(len(x), 1.0 / rate)
    bands = []
    for k in range(10):
        centre = 31.25 * 2 ** k
        low, high = centre / math.sqrt(2.0), min(centre * math.sqrt(2.0), 20000.0)
        inside = (bins >= low) & (bins < high)
        bands.append(power[inside].sum() / math.log(high / low))
    levels = 10.0 * np.log10(np.array(bands))
    return levels - levels.mean()


def run_pink(tessimar, work):
    _, built = export(tessimar, work, "pink-builtin", "--speed pink --left-level 0 --format f32")
    want_rms = math.sqrt(np.mean(built ** 2))
    # 44.1 kHz in float is outside the default format: the filter's block there too.
    for rate in [44100, 48000, 88200, 96000, 192000]:
        got_rate, x = export(tessimar, work, f"pink-{rate}",
                             f"--speed pink --left-level 0 --rate {rate} --format f32")
        name = f"pink {rate}"
        if got_rate != rate or len(x) != round(1.3 * rate):
            fail(f"{name}: {len(x)} frames at {got_rate} Hz, want {round(1.3 * rate)}")
        bands = octave_bands_db(x, rate)
        rms = math.sqrt(np.mean(x ** 2))
        level = 20.0 * math.log10(rms / want_rms)
        # The loop's join: the step from the last sample to the first against the block's own.
        steps = np.abs(np.diff(np.concatenate([x, x[:1]])))
        join = steps[-1] / math.sqrt(np.mean(steps[:-1] ** 2))
        print(f"{name}: octave bands {np.round(bands, 2).tolist()} dB, RMS {level:+.4f} dB "
              f"from the built-in block, peak {np.max(np.abs(x)):.3f}, join {join:.2f} x the "
              "RMS step")
        if np.max(np.abs(bands)) > 0.5:
            fail(f"{name}: an octave band {np.max(np.abs(bands)):.2f} dB off pink")
        if abs(level) > 0.01:
            fail(f"{name}: RMS {level:+.4f} dB from the built-in block's")
        if np.max(np.abs(x)) >= 1.0:
            fail(f"{name}: peak {np.max(np.abs(x)):.3f} reaches full scale")
        if join > 4.0:
            fail(f"{name}: the loop jumps by {join:.1f} x an ordinary step")


def run_peaks(tessimar, work):
    largest = 0.0
    for rate in (44100, 96000, 192000):
        for speed in ("fast-smooth", "fast-stepped", "slow"):
            for waveform in ("square", "sawtooth"):
                name = f"{waveform} {speed} {rate}"
                _, x = export(tessimar, work, "peak",
                              f"--speed {speed} --range wide --waveform {waveform} "
                              f"--left-level 0 --rate {rate} --format f32 --oscillator precise "
                              "--duration 5 --steps 200 --seconds 1.3")
                peak = float(np.abs(x).max())
                largest = max(largest, peak)
                if peak > 1.0 or peak < 0.99:
                    fail(f"{name}: peak {peak!r}, want full scale and not beyond")
    print(f"precise square and sawtooth at 0 dBFS in float: largest |sample| {largest!r}")


def run_table(tessimar, work):
    print("| oscillator, rate, format | THD+N, 20 Hz to 20 kHz |")
    print("|---|---|")
    for name, _, _, got in measure_thdn(tessimar, work):
        print(f"| {name} | {got:.1f} dB |")


def main():
    tessimar, group = sys.argv[1], sys.argv[2]
    runs = {"thdn": run_thdn, "dither": run_dither, "frequency": run_frequency,
            "levels": run_levels, "pink": run_pink, "peaks": run_peaks, "table": run_table}
    with tempfile.TemporaryDirectory() as work:
        runs[group](tessimar, work)
    if failures:
        print(f"{len(failures)} failure(s)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
