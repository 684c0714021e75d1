#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# A private PulseAudio server with one null sink for the audio tests, for the calling test only.
#   pulse_sink.sh start DIR [tuned|default|float48|s24le44|s16le48|nosink]
#                             starts it under DIR (runtime, state, HOME) and prints the
#                             environment to use, one VAR=value a line; the pid is in DIR/pulse.pid
#   pulse_sink.sh stop DIR    stops that server by its pid
# The null sink is paced in real time and bit-exact at 100 % volume. "tuned" (the default) has
# norewinds=1 and the generator's format, which keeps the start of a stream from being
# rewritten away; "default" has the module's default options, as a desktop's sink: an idle
# sink then holds 2 s of audio ("configured 2000000 usec"); "float48" is "tuned" in 48 kHz
# 32-bit float, "s24le44" in 44.1 kHz 24-bit packed and "s16le48" in 48 kHz 16-bit, for runs in
# those formats; "nosink" is a server with no sink at all.
# The server runs at the default priority; with PULSE_SINK_REALTIME=1 in the environment it
# takes real-time scheduling as a desktop's server does (the daemon's own default), where the
# system allows it.
set -eu
# shellcheck source=stop_by_pid.sh
. "$(dirname "$0")/stop_by_pid.sh"
cmd=$1
dir=$2
kind=${3:-tuned}
sink_options="format=s16le rate=44100 channels=2 norewinds=1"
[ "$kind" = default ] && sink_options=""
[ "$kind" = float48 ] && sink_options="format=float32le rate=48000 channels=2 norewinds=1"
[ "$kind" = s24le44 ] && sink_options="format=s24le rate=44100 channels=2 norewinds=1"
[ "$kind" = s16le48 ] && sink_options="format=s16le rate=48000 channels=2 norewinds=1"
case "$cmd" in
start)
  mkdir -p "$dir/runtime" "$dir/state" "$dir/home"
  chmod 700 "$dir/runtime"
  export PULSE_RUNTIME_PATH="$dir/runtime" PULSE_STATE_PATH="$dir/state" HOME="$dir/home"
  export PULSE_SERVER="unix:$dir/runtime/native"
  unset DBUS_SESSION_BUS_ADDRESS || true
  priority="--realtime=no --high-priority=no"
  [ "${PULSE_SINK_REALTIME:-0}" = 1 ] && priority="--realtime=yes --high-priority=yes"
  if [ "$kind" = nosink ]; then
    set --
  else
    set -- -L "module-null-sink sink_name=testsink $sink_options" -L module-always-sink
  fi
  # shellcheck disable=SC2086
  pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit $priority \
    --enable-memfd=no -n --log-target=file:"$dir/pulse.log" \
    -L "module-native-protocol-unix auth-anonymous=1 auth-cookie-enabled=0" \
    "$@" </dev/null >/dev/null 2>&1 &
  echo $! >"$dir/pulse.pid"
  i=0
  until pactl info >/dev/null 2>&1; do
    i=$((i + 1))
    if [ $i -gt 200 ]; then
      echo "pulse_sink.sh: the server did not answer" >&2
      exit 1
    fi
    sleep 0.02
  done
  [ "$kind" = nosink ] || pactl set-default-sink testsink
  echo "PULSE_RUNTIME_PATH=$PULSE_RUNTIME_PATH"
  echo "PULSE_STATE_PATH=$PULSE_STATE_PATH"
  echo "PULSE_SERVER=$PULSE_SERVER"
  echo "HOME=$HOME"
  ;;
stop)
  stop_by_pid "$dir/pulse.pid"
  ;;
*)
  echo "usage: pulse_sink.sh start|stop DIR" >&2
  exit 2
  ;;
esac
