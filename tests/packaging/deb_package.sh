#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package of a build tree with cpack, checks it with lintian (no error), unpacks
# it with dpkg-deb -x and runs the unpacked program: export, info, plot (the plot module) and
# devices (the sound module), each module loaded from the unpacked tree's library folder.
# Usage: deb_package.sh <build folder>
set -eu
build=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/tessimar-deb-XXXXXX)
trap 'rm -rf "$work"' EXIT
# shellcheck source=unpacked_program.sh
source "$(dirname "$0")/unpacked_program.sh"

fail() {
  echo "$*"
  exit 1
}

# The package, made from the tree as it is built (no second build); cpack's own staging goes
# into the temporary folder too.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$work/cpack.log")"
debs=("$work"/out/tessimar_*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb: $(ls "$work/out")"
deb=${debs[0]}

# What a Debian package must carry besides the program.
for field in Package Version Architecture Maintainer Depends Section Description; do
  [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "the control file has no $field"
done
[ "$(dpkg-deb -f "$deb" Package)" = tessimar ] || fail "package name: $(dpkg-deb -f "$deb" Package)"
dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "no shared-library dependencies: $(dpkg-deb -f "$deb" Depends)"
contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
for file in ./usr/bin/tessimar ./usr/share/doc/tessimar/copyright ./usr/share/doc/tessimar/changelog.gz \
  ./usr/share/doc/tessimar/README.md ./usr/share/man/man1/tessimar.1.gz \
  ./usr/share/bash-completion/completions/tessimar; do
  grep -qx -- "$file" <<<"$contents" || fail "the package lacks $file"
done
modules=$(grep -E '/tessimar/tessimar-[a-z]+\.so$' <<<"$contents") || fail "the package has no modules"
# The licence is the system's (the copyright file points at it), not a second copy.
! grep -q '/LICENSE$' <<<"$contents" || fail "the package carries its own licence text"
! grep -q '^\./usr/local' <<<"$contents" || fail "the package installs under /usr/local"

# lintian: no error (warnings are printed for the log).
command -v lintian >/dev/null || fail "lintian is not installed (scripts/setup.sh test installs it)"
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || fail "lintian: $(cat "$work/lintian.log")"
grep -E '^[EW]: ' "$work/lintian.log" || true

dpkg-deb -x "$deb" "$work/root"
run_unpacked_program "$work/root" "$work" "$modules"
echo "package $(basename "$deb") built, lintian-clean and runs unpacked"
