#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Redraws resources/glyphs/*.png and resources/icons/tessimar-*.png from tools/DrawArtwork.cpp.
# Usage: resources/draw-artwork.sh <configured build folder>
set -eu
build=${1:?usage: $0 <configured build folder>}
here=$(cd "$(dirname "$0")" && pwd)
cmake --build "$build" --target tessimar_draw_artwork
QT_QPA_PLATFORM=offscreen "$build/resources/tessimar_draw_artwork" "$here"
