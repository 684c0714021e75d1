#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Shell functions the bench scripts share; sourced, not run:
#   . "$(dirname "${BASH_SOURCE[0]}")/bench_common.sh"

# paired_args BUILD_DIR [FOLDER]: the arguments and settings of a script that times whole
# processes in pairs. Sets BUILD, OUT (FOLDER, default BUILD_DIR/bench-out, made and absolute),
# PAIRS (PAIRS=N, default 7, at least 5), TESSIMAR (the built program) and PIN (the taskset
# prefix when CPUS is set, else empty).
paired_args() {
  BUILD=$(realpath "$1")
  OUT=${2:-$BUILD/bench-out}
  PAIRS=${PAIRS:-7}
  ((PAIRS >= 5)) || { echo "PAIRS must be at least 5" >&2; exit 2; }
  TESSIMAR=$BUILD/src/app/tessimar
  PIN=()
  [ -n "${CPUS:-}" ] && PIN=(taskset -c "$CPUS")
  mkdir -p "$OUT"
  OUT=$(realpath "$OUT")
}

# cpu CMD...: CPU seconds (user + system, to the microsecond, from wait4) of one run.
cpu() {
  "${PIN[@]}" python3 -c 'import os, sys
pid = os.fork()
if pid == 0:
    fd = os.open(os.devnull, os.O_WRONLY)
    os.dup2(fd, 1)
    os.dup2(fd, 2)
    os.execvp(sys.argv[1], sys.argv[1:])
_, _, use = os.wait4(pid, 0)
print("%.4f" % (use.ru_utime + use.ru_stime), end="")' "$@"
}

# private_pulse_start ROOT WORK OPTIONS: a PulseAudio null sink of this run's own
# (tests/audio/pulse_sink.sh with OPTIONS "default" or "tuned", its state in WORK/server), its
# environment exported, ALSA's default routed to it, and HOME, the settings folder and the
# runtime folder inside WORK, so the window reads and writes nothing of the user's.
private_pulse_start() {
  local root=$1 work=$2 options=$3 name value
  while IFS='=' read -r name value; do export "$name=$value"; done \
    < <(sh "$root/tests/audio/pulse_sink.sh" start "$work/server" "$options")
  printf 'pcm.!default { type pulse }\nctl.!default { type pulse }\n' > "$work/asound.conf"
  export ALSA_CONFIG_PATH=$work/asound.conf
  export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/runtime
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
}

# private_pulse_stop ROOT WORK: stops that server (by its pid) and removes WORK.
private_pulse_stop() {
  sh "$1/tests/audio/pulse_sink.sh" stop "$2/server" || true
  rm -rf "$2"
}
