#!/usr/bin/env bash
# The zsh completion loads in zsh (sourced, and autoloaded from fpath by
# compinit), completes lines typed into an interactive zsh as it should, and
# offers the commands and options the binary's help screens show, no more and
# no fewer.
#   zsh_completion_test.sh BINARY SCRIPT
set -uo pipefail
bin=$(realpath "$1")
script=$(realpath "$2")
if ! command -v zsh >/dev/null; then
  echo "zsh is not installed (scripts/setup test installs it)"
  exit 77
fi
# shellcheck source-path=SCRIPTDIR source=help_surface.sh
source "$(dirname "$0")/help_surface.sh"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$script" "$work/_corvanectl"

# shellcheck disable=SC2016
output=$(HOME=$work zsh -f -c 'autoload -U compinit; compinit -u -d "$HOME/.zcompdump"
                               source "$1"; print -r -- "$_comps[corvanectl]"' zsh "$script" 2>&1)
[ "$output" = "_corvanectl" ] || fail "sourced, the script does not register: $output"
# shellcheck disable=SC2016
output=$(HOME=$work zsh -f -c 'fpath=("$HOME" $fpath); autoload -U compinit
                               compinit -u -d "$HOME/.zcompdump"
                               print -r -- "$_comps[corvanectl]"' 2>&1)
[ "$output" = "_corvanectl" ] || fail "from fpath, compinit does not pick the script up: $output"

# Lines completed in a real zsh: the candidates offered and the line after
# completion, by a table of cases.
mkdir "$work/files" "$work/files/keys"
touch "$work/files/key.hex" "$work/files/keys-note.txt" "$work/files/template.json"
files="key.hex keys keys-note.txt template.json"
commands="graph instance keygen lint policy public-key run sign simulate validate verify"
global="--help --json --passphrase"
lines=() offers=() results=()
case_() {
  lines+=("$1")
  offers+=("$2")
  results+=("$3")
}
#     the line                                       offered                       the line after
case_ "corvanectl "                                  "$commands"                   "corvanectl "
case_ "corvanectl pol"                               "policy"                      "corvanectl policy "
case_ "corvanectl -"                                 "$global --version -V -h"     "corvanectl -"
case_ "corvanectl --json "                           "$commands"                   "corvanectl --json "
case_ "corvanectl policy "                           "eval keygen list-trust sign test trust-key" "corvanectl policy "
case_ "corvanectl --json policy tr"                  "trust-key"                   "corvanectl --json policy trust-key "
case_ "corvanectl run template.json --tit"           "--title"                     "corvanectl run template.json --title="
case_ "corvanectl validate "                         "$files"                      "corvanectl validate "
case_ "corvanectl graph te"                          "template.json"               "corvanectl graph template.json "
case_ "corvanectl simulate template.json --fa"       "--fact"                      "corvanectl simulate template.json --fact="
case_ "corvanectl lint template.json --ruleset te"   "template.json"               "corvanectl lint template.json --ruleset template.json "
case_ "corvanectl sign template.json --key-file k"   "key.hex keys keys-note.txt"  "corvanectl sign template.json --key-file key"
case_ "corvanectl sign template.json --out te"       "template.json"               "corvanectl sign template.json --out template.json "
case_ "corvanectl run --publisher-key key."          "key.hex"                     "corvanectl run --publisher-key key.hex "
case_ "corvanectl run --publisher-trust-store te"    "template.json"               "corvanectl run --publisher-trust-store template.json "
case_ "corvanectl run template.json --policy-service-pin te" "template.json"      "corvanectl run template.json --policy-service-pin template.json "
case_ "corvanectl verify template.json --trust-store te" "template.json"          "corvanectl verify template.json --trust-store template.json "
case_ "corvanectl keygen key.hex --public-out te"    "template.json"               "corvanectl keygen key.hex --public-out template.json "
case_ "corvanectl public-key key."                   "key.hex"                     "corvanectl public-key key.hex "
case_ "corvanectl policy sign --in "                 "$files"                      "corvanectl policy sign --in "
case_ "corvanectl policy test template.json "       "$files"                      "corvanectl policy test template.json "
case_ "corvanectl policy eval --action "            ""                            "corvanectl policy eval --action "
case_ "corvanectl run template.json --title "        ""                            "corvanectl run template.json --title "
case_ "corvanectl run template.json --fact "         ""                            "corvanectl run template.json --fact "
case_ "corvanectl run template.json --policy-service-url " "" "corvanectl run template.json --policy-service-url "
case_ "corvanectl policy trust-key --add "           ""                            "corvanectl policy trust-key --add "
case_ "corvanectl --passphrase "                     ""                            "corvanectl --passphrase "

# The same surface as the help screens: the commands of each level, and the
# options of each command with the global ones.
sorted() { tr ' ' '\n' | grep -v '^$' | LC_ALL=C sort -u | paste -sd ' '; }
paths=$(help_command_paths)
[ -n "$paths" ] || fail "the binary's help lists no commands"
global=$(help_long_options | grep -v -- '--version' | paste -sd ' ')
case_ "corvanectl " "$(help_subcommands | sorted)" "corvanectl "
case_ "corvanectl --" "$(help_long_options | sorted)" "corvanectl --"
while read -r path; do
  read -r -a words <<<"$path"
  subcommands=$(help_subcommands "${words[@]}" | sorted)
  [ -z "$subcommands" ] || case_ "corvanectl $path " "$subcommands" "corvanectl $path "
  case_ "corvanectl $path --" "$( (help_long_options "${words[@]}"; echo "$global") | sorted)" \
        "corvanectl $path --"
done <<<"$paths"

records=$(LC_ALL=C "$(dirname "$0")/zsh_complete.zsh" "$work" "$work/files" "${lines[@]}") ||
  fail "completing in zsh failed"
for i in "${!lines[@]}"; do
  record=$(sed -n "$((i + 1))p" <<<"$records")
  expected="${lines[i]}"$'\t'"${offers[i]}"$'\t'"${results[i]}"
  [ "$record" = "$expected" ] ||
    fail "[${lines[i]}]: expected offered [${offers[i]}], line [${results[i]}]; got [${record//$'\t'/] [}]"
done

exit $((failures > 0))
