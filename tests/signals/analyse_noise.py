#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The noises measured on real `tessimar export` files, with numpy's FFT.

Usage: analyse_noise.py TESSIMAR GROUP   (GROUP: periodic, band, pink, channels, levels)

  periodic  periodic-white and periodic-pink: the block is 2^n frames and repeats bit for bit
            in what playing puts out; white has every bin 1 .. N/2-1 at one magnitude (float:
            within 0.001 dB), pink falls -3.010 dB per octave (1/3-octave band averages of
            power x frequency within 0.05 dB of flat, 20 Hz to 20 kHz); another seed gives other
            phases (same magnitudes), the same seed the same bytes.
  band      band-pink in its three named bands and a typed one, at 44.1 to 192 kHz: energy
            outside the band at least 60 dB below the energy inside, -3.010 dB per octave
            inside, RMS within 0.01 dB of the level (a full-scale sine is 0 dB) in 24-bit and
            float, crest factor at most 12 dB.
  pink      --speed pink at 44.1 kHz outside the default format: -3.010 dB per octave (within
            0.03 dB per octave from 20 Hz to 20 kHz) where the built-in block falls faster;
            --seed changes the block, the same seed repeats it.
  channels  --channels independent: the channels' bins have unrelated phases (their mean
            cosine within 5 sigma of 0) and the waveforms' correlation coefficient is near 0;
            180: the right channel is the left negated; 90: each bin a quarter cycle ahead;
            band-pink's crest factor at most 12 dB on both channels in each.
  levels    a level whose peak would pass full scale is refused with the least level that
            fits; sox and libsndfile read a file of every encoding.
"""
import math
import os
import shutil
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


def export(tessimar, work, name, args, check=True):
    """Both channels in full-scale units, shape (frames, 2), and the file's rate."""
    path = os.path.join(work, name + ".wav")
    r = subprocess.run([tessimar, "export", "-q", path] + args.split(), capture_output=True,
                       text=True)
    if check and r.returncode != 0:
        fail(f"{args}: exit {r.returncode}: {r.stderr.strip()}")
        return 0, np.zeros((4, 2))
    rate, data = wavfile.read(path)
    return rate, data.astype(np.float64) / FULL_SCALE[str(data.dtype)]


def raw_bytes(tessimar, work, name, args):
    path = os.path.join(work, name + ".wav")
    subprocess.run([tessimar, "export", "-q", path] + args.split(), check=True)
    with open(path, "rb") as f:
        return f.read()


def third_octave_slope(x, rate, low=20.0, high=20000.0):
    """(slope in dB per octave, largest deviation from the line in dB) of the mean power
    density of 1/3-octave bands from low to high, fitted against the bands' centres."""
    power = np.abs(np.fft.rfft(x)) ** 2
    hz = np.fft.rfftfreq(len(x), 1.0 / rate)
    centres, levels = [], []
    k = 0
    while True:
        lo = low * 2 ** (k / 3)
        hi = lo * 2 ** (1 / 3)
        if hi > high * 1.0001:
            break
        inside = (hz >= lo) & (hz < hi)
        # Mean density against the band's own mean bin frequency, so that a band of few bins
        # is read at where its bins are.
        centres.append(math.log2(np.mean(hz[inside])))
        levels.append(10 * math.log10(np.mean(power[inside])))
        k += 1
    centres, levels = np.array(centres), np.array(levels)
    slope, offset = np.polyfit(centres, levels, 1)
    return slope, float(np.max(np.abs(levels - (slope * centres + offset))))


def aes_rms_db(x):
    return 20 * math.log10(math.sqrt(np.mean(x ** 2)) * math.sqrt(2.0))


def crest_db(x):
    return 20 * math.log10(np.max(np.abs(x)) / math.sqrt(np.mean(x ** 2)))


