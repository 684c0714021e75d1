#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What an engineer reads off a plot, checked from its pixels with numpy:

  plot_reading.py colourbar FILE.png
      beside the spectrogram a colour bar runs from pale yellow (0 dBFS) at the top to black at
      the bottom, its brightness falling monotonically, with "dBFS" and level labels beside it.
  plot_reading.py flat FILE.png RATE MAX_DB_PER_OCTAVE [MIN_DB_PER_OCTAVE]
      the average spectrum's curve, read back through its axis (0 dB at the panel's top,
      -120 dB at its bottom, 20 Hz to Nyquist on a log axis), has a least-squares slope from
      100 Hz to 10 kHz of at most MAX dB per octave in size, and each octave's mean lies within
      MAX of the line; with MIN the slope must be at least MIN in size instead (a sloping
      curve, to show the check can fail).
  plot_reading.py peaks FILE.png RATE HZ,HZ,...
      the average spectrum has a separate peak at each of the tones: the curve at each tone's
      column lies 20 dB above its lowest point between it and the next tone.
  plot_reading.py same A.png B.png
      the two pictures are the same size and equal below the title line (30 rows).

The panels are found as plot_panels.py finds them, by their grey frames. Prints "ok" and exits
0, or prints what is wrong and exits 1.
"""
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from png_pixels import decode  # noqa: E402

FRAME = np.array([150, 150, 150])
TITLE_ROWS = 30


def load(path):
    width, height, channels, rows = decode(path)
    data = np.frombuffer(b"".join(rows), dtype=np.uint8).reshape(height, width, channels)
    return data[:, :, :3].astype(int)


def panels(img):
    """The three panels' (top, bottom, left, right) frame rows and columns, from the top."""
    height, width, _ = img.shape
    mid = width // 2
    band = img[:, mid - 100:mid + 100]
    edges = [y for y in range(height) if (band[y] == FRAME).all()]
    if len(edges) != 6:
        raise SystemExit(f"expected the 6 edges of three panels, found rows {edges}")
    found = []
    for top, bottom in zip(edges[0::2], edges[1::2]):
        row = img[(top + bottom) // 2]
        xs = [x for x in range(width) if (row[x] == FRAME).all()]
        found.append((top, bottom, xs[0], xs[-1]))
    return found


def curve(img, panel):
    """Per column inside the average spectrum's frame: the curve's row (its bluish pixels'
    mean), NaN where it has none."""
    top, bottom, left, right = panel
    inside = img[top + 1:bottom, left + 1:right]
    bluish = (inside[:, :, 2] - inside[:, :, 0]) > 40
    rows = np.arange(top + 1, bottom)[:, None]
    count = bluish.sum(axis=0)
    with np.errstate(invalid="ignore"):
        return np.where(count > 0, (bluish * rows).sum(axis=0) / count, np.nan)


def spectrum_axes(panel, rate):
    """The frequency of each column inside the frame and the dB of a row, as the plot draws
    them: the panel rectangle is the frame's outer edge, pixel x's point at its centre."""
    top, bottom, left, right = panel
    width = right - left + 1
    columns = np.arange(left + 1, right)
    decades = math.log10(rate / 2 / 20)
    hz = 20 * 10 ** (decades * (columns - left + 0.5) / width)

    def db(y):
        return -120.0 * (y - top) / (bottom - top + 1)

    return hz, db


def colourbar(path):
    img = load(path)
    top, bottom, left, right = panels(img)[1]
    # The bar: the columns right of the frame whose pixels vary from the top to the bottom.
    strip = img[top + 1:bottom, right + 1:]
    spread = strip.max(axis=0).sum(axis=1) - strip.min(axis=0).sum(axis=1)
    columns = np.nonzero(spread > 400)[0]
    if len(columns) < 8:
        return f"no colour bar beside the spectrogram ({len(columns)} varying columns)"
    run = columns[:np.argmax(np.diff(columns) > 1)] if np.any(np.diff(columns) > 1) else columns
    x = right + 1 + run[len(run) // 2]
    bar = img[top + 1:bottom, x]
    brightness = bar.sum(axis=1)
    failures = []
    if np.any(np.diff(brightness) > 3):
        y = int(np.argmax(np.diff(brightness) > 3))
        failures.append(f"the bar gets brighter downwards at row {top + 1 + y}")
    if abs(bar[0] - np.array([255, 250, 190])).max() > 12:
        failures.append(f"the bar's top is {bar[0].tolist()}, not the 0 dBFS colour")
    if bar[-1].max() > 12:
        failures.append(f"the bar's bottom is {bar[-1].tolist()}, not black")
    # Labels: dark text right of the bar, at several heights.
    text = img[top - 20:bottom + 8, x + 8:]
    dark_rows = np.nonzero((text.sum(axis=2) < 300).any(axis=1))[0]
    groups = np.count_nonzero(np.diff(dark_rows) > 2) + 1 if len(dark_rows) else 0
    if groups < 4:
        failures.append(f"{groups} label rows beside the bar, expected a unit and levels")
    return "; ".join(failures)


def flat(path, rate, most, least=None):
    img = load(path)
    panel = panels(img)[2]
    hz, db_of = spectrum_axes(panel, rate)
    rows = curve(img, panel)
    keep = (hz >= 100) & (hz <= 10000) & ~np.isnan(rows)
    octaves = np.log2(hz[keep] / 1000)
    db = db_of(rows[keep])
    slope, offset = np.polyfit(octaves, db, 1)
    if least is not None:
        if abs(slope) < least:
            return f"slope {slope:.2f} dB per octave, expected at least {least} in size"
        return ""
    failures = []
    if abs(slope) > most:
        failures.append(f"slope {slope:.2f} dB per octave from 100 Hz to 10 kHz")
    for k in range(math.floor(octaves.min()), math.ceil(octaves.max())):
        inside = (octaves >= k) & (octaves < k + 1)
        if inside.sum() < 3:
            continue
        off = db[inside].mean() - (slope * (k + 0.5) + offset)
        if abs(off) > most:
            failures.append(f"the octave from {1000 * 2 ** k:.0f} Hz is {off:+.2f} dB off the line")
    return "; ".join(failures)


def peaks(path, rate, tones):
    img = load(path)
    panel = panels(img)[2]
    hz, db_of = spectrum_axes(panel, rate)
    rows = curve(img, panel)
    db = np.where(np.isnan(rows), -120.0, db_of(np.nan_to_num(rows, nan=panel[1])))
    failures = []
    for low, high in zip(tones, tones[1:]):
        a = int(np.argmin(abs(hz - low)))
        b = int(np.argmin(abs(hz - high)))
        level = min(db[max(a - 2, 0):a + 3].max(), db[max(b - 2, 0):b + 3].max())
        dip = db[a + 1:b].min() if b > a + 1 else level
        if level - dip < 20:
            failures.append(f"{low:g} and {high:g} Hz are not apart (peaks {level:.1f} dB, "
                            f"between them {dip:.1f} dB)")
    return "; ".join(failures)


def same(a, b):
    x, y = load(a), load(b)
    if x.shape != y.shape:
        return f"sizes {x.shape[1]}x{x.shape[0]} and {y.shape[1]}x{y.shape[0]}"
    differ = np.nonzero((x[TITLE_ROWS:] != y[TITLE_ROWS:]).any(axis=2))
    if len(differ[0]):
        return f"{len(differ[0])} pixels differ below the title, the first at row " \
               f"{differ[0][0] + TITLE_ROWS}"
    return ""


def main():
    mode, args = sys.argv[1], sys.argv[2:]
    if mode == "colourbar":
        problem = colourbar(args[0])
    elif mode == "flat":
        least = float(args[3]) if len(args) > 3 else None
        problem = flat(args[0], float(args[1]), float(args[2]), least)
    elif mode == "peaks":
        problem = peaks(args[0], float(args[1]), [float(v) for v in args[2].split(",")])
    elif mode == "same":
        problem = same(args[0], args[1])
    else:
        raise SystemExit(f"unknown check {mode}")
    if problem:
        print(problem)
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
