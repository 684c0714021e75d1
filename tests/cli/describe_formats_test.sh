#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# `tessimar export --describe` outside the default format, through the real program: the cues
# that `tessimar info` and libsndfile read back count frames at the format's rate (steps of
# stepMillis x rate div 1000, the fast sweep's steps within its 1.3 s block, the pulses at 1 and
# 17641 frames of 44100 Hz rounded to the rate, a second's pause before each restart, phase
# steps where the output run makes them), the smpl period is 10^9 div rate ns, each slow step's samples
# between two cues are one sine of the labelled frequency and no more (found by a least-squares
# fit on the samples as sox decodes them), and the command in the file, run again, writes the
# same bytes.
# Usage: describe_formats_test.sh TESSIMAR
set -u
TESSIMAR=$(realpath "$1")
WORK=$(mktemp -d "${TMPDIR:-/tmp}/tessimar-describe-formats-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
export SOURCE_DATE_EPOCH=1709942400
cd "$WORK" || exit 1
mkdir again
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

while IFS='|' read -r name opts; do
  [[ -z "$name" || "$name" == \#* ]] && continue
  # shellcheck disable=SC2086  # options are words on purpose
  "$TESSIMAR" export "$name.wav" $opts --describe 2>/dev/null || { fail "$name: export"; continue; }
  "$TESSIMAR" info "$name.wav" --json >"$name.json" || { fail "$name: info"; continue; }
  info=$(sndfile-info "$name.wav")
  rate=$(soxi -r "$name.wav")
  grep -qF "Sample Rate : $rate" <<<"$info" || fail "$name: libsndfile reads another rate"
  if grep -q '"cues":\[{' "$name.json"; then
    count=$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))["cues"]))' "$name.json")
    grep -qE "^  Count : $count$" <<<"$info" || fail "$name: sndfile-info shows no $count cues"
  fi
  if [[ "$opts" =~ fast|impulse ]] && [[ ! "$opts" =~ seconds ]]; then
    grep -qF "Period       : $((1000000000 / rate)) nsec" <<<"$info" ||
      fail "$name: smpl period is not 10^9 div $rate ns"
    grep -qE "Type :  0  Start :     0  End : $(($(soxi -s "$name.wav") - 1)) " <<<"$info" ||
      fail "$name: sndfile-info shows no forward loop over the block"
  fi
  sox "$name.wav" -t raw -e signed -b 32 -c 1 "$name.raw" remix 1 2>/dev/null ||
    fail "$name: sox cannot decode it"

  python3 - "$opts" "$name.json" "$name.raw" <<'PY' || fail "$name: cues"
