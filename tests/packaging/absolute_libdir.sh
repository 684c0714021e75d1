#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A distribution's build: configured with an absolute library folder under /usr
# (-DCMAKE_INSTALL_LIBDIR=/usr/lib64, as some packaging macros pass it), installed with DESTDIR
# into a staging folder, and run from there: the program must find its sound module in
# usr/lib64/tessimar beside it. Only the program and its modules are built, with the first tree's
# build type, flags and window setting; every object whose compile command is the first tree's is
# copied from it (reuse_objects.py), so only what the library folder reaches (the module loader)
# is compiled again.
# Usage: absolute_libdir.sh <source folder> <generator> <first build folder>
set -eu
source_dir=$1
generator=$2
first=$(cd "$3" && pwd)
work=$(mktemp -d /tmp/tessimar-libdir-XXXXXX)
trap 'rm -rf "$work"' EXIT
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=unpacked_program.sh
source "$here/unpacked_program.sh"

jobs=$(nproc)
((jobs <= 4)) || jobs=4
cached() { sed -n "s/^$1:[A-Z]*=//p" "$first/CMakeCache.txt"; }
build_type=$(cached CMAKE_BUILD_TYPE)
type_flags_name=CMAKE_CXX_FLAGS_$(tr '[:lower:]' '[:upper:]' <<<"$build_type")
cmake -S "$source_dir" -B "$work/build" -G "$generator" -DCMAKE_BUILD_TYPE="$build_type" \
  -DCMAKE_CXX_FLAGS="$(cached CMAKE_CXX_FLAGS)" -D"$type_flags_name"="$(cached "$type_flags_name")" \
  -DCMAKE_CXX_COMPILER_LAUNCHER="/usr/bin/python3;$here/reuse_objects.py;$first;$work/build" \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_LIBDIR=/usr/lib64 \
  -DTESSIMAR_BUILD_GUI="$(cached TESSIMAR_BUILD_GUI)" -DTESSIMAR_BUILD_TESTS=OFF >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" -j "$jobs" --target tessimar tessimar_cli_docs >"$work/build.log" 2>&1 ||
  { tail -40 "$work/build.log"; exit 1; }
# An object copied from the first tree is right only when the headers and sources made at build
# time are the same in both trees (the compile commands were compared, not what they include).
# Qt's moc and rcc output is left out: it is made from the shared sources and differs only in the
# relative path by which moc includes a header and in the file times rcc records.
while IFS= read -r made; do
  if [ -f "$first/$made" ] && ! cmp -s "$first/$made" "$work/build/$made"; then
    echo "$made differs from the first tree's: its objects cannot be taken from there"
    exit 1
  fi
done < <(cd "$work/build" && find . \( -name CMakeFiles -o -name '*_autogen' -o -name .rcc \) -prune -o -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.inc' \) -print)
DESTDIR=$work/stage cmake --install "$work/build" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }

module=./usr/lib64/tessimar/tessimar-sound.so
[ -f "$work/stage/$module" ] || { echo "no $module in the staging folder: $(cd "$work/stage" && find . -name '*.so')"; exit 1; }
[ -x "$work/stage/usr/bin/tessimar" ] || { echo "no usr/bin/tessimar in the staging folder"; exit 1; }
modules=$(cd "$work/stage" && find . -name 'tessimar-*.so')
run_unpacked_program "$work/stage" "$work" "$modules"
echo "built with an absolute library folder; the staged program loads its modules:" $modules
