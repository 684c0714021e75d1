#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# `tessimar export --describe` and `tessimar info` through the real program: the common readers
# (libsndfile, ffprobe, sox, Python's wave) see the cues and the loop and the same samples as
# without --describe; each cue sits on the first frame of its step, computed here from the plan
# rules (step frames = stepMillis x 44100 div 1000, six silent fast steps of 2205 frames, the
# pulses at frames 1 and 17641, a one-second pause before each restart, phase steps applied two
# buffers after the buffer whose end reaches the period); the command `tessimar info` prints
# writes the same samples again; damaged files give exit 1 and one line.
# Usage: describe_test.sh TESSIMAR
set -u
TESSIMAR=$(realpath "$1")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/tessimar-describe-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
export SOURCE_DATE_EPOCH=1709942400
cd "$WORK" || exit 1
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Samples only: the data chunk as sox decodes it.
samples() { sox "$1" -t raw - | sha256sum | cut -c1-64; }

# name | options | expected cues, as a Python expression over the plan rules (frame, label) where
# a label of None is any frequency text.
while IFS='|' read -r name opts; do
  [[ -z "$name" || "$name" == \#* ]] && continue
  # shellcheck disable=SC2086  # options are words on purpose
  "$TESSIMAR" export "plain-$name.wav" $opts 2>/dev/null || { fail "$name: plain export"; continue; }
  # shellcheck disable=SC2086
  "$TESSIMAR" export "$name.wav" $opts --describe 2>/dev/null || { fail "$name: export"; continue; }

  # Same length, format and samples for every reader.
  for f in "plain-$name.wav" "$name.wav"; do
    echo "$(soxi -r "$f") $(soxi -c "$f") $(soxi -b "$f") $(soxi -s "$f")"
    ffprobe -v error -select_streams a:0 -show_entries \
      stream=sample_rate,channels,codec_name,duration_ts -of csv=p=0 "$f"
    python3 -c 'import wave,sys,hashlib; w=wave.open(sys.argv[1]); print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes(), hashlib.sha256(w.readframes(w.getnframes())).hexdigest())' "$f"
  done >"readers-$name.txt"
  # Unseeded white noise differs between any two exports; its samples are checked by the
  # round trip below.
  keep='s/^//'
  [ "$name" = white ] && keep='s/ [0-9a-f]+$//'
  if [ "$(sed -n 1,3p "readers-$name.txt" | sed -E "$keep")" != \
    "$(sed -n 4,6p "readers-$name.txt" | sed -E "$keep")" ]; then
    fail "$name: the readers see a different file with --describe: $(cat "readers-$name.txt")"
  fi
  if [ "$name" != white ] && [ "$(samples "plain-$name.wav")" != "$(samples "$name.wav")" ]; then
    fail "$name: samples differ"
  fi

  # libsndfile lists the cues and, for a looped block, the loop.
  info=$(sndfile-info "$name.wav")
  if [ "$name" != white ]; then
    grep -q "^cue  : " <<<"$info" || fail "$name: sndfile-info shows no cue chunk"
    grep -q "labl : 1 : " <<<"$info" || fail "$name: sndfile-info shows no labels"
  fi
  if [[ "$opts" =~ fast|impulse|white ]]; then
    grep -qE "Type :  0  Start :     0  End : (57329|57318) " <<<"$info" ||
      fail "$name: sndfile-info shows no forward loop over the block"
  fi

  # Each cue where the plan rules put it.
  "$TESSIMAR" info "$name.wav" --json >"$name.json" || { fail "$name: info"; continue; }
  python3 - "$name" "$opts" "$name.json" <<'PY' || fail "$name: cue positions"
import json, sys, re
name, opts, path = sys.argv[1], sys.argv[2].split(), sys.argv[3]
got = [(c["frame"], c["label"]) for c in json.load(open(path))["cues"]]
def opt(o, default):
    return type(default)(opts[opts.index(o) + 1]) if o in opts else default
speed = opt("--speed", "fast-smooth")
duration, steps = opt("--duration", 45), opt("--steps", 180)
seconds = opt("--seconds", -1.0)
total = round(seconds * 44100) if seconds >= 0 else None
want = []
if speed in ("slow", "slow-loop"):
    millis = duration * 1000 // steps
    step = millis * 44100 // 1000
    if total is None:
        want = [(k * step, None) for k in range(steps)]
    else:
        sweep = steps * step
        period = opt("--phase-period", 30) * 44100 if "--phase-period" in opts or "--phase-step" in opts else None
        deg = opt("--phase-step", 6)
        start, played, nxt, r, carried = 0, 0, period, 0, False
        while start < total:
            if r > 0:
                want.append((start, "restart %d" % r))
            # The clock counts each buffer as it is handed back; the refill then made fills the
            # buffer two ahead, or, past the sweep's end, the next sweep's first.
            ticks = {0} if carried else set()
            carried = False
            for b in range(steps):
                played += step
                if period and played >= nxt:
                    if b + 2 < steps:
                        ticks.add(b + 2)
                    else:
                        carried = True
                    while nxt <= played:
                        nxt += period
            for k in range(steps):
                if start + k * step >= total:
                    break
                if k in ticks:
                    want.append((start + k * step, "phase +%d\u00b0" % deg))
                want.append((start + k * step, None))
            if speed == "slow":
                break
            start += sweep + 44100
            r += 1
elif speed == "fast-smooth":
    want = [(0, "block start")] if total is None else [
        (p * 57319, "block start") for p in range(-(-total // 57319))]
elif speed == "fast-stepped":
    block = [(0, "block start")] + [((6 + i) * 2205, None) for i in range(20)]
    want = block if total is None else [(p * 57330 + f, l) for p in range(total // 57330 + 1)
                                        for f, l in block if p * 57330 + f < total]
elif speed == "impulse":
    block = [(1, "impulse 1"), (17641, "impulse 2")]
    want = block if total is None else [(p * 57330 + f, l) for p in range(total // 57330 + 1)
                                        for f, l in block if p * 57330 + f < total]
ok = len(got) == len(want)
for (gf, gl), (wf, wl) in zip(got, want):
    if gf != wf or (wl is not None and gl != wl and not gl.startswith("block")) or \
       (wl is None and not re.fullmatch(r"(marker )?\d+(\.\d{3})? Hz", gl)):
        ok = False
        print("cue at %d %r, want %d %r" % (gf, gl, wf, wl), file=sys.stderr)
        break
if not ok:
    print("%s: %d cues, want %d" % (name, len(got), len(want)), file=sys.stderr)
    sys.exit(1)
PY

  # Round trip: the command info prints, run under another file name, writes the same samples.
  command=$("$TESSIMAR" info "$name.wav" | sed -n 's/^command:  //p')
  [ -n "$command" ] || { fail "$name: info shows no command"; continue; }
  again="${command/tessimar export $name.wav/\"\$TESSIMAR\" export again-$name.wav}"
  eval "$again" 2>/dev/null || fail "$name: the shown command failed: $command"
  [ "$(samples "again-$name.wav")" = "$(samples "$name.wav")" ] ||
    fail "$name: the shown command writes other samples: $command"
done <<'CASES'
slow|--speed slow --duration 5 --steps 10 --range wide
slow-default|--speed slow
slow-loop|--speed slow-loop --duration 6 --steps 12 --range hf --sweep linear
fast|--speed fast-stepped --range lf
fast-smooth|--speed fast-smooth --trigger
impulse|--speed impulse --left-level 3
white|--speed white
seconds-slow-loop|--speed slow-loop --duration 5 --steps 20 --seconds 14 --phase-step 45 --phase-period 5
seconds-markers|--speed slow --duration 5 --steps 10 --range wide --markers --seconds 6
seconds-fast|--speed fast-stepped --seconds 3
seconds-impulse|--speed impulse --seconds 2.7
CASES

# The first phase-step cue is where the samples first differ from the same run without phase
# stepping: found from the samples, not from the run's own account.
"$TESSIMAR" export steady.wav --speed no-sweep --seconds 8 2>/dev/null
"$TESSIMAR" export stepped.wav --speed no-sweep --seconds 8 --phase-step 90 --phase-period 5 \
  --describe 2>/dev/null
"$TESSIMAR" info stepped.wav --json >stepped.json
python3 - <<'PY' || fail "no-sweep: the phase-step cue is not where the samples change"
import json, wave
a, b = (wave.open(f).readframes(10**7) for f in ("steady.wav", "stepped.wav"))
first = next(i // 4 for i in range(0, len(a), 4) if a[i:i + 4] != b[i:i + 4])
cues = json.load(open("stepped.json"))["cues"]
assert [c["label"] for c in cues] == ["phase +90\u00b0"], cues
assert cues[0]["frame"] == first, (cues, first)
PY

# The text form names the parts of a described file.
out=$("$TESSIMAR" info slow.wav)
for want in "length:   220500 frames, 5.000 s" "ICRD:     2024-03-09" "cues:     10" \
  "frame     22050  43.089 Hz" "loop:     none" "command:  tessimar export slow.wav --speed slow"; do
  grep -qF "$want" <<<"$out" || fail "info text lacks \"$want\": $out"
done
out=$("$TESSIMAR" info fast.wav)
grep -qF "loop:     forward, frames 0..57329 (1.300 s), forever" <<<"$out" || fail "fast loop: $out"
# Another program's file: sox's own, with no INFO, cue or loop.
sox -n -r 8000 -c 1 -b 16 sox.wav synth 0.5 sine 440
out=$("$TESSIMAR" info sox.wav) || fail "info on sox's file"
grep -qF "format:   PCM, 1 channel, 8000 Hz, 16 bits" <<<"$out" || fail "sox file: $out"
grep -qF "length:   4000 frames, 0.500 s" <<<"$out" || fail "sox file: $out"
grep -q "^command:" <<<"$out" && fail "sox file shows a command"

# Damaged files: exit 1, one line naming the file and the fault, nothing on standard output.
python3 - <<'PY'
import struct
b = bytearray(open("slow.wav", "rb").read())
D = struct.unpack_from("<I", b, 40)[0]
cue = 44 + D
assert b[cue:cue + 4] == b"cue "
def put(name, data):
    open(name, "wb").write(bytes(data))
put("d-truncated.wav", b[:1000])
put("d-header.wav", b[:cue + 5])
x = bytearray(b); struct.pack_into("<I", x, cue + 4, 0x7FFFFFF0); put("d-size.wav", x)
x = bytearray(b); struct.pack_into("<I", x, 40, D + 4000); put("d-data.wav", x)
x = bytearray(b) + b"junk\x03\x00\x00\x00xyz"; struct.pack_into("<I", x, 4, len(x) - 8); put("d-odd.wav", x)
put("d-empty.wav", b"")
PY
while IFS='|' read -r file want; do
  "$TESSIMAR" info "$file" >"out" 2>"err"
  status=$?
  [ "$status" = 1 ] || fail "$file: exit $status, want 1"
  [ -s out ] && fail "$file: printed $(cat out)"
  [ "$(wc -l <err)" = 1 ] || fail "$file: $(cat err)"
  grep -qF "tessimar info: $file: $want" err || fail "$file: $(cat err), want \"$want\""
done <<'DAMAGED'
d-truncated.wav|chunk "data" at byte 36: 882000 bytes run past the end of the file (1000 bytes)
d-header.wav|chunk header at byte 882044 cut short
d-size.wav|chunk "cue " at byte 882044: 2147483632 bytes run past the end of the file
d-data.wav|chunk "data" at byte 36: 886000 bytes run past the end of the file
d-odd.wav|chunk "junk" at byte 882854: odd size 3 without its pad byte
d-empty.wav|not a RIFF/WAVE file: 0 bytes
missing.wav|No such file or directory
DAMAGED
"$TESSIMAR" info >/dev/null 2>&1
[ $? = 2 ] || fail "info without a file: want exit 2"
"$TESSIMAR" play --describe >/dev/null 2>err
[ $? = 2 ] || fail "play --describe: want exit 2"
grep -qF "tessimar play: --describe: describes an exported file; play writes none" err ||
  fail "play --describe: $(cat err)"
# A stream cannot go back for the description: refused before anything is written.
"$TESSIMAR" export - --describe >streamed 2>err
[ $? = 2 ] || fail "export - --describe: want exit 2"
[ ! -s streamed ] || fail "export - --describe wrote $(stat -c %s streamed) bytes"
grep -qF "tessimar export: --describe:" err || fail "export - --describe: $(cat err)"

[ "$failures" = 0 ] || exit 1
echo "describe: all cases passed"
