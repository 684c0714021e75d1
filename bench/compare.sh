#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Measures, in one run, the figures the program is held to and prints them with their ratios:
#   the looped block of each mode made at a start (CPU), one step of 250 and 1300 ms as a refill
#   renders it, and the same 1300 ms step from a plain table oscillator (Google Benchmark, median
#   of 5), then whole processes in interleaved pairs (A, B, A, B, ...; the ratio of each pair,
#   then the median and the spread of the ratios):
#   - `tessimar export` of the longest plan against dd writing and syncing as many bytes,
#   - `export --seconds` of a slow loop against the plain export of the same size,
#   - sox synthesising a 600 s sweep against our 600 s slow sweep,
#   - 600 s slow sweeps with the precise oscillator, 192 kHz float and 96 kHz 24-bit, against
#     dd of as many bytes (bench/precise_export.sh when it is there, else measured here alike),
#   - the CPU (user + system) of `tessimar play` of a 3 s steady tone against paplay of the same
#     file, on a private PulseAudio null sink with its default options (started and stopped here),
#   - `tessimar plot` of a 60 s 192 kHz float file against `sox FILE -n spectrogram`,
#   - and the peak memory of `plot` of a 600 s 44.1 kHz file (GNU time), sox's beside it.
# Then the README's speed table, dated, naming the machine, and the start-up figures of
# bench/startup.sh (tessimar --version, a 1.3 s export vs sox).
# Usage: bench/compare.sh BUILD_DIR [FOLDER]   (BUILD_DIR configured with -DTESSIMAR_BUILD_BENCH=ON;
#        FOLDER receives the files, default BUILD_DIR/bench-out, emptied afterwards)
# PAIRS=N (default 7, at least 5) pairs per ratio; CPUS=0,1 runs the processes on those cores
# only (taskset), e.g. to see a two-core machine.
set -eu
. "$(dirname "${BASH_SOURCE[0]}")/bench_common.sh"
paired_args "$@"
BENCH=$BUILD/bench/tessimar_bench
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cleanup() {
  rm -f "$OUT"/*.wav "$OUT"/*.bin "$OUT"/*.png
}
trap cleanup EXIT

now() { date +%s.%N; }
# timed CMD...: wall seconds of one run, outputs of earlier runs removed and the disk idle first.
timed() {
  local t0 t1
  rm -f "$OUT"/*.wav "$OUT"/*.bin
  sync
  t0=$(now)
  "${PIN[@]}" "$@" >/dev/null 2>&1
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}

# timed_keep CMD...: as timed, without removing the files (the plots read the ones made first).
timed_keep() {
  local t0 t1
  sync
  t0=$(now)
  "${PIN[@]}" "$@" >/dev/null 2>&1
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}
# peak_mb CMD...: the largest resident size of one run, in MB (GNU time's %M, in KiB).
peak_mb() {
  "${PIN[@]}" /usr/bin/time -f %M -o "$OUT/time.txt" "$@" >/dev/null 2>&1
  awk '{ printf "%.1f", $1 * 1024 / 1e6 }' "$OUT/time.txt"
}

# pairs NAME -- A... -- B...: PAIRS interleaved runs of A and B, each measured by $MEASURE
# (default timed: wall seconds); sets NAME_a, NAME_b (medians) and NAME_r, NAME_lo, NAME_hi
# (median, lowest and highest ratio A / B of a pair).
pairs() {
  local name=$1 a=() b=() ta tb ratios="" as="" bs=""
  shift 2
  while [ "$1" != "--" ]; do a+=("$1"); shift; done
  shift
  b=("$@")
  for ((i = 0; i < PAIRS; i++)); do
    ta=$("${MEASURE:-timed}" "${a[@]}")
    tb=$("${MEASURE:-timed}" "${b[@]}")
    as+="$ta "
    bs+="$tb "
    ratios+="$(awk -v x="$ta" -v y="$tb" 'BEGIN { printf "%.4f", x / y }') "
  done
  median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END {
    print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
  printf -v "${name}_a" '%s' "$(median <<<"$as")"
  printf -v "${name}_b" '%s' "$(median <<<"$bs")"
  printf -v "${name}_r" '%s' "$(median <<<"$ratios")"
  printf -v "${name}_lo" '%s' "$(tr ' ' '\n' <<<"$ratios" | grep -v '^$' | sort -g | head -1)"
  printf -v "${name}_hi" '%s' "$(tr ' ' '\n' <<<"$ratios" | grep -v '^$' | sort -g | tail -1)"
  echo "  A: ${as}${UNIT:-s}"
  echo "  B: ${bs}${UNIT:-s}"
  echo "  A / B per pair: ${ratios}"
}

fmt() { awk -v v="$1" -v d="$2" 'BEGIN { printf "%." d "f", v }'; }
inv() { awk -v v="$1" 'BEGIN { printf "%.4f", 1 / v }'; }
verdict() { awk -v v="$1" -v lim="$2" -v dir="$3" 'BEGIN {
  ok = (dir == "<=") ? (v <= lim) : (v >= lim); print ok ? "met" : "MISSED" }'; }

echo "== Google Benchmark: synthesis"
# Separate runs: the CSV report needs the same counters in every row.
gbench() {
  "$BENCH" --benchmark_filter="$1" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null
}
csv="$(gbench LoopedBlock)
$(gbench 'RefillStepBuffer/ms:[0-9]*/format:0' | tail -n +2)
$(gbench PlainTableOscillator | tail -n +2)"
# name,iterations,real_time,cpu_time,time_unit,...,realtime (last column for the refills)
echo "$csv" | awk -F, '/_median/ {
  gsub(/"/, "", $1); printf "  %-40s cpu %10.1f %s", $1, $4, $5;
  if ($NF != "" && $1 ~ /Refill/) printf "   %8.0fx real time", $NF; print "" }'
cpu_of() { echo "$csv" | awk -F, -v n="$1" '$1 ~ n { printf "%.2f", $4 / 1000 }'; }
smooth_ms=$(cpu_of 'LoopedBlock/code:1_median')
# The refills report in microseconds (the benchmark's unit), the blocks in microseconds too.
refill250_us=$(echo "$csv" | awk -F, '/RefillStepBuffer\/ms:250\/format:0_median/ { printf "%.1f", $4 }')
refill250=$(echo "$csv" | awk -F, '/RefillStepBuffer\/ms:250\/format:0_median/ { printf "%.0f", $NF }')
refill1300_us=$(echo "$csv" | awk -F, '/RefillStepBuffer\/ms:1300\/format:0_median/ { printf "%.1f", $4 }')
refill1300=$(echo "$csv" | awk -F, '/RefillStepBuffer\/ms:1300\/format:0_median/ { printf "%.0f", $NF }')
# The plain oscillator's faster form (one channel after the other, or both in one loop).
plain_us=$(echo "$csv" | awk -F, '/PlainTableOscillator\/interleaved:[01]_median/ {
  if (best == "" || $4 < best) best = $4 } END { printf "%.1f", best }')
plain_r=$(awk -v a="$refill1300_us" -v b="$plain_us" 'BEGIN { printf "%.3f", a / b }')

LONGEST=(--speed slow --duration 3600 --range wide)
"$TESSIMAR" export "$OUT/check.wav" "${LONGEST[@]}" 2>/dev/null
size=$(stat -c %s "$OUT/check.wav")
data=$((size - 136))
echo "== A: export of the longest plan (3600 s, 2769 steps of 1300 ms, $data data bytes)"
echo "   B: dd if=/dev/zero bs=1M conv=fsync of $size bytes, into the same folder"
pairs long -- "$TESSIMAR" export "$OUT/longest.wav" "${LONGEST[@]}" \
  -- dd if=/dev/zero of="$OUT/raw.bin" bs=1M count="$size" iflag=count_bytes conv=fsync status=none

# 2769 steps of 1300 ms are 158746770 frames: 3599.7 s of the loop is the plan once, no pause.
echo "== A: export --seconds 3599.7 of the same plan as \"Slow - loop\" (the same bytes)"
echo "   B: the plain export of the longest plan"
pairs seconds -- "$TESSIMAR" export "$OUT/seconds.wav" --speed slow-loop --duration 3600 \
  --range wide --seconds 3599.7 -- "$TESSIMAR" export "$OUT/longest.wav" "${LONGEST[@]}"

echo "== A: sox -r 44100 -c 2 -n -b 16 out.wav synth 600 sine 20/20000"
echo "   B: export of a 600 s slow sweep, 600 steps, 20 Hz .. 20 kHz"
pairs sox -- sox -r 44100 -c 2 -n -b 16 "$OUT/sox600.wav" synth 600 sine 20/20000 \
  -- "$TESSIMAR" export "$OUT/ours600.wav" --speed slow --duration 600 --steps 600 --range wide

# The precise exports: a 600 s slow sweep at 192 kHz float and at 96 kHz 24-bit, against dd.
PRECISE192=(--speed slow --duration 600 --range wide --rate 192000 --format f32 --oscillator precise)
PRECISE96=(--speed slow --duration 600 --range wide --rate 96000 --format s24 --oscillator precise)
if [ -f "$ROOT/bench/precise_export.sh" ]; then
  echo "== bench/precise_export.sh"
  bash "$ROOT/bench/precise_export.sh" "$BUILD" "$OUT"
fi
for kind in 192 96; do
  if [ "$kind" = 192 ]; then args=("${PRECISE192[@]}"); else args=("${PRECISE96[@]}"); fi
  "$TESSIMAR" export "$OUT/check.wav" "${args[@]}" 2>/dev/null
  psize=$(stat -c %s "$OUT/check.wav")
  echo "== A: export ${args[*]} ($psize bytes)"
  echo "   B: dd if=/dev/zero bs=1M conv=fsync of as many bytes"
  pairs "precise$kind" -- "$TESSIMAR" export "$OUT/precise.wav" "${args[@]}" \
    -- dd if=/dev/zero of="$OUT/raw.bin" bs=1M count="$psize" iflag=count_bytes conv=fsync status=none
done
rm -f "$OUT"/*.wav "$OUT"/*.bin

# play of a steady tone against paplay of its file, CPU, on a private null sink with its default
# options (bench/play_cpu.sh: its server, recorder and pairs).
echo "== bench/play_cpu.sh"
PAIRS=$PAIRS bash "$ROOT/bench/play_cpu.sh" "$BUILD" "$OUT" | tee "$OUT/play.txt"
read -r _ play_a play_b play_r play_lo play_hi < <(tail -1 "$OUT/play.txt")
rm -f "$OUT/play.txt"

# plot of a 60 s 192 kHz float file against sox's spectrogram of it; then the peak memory of plot
# of a 600 s 44.1 kHz file.
"$TESSIMAR" export "$OUT/plot192.wav" --speed slow --duration 60 --range wide --rate 192000 \
  --format f32 2>/dev/null
echo "== A: tessimar plot of a 60 s 192 kHz float slow sweep ($(stat -c %s "$OUT/plot192.wav") bytes)"
echo "   B: sox FILE -n spectrogram -o OUT.png"
MEASURE=timed_keep pairs plot -- "$TESSIMAR" plot "$OUT/plot192.wav" -o "$OUT/ours.png" \
  -- sox "$OUT/plot192.wav" -n spectrogram -o "$OUT/sox.png"
rm -f "$OUT/plot192.wav"
"$TESSIMAR" export "$OUT/plot600.wav" --speed slow --duration 600 --range wide 2>/dev/null
echo "== peak memory: tessimar plot of a 600 s 44.1 kHz 16-bit file ($(stat -c %s "$OUT/plot600.wav") bytes), sox spectrogram beside it"
mem_ours="" mem_sox=""
for ((i = 0; i < 3; i++)); do
  mem_ours+="$(peak_mb "$TESSIMAR" plot "$OUT/plot600.wav" -o "$OUT/ours.png") "
  mem_sox+="$(peak_mb sox "$OUT/plot600.wav" -n spectrogram -o "$OUT/sox.png") "
done
echo "  tessimar plot: ${mem_ours}MB"
echo "  sox:           ${mem_sox}MB"
mem_hi=$(tr ' ' '\n' <<<"$mem_ours" | grep -v '^$' | sort -g | tail -1)
mem_lo=$(tr ' ' '\n' <<<"$mem_ours" | grep -v '^$' | sort -g | head -1)
mem_sox_hi=$(tr ' ' '\n' <<<"$mem_sox" | grep -v '^$' | sort -g | tail -1)
rm -f "$OUT"/*.wav "$OUT"/*.png "$OUT/time.txt"

echo "== Ratios and targets (median of $PAIRS interleaved pairs, lowest .. highest)"
printf '  %-36s %5sx (%s .. %s)   target <= 1.15x   %s\n' "longest export / dd conv=fsync" \
  "$(fmt "$long_r" 2)" "$(fmt "$long_lo" 2)" "$(fmt "$long_hi" 2)" "$(verdict "$long_r" 1.15 '<=')"
printf '  %-36s %5sx (%s .. %s)   target <= 1.05x   %s\n' "export --seconds / plain export" \
  "$(fmt "$seconds_r" 2)" "$(fmt "$seconds_lo" 2)" "$(fmt "$seconds_hi" 2)" \
  "$(verdict "$seconds_r" 1.05 '<=')"
printf '  %-36s %5sx (%s .. %s)   target >= 20x     %s\n' "sox / our 600 s sweep" \
  "$(fmt "$sox_r" 1)" "$(fmt "$sox_lo" 1)" "$(fmt "$sox_hi" 1)" "$(verdict "$sox_r" 20 '>=')"
printf '  %-36s %5sx (%s .. %s)   target <= 1.3x    %s\n' "600 s 192 kHz f32 precise / dd" \
  "$(fmt "$precise192_r" 2)" "$(fmt "$precise192_lo" 2)" "$(fmt "$precise192_hi" 2)" \
  "$(verdict "$precise192_r" 1.3 '<=')"
printf '  %-36s %5sx (%s .. %s)   target <= 1.3x    %s\n' "600 s 96 kHz s24 precise / dd" \
  "$(fmt "$precise96_r" 2)" "$(fmt "$precise96_lo" 2)" "$(fmt "$precise96_hi" 2)" \
  "$(verdict "$precise96_r" 1.3 '<=')"
printf '  %-36s %5sx (%s .. %s)   target <= 1.2x    %s\n' "play 3 s steady tone / paplay, CPU" \
  "$(fmt "$play_r" 2)" "$(fmt "$play_lo" 2)" "$(fmt "$play_hi" 2)" "$(verdict "$play_r" 1.2 '<=')"
printf '  %-36s %5sx (%s .. %s)   target <= 1.5x    %s\n' "plot 60 s 192 kHz f32 / sox" \
  "$(fmt "$plot_r" 2)" "$(fmt "$plot_lo" 2)" "$(fmt "$plot_hi" 2)" "$(verdict "$plot_r" 1.5 '<=')"
printf '  %-36s %5s MB (%s .. %s; sox %s MB)   target <= 64 MB   %s\n' \
  "plot 600 s 44.1 kHz, peak memory" "$mem_hi" "$mem_lo" "$mem_hi" "$mem_sox_hi" \
  "$(verdict "$mem_hi" 64 '<=')"
printf '  %-36s %5sx   target >= 5000x   %s\n' "1300 ms refill vs real time" "$refill1300" \
  "$(verdict "$refill1300" 5000 '>=')"
printf '  %-36s %5s ms CPU   target < 1 ms   %s\n' "block of Fast (smooth)" "$smooth_ms" \
  "$(verdict "$smooth_ms" 0.999999 '<=')"
printf '  %-36s %5sx   target <= 1.1x   %s\n' "1300 ms step / plain table oscillator" \
  "$(fmt "$plain_r" 3)" "$(verdict "$plain_r" 1.1 '<=')"

cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
fs=$(df -T "$OUT" | awk 'NR == 2 { print $2 }')
pinned=""
[ -n "${CPUS:-}" ] && pinned=", processes on cores $CPUS only"
echo
echo "== README table"
echo "Measured by \`bench/compare.sh\` on $(date -u +%Y-%m-%d): $(nproc) cores ($cpu), $(uname -sr),"
echo "$fs$pinned; whole processes in $PAIRS interleaved pairs, median ratio (lowest .. highest)."
echo
echo "| what | measured | target |"
echo "|---|---|---|"
echo "| looped block at a start, \"Fast (smooth)\" / \"Fast (stepped)\" / white / pink / impulse |" \
  "$smooth_ms / $(cpu_of 'LoopedBlock/code:0_median') / $(cpu_of 'LoopedBlock/code:2_median') /" \
  "$(cpu_of 'LoopedBlock/code:3_median') / $(cpu_of 'LoopedBlock/code:4_median') ms CPU |" \
  "\"Fast (smooth)\" under 1 ms |"
echo "| one step as a refill renders it, 250 ms / 1300 ms | $refill250_us µs (${refill250}× real time) /" \
  "$refill1300_us µs (${refill1300}× real time) | 1300 ms: at least 5000× |"
echo "| 1300 ms step vs a plain table oscillator writing the same step | $refill1300_us µs vs" \
  "$plain_us µs: $(fmt "$plain_r" 3)× | at most 1.1× |"
echo "| export of the longest plan ($data data bytes) vs \`dd bs=1M conv=fsync\` of as many bytes |" \
  "$(fmt "$long_a" 2) s vs $(fmt "$long_b" 2) s: $(fmt "$long_r" 2)× ($(fmt "$long_lo" 2) .. $(fmt "$long_hi" 2)) | at most 1.15× |"
echo "| \`export --seconds\` of that plan as \"Slow - loop\" vs the plain export |" \
  "$(fmt "$seconds_a" 2) s vs $(fmt "$seconds_b" 2) s: $(fmt "$seconds_r" 2)× ($(fmt "$seconds_lo" 2) .. $(fmt "$seconds_hi" 2)) | at most 1.05× |"
echo "| 600 s slow sweep vs \`sox -r 44100 -c 2 -n -b 16 out.wav synth 600 sine 20/20000\` |" \
  "$(fmt "$sox_b" 2) s vs $(fmt "$sox_a" 2) s: $(fmt "$sox_r" 1)× faster ($(fmt "$sox_lo" 1) .. $(fmt "$sox_hi" 1)) | at least 20× |"
echo "| 600 s slow sweep, 192 kHz float, precise, vs \`dd\` of as many bytes |" \
  "$(fmt "$precise192_a" 2) s vs $(fmt "$precise192_b" 2) s: $(fmt "$precise192_r" 2)× ($(fmt "$precise192_lo" 2) .. $(fmt "$precise192_hi" 2)) | at most 1.3× |"
echo "| 600 s slow sweep, 96 kHz 24-bit, precise, vs \`dd\` of as many bytes |" \
  "$(fmt "$precise96_a" 2) s vs $(fmt "$precise96_b" 2) s: $(fmt "$precise96_r" 2)× ($(fmt "$precise96_lo" 2) .. $(fmt "$precise96_hi" 2)) | at most 1.3× |"
echo "| CPU of \`play --speed no-sweep --f1 1000 --seconds 3\` vs \`paplay\` of the same file, private null sink |" \
  "$(fmt "$play_a" 4) s vs $(fmt "$play_b" 4) s: $(fmt "$play_r" 2)× ($(fmt "$play_lo" 2) .. $(fmt "$play_hi" 2)) | at most 1.2× |"
echo "| \`plot\` of a 60 s 192 kHz float file vs \`sox FILE -n spectrogram\` |" \
  "$(fmt "$plot_a" 2) s vs $(fmt "$plot_b" 2) s: $(fmt "$plot_r" 2)× ($(fmt "$plot_lo" 2) .. $(fmt "$plot_hi" 2)) | at most 1.5× |"
echo "| peak memory of \`plot\` of a 600 s 44.1 kHz file (3 runs, highest; sox's spectrogram) |" \
  "$mem_hi MB ($mem_lo .. $mem_hi; sox $mem_sox_hi MB) | at most 64 MB, for any length |"

# The start-up figures, in the same run.
bash "$(dirname "$0")/startup.sh" "$BUILD" "$OUT"
