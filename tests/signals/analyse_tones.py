#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The tones (harmonics, pulse, jitter, dim, bursts, two or three tones) measured against their
definitions.

Usage: analyse_tones.py TESSIMAR GROUP
       (GROUP: harmonics, pulse, jitter, dim, bursts, tones, readers)

Every case exports a real file with `tessimar export`, reads it back with scipy's WAV reader
(16-bit, 24-bit and float) and checks it with numpy, from the definitions written here:
  harmonics  sine at F1 with added harmonics: every harmonic's level relative to the
             fundamental within 0.01 dB and its phase within 0.1 degrees (FFT of the one-second
             block, exact bins) in 24-bit and float, 16-bit for the default list; no other bin
             above the grid's floor; the summed peak is the level and nothing passes it; the right
             channel a quarter period ahead in "90", inverted in "180"; refusals in words.
  pulse      band-limited pulse: harmonic k at |sin(k pi d)| / k of the first within 0.01 dB, in
             the phase of cos(2 pi k f t - k pi d) within 0.1 degrees, every harmonic below half
             the rate and none above; the peak is the level; the rising edge at frame 0; the
             measured duty cycle (share of samples above the middle of the waveform's range, 50 Hz
             at 96 kHz) within 0.1 % of the request, and no DC.
  jitter     fs/4 tone and fs/192 square at 44.1 and 48 kHz, 16 and 24-bit (and float): every
             sample is +-a plus the square, which is exactly 0 or 1 LSB and 1 for the first 96 of
             every 192 frames; a within half an LSB of peak / sqrt(2); the spectrum's tone and
             square bins.
  dim        3150 Hz square's odd harmonics up to 30 kHz and below half the rate at 4 / (k pi),
             the 15 kHz sine at 1/4 of the square's flat level (its peak-to-peak a quarter of the
             square's), within 0.01 dB; nothing else; the peak is the level.
  bursts     bursts of other cycles (0.5 .. 100), gaps and windows: each burst within 1 LSB of
             A w(j / L) sin(2 pi C j / L), its zero crossings 2C - 1, its envelope the window's
             (rectangular: flat at A; Hann: the raised cosine), each gap exactly its silent frames;
             the preset's own values leave the preset's bytes as they are; refusals in words.
  tones      two or three tones (the 1000 + 1500 + 2000 Hz triple by default): each on its bin at
             its share a_i / sum(a) of the summed peak within 0.01 dB, nothing else; refusals.
  readers    sox (soxi) and libsndfile (sndfile-info) read one file of each signal in each
             encoding with the rate, channels and frames written.
"""
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy.io import wavfile

failures = []
LEVEL_DB = 0.01
PHASE_DEG = 0.1
# 24-bit and float values as integers of their grid: scipy gives 24-bit as int32 << 8.
UNITS = {"int16": (1.0, 32767.0), "int32": (1.0 / 256.0, 8388607.0), "float32": (1.0, 1.0)}


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def check(ok, message):
    if not ok:
        fail(message)
    return ok


def export(tessimar, work, name, args):
    """(rate, samples as float64 of shape (frames, 2) in grid units, full scale in those units)."""
    path = os.path.join(work, name + ".wav")
    subprocess.run([tessimar, "export", "-q", path] + args.split(), check=True)
    rate, data = wavfile.read(path)
    assert data.ndim == 2 and data.shape[1] == 2, path
    scale, full = UNITS[str(data.dtype)]
    return rate, data.astype(np.float64) * scale, full


def refused(tessimar, work, args, words):
    path = os.path.join(work, "refused.wav")
    r = subprocess.run([tessimar, "export", "-q", path] + args.split(), capture_output=True,
                       text=True)
    check(r.returncode == 2 and words in r.stderr and not os.path.exists(path),
          f"'{args}': want exit 2 with \"{words}\", got {r.returncode}: {r.stderr.strip()}")


def spectrum(x):
    """Complex amplitude of each bin of a block of whole cycles: A e^{i(phase - 90°)} for
    A sin(2 pi k n / N + phase)."""
    return np.fft.rfft(x) * 2.0 / len(x)


def peak_units(level_db, full):
    """The channel's peak: round(gain x full scale) on an integer grid, the gain in float."""
    gain = 10.0 ** (-level_db / 20.0)
    return float(np.rint(gain * full)) if full > 1.0 else gain


