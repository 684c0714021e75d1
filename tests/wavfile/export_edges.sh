#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real `tessimar export` at the edges of its file handling: the order in which the data is
# synced and named (strace), writing to standard output for real readers on a pipe, symbolic
# links, refused arguments, a file-size limit and signals mid-way, each checked by exit status,
# message and what is left on disk; on a file system without O_TMPFILE (bindfs, through FUSE),
# what SIGKILL leaves of the named temporary file and its removal by the next export.
# Usage: export_edges.sh TESSIMAR GROUP   (GROUP: order | pipe | edges | named)
set -u
TESSIMAR=$(realpath "$1")
GROUP=$2
WORK=$(mktemp -d "${TMPDIR:-/tmp}/tessimar-edges-XXXXXX")
MOUNTED=""
trap '[ -n "$MOUNTED" ] && umount "$MOUNTED"; rm -rf "$WORK"' EXIT
trap 'exit 1' TERM INT HUP  # a timeout's signal still unmounts
export SOURCE_DATE_EPOCH=1709942400
failures=0
LONGEST=(--speed slow --duration 3600 --range wide)  # 635 MB, about half a second
QUIET_SLOW=(--speed slow --duration 20 --steps 20)    # 3.5 MB, no plan warning

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Names in a folder, hidden ones included, on one line.
names() { (cd "$1" && find . -mindepth 1 -maxdepth 1 -printf '%f\n' | sort | tr '\n' ' '); }

