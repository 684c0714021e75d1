#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the README's examples as they stand, in order, in a scratch folder, with `tessimar` the
# built program: each must exit with 0 and print no warning (every command of a pipeline too); an
# example that pipes `--seconds S` into `sox ... stat` must come out S seconds long. Sound goes to
# an ALSA null device.
# Usage: readme_examples.sh <README.md> <tessimar program>
set -eu
readme=$1
program=$2
work=$(mktemp -d /tmp/tessimar-readme-XXXXXX)
trap 'rm -rf "$work"' EXIT

# The lines of the first sh block under "## Five examples", each without its trailing comment.
mapfile -t examples < <(awk '/^## Five examples/ { section = 1; next }
  section && /^```sh/ { block = 1; next }
  block && /^```/ { exit }
  block && NF { sub(/[ \t][ \t]+#.*$/, ""); print }' "$readme")
[ ${#examples[@]} = 5 ] || { echo "expected 5 examples under \"## Five examples\", found ${#examples[@]}"; exit 1; }

mkdir -p "$work/bin" "$work/home" "$work/files"
mkdir -m 700 "$work/run"
ln -s "$(cd "$(dirname "$program")" && pwd)/$(basename "$program")" "$work/bin/tessimar"
printf 'pcm.!default { type null }\n' >"$work/asound.conf"

for example in "${examples[@]}"; do
  # Every command's exit status, the pipeline's included.
  (cd "$work/files" && PATH=$work/bin:$PATH HOME=$work/home XDG_RUNTIME_DIR=$work/run \
    ALSA_CONFIG_PATH=$work/asound.conf bash -c "$example"$'\n''echo "${PIPESTATUS[*]}" >"$0"' \
    "$work/status") >"$work/out" 2>"$work/err" || true
  read -r -a statuses <"$work/status"
  # tessimar export - writes a LIST chunk after the samples; a reader that stops at the end of
  # the data (sox) may be gone by then, and export then ends with 1 and no message, as
  # docs/command-line.md says. That alone is let pass where the length is checked below, so the
  # reader is known to have had every sample.
  reader_left=0
  if [ "${statuses[0]}" = 1 ] && [ ${#statuses[@]} -gt 1 ] && [[ "$example" == "tessimar export - "* ]] &&
    [[ "$example" =~ --seconds\ .*\|\ *sox\ .*\ stat ]] && ! grep -q '^tessimar' "$work/err"; then
    statuses[0]=0
    reader_left=1
  fi
  for status in "${statuses[@]}"; do
    [ "$status" = 0 ] || { echo "exit statuses $(cat "$work/status"): $example"; cat "$work/err"; exit 1; }
  done
  if grep -qi 'warning' "$work/err"; then
    echo "a warning from: $example"
    cat "$work/err"
    exit 1
  fi
  if [[ "$example" =~ --seconds\ ([0-9.]+).*\|\ *sox\ .*\ stat ]]; then
    seconds=${BASH_REMATCH[1]}
    length=$(sed -n 's/^Length (seconds): *//p' "$work/err")
    /usr/bin/python3 -c "import sys; sys.exit(abs(float('$length') - float('$seconds')) > 1e-6)" ||
      { echo "sox reads $length s, the example asks for $seconds s: $example"; exit 1; }
  fi
  if [ "$reader_left" = 1 ]; then
    echo "ok (the reader left before the chunk after the samples): $example"
  else
    echo "ok: $example"
  fi
done