def angle_error(got_rad, want_deg):
    return (math.degrees(got_rad) - want_deg + 180.0) % 360.0 - 180.0


def check_partials(name, x, rate, partials, floor_db):
    """partials: {bin: (relative amplitude, sine phase in degrees)}; the first is the reference.
    Levels relative to the reference within LEVEL_DB, phases within PHASE_DEG, every other bin
    below floor_db relative to the reference."""
    X = spectrum(x)
    bins = sorted(partials)
    ref_bin = bins[0]
    ref_amp, _ = partials[ref_bin]
    ref = abs(X[ref_bin]) / ref_amp
    worst_level = worst_phase = 0.0
    for b in bins:
        amp, phase = partials[b]
        level = 20.0 * math.log10(abs(X[b]) / (ref * amp))
        ph = angle_error(np.angle(X[b]), phase - 90.0)
        worst_level = max(worst_level, abs(level))
        worst_phase = max(worst_phase, abs(ph))
        check(abs(level) <= LEVEL_DB, f"{name}: bin {b} {level:+.4f} dB off")
        check(abs(ph) <= PHASE_DEG, f"{name}: bin {b} phase {ph:+.3f} degrees off")
    rest = np.abs(X)
    rest[bins] = 0.0
    other = int(np.argmax(rest))
    other_db = 20.0 * math.log10(max(rest[other], 1e-30) / ref)
    check(other_db < floor_db, f"{name}: bin {other} at {other_db:.1f} dB, above {floor_db}")
    print(f"{name}: {len(bins)} partials, level error {worst_level:.5f} dB, phase error "
          f"{worst_phase:.4f} degrees, largest other bin {other_db:.1f} dB")
    return ref


def check_peak(name, x, want, full):
    """The block's largest |sample| is the wanted peak (within an LSB) and within full scale."""
    top = float(np.max(np.abs(x)))
    lsb = 1.0 if full > 1.0 else 2.0 ** -23
    check(abs(top - want) <= lsb * 1.01, f"{name}: peak {top} want {want}")
    check(top <= full, f"{name}: peak {top} beyond full scale {full}")


# --- harmonics ---

