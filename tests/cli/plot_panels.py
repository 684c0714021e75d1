#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks what a plot's spectrogram shows of a steady tone: plot_panels.py FILE.png TONE_HZ RATE.

Finds the panels by their grey frames (the second framed panel from the top is the spectrogram),
then checks, on a log-frequency axis from 20 Hz (the panel's bottom) to Nyquist (its top):
- the brightest pixel row of the spectrogram lies at the tone's height;
- the Hz labels left of the panel (dark text) sit at the heights of 100 Hz, 1 kHz and 10 kHz, in
  that order from the bottom up, and the brightest row is at the 1 kHz label when the tone is
  1 kHz;
- the average spectrum's curve (the third panel, 20 Hz at its left edge to Nyquist at its right)
  peaks at the tone's column.
Prints "ok" and exits 0, or prints what is wrong and exits 1. Uses png_pixels.py's decoder.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png_pixels import decode  # noqa: E402

FRAME = (150, 150, 150)


def main():
    path, tone, rate = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
    width, height, channels, rows = decode(path)

    def px(x, y):
        i = x * channels
        return tuple(rows[y][i:i + 3])

    # Horizontal frame edges: rows that are frame-grey across most of the picture's middle.
    mid = width // 2
    edges = [y for y in range(height)
             if all(px(x, y) == FRAME for x in range(mid - 100, mid + 100))]
    # Each panel has a top and a bottom edge (one row each).
    if len(edges) != 6:
        print(f"expected the 6 edges of three panels, found rows {edges}")
        return 1
    top, bottom = edges[2], edges[3]
    left = next(x for x in range(width) if px(x, (top + bottom) // 2) == FRAME)
    right = max(x for x in range(width) if px(x, (top + bottom) // 2) == FRAME)
    inner_top, inner_bottom = top + 1, bottom - 1  # the rows inside the frame
    span = inner_bottom - inner_top + 1
    decades = math.log10(rate / 2 / 20)

    def y_of(hz):  # the pixel row (its centre) where hz lies
        return inner_top + span * (1 - math.log10(hz / 20) / decades) - 0.5

    failures = []
    # The brightest row over the middle four fifths of the panel's width.
    x0, x1 = left + (right - left) // 10, right - (right - left) // 10
    brightness = [sum(sum(px(x, y)) for x in range(x0, x1, 3)) for y in range(top + 1, bottom)]
    bright = top + 1 + max(range(len(brightness)), key=brightness.__getitem__)
    if abs(bright - y_of(tone)) > 2:
        failures.append(f"brightest row {bright}, but {tone:g} Hz lies at row {y_of(tone):.1f}"
                        f" (panel rows {inner_top}..{inner_bottom})")

    # Label text: dark pixels left of the panel, grouped into runs of rows.
    dark = [y for y in range(top + 12, bottom - 12)
            if any(sum(px(x, y)) < 360 for x in range(0, left - 2))]
    groups = []
    for y in dark:
        if groups and y - groups[-1][-1] <= 2:
            groups[-1].append(y)
        else:
            groups.append([y])
    centres = sorted(((g[0] + g[-1]) / 2 for g in groups), reverse=True)  # from the bottom up
    want = [hz for hz in (100, 1000, 10000) if y_of(hz) < bottom - 12 and y_of(hz) > top + 12]
    if len(centres) != len(want):
        failures.append(f"label rows {centres}, expected labels at {want} Hz")
    else:
        for hz, c in zip(want, centres):
            if abs(c - y_of(hz)) > 3:
                failures.append(f"the label at row {c} is not at {hz} Hz (row {y_of(hz):.1f})")
            if hz == tone and abs(c - bright) > 3:
                failures.append(f"the brightest row {bright} is not at the {hz} Hz label ({c})")
    # The average spectrum: the curve's highest pixel (bluish: blue well above red).
    s_top, s_bottom = edges[4], edges[5]
    s_left = next(x for x in range(width) if px(x, (s_top + s_bottom) // 2) == FRAME)
    s_right = max(x for x in range(width) if px(x, (s_top + s_bottom) // 2) == FRAME)
    curve = [(y, x) for y in range(s_top + 1, s_bottom) for x in range(s_left + 1, s_right)
             if px(x, y)[2] - px(x, y)[0] > 40]
    if not curve:
        failures.append("no curve in the average spectrum")
    else:
        peak_y = min(curve)[0]
        peak_x = [x for y, x in curve if y == peak_y]
        at = sum(peak_x) / len(peak_x)
        inner = s_right - s_left - 1
        want_x = s_left + 1 + inner * math.log10(tone / 20) / decades
        if abs(at - want_x) > 4:
            failures.append(f"the average spectrum peaks at column {at:.1f}, but {tone:g} Hz lies"
                            f" at column {want_x:.1f}")
    if failures:
        print("; ".join(failures))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
