#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# `tessimar plot` through the real program: a described slow sweep (its cue lines drawn, none for
# the same sweep undescribed), a 24-bit and a float file made with sox, a mono 8-bit one, --size
# and --from/--to, usage errors (exit 2; --from/--to decimal seconds only, messages without
# giant numbers), damaged files (exit 1, one line, no picture), and no display needed even where
# one is asked for. What the spectrogram shows of a steady tone (plot_panels.py: its row and the
# Hz labels), samples that are not finite (a warning with their count, marked in the waveform
# panel), headers claiming huge rates and a long file (bounded time and memory), and the
# picture's target: never the file drawn, never replaced by a part of a picture (a file-size
# limit, a full and a read-only file system on a small tmpfs where mounting is allowed). What an
# engineer reads off it (plot_reading.py, numpy): the colour bar, pink noise flat in 1/3-octave
# bands, the measurement multitone's low tones apart; and standard input and output (-).
# Usage: plot_test.sh TESSIMAR
set -u
TESSIMAR=$(realpath "$1")
HERE="$(dirname "$(realpath "$0")")"
PIXELS="$HERE/png_pixels.py"
WORK=$(mktemp -d "${TMPDIR:-/tmp}/tessimar-plot-XXXXXX")
MOUNTED=""
cleanup() {
  [[ -n "$MOUNTED" ]] && umount "$MOUNTED"
  rm -rf "$WORK"
}
trap cleanup EXIT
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
from-nan|slow.wav -o usage-from-nan.png --from nan
from-inf|slow.wav -o usage-from-inf.png --from inf
from-1e300|slow.wav -o usage-from-1e300.png --from 1e300
from-9.3e18|slow.wav -o usage-from-9.3e18.png --from 9.3e18
from-hex|slow.wav -o usage-from-hex.png --from 0x1
from-sign|slow.wav -o usage-from-sign.png --from +1
from-huge|slow.wav -o usage-from-huge.png --from 9300000000000000000000000000000000000000
to-nan|slow.wav -o usage-to-nan.png --to nan
to-inf|slow.wav -o usage-to-inf.png --to inf
to-1e300|slow.wav -o usage-to-1e300.png --to 1e300
to-hex|slow.wav -o usage-to-hex.png --to 0x10
to-two-points|slow.wav -o usage-to-two-points.png --to 1.2.3
to-empty|slow.wav -o usage-to-empty.png --to=
bad-smooth|slow.wav -o usage-bad-smooth.png --smooth thrid
CASES
# The number options' messages say what is wrong in words: no number of 20 digits or more.
for name in from-nan from-inf from-1e300 from-9.3e18 from-huge to-inf to-1e300; do
  grep -Eq '[0-9]{20}' "$name.err" && fail "$name: a giant number in the message: $(cat "$name.err")"
  grep -q -- '--from\|--to' "$name.err" || fail "$name: the option is not named: $(cat "$name.err")"
done
grep -q "cannot be negative" negative-from.err || fail "negative-from: $(cat negative-from.err)"
# A --to past the file's end draws up to the end.
plot to-past-end 640 480 yes slow.wav --size 640x480 --from 2 --to 99999999999999999999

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

# A steady 1 kHz tone: the spectrogram's brightest row, its Hz labels and the average spectrum's
# peak where a log axis from 20 Hz to Nyquist puts them (an axis, rows or a curve drawn the wrong
# way round fail); a 5 kHz one at 48 kHz.
"$TESSIMAR" export tone1k.wav --speed no-sweep --f1 1000 --seconds 1 || fail "export 1 kHz"
"$TESSIMAR" export tone5k.wav --speed no-sweep --f1 5000 --seconds 1 --rate 48000 ||
  fail "export 5 kHz"
plot tone-1k 800 500 no tone1k.wav --size 800x500
plot tone-5k 640 480 no tone5k.wav --size 640x480
for t in "tone-1k 1000 44100" "tone-5k 5000 48000"; do
  read -r name hz rate <<<"$t"
  [[ -s "$name.png" ]] && { result=$(python3 "$HERE/plot_panels.py" "$name.png" "$hz" "$rate") ||
    fail "$name: $result"; }
done

