#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real `tessimar` program as a command-line user meets it: which words open the window and
# which are refused (with the word meant), empty and non-integer frequency values, the warning
# for frequencies above half the sample rate, -V and -q, `play`'s lines and --seconds into the
# ALSA file device (byte-exact, unpaced), the modules the program loads for which commands, and
# every command's help and the manual page in the program's own words and the terminal's width.
# Usage: command_line_test.sh TESSIMAR GROUP
#   (GROUP: words | frequencies | conventions | play | modules | help)
set -u
TESSIMAR=$(realpath "$1")
GROUP=$2
WORK=$(mktemp -d "${TMPDIR:-/tmp}/tessimar-cmdline-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
export SOURCE_DATE_EPOCH=1709942400
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config  # a window opened here stores nothing of the user's
mkdir -p "$HOME"
failures=0
RUN_ENV=(env)  # how usage runs the program

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# usage STATUS PATTERN -- ARGS: tessimar ARGS exits with STATUS, prints nothing on standard
# output and exactly one line on standard error that matches the extended regular expression.
usage() {
  local status=$1 pattern=$2
  shift 3
  (cd "$WORK" && "${RUN_ENV[@]}" "$TESSIMAR" "$@") >"$WORK/out" 2>"$WORK/err"
  local got=$?
  [ "$got" = "$status" ] || fail "[$*]: status $got, want $status ($(cat "$WORK/err"))"
  [ "$(wc -l <"$WORK/err")" = 1 ] || fail "[$*]: not one line on stderr: $(cat "$WORK/err")"
  grep -Eq -- "$pattern" "$WORK/err" || fail "[$*]: '$(cat "$WORK/err")' lacks /$pattern/"
  [ -s "$WORK/out" ] && fail "[$*]: wrote to stdout: $(cat "$WORK/out")"
}

run_words() {
  # Mistyped words are the command line's, with or without a display, and name the word meant.
  for display in with without; do
    RUN_ENV=(env QT_QPA_PLATFORM=offscreen)
    [ $display = without ] && RUN_ENV=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
    usage 2 '^tessimar: unknown command "exprot" \(did you mean "export"\?\)' -- exprot x.wav
    usage 2 '^tessimar: unknown option "--verison" \(did you mean "--version"\?\)' -- --verison
    usage 2 '^tessimar: unknown command "paly" \(did you mean "play"\?\)' -- paly
    usage 2 '^tessimar: unknown command "frobnicate" \(try --help\)$' -- frobnicate
    usage 2 '^tessimar: unknown option "-x"' -- -x
    usage 2 '^tessimar: unknown option "-platform"' -- -platform  # Qt's option without its value
    usage 2 '^tessimar: unknown command "x.wav"' -- x.wav --speed slow
  done
  RUN_ENV=(env)
  [ -e "$WORK/x.wav" ] && fail "a refused command wrote x.wav"
  usage 2 '^tessimar play: unknown option "--sped" \(did you mean "--speed"\?\)' -- play --sped slow
  usage 2 '^tessimar export: unknown option "--chanels" \(did you mean "--channels"\?\)' -- \
    export x.wav --chanels=90
  usage 2 '^tessimar export: unknown option "--zzzzzz" \(try --help\)$' -- export x.wav --zzzzzz
  # Qt's own options alone open the window (which stays up until it is stopped).
  local status=0
  QT_QPA_PLATFORM=offscreen timeout 2 "$TESSIMAR" -platform offscreen -style=fusion -reverse \
    >"$WORK/out" 2>&1 || status=$?
  [ "$status" = 124 ] || fail "Qt's options: status $status, not the window: $(cat "$WORK/out")"
  # The command line does not load Qt; the window does.
  LD_DEBUG=files "$TESSIMAR" --version 2>"$WORK/ld" >/dev/null
  grep -q 'libQt6' "$WORK/ld" && fail "--version loaded Qt"
  LD_DEBUG=files "$TESSIMAR" export "$WORK/q.wav" 2>"$WORK/ld" >/dev/null
  grep -q 'libQt6' "$WORK/ld" && fail "export loaded Qt"
  grep -q 'tessimar-window' "$WORK/ld" && fail "export loaded the window module"
  QT_QPA_PLATFORM=offscreen LD_DEBUG=files timeout 2 "$TESSIMAR" >/dev/null 2>"$WORK/ld"
  grep -q 'libQt6Widgets' "$WORK/ld" || fail "the window did not load Qt Widgets"
}

# The file of `tessimar export` with the given options, as its sha256.
digest() {
  rm -f "$WORK/d.wav"
  "$TESSIMAR" export "$WORK/d.wav" "$@" 2>"$WORK/err" || { fail "[$*]: $(cat "$WORK/err")"; return; }
  sha256sum <"$WORK/d.wav" | cut -c1-64
}

run_frequencies() {
  # An empty value after "=" is the option's value; it never takes the next word.
  usage 2 '^tessimar export: --f1: "abc" is not a whole number of Hz \(1 to 2147483647\)' -- \
    export x.wav --speed slow --range custom --f1=abc --f2= --sweep linear
  usage 2 '^tessimar export: --f2: "" is not a whole number of Hz' -- \
    export x.wav --speed slow --range custom --f1=440 --f2= --sweep linear
  usage 2 '^tessimar export: --f1: "" is not a whole number of Hz' -- export x.wav --f1= --f2=440
  usage 2 '^tessimar export: --f1: "" is not a whole number of Hz' -- export x.wav --f1 "" --f2 440
  local spaced joined plain
  plain=$(digest --range custom --f1 440 --f2 880 --speed fast-stepped)
  joined=$(digest --range custom --f1=440 "--f2=  880" --speed fast-stepped)
  spaced=$(digest --range custom --f1 " 440 " --f2 "  880" --speed fast-stepped)
  [ "$plain" = "$joined" ] || fail "--f2=\"  880\" differs from --f2 880"
  [ "$plain" = "$spaced" ] || fail "--f1 \" 440 \" differs from --f1 440"
  [ "$(digest --range custom --f1 440 --f2 881 --speed fast-stepped)" = "$plain" ] &&
    fail "the digests do not see F2"
  # Not whole numbers: refused with the option, the text and the range, whatever the speed.
  while read -r option text speed; do
    text=${text//_/ }
    usage 2 "^tessimar export: $option: \"$text\" is not a whole number of Hz \\(1 to 2147483647\\)" -- \
      export x.wav --speed "$speed" "$option" "$text"
    usage 2 "^tessimar play: $option: \"$text\" is not a whole number of Hz" -- \
      play --speed "$speed" "$option" "$text"
  done <<'CASES'
--f1 1000.5 no-sweep
--f1 1k slow
--f1 abc fast-smooth
--f2 4_4 slow
--f2 0x10 manual
--f1 _ white
CASES
  # A value is checked whether or not the speed uses it, and numbers are decimal only: each line
  # is the option's message, then the arguments (export and play alike refuse with status 2;
  # --seconds keeps a play that is not refused short).
  while IFS='|' read -r pattern args; do
    eval "set -- $args"
    usage 2 "^tessimar export: $pattern" -- export x.wav "$@"
    usage 2 "^tessimar play: $pattern" -- play "$@"
  done <<'CASES'
--f2: F2 must be at least 1 Hz \("0"\)|--speed no-sweep --f2 0 --seconds 1
--f1: F1 must be at least 1 Hz \("0"\)|--speed white --f1 0 --seconds 1
--f2: F2 must be at least 1 Hz \("0"\)|--speed impulse --f2 0 --seconds 1
--f2: F2 must be at least 1 Hz \("0"\)|--signal smpte --f2 0 --seconds 1
--f2: F2 must be at least 1 Hz \("-5"\)|--speed no-sweep --f2 -5 --seconds 1
--f1: F1 is out of range \("99999999999"\)|--speed impulse --f1 99999999999 --seconds 1
--duration: must be a whole number of seconds, not ""|--speed slow --duration "" --seconds 1
--duration: must be a whole number of seconds, not "0x10"|--speed slow --duration 0x10 --seconds 1
--seconds: must be 0 to 24000 seconds, not "0x10"|--seconds 0x10
--seconds: must be 0 to 24000 seconds, not "0x1p4"|--seconds 0x1p4
--steps: must be a whole number of at least 2, not "0x10"|--speed slow --steps 0x10 --seconds 1
--phase-step: must be a whole number of degrees, 0 to 180, not "0x10"|--phase-step 0x10 --seconds 1
--phase-period: must be a whole number of seconds, 5 to 300, not "0x10"|--phase-period 0x10 --seconds 1
--tones: must be two whole|--signal smpte --tones 0x3c,7000 --seconds 1
--ratio: must be a number|--signal smpte --ratio 0x4 --seconds 1
--bursts: must be 1 to 8|--signal bursts --bursts 0x20 --seconds 1
CASES
  [ -e "$WORK/x.wav" ] && fail "a refused export wrote x.wav"
  # A leading zero is decimal too (strtol's base 0 read "010" as 8), and --describe's command
  # names what was read.
  "$TESSIMAR" export "$WORK/z.wav" -q --speed slow --duration 010 --steps 020 --describe ||
    fail "--duration 010 refused"
  "$TESSIMAR" info "$WORK/z.wav" | grep -q -- '--duration 10 --steps 20 ' ||
    fail "--duration 010 --steps 020: $("$TESSIMAR" info "$WORK/z.wav" | grep command)"
  # Above half the sample rate: the warning names the frequency heard, and that is the tone the
  # samples hold (a sine of f is minus a sine of 44100 - f: the two files cancel when mixed).
  while read -r hz heard speed; do
    "$TESSIMAR" export "$WORK/hi.wav" --speed "$speed" --f1 "$hz" --seconds 0.5 2>"$WORK/err" ||
      fail "export at $hz Hz failed"
    grep -qx "tessimar export: warning: --f1 $hz Hz is above 22050 Hz (half the sample rate) and is heard as $heard Hz" \
      "$WORK/err" || fail "$hz Hz warning: $(cat "$WORK/err")"
    "$TESSIMAR" export "$WORK/lo.wav" --speed "$speed" --f1 "$heard" --seconds 0.5 2>"$WORK/err"
    [ -s "$WORK/err" ] && fail "$heard Hz warned: $(cat "$WORK/err")"
    local peak
    peak=$(sox -m "$WORK/hi.wav" "$WORK/lo.wav" -n stat 2>&1 | awk '/^Maximum amplitude/ { print $3 }')
    awk -v p="$peak" 'BEGIN { exit !(p < 0.0001) }' || fail "$hz Hz is not $heard Hz: mixed peak $peak"
    "$TESSIMAR" export "$WORK/hi.wav" --speed "$speed" --f1 "$hz" --seconds 0.5 -q 2>"$WORK/err"
    [ -s "$WORK/err" ] && fail "-q still warned: $(cat "$WORK/err")"
  done <<'CASES'
25000 19100 no-sweep
40000 4100 no-sweep
CASES
  "$TESSIMAR" export "$WORK/s.wav" --speed slow --duration 5 --steps 10 --f1 100 --f2 30000 2>"$WORK/err"
  grep -q -- "--f2 30000 Hz is above 22050 Hz (half the sample rate) and is heard as 14100 Hz" \
    "$WORK/err" || fail "sweep to 30000 Hz: $(cat "$WORK/err")"
  "$TESSIMAR" export "$WORK/s.wav" --speed white --f1 30000 --seed 1 2>"$WORK/err"
  [ -s "$WORK/err" ] && fail "noise warned about a frequency it does not use: $(cat "$WORK/err")"
}

run_conventions() {
  local version
  version=$("$TESSIMAR" --version)
  [[ "$version" == *Tessimar* ]] || fail "--version: $version"
  for args in "-V" "export -V" "play -V" "export --version"; do
    # shellcheck disable=SC2086
    [ "$("$TESSIMAR" $args)" = "$version" ] || fail "$args: $("$TESSIMAR" $args 2>&1)"
  done
  # The help names FILE once; the top-level help lists the commands.
  "$TESSIMAR" export --help >"$WORK/help"
  grep -q "^Usage: tessimar export \[OPTIONS\] FILE$" "$WORK/help" || fail "export usage line"
  grep -Eq '^  FILE +the \.wav file' "$WORK/help" || fail "FILE entry: $(grep FILE "$WORK/help")"
  grep -q "FILE FILE\|REQUIRED" "$WORK/help" && fail "FILE named twice: $(grep FILE "$WORK/help")"
  for sub in export play; do
    "$TESSIMAR" --help | grep -q "^  $sub " || fail "--help lacks $sub"
    "$TESSIMAR" $sub --help | grep -q -- "-q,--quiet" || fail "$sub --help lacks -q"
  done
  # -q: no progress on a terminal and no warnings; errors still print.
  script -qec "'$TESSIMAR' export '$WORK/t.wav' --speed slow --duration 5 -q" /dev/null \
    >"$WORK/tty" 2>&1 || fail "quiet export on a terminal failed"
  [ -s "$WORK/tty" ] && fail "-q on a terminal printed: $(tr '\r' '|' <"$WORK/tty")"
  script -qec "'$TESSIMAR' export '$WORK/t.wav' --speed slow --duration 5" /dev/null \
    >"$WORK/tty" 2>&1 || fail "export on a terminal failed"
  grep -q "warning: Sweep too short" "$WORK/tty" || fail "no warning without -q"
  grep -q "writing: 100%" "$WORK/tty" || fail "no progress without -q"
  usage 1 "cannot write" -- export -q "$WORK/none/x.wav"
  usage 2 "--left-level" -- export -q x.wav --left-level 99
  run_channels_90
  run_option_conventions
}

# Frames of a WAV file, as sox reads it.
frames() { soxi -s "$1" 2>/dev/null || echo "unreadable"; }

# The conventions most command lines keep: -V for every command, "--" ending the options, the
# word meant for a mistyped value, the last of a repeated option winning (the same bytes as the
# option given once), a note on standard error when --duration is not what the sweep lasts, and
# "-" reading a WAV file from standard input.
run_option_conventions() {
  local version sub
  version=$("$TESSIMAR" --version)
  for sub in export play info devices plot; do
    for flag in -V --version; do
      [ "$("$TESSIMAR" $sub $flag 2>&1)" = "$version" ] || fail "$sub $flag: $("$TESSIMAR" $sub $flag 2>&1)"
    done
  done
  # After "--" a word that starts with a dash is a file name.
  (cd "$WORK" && "$TESSIMAR" export -q -- -weird.wav) || fail "export -q -- -weird.wav"
  [ "$(frames "$WORK/-weird.wav")" = 57319 ] || fail "-weird.wav: $(frames "$WORK/-weird.wav")"
  (cd "$WORK" && "$TESSIMAR" info -- -weird.wav | grep -q '^length:   57319 frames') ||
    fail "info -- -weird.wav"
  usage 2 '^tessimar export: The following argument was not expected: --speed \(try --help\)$' -- \
    export -q x.wav -- --speed
  # The word meant, for values as for options: STATUS PATTERN then the arguments.
  while read -r status pattern args; do
    # shellcheck disable=SC2086
    usage "$status" "$pattern" -- $args
  done <<'CASES'
2 ^tessimar.export:.--speed:.unknown.sweep.speed."slwo".\(did.you.mean."slow"\?\) export x.wav --speed slwo
2 ^tessimar.export:.--range:.must.be.wide,.hf,.speech,.lf.or.custom,.not."wdie".\(did.you.mean."wide"\?\) export x.wav --range wdie
2 ^tessimar.export:.--format:.must.be.s16,.s24.or.f32,.not."f23".\(did.you.mean."f32"\?\) export x.wav --format f23
2 ^tessimar.export:.--signal:.must.be.smpte,.*not."smtpe".\(did.you.mean."smpte"\?\) export x.wav --signal smtpe
2 ^tessimar.export:.--rate:.must.be.44100,.48000,.88200,.96000.or.192000,.not."4800".\(did.you.mean."48000"\?\) export x.wav --rate 4800
2 ^tessimar.export:.--window:.must.be.hann.or.rect,.not.hanm.\(did.you.mean."hann"\?\) export x.wav --signal bursts --window hanm
2 ^tessimar.devices:.unknown.option."--jsn".\(did.you.mean."--json"\?\) devices --jsn
2 ^tessimar.info:.unknown.option."--jsno".\(did.you.mean."--json"\?\) info x.wav --jsno
CASES
  # The last of a repeated option wins: the same file as the last value alone.
  while read -r once twice; do
    # shellcheck disable=SC2086
    [ "$(digest ${twice//,/ })" = "$(digest ${once//,/ })" ] || fail "[${twice//,/ }] is not [${once//,/ }]"
  done <<'CASES'
--speed,white,--seed,3,--seconds,0.2 --speed,pink,--speed,white,--seed,3,--seconds,0.2
--rate,48000,--seconds,0.2 --rate,96000,--format,f32,--rate,48000,--format,s16,--seconds,0.2
--speed,slow,--duration,5,--steps,10 --speed,slow,--duration,9,--steps,3,--duration,5,--steps,10
CASES
  # --duration: clamped to 5..3600 s, and a step is whole milliseconds; a note says what the
  # sweep then lasts, and the file lasts that. DURATION FRAMES NOTE ("-": none).
  while read -r duration want note; do
    "$TESSIMAR" export "$WORK/d.wav" --speed slow --duration "$duration" 2>"$WORK/err" ||
      fail "--duration $duration: $(cat "$WORK/err")"
    [ "$(frames "$WORK/d.wav")" = "$want" ] || fail "--duration $duration: $(frames "$WORK/d.wav") frames"
    if [ "$note" = - ]; then
      grep -q 'note:' "$WORK/err" && fail "--duration $duration: $(cat "$WORK/err")"
    else
      grep -qxF "tessimar export: note: $note" "$WORK/err" ||
        fail "--duration $duration: no note: $(cat "$WORK/err")"
    fi
  done <<'CASES'
2 214200 --duration 2 is outside the slow sweep's 5 to 3600 s: 5 s is taken; 180 steps of 27 ms (a step is a whole number of milliseconds) make the sweep 4.857 s long
10 436500 --duration 10: 180 steps of 55 ms (a step is a whole number of milliseconds) make the sweep 9.898 s long
45 1984500 -
CASES
  "$TESSIMAR" export "$WORK/d.wav" --speed slow --duration 2 -q 2>"$WORK/err"
  [ -s "$WORK/err" ] && fail "--duration 2 -q printed: $(cat "$WORK/err")"
  # "-" for info: the file from standard input, read as the file itself is.
  "$TESSIMAR" export "$WORK/in.wav" --speed slow --duration 5 --steps 5 --describe -q
  "$TESSIMAR" info "$WORK/in.wav" | tail -n +2 >"$WORK/info-file"
  "$TESSIMAR" info - <"$WORK/in.wav" >"$WORK/info-stdin" 2>"$WORK/err" || fail "info - <file: $(cat "$WORK/err")"
  head -1 "$WORK/info-stdin" | grep -qx 'file:     -' || fail "info -: $(head -1 "$WORK/info-stdin")"
  tail -n +2 "$WORK/info-stdin" | cmp -s - "$WORK/info-file" || fail "info - differs from info FILE"
  "$TESSIMAR" export - --speed slow --duration 5 --steps 5 -q | "$TESSIMAR" info - | grep -q "^length:   220500 frames" ||
    fail "export - | info -"
  usage 1 '^tessimar info: -: not a RIFF/WAVE file' -- info - </dev/null
  script -qec "'$TESSIMAR' info -" /dev/null </dev/null >"$WORK/tty" 2>&1
  grep -q "standard input is a terminal" "$WORK/tty" || fail "info - on a terminal: $(cat "$WORK/tty")"
}

# "90° phase": the right channel a quarter cycle ahead where the speed carries it; where it plays
# what "In phase" plays (the samples read with numpy), one note on standard error says so.
run_channels_90() {
  local same
  while read -r same speed; do
    # shellcheck disable=SC2086
    "$TESSIMAR" export "$WORK/c.wav" $speed --channels 90 --seconds 0.5 --seed 1 2>"$WORK/err" ||
      fail "[$speed --channels 90]: $(cat "$WORK/err")"
    # shellcheck disable=SC2086
    "$TESSIMAR" export "$WORK/p.wav" $speed --channels in-phase --seconds 0.5 --seed 1 \
      2>"$WORK/err-in-phase" || fail "[$speed in phase]: $(cat "$WORK/err-in-phase")"
    [ -s "$WORK/err-in-phase" ] && fail "[$speed in phase]: $(cat "$WORK/err-in-phase")"
    local got
    got=$(/usr/bin/python3 -c '
import sys, wave, numpy as np
a, b = (np.frombuffer(wave.open(f).readframes(1 << 30), "<i2").reshape(-1, 2) for f in sys.argv[1:])
if not np.any(a[:, 1] != 0): print("silent")
elif np.array_equal(a, b): print("same")
elif np.array_equal(a[:, 0], b[:, 0]): print("apart")
else: print("left differs")' "$WORK/c.wav" "$WORK/p.wav")
    [ "$got" = "$same" ] || fail "[$speed --channels 90]: $got as in phase, want $same"
    if [ "$same" = same ]; then
      grep -qx "tessimar export: note: --channels 90: --speed [a-z-]* plays the same signal on both channels (the quarter cycle applies to the slow, manual and no-sweep speeds and the test signals)" \
        "$WORK/err" || fail "[$speed --channels 90]: no note: $(cat "$WORK/err")"
      [ "$(wc -l <"$WORK/err")" = 1 ] || fail "[$speed --channels 90]: $(cat "$WORK/err")"
      # shellcheck disable=SC2086
      "$TESSIMAR" export "$WORK/c.wav" $speed --channels 90 --seconds 0.5 -q 2>"$WORK/err"
      [ -s "$WORK/err" ] && fail "[$speed --channels 90 -q]: $(cat "$WORK/err")"
    else
      grep -q "note:" "$WORK/err" && fail "[$speed --channels 90]: $(cat "$WORK/err")"
    fi
  done <<'CASES'
same --speed fast-smooth
same --speed fast-stepped
same --speed white
same --speed pink
same --speed impulse
apart --speed slow
apart --speed no-sweep
apart --speed manual
apart --signal smpte
apart --signal bursts
CASES
}

run_play() {
  cat >"$WORK/asound.conf" <<CONF
pcm.null { type null }
pcm.!default { type file slave.pcm "null" file "$WORK/capture.raw" format "raw" }
CONF
  export ALSA_CONFIG_PATH=$WORK/asound.conf
  # A mistyped device: the id meant, and nothing played.
  usage 1 '^tessimar play: no output device named "alsa:defualt" \(did you mean "alsa:default"\?\)$' -- \
    play --device alsa:defualt --seconds 0.1
  [ -e "$WORK/capture.raw" ] && fail "a mistyped device played"
  # Plain lines: "N Hz" for each step as it sounds, "marker: N Hz" for a marker gap, once each.
  "$TESSIMAR" play --speed slow --duration 5 --steps 20 --markers 2>"$WORK/err" ||
    fail "play slow failed: $(cat "$WORK/err")"
  grep -Evx '(marker: )?[0-9]+ Hz' "$WORK/err" && fail "lines other than frequencies"
  [ "$(grep -c . "$WORK/err")" = 20 ] || fail "$(grep -c . "$WORK/err") lines for 20 steps"
  [ "$(grep -c '^marker: ' "$WORK/err")" -ge 5 ] || fail "markers: $(grep -c '^marker' "$WORK/err")"
  [ "$(sed 's/^marker: //' "$WORK/err" | sort -u | wc -l)" = 20 ] || fail "a frequency shown twice"
  head -1 "$WORK/err" | grep -qx "300 Hz" || fail "first line $(head -1 "$WORK/err")"
  tail -1 "$WORK/err" | grep -qx "\(marker: \)\?3000 Hz" || fail "last line $(tail -1 "$WORK/err")"
  "$TESSIMAR" play -q --speed slow --duration 5 --steps 20 --markers 2>"$WORK/err"
  [ -s "$WORK/err" ] && fail "play -q printed: $(cat "$WORK/err")"
  "$TESSIMAR" play --speed no-sweep --f1 40000 --seconds 0.2 2>"$WORK/err"
  grep -qx "tessimar play: warning: --f1 40000 Hz is above 22050 Hz (half the sample rate) and is heard as 4100 Hz" \
    "$WORK/err" || fail "play's alias warning: $(cat "$WORK/err")"
  "$TESSIMAR" play --speed pink --channels 90 --seconds 0.2 2>"$WORK/err"
  grep -qx "tessimar play: note: --channels 90: --speed pink plays the same signal on both channels (.*)" \
    "$WORK/err" || fail "play's note on 90° phase: $(cat "$WORK/err")"
  # "Slow - loop" --seconds counts from the start, pauses included, as export does: 5 s sweep,
  # 1 s pause, then 1.5 s of the second sweep. The device stays open through the pause, which it
  # plays as silence, so what it took is the export's data, byte for byte.
  local loop=(--speed slow-loop --range wide --duration 5 --steps 10 --seconds 7.5)
  rm -f "$WORK/capture.raw"
  "$TESSIMAR" play "${loop[@]}" -q 2>"$WORK/err" || fail "play slow-loop: $(cat "$WORK/err")"
  [ "$(stat -c %s "$WORK/capture.raw")" = $((330750 * 4)) ] ||
    fail "the device took $(($(stat -c %s "$WORK/capture.raw") / 4)) frames, want 330750"
  "$TESSIMAR" export "$WORK/loop.wav" "${loop[@]}" 2>/dev/null
  [ "$(soxi -s "$WORK/loop.wav")" = 330750 ] || fail "export of 7.5 s: $(soxi -s "$WORK/loop.wav")"
  cmp -s "$WORK/capture.raw" <(tail -c +45 "$WORK/loop.wav" | head -c $((330750 * 4))) ||
    fail "the played signal differs from the export's"
  # The pause is a second of zeros after the 220500-frame sweep, and the second sweep begins as
  # the first did.
  cmp -s <(tail -c +$((220500 * 4 + 1)) "$WORK/capture.raw" | head -c $((44100 * 4))) \
         <(head -c $((44100 * 4)) /dev/zero) || fail "the pause is not a second of silence"
  cmp -s <(tail -c +$((264600 * 4 + 1)) "$WORK/capture.raw") \
         <(head -c $((66150 * 4)) "$WORK/capture.raw") || fail "the second sweep does not begin again"
  # With the limit inside the pause, the run ends in it: the sweep and half a second of silence,
  # no second sweep.
  rm -f "$WORK/capture.raw"
  "$TESSIMAR" play --speed slow-loop --range wide --duration 5 --steps 10 --seconds 5.5 -q ||
    fail "play to 5.5 s failed"
  [ "$(stat -c %s "$WORK/capture.raw")" = $((242550 * 4)) ] ||
    fail "play to 5.5 s: the device took $(($(stat -c %s "$WORK/capture.raw") / 4)) frames, want 242550"
  cmp -s <(tail -c +$((220500 * 4 + 1)) "$WORK/capture.raw") <(head -c $((22050 * 4)) /dev/zero) ||
    fail "play to 5.5 s: the end is not the pause's silence"
  cmp -s <(head -c $((220500 * 4)) "$WORK/capture.raw") \
         <(tail -c +45 "$WORK/loop.wav" | head -c $((220500 * 4))) ||
    fail "play to 5.5 s: the sweep differs from the export's"
  # A sweep pass too long to hold plays in buffers made as they go: an hour at 192 kHz in float
  # (its first 3 s), and a 23 s pass at 192 kHz played past its end into the next pass; the
  # device takes what export writes, byte for byte.
  local hour=(--signal sync-sweep --sweep-seconds 3600 --rate 192000 --format f32 --seconds 3)
  local twice=(--signal linear-sweep --sweep-seconds 23 --rate 192000 --seconds 24)
  for args in "${hour[*]}" "${twice[*]}"; do
    rm -f "$WORK/capture.raw"
    # shellcheck disable=SC2086
    "$TESSIMAR" play -q $args 2>"$WORK/err" || fail "play $args: $(cat "$WORK/err")"
    # shellcheck disable=SC2086
    "$TESSIMAR" export -q "$WORK/long.wav" $args || fail "export $args failed"
    local head=44
    [[ "$args" == *f32* ]] && head=80
    local bytes=$(($(soxi -s "$WORK/long.wav") * $( [[ "$args" == *f32* ]] && echo 8 || echo 4)))
    [ "$(stat -c %s "$WORK/capture.raw")" = "$bytes" ] ||
      fail "play $args: the device took $(stat -c %s "$WORK/capture.raw") bytes, want $bytes"
    cmp -s "$WORK/capture.raw" <(tail -c +$((head + 1)) "$WORK/long.wav" | head -c "$bytes") ||
      fail "play $args: the played signal differs from the export's"
  done
}

# The shared libraries a run of tessimar ARGS loads, as the dynamic loader reports them (the
# program's own dependencies and every dlopen), one name a line.
loaded_libraries() {
  (cd "$WORK" && LD_DEBUG=libs "$TESSIMAR" "$@" 2>&1 >/dev/null) |
    sed -n 's/.*find library=\([^ ;]*\).*/\1/p' | sort -u
}

run_modules() {
  cat >"$WORK/asound.conf" <<CONF
pcm.null { type null }
pcm.!default { type file slave.pcm "null" file "$WORK/capture.raw" format "raw" }
CONF
  export ALSA_CONFIG_PATH=$WORK/asound.conf
  "$TESSIMAR" export -q "$WORK/m.wav" || fail "export for info failed"
  # Only play and devices load the sound back ends (and none of these Qt).
  local sound='^lib(pulse|portaudio|asound)[.-]' qt='^libQt6'
  for args in "export -q $WORK/m.wav" "info $WORK/m.wav" "--version" "--help" "export --help"; do
    # shellcheck disable=SC2086
    loaded_libraries $args >"$WORK/libs"
    [ -s "$WORK/libs" ] || fail "[$args]: the loader reported no library (LD_DEBUG)"
    grep -Eq "$sound|$qt" "$WORK/libs" && fail "[$args] loads $(grep -E "$sound|$qt" "$WORK/libs" | tr '\n' ' ')"
  done
  for args in "devices" "play -q --speed no-sweep --seconds 0.1"; do
    # shellcheck disable=SC2086
    loaded_libraries $args >"$WORK/libs"
    for lib in libpulse.so libportaudio.so; do
      grep -q "^$lib" "$WORK/libs" || fail "[$args] does not load $lib: $(tr '\n' ' ' <"$WORK/libs")"
    done
    grep -Eq "$qt" "$WORK/libs" && fail "[$args] loads Qt"
  done
  # Playing on a sound server, natively, loads libpulse without PortAudio, ALSA or JACK (their
  # module comes only for an ALSA or JACK output); listing the devices loads both.
  local server=$WORK/pulse
  if sh "$(dirname "$0")/../audio/pulse_sink.sh" start "$server" >"$WORK/pulse.env"; then
    (
      while IFS='=' read -r name value; do export "$name=$value"; done <"$WORK/pulse.env"
      loaded_libraries play -q --speed no-sweep --seconds 0.1 >"$WORK/libs.play"
      loaded_libraries devices >"$WORK/libs.devices"
    )
    sh "$(dirname "$0")/../audio/pulse_sink.sh" stop "$server" || true
    local pa='^lib(portaudio|asound|jack)[.-]'
    grep -q "^libpulse.so" "$WORK/libs.play" ||
      fail "[play on a server] does not load libpulse: $(tr '\n' ' ' <"$WORK/libs.play")"
    grep -Eq "$pa" "$WORK/libs.play" &&
      fail "[play on a server] loads $(grep -E "$pa" "$WORK/libs.play" | tr '\n' ' ')"
    grep -q "^libportaudio.so" "$WORK/libs.devices" ||
      fail "[devices on a server] does not load libportaudio"
  else
    fail "the private sound server did not start"
  fi
  # A copy of the program without its modules: play and devices say which module and why, in one
  # line, and exit 1 (after their usage errors, exit 2); the rest of the command line works.
  local alone=$WORK/alone
  mkdir -p "$alone"
  cp "$TESSIMAR" "$alone/tessimar"
  local real=$TESSIMAR
  TESSIMAR=$alone/tessimar
  local missing="cannot load the sound output \($alone/tessimar-sound\.so: not found; $alone/\.\./[^/]+/tessimar/tessimar-sound\.so: not found\)"
  usage 1 "^tessimar play: $missing" -- play --speed no-sweep --seconds 0.1
  usage 1 "^tessimar devices: $missing" -- devices
  usage 1 "^tessimar devices: $missing" -- devices --json
  usage 1 "^tessimar play: $missing" -- play --device alsa:default --seconds 0.1
  usage 2 "--bogus" -- play --bogus
  usage 2 "--bogus" -- devices --bogus
  "$TESSIMAR" export -q "$WORK/alone.wav" || fail "export without the modules failed"
  cmp -s "$WORK/alone.wav" "$WORK/m.wav" || fail "export without the modules differs"
  "$TESSIMAR" info "$WORK/alone.wav" >/dev/null || fail "info without the modules failed"
  if [ -f "$(dirname "$real")/tessimar-window.so" ]; then
    usage 1 "^tessimar: cannot load the window \($alone/tessimar-window\.so: not found" -- -platform offscreen
    # A module of the wrong kind: found and loaded, but without the sound entry.
    cp "$(dirname "$real")/tessimar-window.so" "$alone/tessimar-sound.so"
    usage 1 "^tessimar play: cannot load the sound output \($alone/tessimar-sound\.so: no tessimar_sound_back_ends; " \
      -- play --seconds 0.1
  fi
  # A file that is no shared object: the loader's own words.
  printf 'not a module\n' >"$alone/tessimar-sound.so"
  usage 1 "^tessimar devices: cannot load the sound output \($alone/tessimar-sound\.so: (invalid ELF header|file too short)" -- devices
  # The sound module without its PortAudio half: the ALSA outputs say which module and why.
  cp "$(dirname "$real")/tessimar-sound.so" "$alone/tessimar-sound.so"
  local half="the ALSA and JACK outputs cannot be (used|listed) \($alone/tessimar-portaudio\.so: not found; "
  usage 1 "^tessimar play: $half" -- play --device alsa:default --seconds 0.1
  # No server here: the default output is ALSA's, and its open fails naming the module.
  "$TESSIMAR" play -q --speed no-sweep --seconds 0.1 >/dev/null 2>"$WORK/err"
  local got=$?
  [ "$got" = 1 ] || fail "[play without the PortAudio module]: status $got, want 1"
  grep -Eq "^$half" "$WORK/err" || fail "[play without the PortAudio module]: $(cat "$WORK/err")"
  usage 1 "^tessimar devices: $half" -- devices
  TESSIMAR=$real
  # With both modules beside it, the same copy plays into the file device.
  cp "$(dirname "$real")/tessimar-portaudio.so" "$alone/tessimar-portaudio.so"
  rm -f "$WORK/capture.raw"
  "$alone/tessimar" play -q --speed no-sweep --seconds 0.5 || fail "play with the module beside the copy failed"
  [ "$(stat -c %s "$WORK/capture.raw" 2>/dev/null)" = $((22050 * 4)) ] || fail "the copy played $(stat -c %s "$WORK/capture.raw" 2>/dev/null) bytes"
}

# The words of the option library that never reach the user: its help and version flags' own
# texts, "REQUIRED", check descriptions appended to a value word, and its section names.
LIBRARY_WORDS='Print this help message|Display program version|REQUIRED|FILE FILE|:NONNEGATIVE|:POSITIVE|:NUMBER|:FILE|:DIR|:PATH|Positionals:|SUBCOMMAND|Subcommands:|:\{'

# help_fits WIDTH WHAT FILE: FILE holds no library word and no line wider than WIDTH characters.
help_fits() {
  local width=$1 what=$2 file=$3
  [ -s "$file" ] || { fail "$what: no help"; return; }
  grep -Eq "$LIBRARY_WORDS" "$file" && fail "$what: the library's words: $(grep -E "$LIBRARY_WORDS" "$file" | head -3)"
  local longest
  longest=$(LC_ALL=C.UTF-8 awk '{ if (length($0) > n) n = length($0) } END { print n + 0 }' "$file")
  [ "$longest" -le "$width" ] || fail "$what: a line of $longest characters, wider than $width: $(LC_ALL=C.UTF-8 awk -v w="$width" 'length($0) > w' "$file" | head -2)"
}

run_help() {
  local sub
  for sub in "" export play info devices plot; do
    # COLUMNS, else 80 (not a terminal); each with the program's own -h and -V entries.
    for width in 40 80 132 ""; do
      # shellcheck disable=SC2086
      COLUMNS=$width "$TESSIMAR" $sub --help >"$WORK/help" 2>&1 || fail "[$sub --help] COLUMNS=$width: status $?"
      help_fits "${width:-80}" "[$sub --help] COLUMNS=$width" "$WORK/help"
    done
    # shellcheck disable=SC2086
    COLUMNS=80 "$TESSIMAR" $sub --help >"$WORK/help"
    grep -Eq '^  -h,--help +show this help and exit$' "$WORK/help" || fail "[$sub --help]: no -h entry"
    grep -Eq '^  -V,--version +show the version and exit$' "$WORK/help" || fail "[$sub --help]: no -V entry"
    # COLUMNS=132 uses the width: some line is wider than 80.
    # shellcheck disable=SC2086
    COLUMNS=132 "$TESSIMAR" $sub --help | awk 'length($0) > 80 { found = 1 } END { exit !found }' ||
      [ "$sub" = devices ] || fail "[$sub --help] COLUMNS=132: nothing wider than 80"
    # Without COLUMNS, the terminal's width.
    script -qec "stty cols 50; env -u COLUMNS '$TESSIMAR' $sub --help" /dev/null </dev/null |
      tr -d '\r' >"$WORK/help"
    help_fits 50 "[$sub --help] on a 50-column terminal" "$WORK/help"
  done
  # Wrapped, the help says what it said: the same characters as at a width that needs no
  # wrapping, blanks and line breaks aside.
  COLUMNS=40 "$TESSIMAR" export --help | tr -d ' \n' >"$WORK/narrow"
  COLUMNS=1000 "$TESSIMAR" export --help | tr -d ' \n' >"$WORK/wide"
  cmp -s "$WORK/narrow" "$WORK/wide" || fail "export --help at 40 columns lost or changed text"
  # The manual page made by the build, rendered: the same words.
  local man1
  man1=$(dirname "$TESSIMAR")/tessimar.1
  [ -s "$man1" ] || { fail "no manual page at $man1"; return; }
  MANWIDTH=80 man -l "$man1" 2>/dev/null | sed "s/.\x08//g" >"$WORK/man"
  help_fits 80 "the manual page" "$WORK/man"
  for sub in export play info devices plot; do
    grep -q "^   tessimar $sub" "$WORK/man" || fail "the manual page lacks tessimar $sub"
  done
  grep -q -- '-o, --output OUT.png' "$WORK/man" || fail "the manual page lacks plot's -o: $(grep -- '--output' "$WORK/man")"
}

case "$GROUP" in
  words) run_words ;;
  frequencies) run_frequencies ;;
  conventions) run_conventions ;;
  play) run_play ;;
  modules) run_modules ;;
  help) run_help ;;
  *) echo "unknown group $GROUP" >&2; exit 2 ;;
esac
if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all $GROUP checks passed"
