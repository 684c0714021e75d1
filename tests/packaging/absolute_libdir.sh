#!/bin/bash
# A distribution's build: configured with an absolute library folder under /usr
# (-DCMAKE_INSTALL_LIBDIR=/usr/lib64, as some packaging macros pass it), installed with DESTDIR
# into a staging folder, and run from there: the program must find its sound module in
# usr/lib64/tessimar beside it. Only the program and what it needs are built, unoptimised and
# without the window, to keep the test short.
# Usage: absolute_libdir.sh <source folder> <generator>
set -eu
source_dir=$1
generator=$2
work=$(mktemp -d /tmp/tessimar-libdir-XXXXXX)
trap 'rm -rf "$work"' EXIT
# shellcheck source=unpacked_program.sh
source "$(dirname "$0")/unpacked_program.sh"

jobs=$(nproc)
((jobs <= 4)) || jobs=4
cmake -S "$source_dir" -B "$work/build" -G "$generator" -DCMAKE_BUILD_TYPE=None \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_LIBDIR=/usr/lib64 \
  -DTESSIMAR_BUILD_GUI=OFF -DTESSIMAR_BUILD_TESTS=OFF >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" -j "$jobs" --target tessimar tessimar_cli_docs >"$work/build.log" 2>&1 ||
  { tail -40 "$work/build.log"; exit 1; }
DESTDIR=$work/stage cmake --install "$work/build" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }

module=./usr/lib64/tessimar/tessimar-sound.so
[ -f "$work/stage/$module" ] || { echo "no $module in the staging folder: $(cd "$work/stage" && find . -name '*.so')"; exit 1; }
[ -x "$work/stage/usr/bin/tessimar" ] || { echo "no usr/bin/tessimar in the staging folder"; exit 1; }
run_unpacked_program "$work/stage" "$work" "$module"
echo "built with an absolute library folder; the staged program loads $module"
