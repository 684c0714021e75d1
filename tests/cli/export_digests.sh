#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pins the bytes of `tessimar export` for a table of settings covering every sweep speed, both
# waveforms, the four channel relations, levels, options and the --seconds rendering. A change
# to the synthesis, the file layout or an option's default shows up here as a changed digest.
# Usage: export_digests.sh TESSIMAR TABLE   (TABLE: "sha256  options" per line; "#" comments)
# Regenerate a line only when a change of the signal is intended.
set -u
TESSIMAR=$(realpath "$1")
TABLE=$2
WORK=$(mktemp -d "${TMPDIR:-/tmp}/tessimar-digests-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
export SOURCE_DATE_EPOCH=1709942400  # fixes the ICRD date in every file
failures=0
cases=0
while read -r want args; do
  [[ -z "$want" || "$want" == \#* ]] && continue
  cases=$((cases + 1))
  rm -f "$WORK/x.wav"
  # shellcheck disable=SC2086  # the options are words on purpose
  if ! "$TESSIMAR" export "$WORK/x.wav" $args 2>"$WORK/err"; then
    echo "FAIL: export $args: $(cat "$WORK/err")" >&2
    failures=$((failures + 1))
    continue
  fi
  got=$(sha256sum <"$WORK/x.wav" | cut -c1-64)
  if [[ "$got" != "$want" ]]; then
    echo "FAIL: export $args: sha256 $got, want $want" >&2
    failures=$((failures + 1))
  fi
done <"$TABLE"
echo "$((cases - failures)) passed, $failures failed"
((failures == 0))