# What an engineer reads off the picture (plot_reading.py, with numpy): the spectrogram's colour
# bar; described pink noise shown in 1/3-octave bands, flat within 1 dB an octave from 100 Hz to
# 10 kHz (per bin, --smooth none, it falls about 3 dB an octave); the measurement multitone's
# tones below 100 Hz as separate peaks at 44.1 and 192 kHz, the spectra analysing windows of the
# signal's block (the described file's loop; undescribed, the shorter analyses merge them).
NUMPY_PYTHON=/usr/bin/python3
[[ -x $NUMPY_PYTHON ]] || NUMPY_PYTHON=python3
reading() {
  local name=$1
  shift
  result=$("$NUMPY_PYTHON" "$HERE/plot_reading.py" "$@") || fail "$name: $result"
}
# The default plan's tones below 100 Hz (its cue labels) at 44.1 and 192 kHz.
LOW_TONES=19.514,24.898,31.627,39.702,50.468,62.581,80.077,96.227
LOW_TONES_192K=19.775,25.635,32.959,38.818,50.537,63.721,79.834
"$TESSIMAR" export pink.wav --speed pink --seconds 10 --describe || fail "export pink"
"$TESSIMAR" export mm.wav --signal measurement-multitone --seconds 3 --describe ||
  fail "export multitone"
"$TESSIMAR" export mm192.wav --signal measurement-multitone --seconds 3 --describe --rate 192000 \
  --format f32 || fail "export multitone at 192 kHz"
"$TESSIMAR" export mm-plain.wav --signal measurement-multitone --seconds 3 || fail "export multitone"
plot pink 1200 800 no pink.wav
plot pink-per-bin 1200 800 no pink.wav --smooth none
plot multitone 1200 800 yes mm.wav
plot multitone-undescribed 1200 800 no mm-plain.wav
reading colour-bar colourbar pink.png
reading pink-flat flat pink.png 44100 1
reading pink-per-bin flat pink-per-bin.png 44100 1 2
plot multitone-192k 800 500 yes mm192.wav --size 800x500
reading multitone-apart peaks multitone.png 44100 "$LOW_TONES"
reading multitone-192k-apart peaks multitone-192k.png 192000 "$LOW_TONES_192K"
"$NUMPY_PYTHON" "$HERE/plot_reading.py" peaks multitone-undescribed.png 44100 "$LOW_TONES" \
  >/dev/null && fail "multitone-undescribed: its low tones apart, so the check above proves nothing"

# Standard input and output: `-o -` writes the same bytes as a file, `plot -` draws the same
# picture from a pipe and from a redirect (its title says "standard input"); nothing to read
# is a damaged file named as standard input.
"$TESSIMAR" plot mm.wav -o - >stdout.png 2>stdout.err || fail "-o -: $(cat stdout.err)"
cmp -s stdout.png multitone.png || fail "-o -: not the bytes -o FILE writes"
# shellcheck disable=SC2002  # a pipe on purpose: standard input that cannot seek
cat mm.wav | "$TESSIMAR" plot - -o piped.png 2>piped.err || fail "plot - (pipe): $(cat piped.err)"
reading stdin-pipe same multitone.png piped.png
"$TESSIMAR" plot - -o - <mm.wav >redirected.png 2>redirected.err ||
  fail "plot - -o -: $(cat redirected.err)"
reading stdin-redirect same multitone.png redirected.png
"$TESSIMAR" plot - -o empty.png </dev/null 2>empty.err
status=$?
((status == 1)) && [[ $(wc -l <empty.err) -eq 1 ]] && grep -q "^tessimar plot: standard input: " empty.err ||
  fail "empty standard input: exit status $status: $(cat empty.err)"
[[ -e empty.png ]] && fail "empty standard input: a picture was written"
# A terminal is neither read as a WAV file nor sent a PNG: usage errors (exit 2), nothing written.
result=$(python3 - "$TESSIMAR" <<'PY'
import os, pty, signal, sys
for args in (["plot", "m8.wav", "-o", "-"], ["plot", "-", "-o", "terminal.png"]):
    pid, fd = pty.fork()
    if pid == 0:
        signal.alarm(20)  # kept across exec: a program waiting on the terminal ends
        os.execv(sys.argv[1], ["tessimar"] + args)
    out = b""
    try:
        while chunk := os.read(fd, 4096):
            out += chunk
    except OSError:
        pass
    status = os.waitpid(pid, 0)[1] >> 8
    if status != 2 or b"is a terminal" not in out or b"PNG" in out:
        print(f"{' '.join(args)}: exit status {status}: {out[:200]!r}")
PY
)
[[ -z "$result" && ! -e terminal.png ]] || fail "terminal: $result"