def run_harmonics(tessimar, work):
    # A fundamental that shares no factor with the rate (997 Hz) spreads the final rounding over
    # every bin; one whose period is short (1000 Hz: 48 frames at 48 kHz) puts all of it on its
    # own harmonics' bins, where in 24-bit it is 0.01 dB of a -100 dBc harmonic.
    lists = [
        (997, "2:-60,3:-70@90,5:-40@-45,10:-100@180", "--rate 48000 --format s24", -150.0),
        (1000, "2:-60,3:-70@90,5:-40@-45,10:-100@180", "--rate 96000 --format f32", -160.0),
        (1000, "2:-6,4:-20@30,7:-33.3@-120,9:-50@360", "--rate 44100 --format s24", -150.0),
        (2000, "2:-90@-90,3:-80@10,8:-60@270", "--rate 192000 --format s24", -150.0),
        (997, None, "", -98.0),  # the default list (2nd -60, 3rd -70 dBc), default format
    ]
    for i, (f1, text, fmt, floor) in enumerate(lists):
        given = f"--harmonics {text}" if text else ""
        rate, x, full = export(tessimar, work, f"harm{i}",
                               f"--signal harmonics --f1 {f1} {given} --left-level 0 {fmt}")
        name = f"harmonics {f1} Hz {text or 'default'} {fmt or 'default format'}"
        check(len(x) == rate, f"{name}: {len(x)} frames, want one second")
        pieces = [p.split("@") for p in (text or "2:-60,3:-70").split(",")]
        partials = {f1: (1.0, 0.0)}
        total = 1.0
        for p in pieces:
            n, dbc = p[0].split(":")
            a = 10.0 ** (float(dbc) / 20.0)
            total += a
            partials[int(n) * f1] = (a, float(p[1]) if len(p) > 1 else 0.0)
        check_partials(name, x[:, 0], rate, partials, floor)
        # The level is the summed peak: the fundamental lies at A / (1 + sum of the harmonics).
        A = peak_units(0, full)
        fundamental = abs(spectrum(x[:, 0])[f1])
        error = 20.0 * math.log10(fundamental * total / A)
        check(abs(error) <= LEVEL_DB, f"{name}: fundamental {error:+.4f} dB from A / S")
        check(float(np.max(np.abs(x))) <= A * 1.000001, f"{name}: a sample beyond the level")
    # Channel relations: 90 is the left channel a quarter period of F1 ahead, 180 inverted.
    for mode, shift, sign in (("90", 1, 1.0), ("180", 0, -1.0), ("in-phase", 0, 1.0)):
        rate, x, full = export(tessimar, work, f"harm-{mode}",
                               f"--signal harmonics --f1 1000 --harmonics 2:-20@30,3:-30 "
                               f"--channels {mode} --format s24 --rate 48000")
        quarter = shift * rate // 1000 // 4  # 12 frames at 48 kHz
        want = sign * np.roll(x[:, 0], -quarter)
        error = float(np.max(np.abs(x[:, 1] - want)))
        check(error <= 1.0, f"harmonics --channels {mode}: right differs by {error} LSB")
    print("harmonics: channel relations hold")
    # Words for what cannot be played.
    for args, words in (
            ("--signal harmonics --f1 15000", "harmonic 2 of 15000 Hz"),
            ("--signal harmonics --harmonics 11:-3", "from 2 to 10"),
            ("--signal harmonics --harmonics 2:-60,2:-70", "given twice"),
            ("--signal harmonics --harmonics 2:+3", "-200 to 0"),
            ("--signal harmonics --harmonics 2:-60@400", "-360 to 360"),
            ("--signal harmonics --harmonics 2=-60", "N:DBC"),
            ("--signal harmonics --harmonics 2:-6x", "dBc"),
            ("--signal smpte --harmonics 2:-60", "applies to --signal harmonics only"),
            ("--signal harmonics --f1 1000.5 --format s24", "whole hertz"),
            ("--signal harmonics --f1 30000 --harmonics none", "below half the sample rate")):
        refused(tessimar, work, args, words)
    # "none" is a plain sine on its bin.
    rate, x, full = export(tessimar, work, "harm-none",
                           "--signal harmonics --f1 997 --harmonics none --format s24")
    check_partials("harmonics none", x[:, 0], rate, {997: (1.0, 0.0)}, -150.0)


# --- pulse ---

