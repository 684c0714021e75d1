#!/usr/bin/env bash
# Sets up every package the tests need, builds the normal and the sanitizer trees and runs the
# whole suite in both (the sanitizer run leaves out the tests labelled "timing"). The tests start
# their own sound devices (ALSA file device, PulseAudio null sink) and stop them by process id.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)
"$root/scripts/setup.sh" test

export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

status=0
# The C++ layout: every tracked file, or with FORMAT_BASE=REV only the files changed since REV.
bash "$root/scripts/check_format.sh" ${FORMAT_BASE:+"$FORMAT_BASE"} || status=1

# Optimised without debug information: the normal tree builds about twice as fast that way.
cmake -S "$root" -B "$root/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG"
cmake --build "$root/build/test" -j "$jobs"
(cd "$root/build/test" && ctest --output-on-failure -j "$jobs" --timeout 300) || status=1

cmake -S "$root" -B "$root/build/asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSIMAR_SANITIZE=ON
cmake --build "$root/build/asan" -j "$jobs"
(cd "$root/build/asan" && ctest --output-on-failure -j "$jobs" --timeout 600 -LE timing) || status=1

if ((status != 0)); then
  echo "Some tests failed." >&2
fi
exit "$status"
