#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# A private PipeWire 0.3 session for the audio tests, for the calling test only: a session bus,
# pipewire with a null sink "testsink", wireplumber and pipewire's pulse server.
#   pipewire_server.sh start DIR   starts it under DIR (runtime, HOME, XDG_CONFIG_HOME) and
#                                  prints the environment to use, one VAR=value a line, and
#                                  PIPEWIRE_ALSA_PLUGIN=path of PipeWire's own ALSA plugin
#   pipewire_server.sh stop DIR    stops every process it started, by pid
# PipeWire's ALSA plugin (package pipewire-alsa) conflicts with pulseaudio, so it is never
# installed: it is downloaded once and unpacked under $TESSIMAR_PIPEWIRE_ALSA_DIR
# (default /tmp/tessimar-pipewire-alsa).
set -eu
# shellcheck source=stop_by_pid.sh
. "$(dirname "$0")/stop_by_pid.sh"
cmd=$1
dir=$2
plugin_root=${TESSIMAR_PIPEWIRE_ALSA_DIR:-/tmp/tessimar-pipewire-alsa}
plugin="$plugin_root/root/usr/lib/x86_64-linux-gnu/alsa-lib/libasound_module_pcm_pipewire.so"

unpack_plugin() {
  [ -f "$plugin" ] && return 0
  mkdir -p "$plugin_root"
  # One download at a time (apt's own locks refuse a second one).
  exec 9>"$plugin_root/.lock"
  flock 9
  [ -f "$plugin" ] && return 0
  work=$(mktemp -d "$plugin_root/unpack.XXXXXX")
  (cd "$work" && apt-get download pipewire-alsa >/dev/null 2>&1 && dpkg-deb -x pipewire-alsa_*.deb root) ||
    { rm -rf "$work"; return 1; }
  # Several tests may unpack at once: the first rename wins, the others drop theirs.
  mv -T "$work/root" "$plugin_root/root" 2>/dev/null || true
  rm -rf "$work"
}

case "$cmd" in
start)
  mkdir -p "$dir/runtime" "$dir/home" "$dir/config/pipewire/pipewire.conf.d"
  chmod 700 "$dir/runtime"
  cat >"$dir/config/pipewire/pipewire.conf.d/null.conf" <<'CONF'
context.objects = [
  { factory = adapter
    args = { factory.name = support.null-audio-sink node.name = "testsink" media.class = "Audio/Sink"
             object.linger = true audio.position = [ FL FR ] } }
]
CONF
  export XDG_RUNTIME_DIR="$dir/runtime" HOME="$dir/home" XDG_CONFIG_HOME="$dir/config"
  unset PULSE_SERVER PULSE_RUNTIME_PATH PULSE_STATE_PATH || true
  DBUS_SESSION_BUS_ADDRESS=$(dbus-daemon --session --fork --print-address=1 --print-pid=3 3>"$dir/dbus.pid")
  export DBUS_SESSION_BUS_ADDRESS
  pipewire </dev/null >"$dir/pipewire.log" 2>&1 &
  echo $! >"$dir/pipewire.pid"
  # WirePlumber gives up at once when PipeWire's socket is not there yet.
  i=0
  until [ -S "$dir/runtime/pipewire-0" ]; do
    i=$((i + 1))
    if [ $i -gt 500 ]; then
      echo "pipewire_server.sh: pipewire did not open its socket" >&2
      exit 1
    fi
    sleep 0.01
  done
  wireplumber </dev/null >"$dir/wireplumber.log" 2>&1 &
  echo $! >"$dir/wireplumber.pid"
  pipewire -c pipewire-pulse.conf </dev/null >"$dir/pipewire-pulse.log" 2>&1 &
  echo $! >"$dir/pipewire-pulse.pid"
  export PULSE_SERVER="unix:$dir/runtime/pulse/native"
  # The sink shows first; WirePlumber then makes it the default, or is told to.
  i=0
  until pactl info 2>/dev/null | grep -q "Default Sink: testsink"; do
    i=$((i + 1))
    if [ $((i % 50)) -eq 0 ] && pactl list short sinks 2>/dev/null | grep -q testsink; then
      pactl set-default-sink testsink 2>/dev/null || true
    fi
    if [ $i -gt 500 ]; then
      echo "pipewire_server.sh: the pulse server did not show testsink" >&2
      exit 1
    fi
    sleep 0.02
  done
  unpack_plugin || echo "pipewire_server.sh: pipewire-alsa could not be unpacked" >&2
  echo "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR"
  echo "HOME=$HOME"
  echo "XDG_CONFIG_HOME=$XDG_CONFIG_HOME"
  echo "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"
  echo "PULSE_SERVER=$PULSE_SERVER"
  [ -f "$plugin" ] && echo "PIPEWIRE_ALSA_PLUGIN=$plugin"
  ;;
stop)
  for name in pipewire-pulse wireplumber pipewire dbus; do
    stop_by_pid "$dir/$name.pid"
  done
  ;;
*)
  echo "usage: pipewire_server.sh start|stop DIR" >&2
  exit 2
  ;;
esac
