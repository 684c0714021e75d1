#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# `tessimar plot` against `sox FILE -n spectrogram` in interleaved whole-process pairs (plot, sox,
# plot, sox, ...), on the two files it is held to: a 60 s 192 kHz float sweep (time: the ratio of
# each pair, then its lowest, median and highest) and a 600 s 44.1 kHz 16-bit one (peak resident
# memory, from /usr/bin/time, beside sox's, and the time ratio as well). The files are made by
# the same tessimar first.
# Usage: bench/plot_compare.sh TESSIMAR [FOLDER]   (FOLDER receives the files, default a new
#        temporary folder, removed afterwards)
# PAIRS=N (default 7, at least 5) pairs per file; CPUS=2-14 runs the processes on those cores
# only (taskset). Prints one line per file:
#   plot NAME: time ratio min/median/max A / B, plot median s, sox median s, plot peak KB (max),
#   sox peak KB (max)
set -eu
TESSIMAR=$(realpath "$1")
OUT=${2:-}
PAIRS=${PAIRS:-7}
((PAIRS >= 5)) || { echo "PAIRS must be at least 5" >&2; exit 2; }
PIN=()
[ -n "${CPUS:-}" ] && PIN=(taskset -c "$CPUS")
if [ -z "$OUT" ]; then
  OUT=$(mktemp -d "${TMPDIR:-/tmp}/tessimar-plot-bench-XXXXXX")
  trap 'rm -rf "$OUT"' EXIT
else
  mkdir -p "$OUT"
  trap 'rm -f "$OUT"/plot-*.wav "$OUT"/plot-*.png "$OUT"/plot-*.rss' EXIT
fi

"$TESSIMAR" export "$OUT/plot-192k.wav" --speed slow --range wide --duration 60 --seconds 60 \
  --rate 192000 --format f32 2>/dev/null
"$TESSIMAR" export "$OUT/plot-600s.wav" --speed slow --range wide --duration 600 --seconds 600 \
  2>/dev/null

now() { date +%s.%N; }
# run RSS_FILE CMD...: wall seconds of one run; its peak resident KB into RSS_FILE.
run() {
  local rss=$1 t0 t1
  shift
  t0=$(now)
  "${PIN[@]}" /usr/bin/time -f %M -o "$rss" "$@" >/dev/null 2>&1
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}
sorted() { tr ' ' '\n' | grep -v '^$' | sort -g; }
median() { sorted | awk '{ v[NR] = $1 } END {
  print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

for name in 192k 600s; do
  file=$OUT/plot-$name.wav
  ratios="" as="" bs="" ma="" mb=""
  # One run of each first, so both read the file from the page cache.
  run "$OUT/plot-a.rss" "$TESSIMAR" plot "$file" -o "$OUT/plot-a.png" >/dev/null
  run "$OUT/plot-b.rss" sox "$file" -n spectrogram -o "$OUT/plot-b.png" >/dev/null
  for ((i = 0; i < PAIRS; i++)); do
    ta=$(run "$OUT/plot-a.rss" "$TESSIMAR" plot "$file" -o "$OUT/plot-a.png")
    tb=$(run "$OUT/plot-b.rss" sox "$file" -n spectrogram -o "$OUT/plot-b.png")
    as+="$ta "
    bs+="$tb "
    ma+="$(cat "$OUT/plot-a.rss") "
    mb+="$(cat "$OUT/plot-b.rss") "
    ratios+="$(awk -v x="$ta" -v y="$tb" 'BEGIN { printf "%.3f", x / y }') "
  done
  echo "plot $name: time ratio $(sorted <<<"$ratios" | head -1)/$(median <<<"$ratios")/$(sorted <<<"$ratios" | tail -1)," \
    "plot $(median <<<"$as") s, sox $(median <<<"$bs") s," \
    "plot peak $(median <<<"$ma") KB ($(sorted <<<"$ma" | tail -1)), sox peak $(median <<<"$mb") KB ($(sorted <<<"$mb" | tail -1))"
  echo "  ratios: $ratios"
done
