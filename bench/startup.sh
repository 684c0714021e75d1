#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up of whole processes, the figures a command-line user feels:
#   `tessimar --version`, and the default export (one 1.3 s fast sweep, 300..3000 Hz) against
#   `sox -n x.wav synth 1.3 sine 300/3000`, target within 1.3x.
# Each figure is the mean of N back-to-back runs (default 50), the best of RUNS such means.
# Usage: bench/startup.sh BUILD_DIR [FOLDER]   (FOLDER receives the files, emptied afterwards)
# CPUS=0,1 runs the processes on those cores only (the script pins itself with taskset, so no
# extra process is timed), as bench/compare.sh does.
set -eu
BUILD=$(realpath "$1")
OUT=${2:-$BUILD/bench-out}
RUNS=${RUNS:-3}
N=${N:-50}
TESSIMAR=$BUILD/src/app/tessimar
[ -n "${CPUS:-}" ] && taskset -cp "$CPUS" $$ >/dev/null
mkdir -p "$OUT"
OUT=$(realpath "$OUT")
trap 'rm -f "$OUT"/startup-*.wav' EXIT

now() { date +%s.%N; }
# mean_ms CMD...: milliseconds per run of CMD, the best of RUNS means of N runs each.
mean_ms() {
  local best="" t0 t1 t
  for ((r = 0; r < RUNS; r++)); do
    t0=$(now)
    for ((i = 0; i < N; i++)); do "$@" >/dev/null 2>&1; done
    t1=$(now)
    t=$(awk -v a="$t0" -v b="$t1" -v n="$N" 'BEGIN { printf "%.2f", (b - a) * 1000 / n }')
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  echo "$best"
}

echo "== Start-up (whole processes, mean of $N runs, best of $RUNS${CPUS:+, on cores $CPUS})"
version_ms=$(mean_ms "$TESSIMAR" --version)
true_ms=$(mean_ms /bin/true)
ours_ms=$(mean_ms "$TESSIMAR" export "$OUT/startup-ours.wav")
sox_ms=$(mean_ms sox -n "$OUT/startup-sox.wav" synth 1.3 sine 300/3000)
echo "  /bin/true                        ${true_ms} ms   (process start alone)"
echo "  tessimar --version               ${version_ms} ms"
echo "  tessimar export (1.3 s sweep)    ${ours_ms} ms"
echo "  sox synth 1.3 sine 300/3000      ${sox_ms} ms"
ratio=$(awk -v a="$ours_ms" -v b="$sox_ms" 'BEGIN { printf "%.2f", a / b }')
verdict=$(awk -v r="$ratio" 'BEGIN { print (r <= 1.3) ? "met" : "MISSED" }')
echo "  export / sox                     ${ratio}x   (target <= 1.3x)   $verdict"
