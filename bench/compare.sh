#!/bin/bash
# Measures, in one run, the figures the program is held to and prints them with their ratios:
#   PrepareSignal of each looped mode (CPU), RefillStepBuffer of 250 and 1300 ms steps,
#   `tessimar export` of the longest plan against dd writing and syncing as many bytes,
#   our 600 s slow sweep against sox synthesising 600 s at 44.1 kHz stereo,
#   and the start-up figures of bench/startup.sh (tessimar --version, a 1.3 s export vs sox).
# Usage: bench/compare.sh BUILD_DIR [FOLDER]   (BUILD_DIR configured with -DTESSIMAR_BUILD_BENCH=ON;
#        FOLDER receives the files, default BUILD_DIR/bench-out, emptied afterwards)
set -eu
BUILD=$(realpath "$1")
OUT=${2:-$BUILD/bench-out}
RUNS=${RUNS:-3}
TESSIMAR=$BUILD/src/app/tessimar
BENCH=$BUILD/bench/tessimar_bench
mkdir -p "$OUT"
OUT=$(realpath "$OUT")
trap 'rm -f "$OUT"/*.wav "$OUT"/*.bin' EXIT

now() { date +%s.%N; }
# best_of N CMD...: the shortest wall time of N runs, in seconds; outputs removed before each.
best_of() {
  local n=$1 best="" t0 t1 t
  shift
  for ((i = 0; i < n; i++)); do
    rm -f "$OUT"/*.wav "$OUT"/*.bin
    sync
    t0=$(now)
    "$@" >/dev/null 2>&1
    t1=$(now)
    t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  echo "$best"
}

verdict() { awk -v v="$1" -v lim="$2" -v dir="$3" 'BEGIN {
  ok = (dir == "<=") ? (v <= lim) : (v >= lim); print ok ? "met" : "MISSED" }'; }

echo "== Google Benchmark: synthesis"
# Separate runs: the CSV report needs the same counters in every row.
gbench() {
  "$BENCH" --benchmark_filter="$1" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null
}
csv="$(gbench PrepareSignal)
$(gbench RefillStepBuffer | tail -n +2)"
# name,iterations,real_time,cpu_time,time_unit,...,realtime (last column for the refills)
echo "$csv" | awk -F, '/_median/ {
  gsub(/"/, "", $1); printf "  %-40s cpu %10.1f %s", $1, $4, $5;
  if ($NF != "" && $1 ~ /Refill/) printf "   %8.0fx real time", $NF; print "" }'
smooth_us=$(echo "$csv" | awk -F, '/PrepareSignal\/code:1_median/ { print $4 }')
refill1300=$(echo "$csv" | awk -F, '/RefillStepBuffer\/ms:1300_median/ { print $NF }')

echo "== Longest plan: 3600 s, 2769 steps of 1300 ms, 634987080 data bytes (best of $RUNS)"
ours_long=$(best_of "$RUNS" "$TESSIMAR" export "$OUT/longest.wav" --speed slow --duration 3600 --range wide)
"$TESSIMAR" export "$OUT/check.wav" --speed slow --duration 3600 --range wide 2>/dev/null
size=$(stat -c %s "$OUT/check.wav")
raw_long=$(best_of "$RUNS" dd if=/dev/zero of="$OUT/raw.bin" bs=4M count=634987080 iflag=count_bytes conv=fsync status=none)
echo "  tessimar export      ${ours_long} s   (file ${size} bytes)"
echo "  dd conv=fsync        ${raw_long} s"

echo "== 600 s sweep, 20 Hz .. 20 kHz, 16-bit stereo 44.1 kHz (best of $RUNS)"
ours_600=$(best_of "$RUNS" "$TESSIMAR" export "$OUT/ours600.wav" --speed slow --duration 600 --steps 600 --range wide)
sox_600=$(best_of "$RUNS" sox -r 44100 -c 2 -n -b 16 "$OUT/sox600.wav" synth 600 sine 20/20000)
echo "  tessimar export      ${ours_600} s"
echo "  sox synth            ${sox_600} s"

echo "== Ratios and targets"
r1=$(awk -v a="$ours_long" -v b="$raw_long" 'BEGIN { printf "%.2f", a / b }')
r2=$(awk -v a="$sox_600" -v b="$ours_600" 'BEGIN { printf "%.1f", a / b }')
smooth_ms=$(awk -v u="$smooth_us" 'BEGIN { printf "%.3f", u / 1000 }')
echo "  export / raw write            ${r1}x   (target <= 1.3x)   $(verdict "$r1" 1.3 '<=')"
echo "  sox / our 600 s sweep         ${r2}x   (target >= 10x)    $(verdict "$r2" 10 '>=')"
echo "  1300 ms refill vs real time   ${refill1300}x   (target >= 5000x)  $(verdict "$refill1300" 5000 '>=')"
echo "  PrepareSignal Fast (smooth)   ${smooth_ms} ms CPU   (target < 1 ms)  $(verdict "$smooth_ms" 0.999999 '<=')"

# The start-up figures, in the same run.
bash "$(dirname "$0")/startup.sh" "$BUILD" "$OUT"
