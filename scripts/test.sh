#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up every package the tests need, builds the normal and the sanitizer trees and runs the
# whole suite in both (the sanitizer run leaves out the tests labelled "timing"). The tests start
# their own sound devices (ALSA file device, PulseAudio null sink) and stop them by process id.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)
# Each stage's end is stamped with the seconds since the start, to see where the time goes.
stage() {
  echo "== [${SECONDS}s] $*" >&2
}
"$root/scripts/setup.sh" test
stage "packages checked"

export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# The optimised tree's tests run in three rounds, so that those that wait on the sound device's
# real-time pacing wait side by side instead of one after another, and none of them shares the
# cores with a test that computes:
# 1. every test not labelled "timing", two more than there are cores (many wait on the programs
#    they start; at two a core on a busy machine the plays into the file device in
#    PlayFileDevice were starved into underruns);
# 2. the "timing" tests but the loaded ones, TIMING_JOBS at once (default two a core, at least
#    16): each has a sound server of its own and mostly sleeps, so together they barely load the
#    cores, and the round takes about as long as its longest test. The sanitizer tree builds
#    meanwhile at the lowest priority, in the time they leave idle;
# 3. the "loaded" tests (each loads every core for a minute): together, once that build is done,
#    with nothing else running. They are RUN_SERIAL for a plain ctest, so each runs in a ctest of
#    its own here.
timing_jobs=${TIMING_JOBS:-$((jobs * 2 > 16 ? jobs * 2 : 16))}
test_dir=$root/build/test
asan_dir=$root/build/asan
loaded_tests() {
  local result=0 number pid pids=()
  for number in $(ctest --test-dir "$test_dir" -N -L loaded | sed -n 's/^ *Test *#\([0-9]*\):.*/\1/p'); do
    ctest --test-dir "$test_dir" --output-on-failure --timeout 300 -I "$number,$number" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do
    wait "$pid" || result=1
  done
  return "$result"
}

status=0
# The C++ layout: every tracked file, or with FORMAT_BASE=REV only the files changed since REV.
bash "$root/scripts/check_format.sh" ${FORMAT_BASE:+"$FORMAT_BASE"} || status=1
# Every source names its licence (GPL-3.0-or-later) on its first line.
bash "$root/scripts/check_spdx.sh" || status=1
stage "layout and licence checked"

# Optimised without debug information: the normal tree builds about twice as fast that way.
cmake -S "$root" -B "$test_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG"
cmake --build "$test_dir" -j "$jobs"
stage "optimised tree built"
cmake -S "$root" -B "$asan_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSIMAR_SANITIZE=ON

ctest --test-dir "$test_dir" --output-on-failure -j "$((jobs + 2))" --timeout 300 -LE timing ||
  status=1
stage "optimised tests but the timing ones done"
# Its output is shown once it is done, not in the middle of the tests'.
asan_log=$asan_dir/build.log
{
  built=0
  nice -n 19 cmake --build "$asan_dir" -j "$jobs" >"$asan_log" 2>&1 || built=$?
  stage "sanitizer tree built"
  exit "$built"
} &
asan_build=$!
ctest --test-dir "$test_dir" --output-on-failure -j "$timing_jobs" --timeout 300 -L timing -LE loaded ||
  status=1
stage "timing tests done"
asan_built=0
wait "$asan_build" || asan_built=1
cat "$asan_log"
if ((asan_built != 0)); then
  echo "The sanitizer tree did not build." >&2
  exit 1
fi
loaded_tests || status=1
stage "loaded tests done"

# One more than there are cores: some of them wait on the programs and tools they start.
ctest --test-dir "$asan_dir" --output-on-failure -j "$((jobs + 1))" --timeout 600 -LE timing ||
  status=1
stage "sanitizer tests done"

if ((status != 0)); then
  echo "Some tests failed." >&2
fi
exit "$status"
