#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the C++ layout with clang-format (the project's .clang-format). Usage:
#   check_format.sh           every tracked .cpp and .h file
#   check_format.sh BASE      only the files changed since the commit BASE
# Prints each file that differs from its formatted form and exits 1 if there is one; run
# `clang-format -i FILE` to fix a file.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
if (($# > 0)); then
  mapfile -t files < <(git diff --name-only --diff-filter=ACMR "$1" -- '*.cpp' '*.h')
else
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
fi
bad=0
# One clang-format for all the files (its start costs more than a file); only when that finds a
# difference is each file checked alone, to name the ones that differ.
if ((${#files[@]} > 0)) && ! clang-format --dry-run --Werror "${files[@]}" >/dev/null 2>&1; then
  for f in "${files[@]}"; do
    if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then
      echo "not formatted: $f" >&2
      bad=1
    fi
  done
fi
if ((bad == 0)); then
  echo "format: ${#files[@]} files checked, all formatted"
fi
exit "$bad"
