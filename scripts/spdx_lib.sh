#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The licence identifier every source starts with, shared by check_spdx.sh and add_spdx.sh.
# Sourced, not run.
#
# Sources are the tracked C++ files (.cpp .h .hpp .cc, and .h.in templates), CMake files
# (CMakeLists.txt, .cmake) and shell and python scripts (.sh .py, and files without a suffix
# whose first line starts them with sh, bash or python). The identifier is the file's first line,
# in the file's comment style, or its second after a "#!" line (its third when a python file's
# second line declares its encoding, which must stay on line 1 or 2).
spdx_licence=GPL-3.0-or-later

# Prints "STYLE<TAB>PATH" for every source of the git tree at $1, STYLE "//" or "#".
spdx_sources() {
  local root=$1 path first
  git -C "$root" ls-files -z | while IFS= read -r -d '' path; do
    case "${path##*/}" in
      *.cpp | *.h | *.hpp | *.cc | *.h.in) printf '//\t%s\n' "$path" ;;
      CMakeLists.txt | *.cmake | *.sh | *.py) printf '#\t%s\n' "$path" ;;
      *.*) ;;
      *)
        [ -f "$root/$path" ] || continue
        IFS= read -r first <"$root/$path" || true
        if [[ "$first" =~ ^#!.*(/|[[:space:]])(sh|bash|python[0-9.]*)([[:space:]]|$) ]]; then
          printf '#\t%s\n' "$path"
        fi
        ;;
    esac
  done
}

# The identifier's line in a comment style.
spdx_line() {
  printf '%s SPDX-License-Identifier: %s' "$1" "$spdx_licence"
}

# The line number the identifier belongs on in FILE: after a "#!" line and, in a python file,
# after an encoding declaration that follows it or stands first.
spdx_line_number() {
  local file=$1 n=1 first line
  IFS= read -r first <"$file" || true
  line=$first
  if [[ "$first" == '#!'* ]]; then
    n=2
    line=$(sed -n 2p "$file")
  fi
  if [[ "$file" == *.py || "$first" == '#!'*python* ]] && [[ "$line" =~ ^[[:space:]]*#.*coding[:=] ]]; then
    n=$((n + 1))
  fi
  echo "$n"
}
