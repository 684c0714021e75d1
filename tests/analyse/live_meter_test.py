# SPDX-License-Identifier: GPL-3.0-or-later
"""The live tone meter (analyse/LiveToneMeter) against readings made here, apart from the program.

Each case is a tone written with numpy (harmonics, white noise, a hum below the band, a DC
offset, a product above 20 kHz, 16-bit rounding, another tone in the other channel) and fed to
tessimar_live_meter_probe in uneven pieces. The reference is numpy's least-squares fit of the
tone at its known frequency over the same half second the meter reads, the residual's power in
20 Hz .. 20 kHz (half the rate where lower) from numpy's FFT. Every reading of a full half second
must agree: level within 0.05 dB, frequency within 0.01 Hz, THD+N within 0.3 dB. Silence, noise
without a tone and too short an input say so and give no figure.

Usage: live_meter_test.py PROBE
"""
import os
import subprocess
import sys
import tempfile

import numpy as np

BAND = (20.0, 20000.0)


def window_frames(rate):
    return 2 * int(round(rate / 4))


def reference(x, rate, hz, outside=()):
    """Level (dBFS) and THD+N (dB) of x by a least-squares fit of a tone at hz plus an offset;
    the tones at the frequencies outside (out of the band, hence out of THD+N) are fitted too,
    so that a rectangular window's leakage of theirs stays out of the residual."""
    t = np.arange(len(x))
    columns = [np.ones(len(x))]
    for f in (hz, *outside):
        columns += [np.cos(2 * np.pi * f * t / rate), np.sin(2 * np.pi * f * t / rate)]
    m = np.stack(columns[1:3] + columns[:1] + columns[3:], axis=1)
    coef, *_ = np.linalg.lstsq(m, x, rcond=None)
    amplitude = np.hypot(coef[0], coef[1])
    e = x - m @ coef
    spectrum = np.abs(np.fft.rfft(e)) ** 2
    freqs = np.fft.rfftfreq(len(x), 1.0 / rate)
    band = (freqs >= BAND[0]) & (freqs <= min(BAND[1], rate / 2))
    noise = 2.0 * spectrum[band].sum() / len(x) ** 2
    return 20 * np.log10(amplitude), 10 * np.log10(noise / (amplitude ** 2 / 2))


def tone(rate, seconds, hz, dbfs, harmonics=(), noise_db=None, seed=1, phase=0.4):
    """A tone of amplitude dbfs; harmonics (order, dBc); white noise noise_db under the tone's
    power over the whole band to half the rate."""
    rng = np.random.default_rng(seed)
    t = np.arange(int(rate * seconds)) / rate
    a = 10 ** (dbfs / 20)
    x = a * np.cos(2 * np.pi * hz * t + phase)
    for order, dbc in harmonics:
        x += a * 10 ** (dbc / 20) * np.cos(2 * np.pi * order * hz * t + 0.7 * order)
    if noise_db is not None:
        x += rng.normal(0.0, np.sqrt(a * a / 2 * 10 ** (noise_db / 10)), len(t))
    return x


def run_probe(probe, folder, name, rate, channels, channel, frames):
    path = os.path.join(folder, name + ".f32")
    frames.astype("<f4").tofile(path)
    p = subprocess.run([probe, str(rate), str(channels), str(channel), path],
                       capture_output=True, text=True)
    if p.returncode != 0:
        sys.exit(f"FAIL {name}: probe exit {p.returncode}: {p.stderr}")
    rows = []
    for line in p.stdout.split("\n"):
        if line:
            w = line.split()
            rows.append((w[0], *map(float, w[1:])))
    return rows


