#!/usr/bin/env bash
# Remakes docs/window-idle.png, docs/window-running.png and docs/window-test-signal.png from a
# built tree.
# Usage: tests/app/screenshots.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:?usage: screenshots.sh BUILD_DIR}
cmake --build "$build" --target app_window_screenshots
QT_QPA_PLATFORM=offscreen "$build/tests/app/app_window_screenshots" \
  "$root/docs/window-idle.png" "$root/docs/window-running.png" "$root/docs/window-test-signal.png"
