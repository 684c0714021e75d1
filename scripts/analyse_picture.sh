#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Remakes docs/analyse-sweep.png, the picture `tessimar analyse -o` draws of a synchronized sweep
# played through a device made by sox: a 100 Hz highpass, 3 dB more at 1 kHz, 6 dB down, sox's
# overdrive for harmonics and 12.3 ms of delay.
# Usage: scripts/analyse_picture.sh BUILD_DIR [OUT.png]   (Debian: sox)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:?usage: analyse_picture.sh BUILD_DIR [OUT.png]}" && pwd)
out=$(realpath -m "${2:-$root/docs/analyse-sweep.png}")
cmake --build "$build" --target tessimar
tessimar=$build/src/app/tessimar
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# In the work folder, so that the picture's title names the files alone.
cd "$work"
"$tessimar" export sweep.wav --signal sync-sweep --range wide --sweep-seconds 5 --lead-in 0.2 \
  --left-level 6 --rate 48000 --format s24 --describe
sox -q sweep.wav -b 24 rec.wav highpass 100 equalizer 1000 1q 3 gain -6 overdrive 2 10 \
  pad 0.0123 0.3
"$tessimar" analyse rec.wav --reference sweep.wav -o "$out" --size 1000x640 >/dev/null
echo "wrote $out"