def run_pulse(tessimar, work):
    for f1, duty, fmt in ((1000, 25, "--rate 48000 --format s24"),
                          (1000, 50, "--rate 44100 --format f32"),
                          (440, 12.5, "--rate 96000 --format s24"),
                          (997, 70, "--rate 44100 --format s24")):
        name = f"pulse {f1} Hz {duty} % {fmt}"
        rate, x, full = export(tessimar, work, f"pulse{duty}",
                               f"--signal pulse --f1 {f1} --duty {duty} --left-level 0 {fmt}")
        check(len(x) == rate, f"{name}: {len(x)} frames, want one second")
        d = duty / 100.0
        partials = {}
        for k in range(1, (rate // 2 - 1) // f1 + 1):
            c = math.sin(k * math.pi * d) / k
            if abs(c) < 1e-9:
                continue
            # c cos(x - k pi d) = |c| sin(x - k pi d + 90° (+180° where c < 0))
            phase = math.degrees(-k * math.pi * d) + 90.0 + (180.0 if c < 0 else 0.0)
            partials[k * f1] = (abs(c) / math.sin(math.pi * d), phase)
        check_partials(name, x[:, 0], rate, partials, -140.0)
        check_peak(name, x[:, 0], peak_units(0, full), full)
        # The rising edge at the block's start: the first frames are high.
        mid = (np.max(x[:, 0]) + np.min(x[:, 0])) / 2.0
        check(x[2, 0] > mid and x[-3, 0] < mid, f"{name}: the rising edge is not at frame 0")
    # Duty cycle from the samples, where a period has 1920 of them (50 Hz at 96 kHz): the share
    # above the middle of the waveform's range.
    for duty in (25, 12.5, 70, 1, 99):
        name = f"pulse 50 Hz {duty} %"
        rate, x, full = export(tessimar, work, "pulse-duty",
                               f"--signal pulse --f1 50 --duty {duty} --rate 96000 --format s24")
        mid = (np.max(x[:, 0]) + np.min(x[:, 0])) / 2.0
        measured = float(np.mean(x[:, 0] > mid)) * 100.0
        check(abs(measured - duty) <= 0.1, f"{name}: measured duty {measured:.3f} %")
        check(abs(float(np.mean(x[:, 0]))) < 1.0, f"{name}: mean {np.mean(x[:, 0])} LSB, not 0")
        print(f"{name}: measured duty {measured:.3f} %, mean {np.mean(x[:, 0]):.2e} LSB")
    for args, words in (("--signal pulse --duty 0", "from 1 to 99"),
                        ("--signal pulse --duty 99.5", "from 1 to 99"),
                        ("--signal pulse --f1 19", "20 Hz and above"),
                        ("--signal pulse --f1 22050", "below half the sample rate"),
                        ("--signal harmonics --duty 30", "applies to --signal pulse only")):
        refused(tessimar, work, args, words)


# --- jitter ---

def run_jitter(tessimar, work):
    N = 49152
    for rate in (44100, 48000):
        for enc, full, lsb in (("s16", 32767.0, 1.0), ("s24", 8388607.0, 1.0),
                               ("f32", 8388607.0, 2.0 ** -23)):
            for level in (20, 3):
                name = f"jitter {rate} Hz {enc} -{level} dB"
                got_rate, x, _ = export(tessimar, work, "jitter",
                                        f"--signal jitter --rate {rate} --format {enc} "
                                        f"--left-level {level}")
                check(got_rate == rate and len(x) == N, f"{name}: {got_rate} Hz, {len(x)} frames")
                v = x[:, 0] / lsb  # in LSBs
                check(bool(np.all(v == np.rint(v))), f"{name}: samples off the LSB grid")
                j = np.arange(N)
                sign = np.where(j % 4 < 2, 1.0, -1.0)
                square = np.where(j % 192 < 96, 1.0, 0.0)
                a = float(np.min(v[j % 4 < 2]))
                check(bool(np.all(v == sign * a + square)),
                      f"{name}: not +-a plus a 1 LSB square at fs/192")
                A = round(10.0 ** (-level / 20.0) * full)
                check(abs(a - A / math.sqrt(2.0)) <= 0.5, f"{name}: tone sample {a}, A {A}")
                X = np.abs(np.fft.rfft(v)) * 2.0 / N
                tone_bin, square_bin = N // 4, N // 192
                # fs/4 tone sampled at 45°: peak a sqrt 2; the square's fundamental 2/pi LSB.
                check(abs(X[tone_bin] - a * math.sqrt(2.0)) < 1e-6 * a,
                      f"{name}: tone bin {X[tone_bin]}")
                check(abs(X[square_bin] - 2.0 / math.pi) < 1e-3,
                      f"{name}: square bin {X[square_bin]} LSB, want {2 / math.pi:.4f}")
                print(f"{name}: a = {a:.0f} LSB, tone {rate / 4:g} Hz, square {rate / 192:.3f} Hz"
                      f" of {X[square_bin]:.4f} LSB fundamental")
    # The right channel inverted whole in 180, its tone a frame ahead in 90.
    _, x, _ = export(tessimar, work, "jitter180", "--signal jitter --format s24 --channels 180")
    check(bool(np.all(x[:, 1] == -x[:, 0])), "jitter --channels 180: right is not -left")
    _, x, _ = export(tessimar, work, "jitter90", "--signal jitter --format s24 --channels 90")
    j = np.arange(len(x))
    square = np.where(j % 192 < 96, 1.0, 0.0)
    check(bool(np.all(x[:, 1] - square == np.roll(x[:, 0] - square, -1))),
          "jitter --channels 90: the right tone is not a frame ahead")


# --- dim ---

def run_dim(tessimar, work):
    for fmt, top in (("--rate 44100 --format s24", 15750), ("--rate 48000 --format s24", 22050),
                     ("--rate 88200 --format f32", 28350), ("--rate 192000 --format s24", 28350),
                     ("", 15750)):
        name = f"dim {fmt or 'default format'}"
        rate, x, full = export(tessimar, work, "dim", f"--signal dim --left-level 0 {fmt}")
        partials = {}
        k = 1
        while k * 3150 <= 30000 and 2 * k * 3150 < rate:
            partials[k * 3150] = (1.0 / k, 0.0)
            k += 2
        check(max(partials) == top, f"{name}: highest square harmonic {max(partials)}")
        # The sine's amplitude a quarter of the square's flat level 1: (1/4) / (4/pi) of the
        # square's fundamental.
        partials[15000] = (0.25 / (4.0 / math.pi), 0.0)
        check_partials(name, x[:, 0], rate, partials, -140.0 if fmt else -95.0)
        check_peak(name, x[:, 0], peak_units(0, full), full)


# --- bursts beyond the preset ---

def run_bursts(tessimar, work):
    cases = [
        ("100,1000", 10, 0.25, "hann", "--rate 48000 --format s24"),
        ("50,440,3000", 0.5, 0, "rect", "--rate 96000 --format f32"),
        ("20", 100, 5, "hann", "--rate 44100 --format s24"),
        ("1000,63", 2.5, 0.1, "rect", ""),
    ]
    for freqs, cycles, gap, window, fmt in cases:
        name = f"bursts {freqs} Hz, {cycles} cycles, {gap} s gap, {window} {fmt or 'default'}"
        rate, x, full = export(tessimar, work, "bursts",
                               f"--signal bursts --bursts {freqs} --cycles {cycles} --gap {gap} "
                               f"--window {window} --left-level 0 {fmt}")
        A = peak_units(0, full)
        lsb = 1.0 if full > 1.0 else 2.0 ** -23
        gap_frames = math.floor(gap * rate + 0.5)
        at = 0
        for f in (float(v) for v in freqs.split(",")):
            L = math.floor(cycles * rate / f + 0.5)
            burst = x[at:at + L, 0]
            j = np.arange(L)
            w = np.ones(L) if window == "rect" else 0.5 * (1.0 - np.cos(2.0 * np.pi * j / L))
            want = A * w * np.sin(2.0 * np.pi * cycles * j / L)
            if full > 1.0:
                want = np.rint(want)
            error = float(np.max(np.abs(burst - want))) / lsb
            check(error <= 1.0, f"{name}: the {f:g} Hz burst is {error:.2f} LSB from the "
                                f"{window} window's definition")
            # The cycles counted: sign changes inside the burst, over its samples that are not 0
            # (a zero crossing may fall on a sample).
            signs = np.sign(burst[burst != 0])
            crossings = int(np.count_nonzero(signs[1:] != signs[:-1]))
            check(crossings == int(2 * cycles) - 1,
                  f"{name}: {crossings} zero crossings in the {f:g} Hz burst, want "
                  f"{int(2 * cycles) - 1}")
            # The envelope: rectangular stays at A, Hann follows the raised cosine.
            envelope = np.abs(burst) / np.maximum(np.abs(np.sin(2.0 * np.pi * cycles * j / L)),
                                                  1e-9)
            strong = np.abs(np.sin(2.0 * np.pi * cycles * j / L)) > 0.5
            shape = float(np.max(np.abs(envelope[strong] / A - w[strong])))
            check(shape < 1e-4 if full > 1.0 and A > 1e5 else shape < 1e-3,
                  f"{name}: envelope {shape:.2e} from the window")
            silence = x[at + L:at + L + gap_frames]
            check(len(silence) == gap_frames and not np.any(silence),
                  f"{name}: the gap after {f:g} Hz is not {gap_frames} silent frames")
            at += L + gap_frames
        check(at == len(x), f"{name}: {len(x)} frames, want {at}")
        check(float(np.max(np.abs(x))) <= A, f"{name}: a sample beyond the level")
        print(f"{name}: layout, cycles, window and gaps as defined ({len(x)} frames)")
    # The preset stays the preset: naming its own values changes no byte.
    for fmt in ("", "--rate 96000 --format s24"):
        paths = []
        for i, extra in enumerate(("", "--cycles 6.5 --gap 1 --window hann")):
            path = os.path.join(work, f"preset{i}.wav")
            subprocess.run([tessimar, "export", "-q", path, "--signal", "bursts"] + fmt.split()
                           + extra.split(), check=True)
            paths.append(open(path, "rb").read())
        check(paths[0] == paths[1], f"bursts {fmt}: the preset's own values change the file")
    for args, words in (("--signal bursts --cycles 0.25", "in half cycles"),
                        ("--signal bursts --cycles 6.4", "in half cycles"),
                        ("--signal bursts --cycles 100.5", "in half cycles"),
                        ("--signal bursts --gap 6", "0 to 5 seconds"),
                        ("--signal bursts --window hamming", "hann or rect"),
                        ("--signal smpte --cycles 3", "applies to --signal bursts only")):
        refused(tessimar, work, args, words)


# --- two or three tones ---

def run_tones(tessimar, work):
    for args, hz, amps, fmt in (
            ("", (1000, 1500, 2000), (1, 1, 1), ""),
            ("--tones 440,1000,5000 --ratio 1,2,0.5", (440, 1000, 5000), (1, 2, 0.5),
             "--rate 48000 --format s24"),
            ("--tones 60,7000 --ratio 4", (60, 7000), (4, 1), "--rate 96000 --format f32"),
            ("--tones 19000,20000,23000", (19000, 20000, 23000), (1, 1, 1),
             "--rate 48000 --format s24")):
        name = f"tones {args or 'default'} {fmt or 'default format'}"
        rate, x, full = export(tessimar, work, "tones", f"--signal tones {args} --left-level 0 "
                                                        f"{fmt}")
        check(len(x) == rate, f"{name}: {len(x)} frames, want one second")
        A = peak_units(0, full)
        X = np.abs(spectrum(x[:, 0]))
        for f, a in zip(hz, amps):
            want = A * a / sum(amps)
            error = 20.0 * math.log10(X[f] / want)
            check(abs(error) <= LEVEL_DB, f"{name}: {f} Hz {error:+.4f} dB from {want:.6g}")
        partials = {f: (a, 0.0) for f, a in zip(hz, amps)}
        check_partials(name, x[:, 0], rate, partials, -140.0 if fmt else -98.0)
        check(float(np.max(np.abs(x))) <= A, f"{name}: a sample beyond the level")
    for args, words in (("--signal tones --tones 1000", "two or three whole frequencies"),
                        ("--signal tones --tones 1000,900", "increasing"),
                        ("--signal tones --tones 1,2,3,4", "two or three"),
                        ("--signal tones --tones 1000,22050", "below half the sample rate"),
                        ("--signal tones --ratio 1,2", "3 relative amplitudes"),
                        ("--signal tones --tones 100,200 --ratio 0", "0.001 to 1000"),
                        ("--signal multitone --tones 100,200", "applies to --signal")):
        refused(tessimar, work, args, words)


# --- readers ---

def run_readers(tessimar, work):
    for signal in ("harmonics", "pulse", "jitter", "dim", "tones"):
        for enc, bits, sox_encoding in (("s16", 16, "Signed Integer PCM"),
                                        ("s24", 24, "Signed Integer PCM"),
                                        ("f32", 32, "Floating Point PCM")):
            path = os.path.join(work, f"{signal}-{enc}.wav")
            subprocess.run([tessimar, "export", "-q", path, "--signal", signal, "--rate",
                            "48000", "--format", enc], check=True)
            frames = 49152 if signal == "jitter" else 48000
            sox = [subprocess.run(["soxi", o, path], capture_output=True, text=True,
                                  check=True).stdout.strip() for o in ("-r", "-c", "-b", "-s",
                                                                       "-e")]
            check(sox == ["48000", "2", str(bits), str(frames), sox_encoding],
                  f"{signal} {enc}: soxi reads {sox}")
            info = subprocess.run(["sndfile-info", path], capture_output=True, text=True).stdout
            check("Sample Rate : 48000" in info and f"Frames      : {frames}" in info
                  and "Channels    : 2" in info, f"{signal} {enc}: sndfile-info reads {info}")
    print("readers: sox and libsndfile read every signal in every encoding")


GROUPS = {"harmonics": run_harmonics, "pulse": run_pulse, "jitter": run_jitter, "dim": run_dim,
          "bursts": run_bursts, "tones": run_tones, "readers": run_readers}

if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[2] not in GROUPS:
        sys.exit(__doc__)
    with tempfile.TemporaryDirectory() as work:
        GROUPS[sys.argv[2]](sys.argv[1], work)
    sys.exit(1 if failures else 0)
