#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The sound output's figures against aplay, in one run, on a private PulseAudio null sink with
# its default options (started here, stopped by pid):
#   CPU of `tessimar play --speed fast-smooth --seconds 20` against aplay playing the same
#   exported file to the same sink (ratio; context switches a second of each);
#   launch to the first non-zero frame at the sink's monitor, tessimar against aplay (best of
#   RUNS, and the difference);
#   a loaded slow sweep of 20 ms steps with markers (LOADED_SECONDS, default 300) while
#   stress-ng keeps every core busy (at STRESS_NICE, default 0): the underruns it reports.
# The server takes real-time scheduling as a desktop's does (PULSE_SINK_REALTIME=0: it runs at
# the default priority).
# Usage: bench/audio_compare.sh BUILD_DIR
#   DEVICE=alsa:default measures the PortAudio back end instead of the default (native).
set -eu
BUILD=$(realpath "$1")
TESSIMAR=$BUILD/src/app/tessimar
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
RUNS=${RUNS:-3}
LOADED_SECONDS=${LOADED_SECONDS:-300}
STRESS_NICE=${STRESS_NICE:-0}
DEVICE=${DEVICE:-}
WORK=$(mktemp -d)
PAREC_PID=""
ZERO_PID=""
cleanup() {
  [ -n "$PAREC_PID" ] && kill "$PAREC_PID" 2>/dev/null || true
  [ -n "$ZERO_PID" ] && kill "$ZERO_PID" 2>/dev/null || true
  sh "$ROOT/tests/audio/pulse_sink.sh" stop "$WORK/server" || true
  rm -rf "$WORK"
}
trap cleanup EXIT

export PULSE_SINK_REALTIME=${PULSE_SINK_REALTIME:-1}
while IFS='=' read -r name value; do export "$name=$value"; done \
  < <(sh "$ROOT/tests/audio/pulse_sink.sh" start "$WORK/server" default)
printf 'pcm.!default { type pulse }\nctl.!default { type pulse }\n' > "$WORK/asound.conf"
export ALSA_CONFIG_PATH=$WORK/asound.conf

now() { date +%s.%N; }
# cpu CMD...: prints "cpu_seconds context_switches wall_seconds" of one run: from perf stat
# (task clock to the microsecond) where perf works, else from time (to 10 ms).
cpu() {
  local t0 t1
  if perf stat -x, -e task-clock true >/dev/null 2>&1; then
    t0=$(now)
    perf stat -x, -e task-clock,context-switches -o "$WORK/perf" "$@" >/dev/null 2>"$WORK/err" || true
    t1=$(now)
    awk -F, -v w="$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')" '
      $3 == "task-clock" { c = $1 / 1000 } $3 == "context-switches" { s = $1 }
      END { printf "%.4f %d %.3f\n", c, s, w }' "$WORK/perf"
  else
    /usr/bin/time -f "%U %S %w %c %e" -o "$WORK/time" "$@" >/dev/null 2>"$WORK/err" || true
    awk '{ printf "%.3f %d %.3f\n", $1 + $2, $3 + $4, $5 }' "$WORK/time"
  fi
}

echo "== CPU: 20 s of Fast (smooth), tessimar play${DEVICE:+ --device $DEVICE} against aplay"
"$TESSIMAR" export "$WORK/fast.wav" --speed fast-smooth --seconds 20
# A recorder keeps the sink awake (no 2 s start hold) for both players alike.
parec -d testsink.monitor --raw --latency-msec=10 > /dev/null &
PAREC_PID=$!
sleep 0.5
# The first stream after the sink has been idle waits behind the silence the sink rendered ahead
# (1.4 s here, for aplay as for tessimar): played once first, so neither measured run meets it.
aplay -q -d 1 "$WORK/fast.wav" || true
read -r t_cpu t_cs t_wall < <(cpu "$TESSIMAR" play --device "$DEVICE" --speed fast-smooth --seconds 20)
read -r a_cpu a_cs a_wall < <(cpu aplay -q "$WORK/fast.wav")
kill "$PAREC_PID"; wait "$PAREC_PID" 2>/dev/null || true; PAREC_PID=""
awk -v tc="$t_cpu" -v ts="$t_cs" -v tw="$t_wall" -v ac="$a_cpu" -v as="$a_cs" -v aw="$a_wall" 'BEGIN {
  printf "tessimar: %.3f s CPU, %.1f switches/s, %.2f s\n", tc, ts / tw, tw
  printf "aplay:    %.3f s CPU, %.1f switches/s, %.2f s\n", ac, as / aw, aw
  r = ac > 0 ? tc / ac : 0
  printf "CPU ratio tessimar/aplay: %.2f (goal <= 1.2: %s)\n", r, r <= 1.2 ? "met" : "MISSED" }'

