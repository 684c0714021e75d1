#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The precise oscillator's high-resolution exports against the disk: whole processes in
# interleaved pairs (A, B, A, B, ...), the ratio A / B of each pair, then the lowest, median and
# highest ratio:
#   - a 600 s slow sweep (20 Hz .. 20 kHz) at 192 kHz float, precise, against dd writing and
#     syncing as many bytes,
#   - the same at 96 kHz 24-bit, precise, against dd of its bytes.
# Usage: bench/precise_export.sh BUILD_DIR [FOLDER]   (FOLDER receives the files, on the disk to
#        measure; default BUILD_DIR/bench-out; every file written is removed afterwards)
# PAIRS=N (default 7, at least 5) pairs per ratio; CPUS=2-14 runs the processes on those cores
# only (taskset). Prints one line per job, "NAME MEDIAN LOWEST HIGHEST", after the runs.
set -eu
. "$(dirname "${BASH_SOURCE[0]}")/bench_common.sh"
paired_args "$@"
trap 'rm -f "$OUT"/precise-*.wav "$OUT"/precise-*.bin' EXIT

now() { date +%s.%N; }
# timed CMD...: wall seconds of one run, the files of earlier runs removed and the disk idle first.
timed() {
  local t0 t1
  rm -f "$OUT"/precise-*.wav "$OUT"/precise-*.bin
  sync
  t0=$(now)
  "${PIN[@]}" "$@" >/dev/null 2>&1
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}

# job NAME RATE FORMAT: PAIRS pairs of the export and dd of its size; prints the runs and ratios.
results=()
job() {
  local name=$1 rate=$2 format=$3 size ta tb ratios="" as="" bs=""
  local export=("$TESSIMAR" export -q "$OUT/precise-a.wav" --speed slow --duration 600
    --range wide --rate "$rate" --format "$format" --oscillator precise)
  "${export[@]}"
  size=$(stat -c %s "$OUT/precise-a.wav")
  echo "== A: export of a 600 s slow sweep, $rate Hz $format, precise ($size bytes)"
  echo "   B: dd if=/dev/zero bs=1M conv=fsync of $size bytes, into the same folder"
  for ((i = 0; i < PAIRS; i++)); do
    ta=$(timed "${export[@]}")
    tb=$(timed dd if=/dev/zero of="$OUT/precise-b.bin" bs=1M count="$size" iflag=count_bytes \
      conv=fsync status=none)
    as+="$ta "
    bs+="$tb "
    ratios+="$(awk -v x="$ta" -v y="$tb" 'BEGIN { printf "%.3f", x / y }') "
  done
  echo "  A: ${as}s"
  echo "  B: ${bs}s"
  echo "  A / B per pair: $ratios"
  results+=("$name $(tr ' ' '\n' <<<"$ratios" | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.2f %.2f %.2f", m, v[1], v[NR] }')")
}

job precise-192k-f32 192000 f32
job precise-96k-s24 96000 s24

echo "== Ratios (median of $PAIRS interleaved pairs, lowest .. highest), target <= 1.3x"
for r in "${results[@]}"; do
  read -r name median low high <<<"$r"
  verdict=$(awk -v v="$median" 'BEGIN { print (v <= 1.3) ? "met" : "MISSED" }')
  printf '  %-36s %5sx (%s .. %s)   %s\n' "$name export / dd conv=fsync" "$median" "$low" "$high" \
    "$verdict"
done
for r in "${results[@]}"; do echo "$r"; done
