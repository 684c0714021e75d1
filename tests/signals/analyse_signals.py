#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Spectral analysis of the test signals as `tessimar export` writes them.

Usage: analyse_signals.py TESSIMAR GROUP    (GROUP: twotone, multitone, bursts, waveforms)

Every case exports a real file, reads it back with Python's own WAV reader and checks it with
numpy's FFT against the signal's definition: tone frequencies on their bins and levels within
0.01 dB, nothing else above -100 dBFS (the directly computed signals) or above the table
oscillator's floor (triangle and sawtooth), the multitone's crest factor, the bursts' cycles,
window and silences, and the partials of the band-limited waveforms up to 22050 Hz.
"""
import math
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

RATE = 44100
FULL = 32767.0
LEVEL_DB = 0.01          # tolerance of every stated level and ratio
DIRECT_FLOOR_DB = -100.0  # signals computed per sample in double precision, rounded once
# The table oscillator reads 32768-entry tables of 16-bit entries with the phase truncated to
# 15 bits; its spurious components (phase truncation and the table's rounding) stay below this.
# Measured at 0 dB: sine at 1000 Hz -94.4 dBFS, triangle and sawtooth -94 to -99 dBFS.
TABLE_FLOOR_DB = -90.0

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def export(tessimar, work, name, args):
    path = os.path.join(work, name + ".wav")
    subprocess.run([tessimar, "export", path] + args.split(), check=True)
    with wave.open(path, "rb") as w:
        assert w.getnchannels() == 2 and w.getsampwidth() == 2 and w.getframerate() == RATE
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64)
    return data[0::2], data[1::2]


def db(amplitude):
    return 20.0 * math.log10(max(amplitude, 1e-30) / FULL)


def amplitudes(x):
    """Peak amplitude of each bin of a block that holds whole cycles (rectangular window)."""
    spectrum = np.abs(np.fft.rfft(x)) * 2.0 / len(x)
    spectrum[0] /= 2.0
    return spectrum


def peak_of(gain_db):
    return float(np.rint(FULL * 10.0 ** (-gain_db / 20.0))) if gain_db else FULL


def check_tones(name, x, bins, expected, floor_db):
    """Tones exactly at bins with the expected amplitudes; every other bin below floor_db."""
    a = amplitudes(x)
    for b, want in zip(bins, expected):
        got = a[b]
        error = 20.0 * math.log10(got / want)
        if abs(error) > LEVEL_DB:
            fail(f"{name}: bin {b} at {db(got):.4f} dBFS, want {db(want):.4f} ({error:+.4f} dB)")
    rest = a.copy()
    rest[list(bins)] = 0.0
    worst = int(np.argmax(rest))
    print(f"{name}: {len(bins)} tones within {LEVEL_DB} dB; largest other bin {worst} "
          f"at {db(rest[worst]):.1f} dBFS")
    if db(rest[worst]) > floor_db:
        fail(f"{name}: bin {worst} at {db(rest[worst]):.1f} dBFS, above {floor_db} dBFS")
    return a


def run_twotone(tessimar, work):
    cases = [
        # name, options, low Hz, high Hz, ratio, level dB, right inverted
        ("smpte", "--signal smpte --left-level 0", 60, 7000, 4.0, 0, False),
        ("smpte-20", "--signal smpte", 60, 7000, 4.0, 20, False),
        ("din", "--signal din --left-level 0 --channels 180", 250, 8000, 4.0, 0, True),
        ("ccif", "--signal ccif --left-level 0", 19000, 20000, 1.0, 0, False),
        ("ccif-41", "--signal ccif --left-level 41", 19000, 20000, 1.0, 41, False),
        ("pair", "--signal din --tones 41,12345 --ratio 2.5 --left-level 3", 41, 12345, 2.5, 3,
         False),
    ]
    for name, args, low, high, ratio, level, inverted in cases:
        left, right = export(tessimar, work, name, args)
        if len(left) != 44100:
            fail(f"{name}: {len(left)} frames, want 44100")
            continue
        peak = peak_of(level)
        want = [peak * ratio / (ratio + 1.0), peak / (ratio + 1.0)]
        a = check_tones(name, left, [low, high], want, DIRECT_FLOOR_DB)
        measured = 20.0 * math.log10(a[low] / a[high])
        if abs(measured - 20.0 * math.log10(ratio)) > LEVEL_DB:
            fail(f"{name}: ratio {measured:.4f} dB, want {20 * math.log10(ratio):.4f}")
        if np.max(np.abs(left)) > peak:
            fail(f"{name}: sample {np.max(np.abs(left))} above the peak {peak}")
        if not np.array_equal(right, -left if inverted else left):
            fail(f"{name}: right channel is not the {'inverse of the ' if inverted else ''}left")
        # Gapless loop: the step from the last frame to the first is an ordinary step.
        jump = abs(left[0] - left[-1])
        if jump > np.max(np.abs(np.diff(left))):
            fail(f"{name}: jump of {jump} at the loop's join")


def multitone_reference():
    """The multitone as its definition gives it: 31 unit tones, Newman phases."""
    n = 65536
    k = np.arange(31)
    hz = 1000.0 * 10.0 ** ((k - 17) / 10.0)
    bins = np.rint(hz * n / RATE).astype(int)
    phases = np.pi * k ** 2 / 31.0
    t = np.arange(n)
    s = np.zeros(n)
    for b, p in zip(bins, phases):
        s += np.sin(2.0 * np.pi * b * t / n + p)
    return bins, s


def run_multitone(tessimar, work):
    bins, unit = multitone_reference()
    unit_peak = np.max(np.abs(unit))
    if len(set(bins)) != 31 or bins[0] != 30 or abs(bins[-1] * RATE / 65536 - 19953) > 1:
        fail(f"multitone: bins {bins}")
    for name, args, level in [("multitone", "--signal multitone --left-level 0", 0),
                              ("multitone-20", "--signal multitone", 20)]:
        left, right = export(tessimar, work, name, args)
        if len(left) != 65536:
            fail(f"{name}: {len(left)} frames, want 65536")
            continue
        peak = peak_of(level)
        check_tones(name, left, bins, [peak / unit_peak] * 31, DIRECT_FLOOR_DB)
        crest = np.max(np.abs(left)) / np.sqrt(np.mean(left ** 2))
        print(f"{name}: crest factor {crest:.3f} ({20 * math.log10(crest):.2f} dB), peak "
              f"{np.max(np.abs(left)):.0f}")
        if np.max(np.abs(left)) != peak:
            fail(f"{name}: peak {np.max(np.abs(left))}, want {peak}")
        if not crest < 4.2:
            fail(f"{name}: crest factor {crest:.3f}, want below 4.2")
        if not np.array_equal(left, right):
            fail(f"{name}: channels differ in phase mode")
    # Playing loops the block without a gap: 3 s of output are the block repeated.
    played, _ = export(tessimar, work, "multitone-played", "--signal multitone --seconds 3")
    block, _ = export(tessimar, work, "multitone-block", "--signal multitone")
    repeated = np.tile(block, 3)[: len(played)]
    if not np.array_equal(played, repeated):
        fail("multitone: played output is not the block repeated")


def run_bursts(tessimar, work):
    for name, args, freqs, level in [
        ("bursts", "--signal bursts --left-level 0", [20, 25, 31.5, 40, 50, 63], 0),
        ("bursts-list", "--signal bursts --bursts 100,33.3,1000 --left-level 6", [100, 33.3, 1000],
         6),
    ]:
        left, right = export(tessimar, work, name, args)
        peak = peak_of(level)
        at = 0
        for hz in freqs:
            frames = int(math.floor(6.5 * RATE / hz + 0.5))
            burst = left[at : at + frames]
            j = np.arange(frames) / frames
            window = 0.5 * (1.0 - np.cos(2.0 * np.pi * j))
            reference = peak * window * np.sin(2.0 * np.pi * 6.5 * j)
            worst = np.max(np.abs(burst - reference))
            if worst > 0.5 + 1e-6:
                fail(f"{name} {hz} Hz: {worst:.3f} from the Hann-windowed 6.5 cycles")
            # Cycles: the carrier's sign changes (13 half cycles: 12 inside the burst) and the
            # carrier's frequency from their spacing.
            inside = burst[1:]
            changes = np.count_nonzero(np.diff(np.sign(inside[inside != 0])) != 0)
            carrier = 6.5 * RATE / frames
            # Window: the envelope (|analytic signal|) follows the raised cosine.
            spectrum = np.fft.fft(burst, 8 * frames)
            spectrum[1 : 4 * frames] *= 2.0
            spectrum[4 * frames + 1 :] = 0.0
            envelope = np.abs(np.fft.ifft(spectrum))[:frames]
            middle = slice(frames // 8, frames - frames // 8)
            shape = np.max(np.abs(envelope[middle] / peak - window[middle]))
            print(f"{name} {hz} Hz: {frames} frames, {changes} sign changes, carrier "
                  f"{carrier:.3f} Hz, largest sample {np.max(np.abs(burst)):.0f}, envelope "
                  f"within {shape:.4f} of Hann")
            if changes != 12:
                fail(f"{name} {hz} Hz: {changes} sign changes, want 12 (6.5 cycles)")
            # Whole frames make the carrier 6.5 x 44100 / frames, within half a frame of hz.
            if abs(carrier / hz - 1.0) > 0.5 / frames + 1e-12:
                fail(f"{name} {hz} Hz: carrier {carrier} Hz")
            if shape > 0.02:
                fail(f"{name} {hz} Hz: envelope {shape:.4f} from the Hann window")
            # The crest is the channel's peak (reached where a frame meets the burst's middle).
            crest = np.max(np.abs(reference))
            if np.max(np.abs(burst)) > peak or np.max(np.abs(burst)) < crest - 0.5 or \
                    crest < peak * math.cos(math.pi * 6.5 / frames) ** 2:
                fail(f"{name} {hz} Hz: crest {np.max(np.abs(burst))}, want {peak}")
            at += frames
            gap = left[at : at + RATE]
            if len(gap) != RATE or np.any(gap != 0):
                fail(f"{name} {hz} Hz: the second after the burst is not silent")
            at += RATE
        if at != len(left):
            fail(f"{name}: {len(left)} frames, want {at}")
        if not np.array_equal(left, right):
            fail(f"{name}: channels differ in phase mode")


def played_frequency(hz):
    increment = round(hz * 2 ** 30 / RATE)
    return increment * RATE / 2 ** 30


def partial_levels(x, f0, floor_db, name, waveform):
    """Windowed FFT (Kaiser, beta 20: side lobes far below -150 dB) of a steady tone: each
    partial's amplitude from the energy of its main lobe, and the largest component elsewhere."""
    n = len(x)
    w = np.kaiser(n, 20.0)
    power = np.abs(np.fft.rfft(x * w)) ** 2
    scale = 4.0 / (n * np.sum(w ** 2))
    bin_hz = RATE / n
    lobe = 12
    mask = np.ones(len(power), dtype=bool)
    mask[: lobe + 1] = False
    count = int(math.ceil(RATE / 2 / f0)) - 1
    first = None
    for k in range(1, count + 1):
        centre = int(round(k * f0 / bin_hz))
        lo, hi = max(centre - lobe, 0), min(centre + lobe + 1, len(power))
        amplitude = math.sqrt(np.sum(power[lo:hi]) * scale)
        mask[lo:hi] = False
        if first is None:
            first = amplitude
        if waveform == "triangle":
            want = (1.0 / k ** 2) if k % 2 else 0.0
        else:
            want = 1.0 / k
        if want == 0.0:
            if db(amplitude) > floor_db:
                fail(f"{name}: even partial {k} at {db(amplitude):.1f} dBFS")
            continue
        error = 20.0 * math.log10(amplitude / first / want)
        # 0.01 dB, or, for a partial near the floor, what a floor component on top of it can
        # change (a partial of 1 LSB lies at -90 dBFS).
        near_floor = 20.0 * math.log10(1.0 + 10.0 ** ((floor_db - db(amplitude)) / 20.0))
        tolerance = max(LEVEL_DB, near_floor)
        if abs(error) > tolerance:
            fail(f"{name}: partial {k} ({k * f0:.0f} Hz) {error:+.4f} dB from 1/n"
                 f"{'^2' if waveform == 'triangle' else ''}")
    rest = np.sqrt(np.max(power[mask]) * scale)
    where = np.argmax(np.where(mask, power, 0.0)) * bin_hz
    print(f"{name}: {count} partials below 22050 Hz, first at {db(first):.3f} dBFS; largest "
          f"other component {db(rest):.1f} dBFS at {where:.0f} Hz")
    if db(rest) > floor_db:
        fail(f"{name}: component at {where:.0f} Hz, {db(rest):.1f} dBFS, above {floor_db} dBFS")
    return first


