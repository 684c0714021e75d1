#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Fits the pink filter of every rate (synth/PinkFilter.cpp).

Kellett's refined pink filter is a bank of one-pole low-passes whose corners (about 8, 47, 221,
1006 and 4196 Hz) are set for 44100 Hz, with a direct term and two terms near 22 kHz that shape
the top octave at that rate. At other rates its corners are kept (as frequencies), a sixth one
is added at 16 kHz, and the six low-passes' DC gains and the direct term are fitted by least
squares so that the magnitude falls 3 dB per octave from 10 Hz to 20 kHz. Prints the gains, in
the order the C++ table takes them. Debian's python3-scipy.
"""
import math

import numpy as np
from scipy.optimize import least_squares

POLES_44100 = [0.99886, 0.99332, 0.96900, 0.86650, 0.55000]
GAINS_44100 = [0.0555179, 0.0750759, 0.1538520, 0.3104856, 0.5329522]
CORNERS = [-math.log(p) * 44100 / (2 * math.pi) for p in POLES_44100] + [16000.0]
F = np.logspace(1.0, math.log10(20000.0), 400)


def response(rate, gains, direct, f=F):
    z = np.exp(2j * np.pi * f / rate)
    h = np.full_like(z, direct)
    for fc, g in zip(CORNERS, gains):
        p = math.exp(-2 * math.pi * fc / rate)
        h += g * (1 - p) / (1 - p / z)
    return h


def main():
    # A row's overall scale is free: the block is brought to a set RMS.
    for rate in [44100, 48000, 88200, 96000, 192000]:
        def error(x):
            h = np.abs(response(rate, x[:6], x[6]))
            return 20 * np.log10(h) + 10 * np.log10(F / 1000.0) - x[7]
        start = [g / (1 - p) for g, p in zip(GAINS_44100, POLES_44100)] + [0.05, 0.5, 0.0]
        fit = least_squares(error, start, xtol=1e-14, ftol=1e-14)
        worst = np.max(np.abs(error(fit.x)))
        values = ", ".join(f"{v:.9f}" for v in fit.x[:7])
        print(f"    {{{rate}, {{{values}}}}},  // within {worst:.3f} dB")


if __name__ == "__main__":
    main()
