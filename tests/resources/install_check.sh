#!/bin/sh
# Installs the build into a temporary prefix and checks the desktop integration in its XDG
# places: menu entry, hicolor icons, AppStream metainfo, and the program when it is built.
# Usage: install_check.sh <build folder> <appstream id> <check program: 0|1>
set -eu
build=$1
id=$2
with_program=$3
prefix=$(mktemp -d /tmp/tessimar-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

fail=0
need() {
  if [ ! -f "$prefix/$1" ]; then echo "missing: $1"; fail=1; fi
}
need share/applications/tessimar.desktop
need share/metainfo/$id.metainfo.xml
need share/icons/hicolor/scalable/apps/tessimar.svg
for size in 16 32 48 256; do
  need share/icons/hicolor/${size}x${size}/apps/tessimar.png
done
if [ "$with_program" = 1 ]; then
  if [ ! -x "$prefix/bin/tessimar" ]; then echo "missing: bin/tessimar"; fail=1; fi
fi
[ "$fail" = 0 ] || exit 1

desktop-file-validate "$prefix/share/applications/tessimar.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml"

# The metainfo launches the installed entry, and the entry names the installed icon and program.
grep -q "<launchable type=\"desktop-id\">tessimar.desktop</launchable>" \
  "$prefix/share/metainfo/$id.metainfo.xml"
grep -qx "Icon=tessimar" "$prefix/share/applications/tessimar.desktop"
grep -qx "Exec=tessimar" "$prefix/share/applications/tessimar.desktop"
echo "installed and valid"