echo "== Launch to the first sound at the monitor (best of $RUNS)"
# An idle null sink records nothing at its monitor: a stream of zeros keeps it running, so the
# recording's frames count real time from its start.
pacat --playback --raw --format=s16le --channels=2 --rate=44100 --latency-msec=10 < /dev/zero &
ZERO_PID=$!
"$TESSIMAR" export "$WORK/tone.wav" --speed no-sweep --range custom --f1 1000 --seconds 1
# first_sound CMD...: seconds from the launch to the first non-zero frame the monitor recorded.
first_sound() {
  local best="" i t0 t1 frame t
  for ((i = 0; i < RUNS; i++)); do
    parec -d testsink.monitor --raw --format=s16le --channels=2 --rate=44100 \
      --latency-msec=10 > "$WORK/rec.raw" &
    PAREC_PID=$!
    # The recording's frame 0 is taken as its start; the launch is timed from there.
    t0=$(now)
    sleep 0.5
    t1=$(now)
    "$@" > /dev/null 2>&1 || true
    sleep 0.3
    kill "$PAREC_PID"; wait "$PAREC_PID" 2>/dev/null || true; PAREC_PID=""
    frame=$(python3 -c '
import sys
d = open(sys.argv[1], "rb").read()
for k in range(0, len(d) - 3, 4):
    if d[k:k+4] != b"\0\0\0\0":
        print(k // 4); break
else:
    print(-1)' "$WORK/rec.raw")
    t=$(awk -v f="$frame" -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", f / 44100 - (b - a) }')
    [ -n "${DEBUG:-}" ] && echo "frame $frame bytes $(stat -c %s "$WORK/rec.raw") t $t" >&2
    # A recording that starts inside sound (a previous player's tail) tells nothing.
    awk -v t="$t" 'BEGIN { exit !(t < 0) }' && continue
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  echo "${best:-nan}"
}
t_launch=$(first_sound "$TESSIMAR" play --device "$DEVICE" --speed no-sweep --range custom --f1 1000 --seconds 1)
a_launch=$(first_sound aplay -q "$WORK/tone.wav")
kill "$ZERO_PID"; wait "$ZERO_PID" 2>/dev/null || true; ZERO_PID=""
awk -v t="$t_launch" -v a="$a_launch" 'BEGIN {
  printf "tessimar: %.1f ms, aplay: %.1f ms, difference %+.1f ms (goal <= +10 ms: %s)\n",
    1000 * t, 1000 * a, 1000 * (t - a), (t - a) <= 0.010 ? "met" : "MISSED" }'

if [ "$LOADED_SECONDS" -gt 0 ]; then
  echo "== Loaded: $LOADED_SECONDS s slow sweep of 20 ms steps with markers, every core busy"
  steps=$((LOADED_SECONDS * 50))
  nice -n "$STRESS_NICE" stress-ng --cpu "$(nproc)" --timeout "$((LOADED_SECONDS + 10))s" \
    > /dev/null 2>&1 &
  STRESS_PID=$!
  sleep 1
  status=0
  "$TESSIMAR" play --device "$DEVICE" --speed slow --duration "$LOADED_SECONDS" --steps "$steps" \
    --markers > /dev/null 2> "$WORK/loaded.err" || status=$?
  kill "$STRESS_PID" 2>/dev/null || true
  wait "$STRESS_PID" 2>/dev/null || true
  underruns=$(grep -o '[0-9]* underruns' "$WORK/loaded.err" | awk '{ print $1 }')
  echo "exit status $status, underruns: ${underruns:-0} (goal 0: $([ -z "$underruns" ] && [ "$status" = 0 ] && echo met || echo MISSED))"
  grep -v ' Hz$' "$WORK/loaded.err" | grep -v '^Last at' | head -5 || true
fi
