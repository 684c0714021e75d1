#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the real `tessimar export` and checks its files with three independent WAV readers (sox,
# libsndfile, ffmpeg) and its failures by exit status, message, and what is left on disk.
# Usage: export_cli_test.sh TESSIMAR GROUP   (GROUP: readers | refusals | repeatable)
set -u
TESSIMAR=$(realpath "$1")
GROUP=$2
WORK=$(mktemp -d "${TMPDIR:-/tmp}/tessimar-cli-XXXXXX")
trap 'chmod -R u+w "$WORK" 2>/dev/null; rm -rf "$WORK"' EXIT
export SOURCE_DATE_EPOCH=1709942400
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Little-endian 32-bit value at a byte offset.
le32() { od -An -t u4 -j "$2" -N 4 "$1" | tr -d ' '; }

# readers FILE FRAMES: rate, channels and frame count as each reader sees them, and the samples
# as sox decodes them equal to the data chunk's bytes.
check_readers() {
  local f=$1 frames=$2 what=$3
  local d=$((frames * 4))
  [ "$(le32 "$f" 40)" = "$d" ] || fail "$what: data size $(le32 "$f" 40), want $d"
  [ "$(soxi -r "$f")" = 44100 ] || fail "$what: soxi rate $(soxi -r "$f")"
  [ "$(soxi -c "$f")" = 2 ] || fail "$what: soxi channels"
  [ "$(soxi -b "$f")" = 16 ] || fail "$what: soxi bits"
  [ "$(soxi -s "$f")" = "$frames" ] || fail "$what: soxi frames $(soxi -s "$f"), want $frames"
  local info
  info=$(sndfile-info "$f")
  grep -q "^Sample Rate : 44100$" <<<"$info" || fail "$what: sndfile-info rate"
  grep -q "^Channels    : 2$" <<<"$info" || fail "$what: sndfile-info channels"
  grep -q "^Frames      : $frames$" <<<"$info" || fail "$what: sndfile-info frames"
  local probe
  probe=$(ffprobe -v error -select_streams a:0 -show_entries stream=sample_rate,channels,codec_name,duration_ts -of default=nw=1 "$f")
  grep -q "^sample_rate=44100$" <<<"$probe" || fail "$what: ffprobe rate"
  grep -q "^channels=2$" <<<"$probe" || fail "$what: ffprobe channels"
  grep -q "^codec_name=pcm_s16le$" <<<"$probe" || fail "$what: ffprobe codec"
  # An empty data chunk followed by LIST is read to the end by ffmpeg, so frames only when D > 0.
  if [ "$frames" -gt 0 ]; then
    grep -q "^duration_ts=$frames$" <<<"$probe" || fail "$what: ffprobe frames ($probe)"
  fi
  if ! cmp -s <(sox "$f" -t raw -) <(tail -c +45 "$f" | head -c "$d"); then
    fail "$what: sox's samples differ from the data chunk"
  fi
  # And a few samples by value: sox's text dump of the first frames against the bytes.
  if [ "$frames" -gt 0 ]; then
    local want got
    want=$(od -An -t d2 -j 44 -N 16 -v "$f" | tr -s ' ' '\n' | grep -v '^$' | tr '\n' ' ')
    got=$(sox "$f" -t dat - 2>/dev/null | grep -v '^;' | head -4 |
          awk '{ printf "%.0f %.0f ", $2 * 32768, $3 * 32768 }')
    [ "$want" = "$got" ] || fail "$what: first samples '$got', want '$want'"
  fi
}

