#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Remakes the README's pictures from a built tree: docs/window-idle.png, docs/window-running.png
# and docs/window-test-signal.png (the window on the ALSA file device); docs/signal-window.png
# (View > Signal while a 90-degree slow sweep plays on a private PulseAudio null sink, started
# here and stopped by its pid); docs/plot-slow-sweep.png (`tessimar plot` of a described slow
# sweep with half-octave markers).
# Usage: tests/app/screenshots.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:?usage: screenshots.sh BUILD_DIR}
cmake --build "$build" --target app_window_screenshots tessimar
QT_QPA_PLATFORM=offscreen "$build/tests/app/app_window_screenshots" \
  "$root/docs/window-idle.png" "$root/docs/window-running.png" "$root/docs/window-test-signal.png"

work=$(mktemp -d)
trap 'sh "$root/tests/audio/pulse_sink.sh" stop "$work/server" || true; rm -rf "$work"' EXIT
(
  while IFS='=' read -r name value; do export "$name=$value"; done \
    < <(sh "$root/tests/audio/pulse_sink.sh" start "$work/server" tuned)
  printf 'pcm.!default { type pulse }\nctl.!default { type pulse }\n' > "$work/asound.conf"
  export ALSA_CONFIG_PATH=$work/asound.conf
  QT_QPA_PLATFORM=offscreen "$build/tests/app/app_window_screenshots" \
    --signal "$root/docs/signal-window.png"
)

export SOURCE_DATE_EPOCH=1709942400
"$build/src/app/tessimar" export "$work/slow.wav" --speed slow --range wide --duration 16 \
  --steps 40 --markers --seconds 16 --describe
"$build/src/app/tessimar" plot "$work/slow.wav" -o "$root/docs/plot-slow-sweep.png" --size 1100x700
