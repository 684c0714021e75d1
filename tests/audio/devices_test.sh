#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# `tessimar devices` when there is nothing to list. A private PulseAudio server with no sink
# (pulse_sink.sh nosink) is an answer: "[]" on standard output and status 0, the text form
# saying so on standard error. No server and no ALSA output is no answer: the reason on
# standard error, status 1 and nothing on standard output, in both forms (so that a reader of
# the JSON never takes "[]" for an empty sound system).
# Usage: devices_test.sh TESSIMAR
set -u
TESSIMAR=$(realpath "$1")
HERE=$(dirname "$(realpath "$0")")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/tessimar-devices-XXXXXX")
trap 'sh "$HERE/pulse_sink.sh" stop "$WORK/server"; rm -rf "$WORK"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
echo 'pcm.null { type null }' >"$WORK/none.conf"  # no sound card, no default PCM

# list WANT_STATUS WANT_OUT ERR_PATTERN -- ARGS: devices ARGS exits with WANT_STATUS, prints
# exactly WANT_OUT on standard output and one line matching ERR_PATTERN on standard error.
list() {
  local status=$1 out=$2 pattern=$3
  shift 4
  ALSA_CONFIG_PATH=$WORK/none.conf "$TESSIMAR" devices "$@" >"$WORK/out" 2>"$WORK/err"
  local got=$?
  [ $got = "$status" ] || fail "[$*]: status $got, want $status: $(cat "$WORK/err")"
  [ "$(cat "$WORK/out")" = "$out" ] || fail "[$*]: printed '$(cat "$WORK/out")', want '$out'"
  [ "$(wc -l <"$WORK/err")" = 1 ] && grep -Eq -- "$pattern" "$WORK/err" ||
    fail "[$*]: '$(cat "$WORK/err")' lacks /$pattern/"
}

# No server: PULSE_SERVER names a socket nobody listens on.
PULSE_SERVER=unix:$WORK/nobody list 1 "" '^tessimar devices: no output device: no sound server answers, and ALSA offers none$' --
PULSE_SERVER=unix:$WORK/nobody list 1 "" '^tessimar devices: no output device: no sound server answers' -- --json

# A server that answers with no sink.
sh "$HERE/pulse_sink.sh" start "$WORK/server" nosink >"$WORK/env" || { echo "FAIL: no server" >&2; exit 1; }
while IFS= read -r line; do export "${line?}"; done <"$WORK/env"
list 0 "[]" '^tessimar devices: the sound server lists no output device$' -- --json
list 0 "" '^tessimar devices: the sound server lists no output device$' --

echo "devices: $failures failure(s)"
[ $failures = 0 ]