# Samples that are not finite: NaN in the left channel from 0.5 s, infinities in the right from
# 0.75 s (12000 of each at 48 kHz). Drawn (exit 0) with one warning naming how many, their
# columns marked orange in each channel's lane (a quarter of the panel's 504 columns, the lanes
# 51 pixels high).
python3 - <<'PY'
import math, struct
rate, frames = 48000, 48000
out = bytearray()
for i in range(frames):
    v = 0.5 * math.sin(2 * math.pi * 440 * i / rate)
    left = float("nan") if 24000 <= i < 36000 else v
    right = (float("inf") if i % 2 else float("-inf")) if i >= 36000 else v
    out += struct.pack("<ff", left, right)
fmt = struct.pack("<HHIIHH", 3, 2, rate, rate * 8, 8, 32)
body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(out)) + out
open("notfinite.wav", "wb").write(b"RIFF" + struct.pack("<I", len(body)) + body)
PY
"$TESSIMAR" plot notfinite.wav -o notfinite.png --size 640x480 2>notfinite.err
status=$?
((status == 0)) || fail "not finite: exit status $status ($(cat notfinite.err))"
[[ $(wc -l <notfinite.err) -eq 1 ]] && grep -q "warning: notfinite.wav: 24000 samples are not finite" \
  notfinite.err || fail "not finite: warning: $(cat notfinite.err)"
read -r _ _ marked < <(python3 "$PIXELS" notfinite.png 255 150 0)
((marked > 11800 && marked < 13800)) || fail "not finite: $marked pixels marked"

# Headers claiming 10 MHz and 2 GHz over the frames of a short file, and a file whose samples as
# floats would take 70 MB (400 s of 16-bit mono): drawn within a bounded time (20 s), address space
# (1 GiB, where the program is not built with the address sanitizer, which reserves more) and
# peak memory (64 MB, likewise).
python3 - <<'PY'
import struct
def header(rate, channels, bits, data_bytes):
    align = channels * bits // 8
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * align & 0xFFFFFFFF, align, bits)
    return (b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + data_bytes) + b"WAVE" + b"fmt " +
            struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", data_bytes))
tone = open("tone1k.wav", "rb").read()
samples = tone[tone.find(b"data") + 8:]
for rate, name in ((10_000_000, "rate10m"), (2_000_000_000, "rate2g")):
    open(name + ".wav", "wb").write(header(rate, 2, 16, len(samples)) + samples)
frames = 400 * 44100
with open("long.wav", "wb") as f:
    f.write(header(44100, 1, 16, frames * 2))
    f.truncate(44 + frames * 2)  # silence, without writing it
PY
sanitized=no
ldd "$TESSIMAR" 2>/dev/null | grep -q 'libasan' && sanitized=yes
cases="rate10m rate2g long"
# The long file only where memory is measured: the sanitizer's build takes seconds to read it.
[[ $sanitized == yes ]] && cases="rate10m rate2g"
for name in $cases; do
  result=$(python3 - "$TESSIMAR" "$name" "$sanitized" 2>&1 <<'PY'
import resource, subprocess, sys
exe, name, sanitized = sys.argv[1], sys.argv[2], sys.argv[3] == "yes"
def limit():
    if not sanitized:
        resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))
try:
    p = subprocess.run([exe, "plot", name + ".wav", "-o", name + ".png", "--size", "320x320"],
                       preexec_fn=limit,
                       capture_output=True, text=True, timeout=20)
except subprocess.TimeoutExpired:
    sys.exit("still drawing after 20 s")
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss  # KiB
if p.returncode != 0 or p.stderr:
    sys.exit(f"exit status {p.returncode}: {p.stderr.strip()}")
if not sanitized and peak > 64 * 1024:
    sys.exit(f"peak memory {peak} KiB")
