#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Adds the licence identifier to every tracked C++, CMake, shell and python source that lacks it,
# on the line scripts/check_spdx.sh looks at (the first, or the one after "#!"). A file that has
# it is left as it is, so running this twice changes nothing the second time. A file that has
# another identifier there is named and left alone (exit status 1).
# Usage: add_spdx.sh [GIT_TREE]   (default: this repository)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=spdx_lib.sh
source "$here/spdx_lib.sh"
root=$(cd "${1:-$here/..}" && git rev-parse --show-toplevel)

# The work is one function, read whole before it runs: this script is among the files it edits.
main() {
  local added=0 conflicts=0 style path file n want have tmp
  while IFS=$'\t' read -r style path; do
    file=$root/$path
    [ -f "$file" ] || continue
    n=$(spdx_line_number "$file")
    want=$(spdx_line "$style")
    have=$(sed -n "${n}p" "$file")
    [ "$have" = "$want" ] && continue
    if [[ "$have" == *SPDX-License-Identifier:* ]]; then
      echo "$path:$n: has \"$have\"; left alone" >&2
      conflicts=$((conflicts + 1))
      continue
    fi
    # Written back into the same file, so that its mode and links stay.
    tmp=$(mktemp)
    awk -v n="$n" -v line="$want" 'NR == n { print line } { print } END { if (NR < n) print line }' "$file" >"$tmp"
    cat "$tmp" >"$file"
    rm -f "$tmp"
    added=$((added + 1))
  done < <(spdx_sources "$root")

  echo "added the licence identifier to $added sources"
  ((conflicts == 0))
}
main "$@"; exit $?
