#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The CPU cost of View > Signal, as a ratio in one run: the window playing on a private
# PulseAudio null sink (started here, stopped by pid), measured with the signal window closed
# and open in turn (bench/SignalViewCost.cpp), on a virtual X display when xvfb-run is there
# (the widgets painted as on a desktop; the X server's own work is not counted), else on Qt's
# offscreen platform. Goal: at most 2 % of one core more with the window open.
# Usage: bench/view_cost.sh BUILD_DIR   (configured with -DTESSIMAR_BUILD_BENCH=ON)
#   STRETCH (default 5) seconds a stretch, ROUNDS (default 3) pairs, SPEED (default 8, "No sweep" at
#   1 kHz, refilled step by step; 0 is "Fast (smooth)", one looped buffer), CHANNELS (default 0,
#   "In phase": both channels alike; 3 is "90° phase"), SIGNAL (a "Test signal" menu item's short
#   form, "smpte", "multitone", "bursts", ..., played in place of SPEED), PLATFORM=offscreen
#   to paint without any display, PROFILE="perf record -o FILE" to run it under a profiler.
set -eu
BUILD=$(realpath "$1")
COST=$BUILD/bench/tessimar_view_cost
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WORK=$(mktemp -d)
. "$ROOT/bench/bench_common.sh"
trap 'private_pulse_stop "$ROOT" "$WORK"' EXIT

private_pulse_start "$ROOT" "$WORK" tuned

args=("${STRETCH:-5}" "${ROUNDS:-3}" "${SPEED:-8}" "${CHANNELS:-0}" "${SIGNAL:-}")
echo "== View > Signal: CPU of the playing window with the signal window closed and open"
if [[ "${PLATFORM:-xcb}" == xcb ]] && command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1600x1000x24" ${PROFILE:-} "$COST" "${args[@]}" -platform xcb
else
  QT_QPA_PLATFORM=offscreen ${PROFILE:-} "$COST" "${args[@]}"
fi
