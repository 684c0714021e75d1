#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints the levels of a WAV file's channels, measured with numpy over the whole file (one pass
of a looped block is the whole file a Save As writes), one line per channel:
"RMS_DB PEAK_DB", where RMS_DB is the AES RMS level (a full-scale sine is 0 dBFS RMS:
20 log10(rms x sqrt 2)) and PEAK_DB the sample peak, both in dB of full scale.

Usage: measure_levels.py FILE.wav
"""
import math
import sys

import numpy as np
from scipy.io import wavfile

FULL_SCALE = {"int16": 32767.0, "int32": 8388607.0 * 256.0, "float32": 1.0}


def main():
    _, data = wavfile.read(sys.argv[1])
    x = data.astype(np.float64) / FULL_SCALE[str(data.dtype)]
    if x.ndim == 1:
        x = x[:, None]
    for c in range(x.shape[1]):
        ch = x[:, c]
        rms = math.sqrt(float(np.mean(ch * ch)))
        peak = float(np.max(np.abs(ch)))
        print("%.4f %.4f" % (20.0 * math.log10(rms * math.sqrt(2.0)), 20.0 * math.log10(peak)))


if __name__ == "__main__":
    main()