def main():
    probe = sys.argv[1]
    failures = []
    rng = np.random.default_rng(7)

    def check(name, rate, x, hz, channels=1, channel=0, outside=()):
        """x: the channel read (float64); the file holds x in channel, others in the rest."""
        frames = np.zeros((len(x), channels))
        for c in range(channels):
            frames[:, c] = x if c == channel else 0.5 * np.cos(
                2 * np.pi * 3001.0 * np.arange(len(x)) / rate) + rng.normal(0, 0.01, len(x))
        frames = frames.astype(np.float32)
        rows = run_probe(probe, folder, name, rate, channels, channel, frames)
        n = window_frames(rate)
        read = frames[:, channel].astype(np.float64)
        # The probe reads at every quarter second of input and at its end.
        ends = [k * int(rate / 4) for k in range(1, len(rows))] + [len(read)]
        worst = 0.0
        for (state, got_hz, level, _rms, thdn, _pct), end in zip(rows, ends):
            if end < n:
                if state != "waiting":
                    failures.append(f"{name}: reading at frame {end} before a half second: {state}")
                continue
            want_level, want_thdn = reference(read[end - n:end], rate, hz, outside)
            if state != "tone":
                failures.append(f"{name}: at frame {end} state {state}, a tone expected")
                continue
            worst = max(worst, abs(thdn - want_thdn))
            if abs(level - want_level) > 0.05:
                failures.append(f"{name}: level {level:.3f} dBFS, numpy {want_level:.3f}")
            if abs(got_hz - hz) > 0.01:
                failures.append(f"{name}: frequency {got_hz:.4f} Hz, played {hz}")
            if abs(thdn - want_thdn) > 0.3:
                failures.append(f"{name}: THD+N {thdn:.2f} dB, numpy's fit {want_thdn:.2f} dB")
        print(f"{name}: {len(rows)} readings, last THD+N {rows[-1][4]:.2f} dB "
              f"(numpy {reference(read[-n:], rate, hz, outside)[1]:.2f}), worst difference {worst:.3f} dB")

    def expect_state(name, rate, x, state):
        rows = run_probe(probe, folder, name, rate, 1, 0, x.astype(np.float32))
        got = {r[0] for r in rows if r[0] != "waiting"} if len(x) >= window_frames(rate) else \
            {r[0] for r in rows}
        if got != {state}:
            failures.append(f"{name}: states {sorted(got)}, expected only {state}")
        print(f"{name}: {len(rows)} readings, all {sorted(got)}")

    with tempfile.TemporaryDirectory() as folder:
        # Harmonics dominate.
        check("harmonics_44k", 44100, tone(44100, 1.3, 997.3, -6, [(2, -60), (3, -70)], -110), 997.3)
        # White noise dominates; the band holds 20/22.05 of it.
        check("noise_48k", 48000, tone(48000, 1.3, 1000.0, -1, (), -85), 1000.0)
        # A low tone, whose 2nd harmonic is in the band.
        check("low_96k", 96000, tone(96000, 1.3, 40.7, -3, [(2, -80)], -100), 40.7)
        # A 2nd harmonic at 30 kHz, above the band: not part of THD+N.
        check("above_band_192k", 192000, tone(192000, 1.3, 15013.7, -10, [(2, -40)], -95), 15013.7,
              outside=[2 * 15013.7])
        # A 10 Hz hum and a DC offset, below the band: not part of THD+N.
        x = tone(48000, 1.3, 1000.0, -3, [(2, -90)], -95)
        x += 0.01 * np.cos(2 * np.pi * 10.0 * np.arange(len(x)) / 48000) + 0.003
        check("hum_dc_48k", 48000, x, 1000.0, outside=[10.0])
        # A 16-bit tone just under full scale: the rounding's noise alone, near -98 dB.
        x = np.round(tone(44100, 1.3, 1000.0, -0.1) * 32767) / 32768
        check("sixteen_bit_44k", 44100, x, 1000.0)
        # Deep: -120 dB of noise.
        check("deep_192k", 192000, tone(192000, 1.3, 1000.0, -1, (), -120), 1000.0)
        # The right channel of two, the left holding another tone.
        check("right_channel_48k", 48000, tone(48000, 1.3, 440.0, -20, [(3, -50)], -90), 440.0,
              channels=2, channel=1)

        expect_state("silence", 48000, np.zeros(48000), "silent")
        expect_state("noise_only", 48000, np.random.default_rng(3).normal(0, 0.1, 48000), "notone")
        expect_state("short", 48000, tone(48000, 0.3, 1000.0, -6), "waiting")

    if failures:
        print("\n".join("FAIL " + f for f in failures))
        sys.exit(1)
    print("all readings agree")


if __name__ == "__main__":
    main()
