#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The CPU (user + system, from wait4) of `tessimar play` of a 3 s steady tone against `paplay` of
# the same file, on a private PulseAudio null sink with its default options (started and stopped
# here; a recorder keeps the sink awake, and one paplay first meets an idle sink's start hold),
# in interleaved pairs (A, B, A, B, ...): each pair's ratio, then the median and the spread.
# Usage: bench/play_cpu.sh BUILD_DIR [FOLDER]   (FOLDER receives the file, emptied afterwards)
# PAIRS=N (default 7, at least 5) pairs a round, ROUNDS=N (default 1) rounds one after another;
# CPUS=2-14 runs the processes on those cores only (taskset). SECONDS_PLAYED=S (default 3) and
# PLAY_ARGS (default "--speed no-sweep --f1 1000") choose what is played.
# The last line is for bench/compare.sh: "play A_MEDIAN B_MEDIAN RATIO LOWEST HIGHEST" of the
# last round.
set -eu
. "$(dirname "${BASH_SOURCE[0]}")/bench_common.sh"
paired_args "$@"
ROUNDS=${ROUNDS:-1}
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
read -r -a ARGS <<<"${PLAY_ARGS:---speed no-sweep --f1 1000}"
ARGS+=(--seconds "${SECONDS_PLAYED:-3}")
SERVER=$(mktemp -d)
PAREC_PID=""
cleanup() {
  rm -f "$OUT/play-cpu.wav"
  if [ -n "$PAREC_PID" ]; then kill "$PAREC_PID" 2>/dev/null || true; fi
  sh "$ROOT/tests/audio/pulse_sink.sh" stop "$SERVER/server" 2>/dev/null || true
  rm -rf "$SERVER"
}
trap cleanup EXIT

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END {
  print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
lowest() { tr ' ' '\n' | grep -v '^$' | sort -g | head -1; }
highest() { tr ' ' '\n' | grep -v '^$' | sort -g | tail -1; }

while IFS='=' read -r name value; do export "$name=$value"; done \
  < <(sh "$ROOT/tests/audio/pulse_sink.sh" start "$SERVER/server" default)
"$TESSIMAR" export "$OUT/play-cpu.wav" "${ARGS[@]}" 2>/dev/null
parec -d testsink.monitor --raw --latency-msec=10 >/dev/null &
PAREC_PID=$!
sleep 0.5
paplay "$OUT/play-cpu.wav" || true

echo "== A: CPU of tessimar play ${ARGS[*]} (native back end)"
echo "   B: CPU of paplay of the same file, same sink"
line=""
for ((round = 1; round <= ROUNDS; round++)); do
  as="" bs="" ratios=""
  for ((i = 0; i < PAIRS; i++)); do
    ta=$(cpu "$TESSIMAR" play "${ARGS[@]}")
    tb=$(cpu paplay "$OUT/play-cpu.wav")
    as+="$ta "
    bs+="$tb "
    ratios+="$(awk -v x="$ta" -v y="$tb" 'BEGIN { printf "%.4f", x / y }') "
  done
  a=$(median <<<"$as") b=$(median <<<"$bs") r=$(median <<<"$ratios")
  lo=$(lowest <<<"$ratios") hi=$(highest <<<"$ratios")
  echo "  round $round: A: ${as}s CPU"
  echo "  round $round: B: ${bs}s CPU"
  echo "  round $round: A / B per pair: $ratios"
  printf '  round %d: %.4f s vs %.4f s: %.2fx (%.2f .. %.2f)\n' "$round" "$a" "$b" "$r" "$lo" "$hi"
  line="play $a $b $r $lo $hi"
done
echo "$line"