run_readers() {
  while read -r name frames args; do
    local f="$WORK/$name.wav"
    eval "local argv=($args)"
    if ! "$TESSIMAR" export "$f" "${argv[@]}" 2>"$WORK/err"; then
      fail "$name: export failed: $(cat "$WORK/err")"
      continue
    fi
    check_readers "$f" "$frames" "$name"
  done <<'CASES'
fast-smooth 57319
fast-stepped 57330 --speed fast-stepped --range wide --trigger
white 57330 --speed white --seed 11
pink 57330 --speed "Pink noise"
impulse 57330 --speed impulse --left-level 0
slow 1984500 --speed slow
slow-linear-square 441000 --speed Slow --sweep linear --waveform square --duration 10 --steps 40 --range lf
independent 57319 --channels independent --left-level 3 --right-level 30
ninety 57330 --speed fast-stepped --channels 90 --right-off
manual-played 88200 --speed manual --seconds 2
slow-loop-played 573300 --speed slow-loop --duration 5 --steps 10 --seconds 13 --markers
fast-played 132300 --seconds 3
smpte 44100 --signal smpte --left-level 0
din-tones 44100 --signal din --tones 300,9000 --ratio 2
ccif-180 44100 --signal ccif --channels 180
multitone 65536 --signal multitone
bursts 316948 --signal bursts
bursts-two 105400 --signal bursts --bursts 20,100
triangle-played 88200 --speed no-sweep --f1 1000 --waveform triangle --seconds 2
sawtooth-smooth 57319 --waveform sawtooth --range wide
multitone-played 176400 --signal multitone --seconds 4
CASES
  # The smooth sweep is 44 bytes shorter than the stepped one.
  local smooth stepped
  smooth=$(stat -c %s "$WORK/fast-smooth.wav")
  stepped=$(stat -c %s "$WORK/fast-stepped.wav")
  [ $((stepped - smooth)) = 44 ] || fail "smooth/stepped size difference $((stepped - smooth))"
  # A played fast sweep is the exported block repeated.
  if ! cmp -s <(tail -c +45 "$WORK/fast-played.wav" | head -c $((57319 * 4))) \
              <(tail -c +45 "$WORK/fast-smooth.wav" | head -c $((57319 * 4))); then
    fail "played fast sweep does not start with the exported block"
  fi
  # The longest plan's warning names the new step count; the short one warns too.
  "$TESSIMAR" export "$WORK/long.wav" --speed slow --duration 3600 --range wide --seconds 1 \
    2>"$WORK/err" || fail "long plan: export failed"
  grep -q "Sweep too long or too few steps: .*Number of steps will be increased to 2769" \
    <(tr '\n' ' ' <"$WORK/err") || fail "long plan warning: $(cat "$WORK/err")"
  "$TESSIMAR" export "$WORK/short.wav" --speed slow --duration 5 2>"$WORK/err" ||
    fail "short plan: export failed"
  grep -q "^tessimar export: warning: Sweep too short or too many steps: " "$WORK/err" ||
    fail "short plan warning: $(cat "$WORK/err")"
  [ "$(soxi -s "$WORK/short.wav")" = $((180 * 1190)) ] || fail "5 s plan of 27 ms steps"
}

# refusal STATUS PATTERN -- ARGS: the export exits with STATUS and one line on stderr that
# matches PATTERN, leaves the folder as it was and the existing target byte-identical.
# UNWRITABLE=1: the export runs as a user who may read the folder but not write it: nobody
# (setpriv) when this script runs as root, who may write anywhere; otherwise the script's own
# user, with the folder made read-only.
refusal() {
  local status=$1 pattern=$2
  shift 3
  local dir="$WORK/r$RANDOM$RANDOM"
  mkdir -p "$dir/sub"
  printf 'existing target, must survive\n' >"$dir/target.wav"
  printf 'a plain file\n' >"$dir/plain"
  local as=() exe=$TESSIMAR
  if [ "${UNWRITABLE:-0}" = 1 ]; then
    if [ "$(id -u)" = 0 ]; then
      chmod 755 "$WORK" "$dir"
      # The build tree may lie below a folder nobody may enter (a 0700 temporary folder, say):
      # the program runs from a copy in the scratch folder (the export needs no module beside it).
      exe="$WORK/bin/tessimar"
      if [ ! -x "$exe" ]; then
        mkdir -p "$WORK/bin" && cp "$TESSIMAR" "$exe" && chmod 755 "$WORK/bin" "$exe"
      fi
      as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
      "${as[@]}" test -x "$exe" || fail "[$*]: nobody cannot run $exe"
    else
      chmod 555 "$dir"
    fi
    "${as[@]}" test -w "$dir" && fail "[$*]: the folder is writable for the exporting user"
  fi
  local before
  before=$(cd "$dir" && ls -laR --time-style=+ . | sort; md5sum target.wav plain)
  local args=()
  for a in "$@"; do args+=("${a//@/$dir}"); done
  (cd "$dir" && ulimit -f "${LIMIT_BLOCKS:-unlimited}" && trap '' XFSZ &&
     exec "${as[@]}" "$exe" export "${args[@]}") >"$dir.out" 2>"$dir.err"
  local got=$?
  local lines
  lines=$(wc -l <"$dir.err")
  [ "$got" = "$status" ] || fail "[$*]: status $got, want $status ($(cat "$dir.err"))"
  [ "$lines" = 1 ] || fail "[$*]: $lines lines on stderr: $(cat "$dir.err")"
  grep -Eq -- "$pattern" "$dir.err" || fail "[$*]: message '$(cat "$dir.err")' lacks /$pattern/"
  [ -s "$dir.out" ] && fail "[$*]: wrote to stdout: $(cat "$dir.out")"
  local after
  after=$(cd "$dir" && ls -laR --time-style=+ . | sort; md5sum target.wav plain)
  [ "$before" = "$after" ] || fail "[$*]: the folder changed"
}

