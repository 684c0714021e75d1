#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws docs/multitone-spectrum.png: the spectrum of one block of `tessimar export --signal
multitone` at 0 dB, one FFT over the whole 2^16-frame block (every tone on its own bin, no
window), levels in dBFS (a full-scale sine is 0 dBFS).

Usage: scripts/plot_multitone.py TESSIMAR [OUT.png]   (Debian: python3-numpy, python3-matplotlib)
"""
import os
import subprocess
import sys
import tempfile
import wave

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

RATE = 44100


def main():
    tessimar = sys.argv[1]
    out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "docs", "multitone-spectrum.png")
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "multitone.wav")
        subprocess.run([tessimar, "export", path, "--signal", "multitone", "--left-level", "0"],
                       check=True)
        with wave.open(path, "rb") as w:
            data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64)
    left = data[0::2]
    n = len(left)
    amplitude = np.abs(np.fft.rfft(left)) * 2.0 / n
    level = 20.0 * np.log10(np.maximum(amplitude, 1e-12) / 32767.0)
    hz = np.arange(len(amplitude)) * RATE / n
    crest = np.max(np.abs(left)) / np.sqrt(np.mean(left ** 2))

    fig, ax = plt.subplots(figsize=(8, 3.6), dpi=100)
    ax.vlines(hz[1:], -160.0, level[1:], color="#1f5fa8", linewidth=0.8)
    ax.set_xscale("log")
    ax.set_xlim(15, 22050)
    ax.set_ylim(-160, 0)
    ax.set_xlabel("Frequency (Hz)")
    ax.set_ylabel("Level (dBFS)")
    ax.set_title(f"Multitone: 31 tones, 1/3-octave centres on exact bins of 65536 frames; "
                 f"crest factor {20 * np.log10(crest):.1f} dB", fontsize=9)
    ax.grid(True, which="both", color="#dddddd", linewidth=0.5)
    ax.axhline(-100, color="#c04040", linewidth=0.8, linestyle="--")
    ax.text(17, -97, "-100 dBFS", color="#c04040", fontsize=8)
    fig.tight_layout()
    fig.savefig(out)
    print(f"{out}: peak {np.max(np.abs(left)):.0f}, crest factor {crest:.3f}")


if __name__ == "__main__":
    main()
