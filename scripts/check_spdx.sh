#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that every tracked C++, CMake, shell and python source carries the licence identifier
# on its first line (after a "#!" line where there is one):
#   // SPDX-License-Identifier: GPL-3.0-or-later      (C++)
#   # SPDX-License-Identifier: GPL-3.0-or-later       (CMake, shell, python)
# Names each file that does not and exits with 1 then; scripts/add_spdx.sh adds the missing ones.
# Usage: check_spdx.sh [GIT_TREE]   (default: this repository)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=spdx_lib.sh
source "$here/spdx_lib.sh"
root=$(cd "${1:-$here/..}" && git rev-parse --show-toplevel)

checked=0
missing=0
while IFS=$'\t' read -r style path; do
  file=$root/$path
  [ -f "$file" ] || continue
  checked=$((checked + 1))
  n=$(spdx_line_number "$file")
  if [ "$(sed -n "${n}p" "$file")" != "$(spdx_line "$style")" ]; then
    echo "$path:$n: no \"$(spdx_line "$style")\""
    missing=$((missing + 1))
  fi
done < <(spdx_sources "$root")

if ((missing > 0)); then
  echo "$missing of $checked sources lack the licence identifier (bash scripts/add_spdx.sh adds it)" >&2
  exit 1
fi
echo "$checked sources carry the licence identifier"