run_refusals() {
  refusal 2 "--bogus" -- @/target.wav --bogus
  refusal 2 "--speed" -- @/target.wav --speed
  refusal 2 "--speed: unknown sweep speed \"Fast\"" -- @/target.wav --speed Fast
  refusal 2 "--speed: unknown" -- @/target.wav --speed "fast (smooth)"
  refusal 2 "--signal" -- @/target.wav --signal imd
  refusal 2 "--tones: applies" -- @/target.wav --tones 60,7000
  refusal 2 "--tones: must be" -- @/target.wav --signal smpte --tones 60
  refusal 2 "--tones: must be" -- @/target.wav --signal smpte --tones 7000,60
  refusal 2 "--tones: must be" -- @/target.wav --signal smpte --tones 60.5,7000
  refusal 2 "--ratio: must be" -- @/target.wav --signal din --ratio 0
  refusal 2 "--ratio: applies" -- @/target.wav --signal bursts --ratio 4
  refusal 2 "--bursts: must be" -- @/target.wav --signal bursts --bursts 10,20
  refusal 2 "--bursts: must be" -- @/target.wav --signal bursts --bursts 20,,25
  refusal 2 "--bursts: applies" -- @/target.wav --signal multitone --bursts 20
  refusal 2 "--waveform" -- @/target.wav --waveform saw
  refusal 2 "--left-level.*42" -- @/target.wav --left-level 42
  refusal 2 "--left-level.*-1" -- @/target.wav --left-level -1
  refusal 2 "--right-level.*-1" -- @/target.wav --right-level=-1
  refusal 2 "--channels independent" -- @/target.wav --left-level 3 --right-level 4
  refusal 2 "--channels independent" -- @/target.wav --channels 90 --left-level 3 --right-level 4
  refusal 2 "--steps.*0" -- @/target.wav --steps 0
  refusal 2 "--steps.*1" -- @/target.wav --steps 1
  refusal 2 "--steps" -- @/target.wav --speed slow --duration 5 --steps 5001
  refusal 2 "--f1: F1 must be at least 1 Hz" -- @/target.wav --f1 0
  refusal 2 "--f1: F1 is out of range" -- @/target.wav --f1 99999999999
  refusal 2 "--f2: F2 must be at least 1 Hz" -- @/target.wav --speed slow --f2 -5
  refusal 2 "--range" -- @/target.wav --range huge
  refusal 2 "--channels" -- @/target.wav --channels 45
  refusal 2 "--phase-step" -- @/target.wav --seconds 1 --phase-step 181
  refusal 2 "--phase-period" -- @/target.wav --seconds 1 --phase-period 4
  refusal 2 "--markers.*--seconds" -- @/target.wav --speed slow --markers
  # A steady tone plays until it is stopped: it has no pass to write, only seconds of playing.
  local steady='a steady tone \("Manual", "No sweep"\) plays until it is stopped and has no pass to save; give --seconds S to write S seconds of it'
  refusal 2 "^tessimar export: --speed manual: $steady" -- @/target.wav --speed manual
  refusal 2 "^tessimar export: --speed no-sweep: $steady" -- @/target.wav --speed no-sweep --f1 1000
  refusal 2 "^tessimar export: --speed no-sweep: $steady" -- @/new.wav --speed "No sweep"
  refusal 2 "^tessimar export: --speed manual: $steady" -- - --speed manual
  # No frames to write: refused, not an empty file reported as written.
  local none='nothing to write: the signal of manual has no frames in the seconds asked for'
  refusal 1 "^tessimar export: $none$" -- @/target.wav --speed manual --seconds 0
  refusal 1 "^tessimar export: $none$" -- - --speed manual --seconds 0
  refusal 2 "--seconds" -- @/target.wav --seconds -3
  refusal 2 "FILE" --
  refusal 2 "not expected" -- @/target.wav @/other.wav
  refusal 1 "cannot write .*/nowhere/out.wav: No such file or directory" -- @/nowhere/out.wav
  refusal 1 "cannot write .*/plain/out.wav: Not a directory" -- @/plain/out.wav
  refusal 1 "cannot write .*/sub: Is a directory" -- @/sub
  LIMIT_BLOCKS=64 refusal 1 "cannot write .*/target.wav: File too large" -- @/target.wav
  UNWRITABLE=1 refusal 1 "^tessimar export: cannot write .*/target.wav: Permission denied$" -- @/target.wav
  UNWRITABLE=1 refusal 1 "^tessimar export: cannot write .*/new.wav: Permission denied$" -- @/new.wav
  LIMIT_BLOCKS=64 refusal 1 "File too large" -- @/target.wav --speed slow --seconds 30
}