PY
  ) || fail "$name: $result"
done

# Too little memory (an address-space limit from 100 to 420 MB, for the largest picture): a
# message and exit 1, never a crash or an uncaught exception. Not with the address sanitizer.
if [[ $sanitized == no ]]; then
  result=$(python3 - "$TESSIMAR" <<'PY'
import resource, subprocess, sys
for mb in range(100, 421, 80):
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (mb << 20, mb << 20))
    p = subprocess.run([sys.argv[1], "plot", "m8.wav", "-o", "big.png", "--size", "8192x8192"],
                       preexec_fn=limit, capture_output=True, text=True, timeout=60)
    if p.returncode not in (0, 1) or (p.returncode == 1 and p.stderr.count("\n") != 1):
        print(f"{mb} MB: exit status {p.returncode}: {p.stderr.strip()[:300]}")
PY
  )
  [[ -z "$result" ]] || fail "too little memory: $result"
fi

# The target. Never the file drawn, by any name: usage error, the file untouched.
cp tone1k.wav self.wav
ln -s self.wav self-link.wav
ln self.wav self-hard.wav
digest=$(md5sum <self.wav)
for args in "self.wav -o self.wav" "self.wav -o self-link.wav" "self-link.wav -o self-hard.wav"; do
  # shellcheck disable=SC2086  # arguments are words on purpose
  "$TESSIMAR" plot $args 2>self.err
  status=$?
  ((status == 2)) || fail "[$args]: exit status $status, expected 2"
  grep -q "is the file being drawn" self.err || fail "[$args]: message: $(cat self.err)"
  [[ $(md5sum <self.wav) == "$digest" ]] || fail "[$args]: the file drawn changed"
done
# Not a regular file: refused (exit 1), the device left alone.
"$TESSIMAR" plot m8.wav -o /dev/null 2>device.err
status=$?
((status == 1)) && grep -q "cannot write /dev/null: not a regular file" device.err ||
  fail "device target: exit status $status: $(cat device.err)"

# refused DIR MESSAGE [LIMIT]: a plot into DIR fails (exit 1, one line with MESSAGE) and leaves
# DIR as it was: the existing picture byte-identical, no new target, no temporary file.
refused() {
  local dir=$1 message=$2 limit=${3:-unlimited}
  local before after
  before=$(cd "$dir" && ls -la --time-style=+ . && md5sum old.png)
  (ulimit -f "$limit" && trap '' XFSZ && "$TESSIMAR" plot m8.wav -o "$dir/old.png" --size 320x320) 2>"$dir.err"
  status=$?
  ((status == 1)) || fail "$dir: exit status $status, expected 1 ($(cat "$dir.err"))"
  [[ $(wc -l <"$dir.err") -eq 1 ]] && grep -q "cannot write $dir/old.png: $message" "$dir.err" ||
    fail "$dir: message: $(cat "$dir.err")"
  (ulimit -f "$limit" && trap '' XFSZ && "$TESSIMAR" plot m8.wav -o "$dir/new.png" --size 320x320) 2>"$dir.err"
  status=$?
  ((status == 1)) || fail "$dir: new target: exit status $status, expected 1 ($(cat "$dir.err"))"
  after=$(cd "$dir" && ls -la --time-style=+ . && md5sum old.png)
  [[ "$before" == "$after" ]] || fail "$dir: the folder changed: $after"
}
mkdir limited && printf 'an earlier picture\n' >limited/old.png
refused limited "File too large" 16
mkdir small
if mount -t tmpfs -o size=64k tmpfs small 2>/dev/null; then
  MOUNTED=$WORK/small
  printf 'an earlier picture\n' >small/old.png
  head -c 40000 /dev/zero >small/filler  # leaves less room than the picture takes (28 kB)
  refused small "No space left on device"
  rm small/filler
  mount -o remount,ro small || fail "remount read-only"
  refused small "Read-only file system"
  umount small && MOUNTED=""
elif (($(id -u) != 0)); then
  printf 'an earlier picture\n' >small/old.png
  chmod 555 small
  refused small "Permission denied"
  chmod 755 small
else
  echo "plot: no tmpfs could be mounted: the full and the read-only file system are not tried"
fi

if ((failures > 0)); then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "plot: all passed"
