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
. "$ROOT/bench/bench_common.sh"
trap 'private_pulse_stop "$ROOT" "$WORK"' EXIT

private_pulse_start "$ROOT" "$WORK" default

echo "== View > Input Meter: CPU of the playing window with the meter closed and open"
QT_QPA_PLATFORM=offscreen "$COST" "${STRETCH:-5}" "${ROUNDS:-3}"
