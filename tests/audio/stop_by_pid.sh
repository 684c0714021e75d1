# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the sound-server scripts. stop_by_pid FILE: ends the process whose pid FILE holds
# (TERM, then KILL after at most 2 s) and removes FILE; nothing when FILE is missing.
stop_by_pid() {
  [ -f "$1" ] || return 0
  pid=$(cat "$1")
  kill "$pid" 2>/dev/null || true
  i=0
  # Gone, or a zombie waiting for whoever adopted it to reap it.
  while kill -0 "$pid" 2>/dev/null && [ "$(awk '{print $3}' /proc/"$pid"/stat 2>/dev/null)" != Z ] &&
    [ $i -lt 100 ]; do
    i=$((i + 1))
    sleep 0.02
  done
  kill -9 "$pid" 2>/dev/null || true
  rm -f "$1"
}