# --- order: the data is synced before the file takes the target's name ------------------------
# From strace's log of one export: the descriptor the data went to (an O_TMPFILE or a named
# temporary file), the step that gave the target its name (linkat or rename onto it), and an
# fsync or fdatasync of that descriptor before it; after the name is in place, the folder synced.
check_order() {
  local log=$1 target=$2 what=$3
  awk -v target="\"$target\"" -v what="$what" '
    function fail(m) { print "FAIL: " what ": " m > "/dev/stderr"; bad = 1; exit }
    { result = match($0, / = -?[0-9]+/) ? substr($0, RSTART + 3, RLENGTH - 3) + 0 : "" }
    /openat\(/ && (/O_TMPFILE/ || /\.tmp", .*O_CREAT/) && result >= 0 { data = result; next }
    /openat\(/ && /O_DIRECTORY/ && result >= 0 { folder = result; next }
    /(fsync|fdatasync)\(/ {
      fd = $0; sub(/.*(fsync|fdatasync)\(/, "", fd); sub(/\).*/, "", fd)
      if (data != "" && fd == data && result == 0 && !named) synced = 1
      if (named && fd == folder && result == 0) folderSynced = 1
      next
    }
    (/linkat\(/ || /rename(at2)?\(/) && index($0, target) > 0 && result == 0 {
      if (data == "") fail("no data descriptor seen before the name appeared")
      if (!synced) fail("the target was named before its data was synced")
      named = 1
    }
    END {
      if (bad) exit 1
      if (!named) { print "FAIL: " what ": the target never got its name" > "/dev/stderr"; exit 1 }
      if (!folderSynced) { print "FAIL: " what ": the folder was not synced" > "/dev/stderr"; exit 1 }
    }' "$log" || failures=$((failures + 1))
}

run_order() {
  local target=$WORK/order.wav
  for what in "new file" "replaced file"; do
    [ "$what" = "replaced file" ] && echo old >"$target"
    [ "$what" = "new file" ] && rm -f "$target"
    # The leak checker cannot run under ptrace: off for this one traced process.
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
      strace -f -o "$WORK/strace.log" -e trace=openat,fsync,fdatasync,rename,renameat2,linkat \
      "$TESSIMAR" export "$target" "${QUIET_SLOW[@]}" 2>"$WORK/err" ||
      fail "$what: export failed: $(cat "$WORK/err")"
    check_order "$WORK/strace.log" "$target" "$what"
    [ "$(stat -c %s "$target")" = $((3528000 + 136)) ] || fail "$what: size $(stat -c %s "$target")"
  done
}

# --- pipe: `export -` writes the WAV to standard output --------------------------------------
run_pipe() {
  # Byte for byte the file a named export writes, for one pass and for --seconds, with the plan
  # warning on standard error only.
  while read -r frames args; do
    # shellcheck disable=SC2086  # the options are words on purpose
    "$TESSIMAR" export "$WORK/file.wav" $args 2>/dev/null || fail "export FILE $args"
    # shellcheck disable=SC2086
    "$TESSIMAR" export - $args >"$WORK/out.wav" 2>"$WORK/err" | cat || fail "export - $args"
    # shellcheck disable=SC2086
    "$TESSIMAR" export - $args 2>/dev/null | cat >"$WORK/piped.wav"
    cmp -s "$WORK/file.wav" "$WORK/out.wav" || fail "export - $args >file differs from the file"
    cmp -s "$WORK/file.wav" "$WORK/piped.wav" || fail "export - $args | cat differs from the file"
    [ "$(od -An -t u4 -j 40 -N 4 "$WORK/piped.wav" | tr -d ' ')" = $((frames * 4)) ] ||
      fail "export - $args: data size"
  done <<'EOF'
57319 --speed fast-smooth
57330 --speed pink --channels 180
441000 --speed slow --duration 10 --steps 40
529200 --speed slow-loop --duration 5 --steps 10 --seconds 12
330750 --speed white --seed 7 --seconds 7.5
EOF
  "$TESSIMAR" export - --speed slow --duration 5 2>"$WORK/err" >/dev/null
  grep -q "warning: Sweep too short" "$WORK/err" || fail "the plan warning is not on standard error"
  # No frames: nothing goes out, not even a header, and the refusal is on standard error.
  "$TESSIMAR" export - --speed manual --seconds 0 2>"$WORK/err" | cat >"$WORK/none.wav"
  local none=${PIPESTATUS[0]}
  [ "$none" = 1 ] || fail "export - of no frames: exit $none, want 1"
  [ ! -s "$WORK/none.wav" ] || fail "export - of no frames wrote $(stat -c %s "$WORK/none.wav") bytes"
  grep -q "nothing to write" "$WORK/err" || fail "export - of no frames said '$(cat "$WORK/err")'"

  # Real readers on the pipe: sox, libsndfile, Python's wave module, aplay into ALSA's null.
  local samples
  samples=$("$TESSIMAR" export - --speed slow --duration 10 2>/dev/null | sox -t wav - -n stat 2>&1 |
            awk '/^Samples read/ { print $3 }')
  [ "$samples" = 873000 ] || fail "sox stat on the pipe: samples read '$samples', want 873000"
  "$TESSIMAR" export - --speed slow --duration 10 2>/dev/null | sndfile-info /dev/stdin >"$WORK/info"
  grep -q "^Frames      : 436500$" "$WORK/info" || fail "sndfile-info on the pipe: $(grep Frames "$WORK/info")"
  local py
  py=$("$TESSIMAR" export - "${QUIET_SLOW[@]}" 2>/dev/null | python3 -c '
import sys, wave
w = wave.open(sys.stdin.buffer)
print(w.getnchannels(), w.getframerate(), w.getsampwidth(), w.getnframes(), len(w.readframes(10**9)))')
  [ "$py" = "2 44100 2 882000 3528000" ] || fail "python wave on the pipe: '$py'"
  "$TESSIMAR" export - "${QUIET_SLOW[@]}" 2>/dev/null | aplay -q -D null - 2>"$WORK/err" ||
    fail "aplay -D null on the pipe: $(cat "$WORK/err")"

  # A reader that goes away: exit 1 and no word.
  "$TESSIMAR" export - "${QUIET_SLOW[@]}" 2>"$WORK/err" | head -c 1000 >/dev/null
  local status=${PIPESTATUS[0]}
  [ "$status" = 1 ] || fail "reader gone: exit $status, want 1"
  [ ! -s "$WORK/err" ] || fail "reader gone: said '$(cat "$WORK/err")'"

  # Standard output into a file under a size limit: exit 1 with the reason.
  (ulimit -f 1000 && "$TESSIMAR" export - "${QUIET_SLOW[@]}" >"$WORK/limited.wav" 2>"$WORK/err")
  status=$?
  [ "$status" = 1 ] || fail "stdout under ulimit -f: exit $status, want 1"
  grep -q "cannot write standard output: File too large" "$WORK/err" ||
    fail "stdout under ulimit -f: '$(cat "$WORK/err")'"
}

# --- edges: links, refused arguments, a size limit and signals -------------------------------
# exits WANT MESSAGE-PART ARGS...: runs the export, checks the status and a part of stderr.
exits() {
  local want=$1 part=$2
  shift 2
  "$TESSIMAR" export "$@" >/dev/null 2>"$WORK/err"
  local got=$?
  [ "$got" = "$want" ] || fail "export $*: exit $got, want $want ($(cat "$WORK/err"))"
  [ -z "$part" ] || grep -qF -- "$part" "$WORK/err" || fail "export $*: said '$(cat "$WORK/err")', want '$part'"
  [ "$(wc -l <"$WORK/err")" -le 1 ] || fail "export $*: more than one line"
}

run_edges() {
  local d=$WORK/d
  mkdir -p "$d"
  exits 2 "FILE: an empty name" "" --speed pink
  exits 2 "--seed: must be a whole number of 0 to 18446744073709551615, not -1" "$d/n.wav" --seed -1
  exits 2 "not 18446744073709551616" "$d/n.wav" --speed white --seed 18446744073709551616
  exits 2 "not 99999999999999999999999" "$d/n.wav" --speed white --seed 99999999999999999999999
  exits 2 "not +5" "$d/n.wav" --speed white --seed +5
  [ "$(names "$d")" = "" ] || fail "refused arguments left: $(names "$d")"
  exits 0 "" "$d/max.wav" --speed white --seed 18446744073709551615
  rm -f "$d/max.wav"

  # Links written through: the target replaced or created, the link kept.
  echo old >"$d/real.wav"
  ln -s real.wav "$d/link.wav"
  ln -s missing.wav "$d/dangling.wav"
  exits 0 "" "$d/link.wav" --speed pink
  exits 0 "" "$d/dangling.wav" --speed pink
  for l in link dangling; do
    [ -L "$d/$l.wav" ] || fail "$l.wav is no longer a link"
  done
  [ "$(stat -c %s "$d/real.wav")" = $((229320 + 136)) ] || fail "link: real.wav not replaced"
  [ "$(stat -c %s "$d/missing.wav")" = $((229320 + 136)) ] || fail "dangling: missing.wav not written"
  [ "$(names "$d")" = "dangling.wav link.wav missing.wav real.wav " ] || fail "links: left $(names "$d")"
  rm -f "$d"/*

  # A file-size limit: "File too large", exit 1, the old file kept, nothing else left.
  echo old >"$WORK/old"
  cp "$WORK/old" "$d/big.wav"
  (ulimit -f 20000 && "$TESSIMAR" export "$d/big.wav" "${LONGEST[@]}" 2>"$WORK/err" >/dev/null)
  local status=$?
  [ "$status" = 1 ] || fail "ulimit -f: exit $status, want 1"
  grep -q "cannot write $d/big.wav: File too large" "$WORK/err" || fail "ulimit -f: '$(cat "$WORK/err")'"
  [ "$(names "$d")" = "big.wav " ] && cmp -s "$d/big.wav" "$WORK/old" ||
    fail "ulimit -f: left $(names "$d"), big.wav $(stat -c %s "$d/big.wav") bytes"

  # Signals while the longest plan is written (the first, INT, is Ctrl-C): the process dies of
  # the signal, and the old file is all there is. The export is under way once it holds a
  # descriptor into the folder. Job control on, so that the background export does not start
  # with INT and QUIT ignored (as a script's background commands otherwise do).
  set -m
  for sig in INT TERM HUP QUIT USR1 USR2 ALRM PIPE VTALRM PROF; do
    "$TESSIMAR" export "$d/big.wav" "${LONGEST[@]}" 2>/dev/null &
    local pid=$! seen=""
    for _ in $(seq 1 1000); do
      if ls -l "/proc/$pid/fd" 2>/dev/null | grep -q -- "-> $d/"; then seen=1; break; fi
      sleep 0.005
    done
    [ -n "$seen" ] || fail "SIG$sig: the export never held its file"
    kill "-$sig" "$pid"
    wait "$pid"
    status=$?
    local want=$((128 + $(kill -l "$sig")))
    [ "$status" = "$want" ] || fail "SIG$sig: exit $status, want $want"
    [ "$(names "$d")" = "big.wav " ] && cmp -s "$d/big.wav" "$WORK/old" ||
      fail "SIG$sig: left $(names "$d"), big.wav $(stat -c %s "$d/big.wav") bytes"
    cp "$WORK/old" "$d/big.wav"
  done
  set +m
}

# --- named: where O_TMPFILE is refused, kill -9 leaves the named file, the next export removes it -
# The file system is bindfs's FUSE view of a scratch folder: FUSE has no O_TMPFILE here, so the
# export writes ".big.wav.XXXXXX.tmp". Needs root (or FUSE for the user) and bindfs; without them
# the group is skipped (status 77).
run_named() {
  command -v bindfs >/dev/null || { echo "bindfs is not installed"; exit 77; }
  mkdir -p "$WORK/back" "$WORK/mnt"
  bindfs "$WORK/back" "$WORK/mnt" 2>"$WORK/err" || { echo "bindfs: $(cat "$WORK/err")"; exit 77; }
  MOUNTED=$WORK/mnt
  local d=$WORK/mnt
  echo old >"$WORK/old"
  "$TESSIMAR" export "$WORK/want.wav" "${QUIET_SLOW[@]}" || fail "export to $WORK failed"
  /usr/bin/python3 -c 'import os, sys; os.open(sys.argv[1], os.O_TMPFILE | os.O_WRONLY, 0o666)' \
    "$d" 2>/dev/null && { fail "bindfs takes O_TMPFILE: the named file is not reached"; return; }
  cp "$WORK/old" "$d/big.wav"
  local killed=""
  for round in 1 2; do
    "$TESSIMAR" export "$d/big.wav" "${LONGEST[@]}" 2>/dev/null &
    local pid=$!
    # Round 1's leftover is there until round 2's export removes it, just before it makes its
    # own: only a name other than that one is round 2's.
    local previous=$killed
    killed=""
    for _ in $(seq 1 1000); do
      killed=$(cd "$d" && ls -A | grep -E '^\.big\.wav\.[a-z0-9]{6}\.tmp$' | grep -vxF "${previous:-/}")
      [ -n "$killed" ] && break
      sleep 0.005
    done
    [ -n "$killed" ] || fail "round $round: no named temporary file appeared: $(names "$d")"
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null
    # kill -9 runs no handler: the named file stays (round 2's export removed round 1's), and
    # the old file is untouched.
    [ "$(names "$d")" = "$killed big.wav " ] && cmp -s "$d/big.wav" "$WORK/old" ||
      fail "round $round, SIGKILL: left $(names "$d")"
  done
  # The next export of the same target removes what no process holds, and writes the file.
  "$TESSIMAR" export "$d/big.wav" "${QUIET_SLOW[@]}" || fail "export after SIGKILL failed"
  [ "$(names "$d")" = "big.wav " ] || fail "after the next export: $(names "$d")"
  cmp -s "$d/big.wav" "$WORK/want.wav" || fail "big.wav is not the export's file"
  # Another target's leftover is not this export's: it stays.
  printf 'x' >"$d/.other.wav.abc123.tmp"
  "$TESSIMAR" export "$d/big.wav" "${QUIET_SLOW[@]}" || fail "export beside another's leftover"
  [ "$(names "$d")" = ".other.wav.abc123.tmp big.wav " ] || fail "another's leftover: $(names "$d")"
}

ulimit -c 0  # QUIT would dump a core
case "$GROUP" in
  order) run_order ;;
  pipe) run_pipe ;;
  edges) run_edges ;;
  named) run_named ;;
  *) echo "unknown group $GROUP" >&2; exit 2 ;;
esac
echo "$GROUP: $failures failures"
((failures == 0))
