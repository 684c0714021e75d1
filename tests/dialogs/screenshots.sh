#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Redraws docs/phase-step-dialog.png, docs/about-box.png and docs/signal-parameters-dialog.png
# under the offscreen platform.
# Usage: tests/dialogs/screenshots.sh <configured build folder>
set -eu
build=${1:?usage: $0 <configured build folder>}
top=$(cd "$(dirname "$0")/../.." && pwd)
cmake --build "$build" --target dialog_screenshots
QT_QPA_PLATFORM=offscreen "$build/tests/dialogs/screenshot/tessimar" "$top/docs"
