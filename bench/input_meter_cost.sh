#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The CPU cost of View > Input Meter, as a difference in one run: the window playing a 1 kHz tone
# on a private PulseAudio null sink (started here, stopped by pid), with the meter reading the
# sink's monitor, closed and open in turn (bench/InputMeterCost.cpp), on Qt's offscreen platform.
# Goal: under 2 % of one core more with the meter open (the input's capture included).
# Usage: bench/input_meter_cost.sh BUILD_DIR   (configured with -DTESSIMAR_BUILD_BENCH=ON)
#   STRETCH (default 5) seconds a stretch, ROUNDS (default 3) pairs.
set -eu
BUILD=$(realpath "$1")
COST=$BUILD/bench/tessimar_input_meter_cost
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WORK=$(mktemp -d)
cleanup() {
  sh "$ROOT/tests/audio/pulse_sink.sh" stop "$WORK/server" || true
  rm -rf "$WORK"
}
trap cleanup EXIT

while IFS='=' read -r name value; do export "$name=$value"; done \
  < <(sh "$ROOT/tests/audio/pulse_sink.sh" start "$WORK/server" default)
printf 'pcm.!default { type pulse }\nctl.!default { type pulse }\n' > "$WORK/asound.conf"
export ALSA_CONFIG_PATH=$WORK/asound.conf
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_RUNTIME_DIR=$WORK/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

echo "== View > Input Meter: CPU of the playing window with the meter closed and open"
QT_QPA_PLATFORM=offscreen "$COST" "${STRETCH:-5}" "${ROUNDS:-3}"
