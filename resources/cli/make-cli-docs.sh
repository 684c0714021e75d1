#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the manual page or the bash, zsh or fish completion of `tessimar` from the program's own
# help, so that each lists exactly the commands, options and choices the program takes.
# Usage: make-cli-docs.sh man|bash|zsh|fish TESSIMAR OUT
set -eu
S=$'\x1f'  # field separator of the records (tabs would merge empty fields)
mode=$1
TESSIMAR=$2
out=$3
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tessimar-docs-XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# Help as wide as it comes: each entry and each description on one line.
export COLUMNS=10000
"$TESSIMAR" --help >"$tmp/top"
version=$("$TESSIMAR" --version)
# The commands, from the "Commands:" list: name, then its summary.
awk '/^Commands:/ { on = 1; next } on && /^  [^ ]/ {
  name = $1; sub(/^  [^ ]+ +/, ""); print name "\037" $0 } on && /^$/ { on = 0 }' \
  "$tmp/top" >"$tmp/commands"

# One record per option of each command: command, names ("-q,--quiet"), value ("" for a flag,
# "a|b|c" for a choice), help. CLI11 writes each entry as two blanks, the names and the value
# word, padding to column 30 and the help, which goes on the next line when the names are long.
records() {
  local command=$1
  "$TESSIMAR" "$command" --help | awk -v c="$command" '
    function flush() { if (names != "") print c "\037" names "\037" value "\037" help; names = "" }
    /^(Options|Arguments):/ { section = $1; next }
    section != "" && /^  [^ ]/ {
      flush()
      head = $0; help = ""
      if (length($0) > 30 && substr($0, 29, 2) == "  ") { head = substr($0, 1, 28); help = substr($0, 31) }
      sub(/^ +/, "", head); sub(/ +$/, "", head)
      names = head; value = ""
      if (index(head, " ") > 0) { names = substr(head, 1, index(head, " ") - 1); value = substr(head, index(head, " ") + 1) }
      if (section == "Arguments:") { value = "@positional" }
      next
    }
    section != "" && /^                              [^ ]/ { sub(/^ +/, ""); help = help (help == "" ? "" : " ") $0; next }
    /^$/ { flush() }
    END { flush() }'
}
: >"$tmp/options"
while IFS=$S read -r name summary; do
  records "$name" >>"$tmp/options"
  "$TESSIMAR" "$name" --help | head -1 >"$tmp/about-$name"
done <"$tmp/commands"
commands=$(cut -d"$S" -f1 "$tmp/commands" | tr '\n' ' ')
ncommands=$(wc -l <"$tmp/commands")

