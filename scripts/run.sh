#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Sets up, builds a Release tree in build/release and starts tessimar with the given arguments.
# Everything the set-up and the build print goes to standard error, so that standard output is
# the program's alone: `bash scripts/run.sh export - | sox -t wav - -n stat` reads the WAV file.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" build >&2
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DTESSIMAR_BUILD_TESTS=OFF >&2
cmake --build "$root/build/release" -j "$(nproc)" >&2
exec "$root/build/release/src/app/tessimar" "$@"