def run_waveforms(tessimar, work):
    # Steady tones: every partial below 22050 Hz at 1/n^2 (triangle) or 1/n (sawtooth).
    for waveform in ("triangle", "sawtooth"):
        for hz in (110, 1000, 4567, 12000):
            name = f"{waveform}-{hz}"
            left, _ = export(tessimar, work, name,
                             f"--speed no-sweep --f1 {hz} --waveform {waveform} --left-level 0 "
                             f"--seconds 1.6")
            partial_levels(left[:65536], played_frequency(hz), TABLE_FLOOR_DB, name, waveform)
            # The table's peak is full scale; the truncated phase lands within a few entries.
            if not FULL * 0.999 <= np.max(np.abs(left)) <= FULL:
                fail(f"{name}: peak {np.max(np.abs(left))}, want full scale")
    # The table oscillator's own floor, for the record: a sine.
    left, _ = export(tessimar, work, "sine-1000", "--speed no-sweep --f1 1000 --left-level 0 "
                     "--seconds 1.6")
    n = 65536
    w = np.kaiser(n, 20.0)
    power = np.abs(np.fft.rfft(left[:n] * w)) ** 2 * 4.0 / (n * np.sum(w ** 2))
    centre = int(round(played_frequency(1000) * n / RATE))
    power[centre - 12 : centre + 13] = 0.0
    floor = 10.0 * math.log10(np.max(power)) - 20.0 * math.log10(FULL)
    print(f"sine-1000: table oscillator floor {floor:.1f} dBFS")
    if floor > TABLE_FLOOR_DB:
        fail(f"sine-1000: table oscillator floor {floor:.1f} dBFS, above {TABLE_FLOOR_DB}")
    # A slow sawtooth sweep: each 1 s step is band-limited for its own frequency (the table is
    # rebuilt as the partials cross 22050 Hz), so no step holds an alias.
    left, _ = export(tessimar, work, "sawtooth-sweep",
                     "--speed slow --waveform sawtooth --range hf --duration 5 --steps 5 "
                     "--left-level 0")
    ratio = (15000 / 1000) ** (1 / 4)
    for step in range(5):
        hz = 1000 * ratio ** step
        start = step * RATE
        partial_levels(left[start : start + 32768], played_frequency(hz), TABLE_FLOOR_DB,
                       f"sawtooth-sweep step {step + 1}", "sawtooth")


def main():
    tessimar, group = sys.argv[1], sys.argv[2]
    groups = {"twotone": run_twotone, "multitone": run_multitone, "bursts": run_bursts,
              "waveforms": run_waveforms}
    with tempfile.TemporaryDirectory(prefix="tessimar-signals-") as work:
        groups[group](tessimar, work)
    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    print(f"all {group} checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
