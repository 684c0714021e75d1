#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary prefix and checks the desktop integration in its XDG
# places: menu entry (named after the AppStream id), hicolor icons, AppStream metainfo, the
# licence, README and changes in share/doc/tessimar, and the program when it is built: the
# program, its window and sound modules, the manual page and the bash completion.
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
need share/applications/$id.desktop
need share/metainfo/$id.metainfo.xml
need share/icons/hicolor/scalable/apps/tessimar.svg
for size in 16 32 48 256; do
  need share/icons/hicolor/${size}x${size}/apps/tessimar.png
done
for doc in LICENSE README.md CHANGELOG.md docs/command-line.md docs/window-idle.png; do
  need share/doc/tessimar/$doc
done
if [ "$with_program" = 1 ]; then
  if [ ! -x "$prefix/bin/tessimar" ]; then echo "missing: bin/tessimar"; fail=1; fi
  need share/man/man1/tessimar.1
  need share/bash-completion/completions/tessimar
  for module in tessimar-window.so tessimar-sound.so tessimar-portaudio.so; do
    [ -n "$(find "$prefix" -name $module)" ] || { echo "missing: $module"; fail=1; }
  done
fi
[ "$fail" = 0 ] || exit 1

desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
desktop-file-validate "$desktop"
# Pedantic, and no warning or error; only the notes on the id's form (its capital letter, its
# "example" domain) may remain.
report=$(appstreamcli validate --pedantic --no-net "$metainfo" 2>&1) || { echo "$report"; exit 1; }
if echo "$report" | grep -E '^[A-Z]: ' | grep -vE '^[IP]: [^ ]+ cid-(maybe-not-rdns|contains-uppercase-letter)'; then
  echo "appstreamcli has more to say: $report"
  exit 1
fi

# The metainfo launches the installed entry, shows the README's screenshots, has a release and
# names the licence; the entry names the installed icon and program.
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo"
for shot in window-idle window-running; do
  grep -q "<image>https://.*/$shot.png</image>" "$metainfo" || { echo "no screenshot $shot"; exit 1; }
  grep -q "($(echo "docs/$shot.png" | sed 's/[./]/\\&/g'))" "$(dirname "$0")/../../README.md" ||
    { echo "docs/$shot.png is not the README's"; exit 1; }
done
# Every screenshot is one of the pictures in docs/.
for shot in $(sed -n 's|.*<image>https://.*/\([^/]*\.png\)</image>.*|\1|p' "$metainfo"); do
  [ -f "$(dirname "$0")/../../docs/$shot" ] || { echo "screenshot $shot is not in docs/"; exit 1; }
done
grep -q "<release version=" "$metainfo"
grep -q "<project_license>GPL-3.0-or-later</project_license>" "$metainfo" || { echo "no project_license"; exit 1; }
cmp -s "$prefix/share/doc/tessimar/LICENSE" "$(dirname "$0")/../../LICENSE" || { echo "LICENSE not installed as it is"; exit 1; }
grep -qx "Icon=tessimar" "$desktop"
grep -qx "Exec=tessimar" "$desktop"

if [ "$with_program" = 1 ]; then
  bin=$prefix/bin/tessimar
  # The manual page renders without a complaint and names every command and every option of
  # each command's help.
  man1=$prefix/share/man/man1/tessimar.1
  groff -man -ww -z "$man1" 2>&1 | grep . && { echo "groff complains about the manual page"; exit 1; }
  page=$(MANWIDTH=200 man -l "$man1" 2>/dev/null)
  subs=$("$bin" --help | awk '/^Commands:/ { on = 1; next } on && /^  [^ ]/ { print $1 }')
  [ -n "$subs" ] || { echo "no commands in tessimar --help"; exit 1; }
  for sub in $subs; do
    grep -q "tessimar $sub" <<<"$page" || { echo "manual page lacks $sub"; exit 1; }
    for opt in $("$bin" $sub --help | grep -oE '^  -[^ ]+' | tr ',' ' '); do
      grep -qe "$opt" <<<"$page" || { echo "manual page lacks $sub $opt"; exit 1; }
    done
  done
  for section in "EXIT STATUS" EXAMPLES; do
    grep -q "^$section" <<<"$page" || { echo "manual page lacks $section"; exit 1; }
  done
  # The completion, as bash runs it: commands, options, a choice's words, and files for FILE.
  complete_words() {
    bash -c '. "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _tessimar
             printf "%s\n" "${COMPREPLY[@]}"' _ "$prefix/share/bash-completion/completions/tessimar" "$@"
  }
  [ "$(complete_words tessimar ex)" = export ] || { echo "completion of ex: $(complete_words tessimar ex)"; exit 1; }
  [ "$(complete_words tessimar play --ran)" = --range ] || { echo "completion of --ran"; exit 1; }
  [ "$(complete_words tessimar export x.wav --channels i | tr '\n' ' ')" = "in-phase independent " ] ||
    { echo "completion of --channels i"; exit 1; }
  [ "$(complete_words tessimar play --speed slow | tr '\n' ' ')" = "slow slow-loop " ] ||
    { echo "completion of --speed slow"; exit 1; }
  (cd "$prefix/share" && [ "$(complete_words tessimar export ma)" = man ]) ||
    { echo "completion of FILE"; exit 1; }
  # The installed program finds its sound module (the module beside the window's) ...
  mkdir -p "$prefix/home"
  [ "$(dirname "$(find "$prefix" -name tessimar-sound.so)")" = "$(dirname "$(find "$prefix" -name tessimar-window.so)")" ] ||
    { echo "the sound module is not installed beside the window module"; exit 1; }
  # (ALSA: one null device, so that no system plugin is probed, loaded and unloaded.)
  printf 'pcm.!default { type null }\n' >"$prefix/asound.conf"
  HOME=$prefix/home ALSA_CONFIG_PATH=$prefix/asound.conf "$bin" devices --json >"$prefix/devices.out" 2>&1 ||
    { echo "installed devices: $(cat "$prefix/devices.out")"; exit 1; }
  # ... and its window module: the window stays up until it is stopped.
  status=0
  HOME=$prefix/home XDG_CONFIG_HOME=$prefix/home/.config timeout 3 "$bin" -platform offscreen \
    >"$prefix/window.out" 2>&1 || status=$?
  [ "$status" = 124 ] || { echo "installed window: status $status: $(cat "$prefix/window.out")"; exit 1; }
fi
echo "installed and valid"
