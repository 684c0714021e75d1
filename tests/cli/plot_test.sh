#!/bin/bash
# `tessimar plot` through the real program: a described slow sweep (its cue lines drawn, none for
# the same sweep undescribed), a 24-bit and a float file made with sox, a mono 8-bit one, --size
# and --from/--to, usage errors (exit 2), damaged files (exit 1, one line, no picture), and no
# display needed even where one is asked for.
# Usage: plot_test.sh TESSIMAR
set -u
TESSIMAR=$(realpath "$1")
PIXELS="$(dirname "$(realpath "$0")")/png_pixels.py"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/tessimar-plot-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
export SOURCE_DATE_EPOCH=1709942400
cd "$WORK" || exit 1
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# The cue lines' colour in the picture.
CUE="200 40 40"

# plot NAME EXPECT_W EXPECT_H WANT_CUES ARGS...: plots, then checks the size and the cue lines.
plot() {
  local name=$1 w=$2 h=$3 cues=$4
  shift 4
  if ! "$TESSIMAR" plot "$@" -o "$name.png" 2>"$name.err"; then
    fail "$name: exit status $? ($(cat "$name.err"))"
    return
  fi
  [[ -s "$name.err" ]] && fail "$name: said something: $(cat "$name.err")"
  # shellcheck disable=SC2086  # the colour is three words
  read -r pw ph count < <(python3 "$PIXELS" "$name.png" $CUE)
  [[ "$pw" == "$w" && "$ph" == "$h" ]] || fail "$name: ${pw}x$ph, expected ${w}x$h"
  if [[ "$cues" == yes ]]; then
    ((count > 100)) || fail "$name: no cue lines drawn ($count pixels)"
  else
    ((count == 0)) || fail "$name: cue-coloured pixels in a file without cues ($count)"
  fi
}

"$TESSIMAR" export slow.wav --speed slow --range wide --duration 10 --steps 10 --describe ||
  fail "export --describe"
"$TESSIMAR" export plain.wav --speed slow --range wide --duration 10 --steps 10 || fail "export"
sox -n -r 96000 -c 2 -b 24 s24.wav synth 3 sine 100-20000 sine 1000 || fail "sox 24-bit"
sox -n -r 48000 -c 2 -e floating-point -b 32 f32.wav synth 2 pinknoise || fail "sox float"
sox -n -r 22050 -c 1 -b 8 m8.wav synth 1 sine 440 || fail "sox 8-bit"

plot described 1200 800 yes slow.wav
plot undescribed 1200 800 no plain.wav
plot part-of-described 900 600 yes slow.wav --size 900x600 --from 2.5 --to 6
plot 24-bit 800 500 no s24.wav --size 800x500 --from 0.5 --to 2.5
plot float 640 480 no f32.wav --size 640x480
plot mono-8-bit 1200 800 no m8.wav
# Headless even where a display is asked for and none exists.
DISPLAY=:99 QT_QPA_PLATFORM=xcb plot no-display 1200 800 no m8.wav

# Usage errors: exit 2, one line, no picture.
while IFS='|' read -r name args; do
  [[ -z "$name" ]] && continue
  # shellcheck disable=SC2086  # arguments are words on purpose
  "$TESSIMAR" plot $args >/dev/null 2>"$name.err"
  status=$?
  ((status == 2)) || fail "$name: exit status $status, expected 2"
  [[ $(wc -l <"$name.err") -ge 1 ]] || fail "$name: no message"
  [[ -e "usage-$name.png" ]] && fail "$name: a picture was written"
done <<'CASES'
no-output|slow.wav
bad-size|slow.wav -o usage-bad-size.png --size 1200by800
tiny-size|slow.wav -o usage-tiny-size.png --size 10x10
to-before-from|slow.wav -o usage-to-before-from.png --from 3 --to 2
from-past-end|slow.wav -o usage-from-past-end.png --from 11
negative-from|slow.wav -o usage-negative-from.png --from -1
CASES

# Damaged files: exit 1, one line naming the file, no picture.
head -c 3000 slow.wav >cut.wav
printf 'RIFX\0\0\0\0WAVEfmt ' >notriff.wav
python3 - <<'PY'
data = bytearray(open("plain.wav", "rb").read())
data[20] = 2  # a format tag that is neither PCM nor float
open("adpcm.wav", "wb").write(bytes(data))
PY
for name in cut notriff adpcm missing; do
  "$TESSIMAR" plot "$name.wav" -o "$name.png" >/dev/null 2>"$name.err"
  status=$?
  ((status == 1)) || fail "$name: exit status $status, expected 1"
  [[ $(wc -l <"$name.err") -eq 1 ]] || fail "$name: expected one line, got: $(cat "$name.err")"
  grep -q "^tessimar plot: $name.wav: " "$name.err" || fail "$name: message: $(cat "$name.err")"
  [[ -e "$name.png" ]] && fail "$name: a picture was written"
done

if ((failures > 0)); then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "plot: all passed"
