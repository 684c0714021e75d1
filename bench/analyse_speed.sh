#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The cost of `tessimar analyse` on a 10 s sweep at 96 kHz, against numpy doing the same
# deconvolution (the recording convolved with the inverse filter by real FFTs, in double
# precision), both pinned to one core. Prints the wall time of each (median of RUNS) and their
# ratio; the program is held to under 1 s.
# The recording: `tessimar export` of a 10 s 20 Hz .. 20 kHz sweep at 96 kHz, 24-bit, 0.5 s
# lead-in, through sox (highpass 100, gain -6, 12.3 ms of delay, 0.5 s after).
# Usage: bench/analyse_speed.sh BUILD_DIR [FOLDER]   (FOLDER default BUILD_DIR/bench-out)
# CPU=N (default 5) is the core; RUNS=N (default 7) the runs of each.
set -eu
BUILD=$(realpath "$1")
OUT=${2:-$BUILD/bench-out}
CPU=${CPU:-5}
RUNS=${RUNS:-7}
TESSIMAR=$BUILD/src/app/tessimar
PYTHON=/usr/bin/python3
mkdir -p "$OUT"
OUT=$(realpath "$OUT")
trap 'rm -f "$OUT"/analyse_*.wav "$OUT"/analyse_*.f64 "$OUT"/analyse_report.png' EXIT

"$TESSIMAR" export "$OUT/analyse_sweep.wav" --signal sync-sweep --f1 20 --f2 20000 \
  --sweep-seconds 10 --lead-in 0.5 --left-level 6 --rate 96000 --format s24 --describe \
  --inverse "$OUT/analyse_inverse.wav"
sox -q "$OUT/analyse_sweep.wav" -b 24 "$OUT/analyse_rec.wav" highpass 100 gain -6 pad 0.0123 0.5
frames=$(soxi -s "$OUT/analyse_rec.wav")

now() { date +%s.%N; }
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# The median wall time of RUNS runs of tessimar analyse with the extra options given.
timed_analyse() {
  local times="" t0 t1
  for ((i = 0; i < RUNS; i++)); do
    t0=$(now)
    taskset -c "$CPU" "$TESSIMAR" analyse "$OUT/analyse_rec.wav" \
      --reference "$OUT/analyse_sweep.wav" --json "$@" >/dev/null
    t1=$(now)
    times+="$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }') "
  done
  median <<<"$times"
}
ours=$(timed_analyse)
# The same with its picture (-o): the plot module and Qt loaded, the report drawn and encoded.
pictured=$(timed_analyse -o "$OUT/analyse_report.png")

# numpy: the same files read (through sox to raw doubles), the same full convolution, timed from
# the reading on, as the program's run is; the interpreter's start is left out.
numpy=$(taskset -c "$CPU" "$PYTHON" - "$OUT" "$RUNS" <<'PY'
import subprocess, sys, time
import numpy as np
out, runs = sys.argv[1], int(sys.argv[2])
best = []
for _ in range(runs):
    t0 = time.perf_counter()
    for name in ("rec", "inverse"):
        subprocess.run(["sox", "-q", f"{out}/analyse_{name}.wav", "-t", "raw", "-e", "floating-point",
                        "-b", "64", f"{out}/analyse_{name}.f64", "remix", "1"], check=True)
    rec = np.fromfile(f"{out}/analyse_rec.f64")
    inv = np.fromfile(f"{out}/analyse_inverse.f64")
    n = 1 << int(np.ceil(np.log2(len(rec) + len(inv) - 1)))
    d = np.fft.irfft(np.fft.rfft(rec, n) * np.fft.rfft(inv, n), n)[: len(rec) + len(inv) - 1]
    peak = int(np.argmax(np.abs(d)))
    best.append(time.perf_counter() - t0)
print(f"{sorted(best)[len(best) // 2]:.4f}")
PY
)
echo "tessimar analyse, 10 s sweep at 96 kHz ($frames frames), core $CPU, median of $RUNS:"
echo "  tessimar analyse (read, checks, deconvolution, response, harmonics, JSON): ${ours} s"
echo "  numpy (read through sox, one FFT convolution, peak):                      ${numpy} s"
echo "  ratio tessimar / numpy: $(awk -v a="$ours" -v b="$numpy" 'BEGIN { printf "%.2f", a / b }')"
echo "  with -o report.png (1200x800): ${pictured} s, $(awk -v a="$ours" -v b="$pictured" \
  'BEGIN { printf "%.2f", b / a }') times the reading alone"
awk -v a="$ours" 'BEGIN { exit !(a < 1.0) }' || { echo "  over 1 s" >&2; exit 1; }