# roff text: backslashes doubled, dashes as minus signs, a leading dot or quote made harmless.
roff() { sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^[.']/\\\\\&&/"; }

man_page() {
  echo ".TH TESSIMAR 1 \"\" \"$version\" \"User Commands\""
  echo ".SH NAME"
  echo "tessimar \\- audio test-signal generator: sweeps, tones, noise and impulses, played or written to a WAV file"
  echo ".SH SYNOPSIS"
  echo ".B tessimar"
  echo ".RI [ qt-options ]"
  while IFS=$S read -r name summary; do
    echo ".br"
    echo ".B tessimar $name"
    if grep -q "^$name${S}[^${S}]*${S}@positional" "$tmp/options"; then
      grep "^$name${S}[^${S}]*${S}@positional" "$tmp/options" | cut -d"$S" -f2 | sed 's/^/.I /'
    fi
    echo ".RI [ options ]"
  done <"$tmp/commands"
  echo ".br"
  echo ".B tessimar"
  echo ".BR \\-V \" | \" \\-h"
  echo ".SH DESCRIPTION"
  head -1 "$tmp/top" | roff
  echo ".PP"
  echo "Any other first word must be a command, \\fB\\-h\\fR or \\fB\\-V\\fR: a mistyped one is refused"
  echo "with exit status 2, naming the word meant when one is close."
  echo ".SH COMMANDS"
  while IFS=$S read -r name summary; do
    echo ".SS \"tessimar $name\""
    roff <"$tmp/about-$name"
    grep "^$name${S}[^${S}]*${S}@positional" "$tmp/options" | while IFS=$S read -r c names value help; do
      echo ".TP"
      echo ".I $names"
      echo "$help" | roff
    done
    # Options only this command takes.
    grep "^$name${S}" "$tmp/options" | grep -v "${S}@positional${S}" | while IFS=$S read -r c names value help; do
      [ "$(grep -c "${S}$names${S}" "$tmp/options")" -lt "$ncommands" ] || continue
      entry "$names" "$value" "$help"
    done
  done <"$tmp/commands"
  echo ".SH OPTIONS"
  echo "Every command takes these options."
  first=$(head -1 "$tmp/commands" | cut -d"$S" -f1)
  grep "^$first${S}" "$tmp/options" | grep -v "${S}@positional${S}" | while IFS=$S read -r c names value help; do
    [ "$(grep -c "${S}$names${S}" "$tmp/options")" -eq "$ncommands" ] || continue
    entry "$names" "$value" "$help"
  done
  cat <<'TEXT'
.SH EXIT STATUS
.TP
.B 0
done: the file written, the run ended as asked, or the help or version shown
.TP
.B 1
the file could not be written, the sound device could not be opened or failed, or there is no
display for the window (the reason is printed on standard error)
.TP
.B 2
bad usage: one line on standard error naming the option or word and, when one is close, the
word meant
.TP
.B 130, 143
.B play
stopped by Ctrl\-C (SIGINT) or SIGTERM
.SH EXAMPLES
.nf
tessimar export sweep.wav
tessimar export slow.wav \-\-speed slow \-\-range wide \-\-duration 120
tessimar export noise.wav \-\-speed white \-\-seed 7 \-\-left\-level 10
tessimar export loop.wav \-\-speed slow\-loop \-\-duration 20 \-\-seconds 60
tessimar play \-\-speed no\-sweep \-\-f1 1000 \-\-left\-level 0 \-\-seconds 10
tessimar play \-\-speed manual \-\-range lf \-\-sweep linear
.fi
.SH FILES
.TP
.I ~/.config/Quillmoor/Tessimar.conf
the window's settings; the command line never reads or writes them
.SH SEE ALSO
.BR sox (1),
.BR aplay (1)
TEXT
}

entry() {
  local names=$1 value=$2 help=$3
  echo ".TP"
  local shown
  shown=$(echo "$names" | sed -e 's/-/\\-/g' -e 's/,/, /g')
  if [ -n "$value" ]; then
    echo ".BI \"$shown\" \" $(echo "$value" | sed 's/-/\\-/g')\""
  else
    echo ".B \"$shown\""
  fi
  echo "$help" | roff
}

# What a value completes to, from its word in the help: "words a b c" for a choice of
# lower-case words ("s16|s24|f32"), "device" for --device (the output ids `tessimar devices`
# lists), "input" for --input (the input ids `tessimar devices --inputs` lists),
# "file" for a file to write (OUT.png, INVERSE), "none" for anything else (numbers, lists and
# placeholders such as LO-HI|NAME).
value_kind() {
  local names=$1 value=$2
  if [ "$names" = --device ]; then
    echo device
  elif [ "$names" = --input ]; then
    echo input
  elif [[ "$value" == *.png || "$value" == INVERSE || "$value" == FILE ]]; then
    echo file
  elif [[ "$value" == *"|"* && "$value" =~ ^[a-z0-9|-]+$ ]]; then
    echo "words ${value//|/ }"
  else
    echo none
  fi
}

# The help's first clause, for the one-line descriptions of zsh and fish: up to the first ";",
# ":" or "(", at most 60 characters (cut at a blank).
short_help() {
  local text=${1%%[;:(]*}
  text=${text%% }
  if [ ${#text} -gt 60 ]; then
    text=${text:0:60}
    text="${text% *}..."
  fi
  printf '%s' "$text"
}

bash_completion() {
  cat <<TEXT
# bash completion for tessimar, made from its own help ($version).
# The output ids that \`tessimar devices\` lists (its lines but the inputs'), and the input ids
# of \`tessimar devices --inputs\`, asked of the program being completed, within 2 s.
_tessimar_device_ids() {
  timeout 2 "\$1" devices 2>/dev/null | awk -F'\t' '\$4 !~ /^input/ { print substr(\$1, 3) }'
}
_tessimar_input_ids() {
  timeout 2 "\$1" devices --inputs 2>/dev/null | cut -f1 | cut -c3-
}
_tessimar() {
  # The words as typed, split at blanks: bash's own words break at colons too, and a device id
  # has one ("jack:system"). Without a line (a caller that sets only COMP_WORDS), bash's words.
  local -a words=("\${COMP_WORDS[@]:0:COMP_CWORD+1}")
  if [[ -n \${COMP_LINE-} ]]; then
    local line=\${COMP_LINE:0:COMP_POINT}
    read -ra words <<<"\$line"
    [[ \$line == *[[:blank:]] ]] && words+=("")
  fi
  local cword=\$((\${#words[@]} - 1))
  local cur=\${words[cword]} prev=\${words[cword - 1]}
  if ((cword == 1)); then
    COMPREPLY=(\$(compgen -W "$commands-h --help -V --version" -- "\$cur"))
    return
  fi
  local options="" file=""
  case "\${words[1]} \$prev" in
TEXT
  while IFS=$S read -r c names value help; do
    [ -n "$value" ] && [ "$value" != "@positional" ] || continue
    local pattern kind
    pattern=$(echo "$names" | tr ',' '\n' | sed "s/^/\"$c /; s/\$/\"/" | paste -sd'|')
    kind=$(value_kind "$names" "$value")
    case "$kind" in
      words*) echo "    $pattern) COMPREPLY=(\$(compgen -W \"${kind#words }\" -- \"\$cur\")); return ;;" ;;
      device | input)
        echo "    $pattern)"
        echo "      local IFS=\$'\\n'"
        echo "      COMPREPLY=(\$(compgen -W \"\$(_tessimar_${kind}_ids \"\${words[0]}\")\" -- \"\$cur\"))"
        echo "      # bash replaces only what follows the word's last colon."
        echo "      [[ \$cur == *:* ]] && COMPREPLY=(\"\${COMPREPLY[@]#\"\${cur%:*}:\"}\")"
        echo "      return ;;"
        ;;
      file) echo "    $pattern) compopt -o filenames 2>/dev/null; COMPREPLY=(\$(compgen -f -- \"\$cur\")); return ;;" ;;
      *) echo "    $pattern) COMPREPLY=(); return ;;" ;;
    esac
  done <"$tmp/options"
  echo "  esac"
  echo "  case \${words[1]} in"
  while IFS=$S read -r name summary; do
    local words
    words=$(grep "^$name${S}" "$tmp/options" | grep -v "${S}@positional${S}" | cut -d"$S" -f2 | tr ',' ' ' | tr '\n' ' ')
    local positional=""
    grep -q "^$name${S}[^${S}]*${S}@positional" "$tmp/options" && positional=" file=1"
    echo "    $name) options=\"${words% }\";$positional ;;"
  done <"$tmp/commands"
  cat <<'TEXT'
    *) return ;;
  esac
  if [[ $cur == -* || -z $file ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
  else
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}
complete -F _tessimar tessimar
TEXT
}

# Text inside a zsh single-quoted _arguments description: brackets and backslashes escaped, then
# quotes closed and reopened around a quote (after, so that its backslash stays one).
zsh_text() { printf '%s' "$1" | sed -e 's/[][\\]/\\&/g' -e "s/'/'\\\\''/g"; }

zsh_completion() {
  cat <<TEXT
#compdef tessimar
# zsh completion for tessimar, made from its own help ($version).
# The output ids that \`tessimar devices\` lists (its lines but the inputs'), and the input ids
# of \`tessimar devices --inputs\`, asked of the program being completed, within 2 s.
_tessimar_device_ids() {
  local -a ids
  ids=(\${(f)"\$(timeout 2 \${~words[1]} devices 2>/dev/null | awk -F'\t' '\$4 !~ /^input/ { print substr(\$1, 3) }')"})
  compadd -a ids
}
_tessimar_input_ids() {
  local -a ids
  ids=(\${(f)"\$(timeout 2 \${~words[1]} devices --inputs 2>/dev/null | cut -f1 | cut -c3-)"})
  compadd -a ids
}
_tessimar() {
  local -a commands
  commands=(
TEXT
  while IFS=$S read -r name summary; do
    echo "    '$name:$(zsh_text "$(short_help "$summary")")'"
  done <"$tmp/commands"
  cat <<'TEXT'
  )
  if ((CURRENT == 2)); then
    _describe -t commands command commands
    compadd -- -h --help -V --version
    return
  fi
  local command=$words[2]
  # The command's own words, its name in the program's place.
  words=("$words[1]" "${(@)words[3,-1]}")
  ((CURRENT--))
  case $command in
TEXT
  while IFS=$S read -r name summary; do
    echo "    $name)"
    echo "      _arguments -s -S \\"
    grep "^$name${S}" "$tmp/options" | while IFS=$S read -r c names value help; do
      local desc kind action
      desc=$(zsh_text "$(short_help "$help")")
      if [ "$value" = "@positional" ]; then
        echo "        '1:$names:_files' \\"
        continue
      fi
      local exclusive="" forms=""
      IFS=',' read -ra all <<<"$names"
      for n in "${all[@]}"; do exclusive+="${exclusive:+ }$n"; done
      if [ -z "$value" ]; then
        if [ ${#all[@]} -gt 1 ]; then
          echo "        '($exclusive)'{$(IFS=,; echo "${all[*]}")}'[$desc]' \\"
        else
          echo "        '$names[$desc]' \\"
        fi
        continue
      fi
      kind=$(value_kind "$names" "$value")
      case "$kind" in
        words*) action="(${kind#words })" ;;
        device) action="_tessimar_device_ids" ;;
        input) action="_tessimar_input_ids" ;;
        file) action="_files" ;;
        *) action=" " ;;
      esac
      # The value's heading in the menu: the option's name for a choice, else the value word.
      local message
      message=$(zsh_text "$value")
      [[ $kind == words* ]] && message=${all[-1]#--}
      for n in "${all[@]}"; do
        if [[ $n == --* ]]; then forms+="${forms:+,}$n="; else forms+="${forms:+,}$n+"; fi
      done
      if [ ${#all[@]} -gt 1 ]; then
        echo "        '($exclusive)'{$forms}'[$desc]:$message:$action' \\"
      else
        echo "        '$forms[$desc]:$message:$action' \\"
      fi
    done
    echo "        ;;"
  done <"$tmp/commands"
  cat <<'TEXT'
  esac
}
_tessimar "$@"
TEXT
}

# Text inside a fish single-quoted string.
fish_text() { printf '%s' "$1" | sed -e 's/\\/\\\\/g' -e "s/'/\\\\'/g"; }

fish_completion() {
  cat <<TEXT
# fish completion for tessimar, made from its own help ($version).
# The output ids that \`tessimar devices\` lists (its lines but the inputs'), and the input ids
# of \`tessimar devices --inputs\`, asked of the program being completed, within 2 s.
function __tessimar_device_ids
    timeout 2 (commandline -opc)[1] devices 2>/dev/null | awk -F'\t' '\$4 !~ /^input/ { print substr(\$1, 3) }'
end
function __tessimar_input_ids
    timeout 2 (commandline -opc)[1] devices --inputs 2>/dev/null | cut -f1 | cut -c3-
end
complete -c tessimar -f
complete -c tessimar -n __fish_use_subcommand -s h -l help -d 'show this help and exit'
complete -c tessimar -n __fish_use_subcommand -s V -l version -d 'show the version and exit'
TEXT
  while IFS=$S read -r name summary; do
    echo "complete -c tessimar -n __fish_use_subcommand -a $name -d '$(fish_text "$(short_help "$summary")")'"
  done <"$tmp/commands"
  while IFS=$S read -r c names value help; do
    local when="-n '__fish_seen_subcommand_from $c'"
    if [ "$value" = "@positional" ]; then
      echo "complete -c tessimar $when -F"
      continue
    fi
    local flags=""
    IFS=',' read -ra all <<<"$names"
    for n in "${all[@]}"; do
      if [[ $n == --* ]]; then flags+=" -l ${n#--}"; else flags+=" -s ${n#-}"; fi
    done
    local extra=""
    if [ -n "$value" ]; then
      local kind
      kind=$(value_kind "$names" "$value")
      case "$kind" in
        words*) extra=" -x -a '${kind#words }'" ;;
        device) extra=" -x -a '(__tessimar_device_ids)'" ;;
        input) extra=" -x -a '(__tessimar_input_ids)'" ;;
        file) extra=" -r -F" ;;
        *) extra=" -x" ;;
      esac
    fi
    echo "complete -c tessimar $when$flags$extra -d '$(fish_text "$(short_help "$help")")'"
  done <"$tmp/options"
}

case "$mode" in
  man) man_page >"$tmp/out" ;;
  bash) bash_completion >"$tmp/out" ;;
  zsh) zsh_completion >"$tmp/out" ;;
  fish) fish_completion >"$tmp/out" ;;
  *) echo "unknown mode $mode" >&2; exit 2 ;;
esac
mv "$tmp/out" "$out"