run_repeatable() {
  local d=$WORK
  "$TESSIMAR" export "$d/w1.wav" --speed white --seed 42 &&
    "$TESSIMAR" export "$d/w2.wav" --speed white --seed 42 &&
    "$TESSIMAR" export "$d/w3.wav" --speed white --seed 43 &&
    "$TESSIMAR" export "$d/w4.wav" --speed white &&
    "$TESSIMAR" export "$d/w5.wav" --speed white &&
    "$TESSIMAR" export "$d/p1.wav" --speed pink &&
    "$TESSIMAR" export "$d/p2.wav" --speed pink ||
    fail "noise export failed"
  cmp -s "$d/w1.wav" "$d/w2.wav" || fail "white noise with one seed differs"
  cmp -s "$d/w1.wav" "$d/w3.wav" && fail "white noise with two seeds is the same"
  cmp -s "$d/w4.wav" "$d/w5.wav" && fail "white noise without a seed repeats"
  cmp -s "$d/p1.wav" "$d/p2.wav" || fail "pink noise differs between exports"
  # The software text and date at the end of every file.
  tail -c 72 "$d/p1.wav" | tr -d '\0' | grep -q "2024-03-09ISFT.*Created by Quillmoor's Tessimar - " ||
    fail "info list: $(tail -c 72 "$d/p1.wav" | tr '\0' '.')"
  # Replacing a file keeps its mode.
  chmod 640 "$d/p1.wav"
  "$TESSIMAR" export "$d/p1.wav" --speed impulse || fail "replace failed"
  [ "$(stat -c %a "$d/p1.wav")" = 640 ] || fail "mode after replace $(stat -c %a "$d/p1.wav")"
  [ "$(ls -A "$d" | grep -c '\.tmp$')" = 0 ] || fail "temporary files left: $(ls -A "$d")"
  # Progress only on a terminal: none into a pipe, a percentage on a pseudo-terminal.
  "$TESSIMAR" export "$d/quiet.wav" --speed slow 2>"$d/err" || fail "quiet export failed"
  [ -s "$d/err" ] && fail "stderr not a terminal, yet: $(cat "$d/err")"
  script -qec "'$TESSIMAR' export '$d/tty.wav' --speed slow" /dev/null >"$d/tty.out" 2>&1 ||
    fail "export on a terminal failed"
  grep -q "writing: 100%" "$d/tty.out" || fail "no progress on a terminal: $(tr '\r' '|' <"$d/tty.out")"
  cmp -s "$d/quiet.wav" "$d/tty.wav" || fail "progress changed the file"
  "$TESSIMAR" export --help | grep -q -- "--phase-period" || fail "--help lacks options"
  "$TESSIMAR" export --version | grep -q "Tessimar" || fail "--version"
  "$TESSIMAR" --version | grep -q "Tessimar" || fail "top-level --version"
}

case "$GROUP" in
  readers) run_readers ;;
  refusals) run_refusals ;;
  repeatable) run_repeatable ;;
  *) echo "unknown group $GROUP" >&2; exit 2 ;;
esac
if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all $GROUP checks passed"
