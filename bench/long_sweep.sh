#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The longest sweep at the highest rate: `tessimar export --signal sync-sweep --sweep-seconds 3600
# --rate 192000 --format f32 --inverse`, two files of 5.5 GB each (RF64). Prints the wall time
# and the peak resident memory of the export (/usr/bin/time -v), the frames sox and libsndfile
# read in each file, and the start, a middle window and the end of the sweep and of the inverse
# filter against the formula (numpy, tests/signals/analyse_sweeps.py's definitions).
# Usage: bench/long_sweep.sh BUILD_DIR [FOLDER]   (FOLDER needs 12 GB free; emptied afterwards)
# CPUS=2-14 runs the export on those cores only.
set -eu
BUILD=$(realpath "$1")
OUT=${2:-$BUILD/bench-out}
TESSIMAR=$BUILD/src/app/tessimar
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mkdir -p "$OUT"
OUT=$(realpath "$OUT")
trap 'rm -f "$OUT"/long-sweep.wav "$OUT"/long-inverse.wav "$OUT"/long-time.txt' EXIT
pin=()
[ -n "${CPUS:-}" ] && pin=(taskset -c "$CPUS")

/usr/bin/time -v "${pin[@]}" "$TESSIMAR" export -q --signal sync-sweep --range wide \
  --sweep-seconds 3600 --rate 192000 --format f32 --left-level 0 \
  --inverse "$OUT/long-inverse.wav" "$OUT/long-sweep.wav" 2>"$OUT/long-time.txt"
echo "export of 3600 s at 192 kHz float and its inverse filter:"
grep -E "Elapsed|Maximum resident" "$OUT/long-time.txt" | sed 's/^\s*/  /'
for f in long-sweep long-inverse; do
  echo "  $f.wav: $(stat -c %s "$OUT/$f.wav") bytes, sox reads $(soxi -s "$OUT/$f.wav" 2>/dev/null)" \
    "frames, libsndfile $(sndfile-info "$OUT/$f.wav" | sed -n 's/^Frames *: //p')"
done

/usr/bin/python3 - "$HERE/../tests/signals" "$OUT" <<'PY'
import math, struct, sys
import numpy as np
sys.path.insert(0, sys.argv[1])
import analyse_sweeps as a

def samples(path):
    """The RF64 file's samples as a float32 (frames, 2) map, found through its chunks."""
    raw = np.memmap(path, np.uint8, "r")
    assert bytes(raw[:4]) == b"RF64"
    data_size = struct.unpack("<Q", bytes(raw[28:36]))[0]
    at = 12
    while bytes(raw[at:at + 4]) != b"data":
        at += 8 + struct.unpack("<I", bytes(raw[at + 4:at + 8]))[0]
    return np.memmap(path, np.float32, "r", offset=at + 8, shape=(data_size // 8, 2))

rate, f1, f2, seconds = 192000, 20, 20000, 3600.0
sweep = samples(sys.argv[2] + "/long-sweep.wav")
inverse = samples(sys.argv[2] + "/long-inverse.wav")
n = len(sweep)
L = a.sync_length(f1, f2, seconds)
print(f"  {n} frames, L = {L:.6f} s")
w = rate // 2
# The end's window is 40 s long, so that it holds frequencies below a tenth of the rate, where
# zero crossings measure the frequency.
for label, first, w in (("start", 0, w), ("middle", n // 2 - w // 2, w),
                        ("end", n - 40 * rate, 40 * rate)):
    err, phase, freq = a.check_window(f"sweep {label}", "sync", f1, f2, seconds, rate,
                                      "float32", 0, first, np.asarray(sweep[first:first + w]),
                                      1.0)
    print(f"  sweep {label}: {err:.3f} LSB, phase within {phase:.1e} rad, "
          f"frequency within {100 * freq:.1e} %")
# The inverse filter at frame m: the sweep's frame N-1-m, falling by exp(-m / (rate L)).
w = rate // 2
for label, first in (("start", 0), ("middle", n // 2 - w // 2), ("end", n - w)):
    m = np.arange(first, first + w)
    x, _, _ = a.sweep_at("sync", f1, f2, seconds, rate, n - 1 - m)
    top = max(0.0, -(n - 1) / rate / L)
    h = x * np.exp(-m / rate / L - top)
    err = float(np.max(np.abs(np.asarray(inverse[first:first + w, 0]) - h))) / 1e-7
    print(f"  inverse {label}: {err:.3f} x 1e-7 from the definition")
    if err > 1.0:
        a.fail(f"inverse {label}: {err:.3f} x 1e-7 from the definition")
sys.exit(1 if a.failures else 0)
PY
