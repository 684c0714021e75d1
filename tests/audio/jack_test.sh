#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# `tessimar` against a private JACK server (jackd with its dummy driver at 48 kHz, started here
# and stopped by its pid): `devices` lists the server's device as jack, `play` at 44.1 kHz is
# refused naming the server's rate and the --rate that plays there, and 32-bit float played at
# 48 kHz reaches a JACK capture client (jack_capture, recording what goes to system:playback_*)
# bit-exact: the same samples `export` writes for the same options, compared with numpy.
# With OPEN_TEST, that program (audio_jack_open_test, the window's SoundOutput) runs against the
# same server.
# Usage: jack_test.sh TESSIMAR [OPEN_TEST]
set -u
TESSIMAR=$(realpath "$1")
OPEN_TEST=${2:-}
# shellcheck source=tests/audio/stop_by_pid.sh
source "$(dirname "$0")/stop_by_pid.sh"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/tessimar-jack-XXXXXX")
trap 'stop_by_pid "$WORK/capture.pid"; stop_by_pid "$WORK/jackd.pid"; rm -rf "$WORK"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
for tool in jackd jack_lsp jack_capture; do
  command -v $tool >/dev/null || { echo "FAIL: $tool is not installed (scripts/packages.sh)" >&2; exit 1; }
done

# The server for this test only: its own name, no device reservation over D-Bus, no sound
# server for libpulse to find, and an ALSA configuration whose only output is a null default
# (PortAudio does not start without an ALSA card or default).
export JACK_DEFAULT_SERVER=tessimar-test-$$ JACK_NO_AUDIO_RESERVATION=1
export PULSE_SERVER=unix:$WORK/no-server ALSA_CONFIG_PATH=$WORK/alsa.conf
export HOME=$WORK
echo 'pcm.!default { type null }' >"$ALSA_CONFIG_PATH"
# 1024-frame periods (21 ms), a common setting: at 256 (5.3 ms) a loaded machine had the server,
# which runs here without real-time priority, miss cycles in about one run of five.
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 1024 >"$WORK/jackd.log" 2>&1 &
echo $! >"$WORK/jackd.pid"
for _ in $(seq 100); do
  jack_lsp 2>/dev/null | grep -q '^system:playback_2$' && break
  sleep 0.05
done
jack_lsp 2>/dev/null | grep -q '^system:playback_2$' || { echo "FAIL: jackd did not start: $(cat "$WORK/jackd.log")" >&2; exit 1; }

# The list: the server's device as jack, in both forms.
"$TESSIMAR" devices >"$WORK/list" 2>"$WORK/err" || fail "devices: status $?: $(cat "$WORK/err")"
grep -Pq '^[* ] jack:system\tsystem\tjack\t' "$WORK/list" || fail "devices: $(cat "$WORK/list")"
"$TESSIMAR" devices --json >"$WORK/list.json" 2>"$WORK/err" || fail "devices --json: $(cat "$WORK/err")"
/usr/bin/python3 -c '
import json, sys
d = [x for x in json.load(open(sys.argv[1])) if x["id"] == "jack:system"]
sys.exit(0 if len(d) == 1 and d[0]["backEnd"] == "jack" else 1)' "$WORK/list.json" ||
  fail "devices --json: $(cat "$WORK/list.json")"

# The default 44.1 kHz on the 48 kHz server: refused before anything plays, naming the rate.
"$TESSIMAR" play --device jack:system --seconds 1 >"$WORK/out" 2>"$WORK/err"
status=$?
[ $status = 1 ] || fail "play at 44.1 kHz: status $status"
grep -q 'the JACK server runs at 48000 Hz, not 44100 Hz; give --rate 48000 to play there' \
  "$WORK/err" || fail "play at 44.1 kHz: $(cat "$WORK/err")"