def run_periodic(tessimar, work):
    for sig in ("periodic-white", "periodic-pink"):
        for fmt, frames in (("--rate 44100 --format f32", 65536), ("--rate 96000 --format s24",
                                                                   131072),
                            ("--rate 192000 --format f32", 262144), ("", 65536)):
            name = f"{sig} {fmt or 'default format'}"
            rate, x = export(tessimar, work, "p", f"--signal {sig} {fmt}")
            if len(x) != frames:
                fail(f"{name}: {len(x)} frames, want {frames}")
                continue
            spectrum = np.abs(np.fft.rfft(x[:, 0]))
            bins = spectrum[1:frames // 2]
            k = np.arange(1, frames // 2)
            dc = spectrum[0] / np.mean(bins)
            if sig == "periodic-white":
                spread = 20 * math.log10(bins.max() / bins.min())
                print(f"{name}: bins 1..N/2-1 within {spread:.2e} dB, DC {dc:.1e} of a bin")
                if spread > (0.001 if "f32" in fmt else 0.05 if "s24" in fmt else 3.0):
                    fail(f"{name}: bin magnitudes spread {spread:.4f} dB")
            else:
                flat = bins * np.sqrt(k)  # 1/f power: |X_k| sqrt(k) is constant
                spread = 20 * math.log10(flat.max() / flat.min())
                slope, off = third_octave_slope(x[:, 0], rate)
                print(f"{name}: {slope:.4f} dB/oct, bands within {off:.4f} dB of the line, "
                      f"|X_k| sqrt(k) within {spread:.2e} dB")
                if abs(slope + 10 * math.log10(2)) > 0.005 or off > 0.05:
                    fail(f"{name}: slope {slope:.4f} dB/oct, {off:.3f} dB off the line")
                if "f32" in fmt and spread > 0.01:
                    fail(f"{name}: |X_k| sqrt(k) spread {spread:.4f} dB")
        # The loop: what playing puts out repeats the block bit for bit.
        raw = raw_bytes(tessimar, work, "loop", f"--signal {sig} --length 16384 --seconds 1")
        at = raw.index(b"data")
        data = raw[at + 8:at + 8 + int.from_bytes(raw[at + 4:at + 8], "little")]
        block = 16384 * 4
        repeats = [data[i:i + block] for i in range(0, len(data) - block + 1, block)]
        if len(repeats) < 2 or any(r != repeats[0] for r in repeats):
            fail(f"{sig}: {len(repeats)} blocks of 16384 frames in 1 s, not all alike")
        tail = data[len(repeats) * block:]
        if tail != repeats[0][:len(tail)]:
            fail(f"{sig}: the last part block is not the block's start")
        # Seeds: the same seed the same bytes, another seed other phases at the same magnitudes.
        a = raw_bytes(tessimar, work, "s1", f"--signal {sig} --seed 1 --format f32")
        b = raw_bytes(tessimar, work, "s1b", f"--signal {sig} --seed 1 --format f32")
        c = raw_bytes(tessimar, work, "s2", f"--signal {sig} --seed 2 --format f32")
        none = raw_bytes(tessimar, work, "s0", f"--signal {sig} --format f32")
        zero = raw_bytes(tessimar, work, "s0b", f"--signal {sig} --seed 0 --format f32")
        if a != b or a == c or none != zero:
            fail(f"{sig}: seed 1 twice alike {a == b}, seed 1 and 2 differ {a != c}, "
                 f"no seed is seed 0 {none == zero}")
        _, x1 = export(tessimar, work, "s1", f"--signal {sig} --seed 1 --format f32")
        _, x2 = export(tessimar, work, "s2", f"--signal {sig} --seed 2 --format f32")
        f1, f2 = np.fft.rfft(x1[:, 0])[1:-1], np.fft.rfft(x2[:, 0])[1:-1]
        same_magnitude = np.max(np.abs(20 * np.log10(np.abs(f1) / np.abs(f2))))
        phase_cos = np.mean(np.cos(np.angle(f1) - np.angle(f2)))
        print(f"{sig}: seeds 1 and 2: magnitudes within {same_magnitude:.1e} dB, mean cosine "
              f"of the phase differences {phase_cos:+.4f}")
        if same_magnitude > 0.001 or abs(phase_cos) > 5 / math.sqrt(2 * len(f1)):
            fail(f"{sig}: seeds 1 and 2 are not the same magnitudes at other phases")


def run_band(tessimar, work):
    cases = [("full", 20, 20000), ("speaker", 500, 2000), ("subwoofer", 20, 80),
             ("315-3150", 315, 3150)]
    for rate, enc in ((44100, "s24"), (48000, "f32"), (96000, "s24"), (192000, "f32"),
                      (44100, "s16")):
        for band, low, high in cases:
            for level, seed in ((20, 0), (12.5, 7)):
                if enc == "s16" and level != 20:
                    continue
                args = (f"--signal band-pink --band {band} --rate {rate} --format {enc} "
                        f"--left-level {level} --seed {seed}")
                name = f"band-pink {band} {rate} {enc} -{level} dB seed {seed}"
                got, x = export(tessimar, work, "b", args)
                x = x[:, 0]
                power = np.abs(np.fft.rfft(x)) ** 2
                hz = np.fft.rfftfreq(len(x), 1.0 / rate)
                inside = (hz >= low) & (hz <= high)
                outside_db = 10 * math.log10(max(power[~inside].sum(), 1e-300) /
                                             power[inside].sum())
                slope, off = third_octave_slope(x, rate, low, high)
                rms = aes_rms_db(x)
                crest = crest_db(x)
                print(f"{name}: outside {outside_db:.1f} dB, {slope:.4f} dB/oct ({off:.3f}), "
                      f"RMS {rms:+.4f} dB, crest {crest:.2f} dB")
                if outside_db > -60:
                    fail(f"{name}: energy outside the band {outside_db:.1f} dB")
                # Few bins per 1/3 octave in the subwoofer band at 44.1/48 kHz: the band average
                # reads its bins' own 1/f exactly, so the tolerance holds there too.
                if abs(slope + 10 * math.log10(2)) > 0.02 or off > 0.05:
                    fail(f"{name}: slope {slope:.4f} dB/oct, {off:.3f} dB off the line")
                if enc != "s16" and abs(rms + level) > 0.01:
                    fail(f"{name}: RMS {rms:+.4f} dB, want {-level}")
                if crest > 12.0:
                    fail(f"{name}: crest factor {crest:.2f} dB above 12 dB")


def run_pink(tessimar, work):
    _, builtin = export(tessimar, work, "pb", "--speed pink --left-level 0")
    slope_b, _ = third_octave_slope(builtin[:, 0], 44100)
    print(f"built-in block (default format): {slope_b:.3f} dB/oct")
    for fmt in ("--format s24", "--format f32", "--oscillator precise",
                "--rate 48000 --format s24", "--rate 96000 --format f32"):
        rate, x = export(tessimar, work, "pk", f"--speed pink --left-level 0 {fmt}")
        slope, off = third_octave_slope(x[:, 0], rate)
        print(f"pink {fmt}: {slope:.4f} dB/oct, 1/3-octave bands within {off:.3f} dB")
        if abs(slope + 10 * math.log10(2)) > 0.03:
            fail(f"pink {fmt}: {slope:.4f} dB/oct, want -3.010")
    a = raw_bytes(tessimar, work, "k1", "--speed pink --seed 5")
    b = raw_bytes(tessimar, work, "k1b", "--speed pink --seed 5")
    c = raw_bytes(tessimar, work, "k2", "--speed pink --seed 6")
    d = raw_bytes(tessimar, work, "k0", "--speed pink")
    if a != b or a == c or a == d:
        fail(f"pink --seed: same seed alike {a == b}, seeds differ {a != c}, seeded differs "
             f"from the built-in block {a != d}")
    rate, x = export(tessimar, work, "k1", "--speed pink --seed 5 --left-level 0")
    slope, _ = third_octave_slope(x[:, 0], rate)
    print(f"pink --seed 5 (default format): {slope:.4f} dB/oct")
    if abs(slope + 10 * math.log10(2)) > 0.03:
        fail(f"pink --seed 5: {slope:.4f} dB/oct")


def whitened_cos(left, right):
    """Mean cosine of the phase differences of the bins both channels carry, its sigma for
    unrelated phases, and the sigma of the waveforms' correlation coefficient for unrelated
    phases (a sum of cosines weighted by |a_k| |b_k|: few strong bins make it wide)."""
    a, b = np.fft.rfft(left)[1:-1], np.fft.rfft(right)[1:-1]
    used = (np.abs(a) > 1e-6 * np.abs(a).max()) & (np.abs(b) > 1e-6 * np.abs(b).max())
    d = np.angle(a[used]) - np.angle(b[used])
    w = np.abs(a[used]) * np.abs(b[used])
    corr_sigma = math.sqrt(np.sum(w ** 2) / 2) / np.sum(w)
    return (float(np.mean(np.cos(d))), 1.0 / math.sqrt(2 * used.sum()), corr_sigma, a, b,
            used)


def run_channels(tessimar, work):
    for sig in ("--signal periodic-white", "--signal periodic-pink", "--signal band-pink",
                "--signal band-pink --band speaker", "--signal band-pink --band subwoofer"):
        _, x = export(tessimar, work, "c", f"{sig} --channels independent --format f32")
        cos, sigma, corr_sigma, _, _, _ = whitened_cos(x[:, 0], x[:, 1])
        corr = float(np.corrcoef(x[:, 0], x[:, 1])[0, 1])
        print(f"{sig} independent: mean cosine {cos:+.4f} (sigma {sigma:.4f}), correlation "
              f"{corr:+.4f} (sigma {corr_sigma:.4f}), RMS {aes_rms_db(x[:, 0]):+.3f}/"
              f"{aes_rms_db(x[:, 1]):+.3f} dB")
        if abs(cos) > 5 * sigma or abs(corr) > 5 * corr_sigma:
            fail(f"{sig} independent: mean cosine {cos:+.4f}, correlation {corr:+.4f}")
        if "band-pink" in sig and max(crest_db(x[:, 0]), crest_db(x[:, 1])) > 12.0:
            fail(f"{sig} independent: a channel's crest above 12 dB")
        _, y = export(tessimar, work, "c", f"{sig} --channels 180 --format f32")
        if not np.array_equal(y[:, 1], -y[:, 0]):
            fail(f"{sig} 180: the right channel is not the left negated")
        _, z = export(tessimar, work, "c", f"{sig} --channels 90 --format f32")
        if "band-pink" in sig and max(crest_db(z[:, 0]), crest_db(z[:, 1])) > 12.0:
            fail(f"{sig} 90: a channel's crest above 12 dB")
        _, _, _, a, b, used = whitened_cos(z[:, 0], z[:, 1])
        ahead = np.angle(b[used] / a[used])
        worst = float(np.max(np.abs(ahead - math.pi / 2)))
        if worst > 1e-3:
            fail(f"{sig} 90: a bin {worst:.4f} rad away from a quarter cycle ahead")
    # The old noise speeds keep their bytes: independent levels, one signal on both channels.
    _, w = export(tessimar, work, "w", "--speed white --seed 3 --channels independent "
                  "--left-level 6 --right-level 12")
    ratio = np.sum(w[:, 1] * w[:, 0]) / np.sum(w[:, 0] ** 2)
    if abs(ratio - 10 ** (-6 / 20)) > 1e-3:
        fail(f"--speed white independent: the right channel is {ratio:.4f} x the left")


def run_levels(tessimar, work):
    for sig, level in (("periodic-white", 6), ("periodic-pink", 3), ("band-pink", 7)):
        r = subprocess.run([tessimar, "export", "-q", os.path.join(work, "l.wav"), "--signal",
                            sig, "--left-level", str(level)], capture_output=True, text=True)
        _, x = export(tessimar, work, "l0", f"--signal {sig} --left-level 30")
        crest = crest_db(x[:, 0])
        least = math.ceil(crest - 3.0103)
        said = f"at least {least} dB"
        print(f"{sig} -{level} dB: exit {r.returncode}: {r.stderr.strip()}")
        if r.returncode != 2 or said not in r.stderr:
            fail(f"{sig} -{level} dB: want a refusal naming {said!r}")
        ok = subprocess.run([tessimar, "export", "-q", os.path.join(work, "l.wav"), "--signal",
                             sig, "--left-level", str(least)], capture_output=True, text=True)
        if ok.returncode != 0:
            fail(f"{sig} -{least} dB: refused ({ok.stderr.strip()})")
        else:
            _, y = export(tessimar, work, "l", f"--signal {sig} --left-level {least}")
            if np.max(np.abs(y)) > 1.0:
                fail(f"{sig} -{least} dB: peak {np.max(np.abs(y))}")
    readers = [shutil.which("soxi"), shutil.which("sndfile-info")]
    for enc in ("s16", "s24", "f32"):
        path = os.path.join(work, f"r-{enc}.wav")
        subprocess.run([tessimar, "export", "-q", path, "--signal", "band-pink", "--format",
                        enc, "--rate", "96000"], check=True)
        for reader in readers:
            if reader is None:
                fail("soxi or sndfile-info is missing")
                continue
            r = subprocess.run([reader, path], capture_output=True, text=True)
            if r.returncode != 0 or "131072" not in r.stdout + r.stderr:
                fail(f"{os.path.basename(reader)} {enc}: exit {r.returncode}, no 131072 frames")


def main():
    tessimar, group = sys.argv[1], sys.argv[2]
    runs = {"periodic": run_periodic, "band": run_band, "pink": run_pink,
            "channels": run_channels, "levels": run_levels}
    with tempfile.TemporaryDirectory() as work:
        runs[group](tessimar, work)
    if failures:
        print(f"{len(failures)} failures")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