import json, math, re, struct, sys
opts, doc = sys.argv[1].split(), json.load(open(sys.argv[2]))
raw = open(sys.argv[3], "rb").read()
x = [v / 2147483647.0 for v in struct.unpack("<%di" % (len(raw) // 4), raw)]
got = [(c["frame"], c["label"]) for c in doc["cues"]]
def opt(o, default):
    return type(default)(opts[opts.index(o) + 1]) if o in opts else default
rate = doc["format"]["sampleRate"]
speed = opt("--speed", "fast-smooth")
duration, steps = opt("--duration", 45), opt("--steps", 180)
seconds = opt("--seconds", -1.0)
total = round(seconds * rate) if seconds >= 0 else len(x)
step = duration * 1000 // steps * rate // 1000
want = []
if speed in ("slow", "slow-loop") and seconds < 0:
    want = [(k * step, None) for k in range(steps)]
elif speed in ("slow-loop", "no-sweep"):
    # Phase steps as the output run makes them: the clock counts each step's frames once it has
    # been heard (just before the step two places later is filled; the pauses are not played),
    # every period of counted frames a step falls due, and it is made as the next step is filled.
    period = opt("--phase-period", 30) * rate
    cycle = steps * step + rate if speed == "slow-loop" else total + step
    per_cycle = steps if speed == "slow-loop" else total // step + 3
    counted, tick, pending = 0, period, False
    def count():
        global counted, tick, pending
        counted += step
        if counted >= tick:
            pending = True
            tick += ((counted - tick) // period + 1) * period
    for c in range(total // cycle + 1):
        for k in range(per_cycle):
            if k >= 2:
                count()
            s = c * cycle + k * step
            if s >= total:
                break
            if k == 0 and c > 0:
                want.append((s, "restart %d" % c))
            if pending:
                want.append((s, "phase +%d\u00b0" % opt("--phase-step", 6)))
                pending = False
            if speed == "slow-loop":
                want.append((s, None))
        count()
        count()
elif speed == "fast-stepped":
    block = round(57330 * rate / 44100) // 26 * 26
    want = [(0, "block start")] + [((6 + i) * (block // 26), None) for i in range(20)]
elif speed == "impulse":
    want = [(round(rate / 44100), "impulse 1"), (round(17641 * rate / 44100), "impulse 2")]
ok = len(got) == len(want)
for (gf, gl), (wf, wl) in zip(got, want):
    if gf != wf or (wl is not None and gl != wl) or \
       (wl is None and not re.fullmatch(r"\d+\.\d{3} Hz", gl)):
        ok = False
        print("cue at %d %r, want %d %r" % (gf, gl, wf, wl), file=sys.stderr)
        break
if not ok:
    print("%d cues, want %d: %s" % (len(got), len(want), got[:6]), file=sys.stderr)
    sys.exit(1)

# A slow pass: the samples from each cue to the next are one sine of the cue's frequency (the
# residual of a least-squares fit at 24-bit precision), and taking one frame more either side
# is not.
def residual(begin, end, hz):
    ss = sc = cc = xs = xc = 0.0
    rows = []
    for n in range(max(begin, 0), min(end, len(x))):
        a = 2 * math.pi * math.fmod(hz * n / rate, 1.0)
        s, c = math.sin(a), math.cos(a)
        ss += s * s; sc += s * c; cc += c * c; xs += x[n] * s; xc += x[n] * c
        rows.append((x[n], s, c))
    det = ss * cc - sc * sc
    p, q = (xs * cc - xc * sc) / det, (xc * ss - xs * sc) / det
    return max(abs(v - p * s - q * c) for v, s, c in rows)
if speed in ("slow", "slow-loop") and seconds < 0:
    bounds = [f for f, _ in got] + [len(x)]
    f1, f2 = float(opt("--f1", "300")), float(opt("--f2", "3000"))
    linear = opt("--sweep", "log") == "linear"
    for k, (f, label) in enumerate(got):
        # The plan's own frequency (the label rounds it to 0.001 Hz).
        hz = f1 + k * (f2 + 0.01 - f1) / (steps - 1) if linear else \
            f1 * math.exp(math.log(f2 / f1) / (steps - 1)) ** k
        if abs(hz - float(label.split()[0])) > 0.0005:
            print("step %d labelled %s, plan %.4f Hz" % (k, label, hz), file=sys.stderr)
            sys.exit(1)
        inside = residual(f, bounds[k + 1], hz)
        wider = max(residual(f - 1, bounds[k + 1], hz) if f > 0 else 1.0,
                    residual(f, bounds[k + 1] + 1, hz) if k + 1 < len(got) else 1.0)
        # 24-bit rounding inside; a neighbouring step's frame is off by 2 pi df / rate x gain.
        if not (inside < 1e-5 and wider > 1e-4):
            print("step %d at %d (%s): residual %.2g inside, %.2g one frame wider"
                  % (k, f, label, inside, wider), file=sys.stderr)
            sys.exit(1)
PY

  # The command in the file, run again under the same name elsewhere: the same bytes.
  command=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["info"]["ICMT"])' "$name.json")
  grep -qF -- "--rate $rate " <<<"$command" || fail "$name: the command lacks --rate $rate"
  (cd again && eval "\"\$TESSIMAR\" ${command#tessimar }" 2>/dev/null) ||
    fail "$name: the command failed: $command"
  cmp -s "$name.wav" "again/$name.wav" || fail "$name: the command writes other bytes: $command"
done <<'CASES'
slow|--rate 96000 --format s24 --oscillator precise --speed slow --duration 5 --steps 10 --f1 1000.25 --f2 4000.5 --left-level 20.5 --right-level 20.5
slow-linear|--rate 192000 --format f32 --oscillator precise --speed slow-loop --duration 5 --steps 8 --sweep linear --range custom --f1 500.125 --f2 2000 --channels independent --left-level 3.5 --right-level 60.2
fast|--rate 96000 --format s24 --oscillator precise --speed fast-stepped --f1 200.5
impulse|--rate 88200 --format s24 --speed impulse --left-level 6.5
seconds-slow-loop|--rate 96000 --format s24 --oscillator precise --speed slow-loop --duration 5 --steps 20 --seconds 14 --phase-step 45 --phase-period 5
seconds-no-sweep|--rate 48000 --format s16 --oscillator precise --speed no-sweep --f1 997.5 --seconds 11 --phase-step 90 --phase-period 5
CASES

[ "$failures" = 0 ] || exit 1
echo "describe formats: all cases passed"
