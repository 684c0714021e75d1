# SPDX-License-Identifier: GPL-3.0-or-later
# Runs an installed tessimar from an unpacked or staged root (ROOT/usr/bin/tessimar) and checks
# that each module it loads comes from that root. Sourced by deb_package.sh and
# absolute_libdir.sh.
#
# run_unpacked_program ROOT WORK MODULES: MODULES lists the module files as the package lists
# them (./usr/lib/tessimar/tessimar-sound.so ...); WORK is a scratch folder.

# The loader's record of the modules a run opened with dlopen; fails unless NAME was opened
# from ROOT.
loaded_from_root() {
  local root=$1 log=$2 name=$3
  grep -h "dynamically loaded by" "$log".* 2>/dev/null | grep -F "file=$root/usr/" | grep -qF "/$name " ||
    { echo "$name was not loaded from $root: $(grep -h "$name" "$log".* 2>/dev/null | head -3)"; return 1; }
}

run_unpacked_program() {
  local root=$1 work=$2 modules=$3
  local bin=$root/usr/bin/tessimar
  [ -x "$bin" ] || { echo "no program at $bin"; return 1; }
  # A home of its own, no sound server and one ALSA null device, so that nothing of the machine
  # is probed: the sound module still loads, lists and plays.
  mkdir -p "$work/home"
  mkdir -m 700 -p "$work/run"
  printf 'pcm.!default { type null }\n' >"$work/asound.conf"
  local env=(env HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/home/.config"
    ALSA_CONFIG_PATH="$work/asound.conf" LD_DEBUG=files)

  # export and info need no module; the file is read back by sox too.
  "$bin" export "$work/slow.wav" --speed slow --range wide --duration 5 --steps 5 --describe -q ||
    { echo "unpacked export failed"; return 1; }
  "$bin" info "$work/slow.wav" | grep -q '^length: *220500 frames, 5.000 s' ||
    { echo "unpacked info: $("$bin" info "$work/slow.wav")"; return 1; }
  [ "$(soxi -s "$work/slow.wav")" = 220500 ] || { echo "sox reads $(soxi -s "$work/slow.wav") frames"; return 1; }

  # devices and play load the sound module, and with no sound server here its PortAudio half.
  "${env[@]}" LD_DEBUG_OUTPUT="$work/ld-devices" "$bin" devices >"$work/devices.out" 2>&1 ||
    { echo "unpacked devices: $(cat "$work/devices.out")"; return 1; }
  grep -q 'alsa:default' "$work/devices.out" || { echo "devices lists no ALSA default: $(cat "$work/devices.out")"; return 1; }
  loaded_from_root "$root" "$work/ld-devices" tessimar-sound.so || return 1
  loaded_from_root "$root" "$work/ld-devices" tessimar-portaudio.so || return 1
  "${env[@]}" LD_DEBUG_OUTPUT="$work/ld-play" "$bin" play --speed no-sweep --f1 1000 --seconds 1 -q \
    >"$work/play.out" 2>&1 || { echo "unpacked play: $(cat "$work/play.out")"; return 1; }
  loaded_from_root "$root" "$work/ld-play" tessimar-sound.so || return 1
  loaded_from_root "$root" "$work/ld-play" tessimar-portaudio.so || return 1

  # plot loads the plot module, the window the window module (when they were built).
  if grep -q 'tessimar-plot\.so$' <<<"$modules"; then
    "${env[@]}" LD_DEBUG_OUTPUT="$work/ld-plot" "$bin" plot "$work/slow.wav" -o "$work/slow.png" \
      >"$work/plot.out" 2>&1 || { echo "unpacked plot: $(cat "$work/plot.out")"; return 1; }
    [ "$(head -c 8 "$work/slow.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
      { echo "plot wrote no PNG"; return 1; }
    loaded_from_root "$root" "$work/ld-plot" tessimar-plot.so || return 1
  fi
  if grep -q 'tessimar-window\.so$' <<<"$modules"; then
    local status=0
    "${env[@]}" LD_DEBUG_OUTPUT="$work/ld-window" timeout 3 "$bin" -platform offscreen \
      >"$work/window.out" 2>&1 || status=$?
    [ "$status" = 124 ] || { echo "unpacked window: status $status: $(cat "$work/window.out")"; return 1; }
    loaded_from_root "$root" "$work/ld-window" tessimar-window.so || return 1
  fi
  return 0
}