if [ -n "$OPEN_TEST" ]; then
  "$OPEN_TEST" >"$WORK/open.log" 2>&1 || fail "the window's open: $(tail -20 "$WORK/open.log")"
  grep -q '\[  SKIPPED \]' "$WORK/open.log" && fail "the window's open was skipped"
fi

# Float at the server's rate, recorded at a capture client; white noise of a fixed seed, whose
# every sample differs from its neighbours, so a dropped, repeated or changed sample shows.
signal=(--rate 48000 --format f32 --speed white --seed 5 --left-level 6 --seconds 1)
# The server runs without real-time priority, as a test's can: on a loaded machine it may miss
# a cycle ("JackEngine::XRun" in its log), and what reaches the capture then has a period of
# silence that no program could have kept out. Such a take is taken again, up to three in all;
# a take without an xrun must be bit-exact.
xruns() { grep -c 'XRun' "$WORK/jackd.log"; }
# One take: 0 and what numpy found when the capture holds the export bit-exact, else 1 and why.
take() {
jack_capture -d 3 -f wav "$WORK/capture.wav" >"$WORK/capture.log" 2>&1 </dev/null &
echo $! >"$WORK/capture.pid"
for _ in $(seq 100); do
  jack_lsp 2>/dev/null | grep -q '^jack_capture' && break
  sleep 0.05
done
"$TESSIMAR" play --device jack:system -q "${signal[@]}" 2>"$WORK/err" || { echo "play: $(cat "$WORK/err")"; return 1; }
"$TESSIMAR" export "$WORK/expected.wav" -q "${signal[@]}" || { echo "export"; return 1; }
# jack_capture ends after its 3 s.
for _ in $(seq 200); do
  kill -0 "$(cat "$WORK/capture.pid")" 2>/dev/null || break
  sleep 0.05
done
rm -f "$WORK/capture.pid"
/usr/bin/python3 - "$WORK/capture.wav" "$WORK/expected.wav" <<'PY' || { echo "the capture differs"; return 1; }
import sys
import numpy as np

def samples(path):
    """The float frames of a WAV file's data chunk (both files are 32-bit float stereo)."""
    b = open(path, "rb").read()
    i = 12
    while i + 8 <= len(b):
        cid, n = b[i:i + 4], int.from_bytes(b[i + 4:i + 8], "little")
        if cid == b"fmt ":
            tag, channels = int.from_bytes(b[i + 8:i + 10], "little"), b[i + 10]
            bits = int.from_bytes(b[i + 22:i + 24], "little")
            assert channels == 2 and bits == 32 and tag in (3, 0xFFFE), (path, tag, channels, bits)
        if cid == b"data":
            return np.frombuffer(b[i + 8:i + 8 + n], "<f4").reshape(-1, 2)
        i += 8 + n + (n & 1)
    raise SystemExit(path + ": no data chunk")

got, want = samples(sys.argv[1]), samples(sys.argv[2])
sounding = np.nonzero(np.any(got != 0, axis=1))[0]
if len(sounding) == 0:
    raise SystemExit("the capture is silent")
start = sounding[0]
played = got[start:start + len(want)]
if len(played) < len(want) or not np.array_equal(played, want):
    bad = np.nonzero(np.any(played != want[:len(played)], axis=1))[0]
    raise SystemExit(f"{len(played)} of {len(want)} frames from frame {start}; first difference "
                     f"at frame {bad[0] if len(bad) else len(played)}")
if np.any(got[start + len(want):] != 0):
    raise SystemExit("sound after the signal's end")
print(f"{len(want)} frames bit-exact from captured frame {start}")
PY
}
for attempt in 1 2 3; do
  before=$(xruns)
  result=$(take 2>&1) && { echo "$result"; break; }
  if [ "$(xruns)" != "$before" ]; then
    echo "take $attempt: jackd missed a cycle (XRun in its log), taken again: $result"
    [ $attempt = 3 ] && fail "every take had an xrun of the server"
    continue
  fi
  fail "$result"
  break
done

echo "jack: $failures failure(s)"
[ $failures = 0 ]
