#!/usr/bin/env bash
# Sets up, builds a Release tree in build/release and starts tessimar with the given arguments.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" build
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DTESSIMAR_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build/release" -j "$(nproc)"
exec "$root/build/release/src/app/tessimar" "$@"
