#!/usr/bin/env bash
# Drives the bash completion function with lines split as bash splits them,
# and checks that it offers the commands and options the binary's help
# screens show, no more and no fewer.
#   bash_completion_test.sh BINARY SCRIPT
set -uo pipefail
bin=$(realpath "$1")
script=$(realpath "$2")
# shellcheck source-path=SCRIPTDIR source=help_surface.sh
source "$(dirname "$0")/help_surface.sh"
# shellcheck source=/dev/null
source "$script" || { echo "FAIL: $script does not load"; exit 1; }
export LC_ALL=C
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir keys
touch key.hex keys-note.txt template.json

# The completions of a line, sorted, on one line. The words are the line as
# bash splits it ("=" and ":" are words of their own); the last is the one
# being completed.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _corvanectl corvanectl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd ' '
}

expect() {
  local expected=$1
  shift
  local got
  got=$(complete_words "$@")
  [ "$got" = "$expected" ] || fail "[$*]: expected [$expected], got [$got]"
}

files="key.hex keys keys-note.txt template.json"
commands="graph instance keygen lint policy public-key run sign simulate validate verify"
#      expected                                   the line
expect "$commands"                                corvanectl ""
expect "sign simulate"                            corvanectl si
expect "$commands"                                corvanectl --json ""
expect "$commands"                                corvanectl --passphrase secret ""
expect "$commands"                                corvanectl --passphrase = secret ""
expect "--help --json --passphrase --version"     corvanectl -
expect "eval keygen list-trust sign test trust-key" corvanectl policy ""
expect "trust-key"                                corvanectl policy tr
expect "eval keygen list-trust sign test trust-key" corvanectl --json policy ""
expect "--help --json --passphrase"               corvanectl policy -
expect "--add --add-file --help --json --passphrase --trust-store" corvanectl policy trust-key --
expect "--fact --force --help --json --passphrase --policy-service-pin --policy-service-run-tests --policy-service-scope --policy-service-token --policy-service-url --publisher-key --publisher-trust-store --ruleset --save --title --trust-store" \
                                                  corvanectl run --
expect "--policy-service-pin --policy-service-run-tests --policy-service-scope --policy-service-token --policy-service-url" \
                                                  corvanectl run template.json --policy
expect "--publisher-key --publisher-trust-store"  corvanectl run template.json --pub
expect "--help --json --key-file --passphrase --trust-store" corvanectl verify --
expect "--help --json --passphrase --public-out"  corvanectl keygen key.hex --
expect "--help --json --passphrase --ruleset"     corvanectl lint template.json --
expect "$files"                                   corvanectl lint template.json --ruleset ""
expect "$files"                                   corvanectl validate ""
expect "template.json"                            corvanectl simulate t
expect "template.json"                            corvanectl graph t
expect "$files"                                   corvanectl simulate template.json --ruleset ""
expect ""                                         corvanectl simulate template.json --fact ""
expect ""                                         corvanectl validate template.json ""
expect "$files"                                   corvanectl keygen ""
expect "$files"                                   corvanectl keygen key.hex --public-out ""
expect "$files"                                   corvanectl public-key ""
expect ""                                         corvanectl public-key key.hex ""
expect "$files"                                   corvanectl verify template.json --trust-store ""
expect "key.hex keys keys-note.txt"               corvanectl sign template.json --key-file k
expect "key.hex keys keys-note.txt"               corvanectl sign template.json --key-file = k
expect "$files"                                   corvanectl sign template.json --key-file =
expect "$files"                                   corvanectl sign --out x.json --key-file key.hex ""
expect ""                                         corvanectl sign --out x.json template.json ""
expect "$files"                                   corvanectl run --publisher-key ""
expect "$files"                                   corvanectl run --publisher-trust-store ""
expect "$files"                                   corvanectl run template.json --policy-service-pin ""
expect "$files"                                   corvanectl run template.json --ruleset ""
expect "$files"                                   corvanectl run template.json --trust-store ""
expect "$files"                                   corvanectl policy sign --in ""
expect "$files"                                   corvanectl policy sign --signing-key ""
expect "$files"                                   corvanectl policy list-trust --trust-store ""
expect ""                                         corvanectl run template.json --title ""
expect ""                                         corvanectl run template.json --fact ""
expect ""                                         corvanectl run template.json --fact region = ""
expect ""                                         corvanectl run template.json --policy-service-url ""
expect ""                                         corvanectl run template.json --policy-service-url http : //h : ""
expect ""                                         corvanectl run template.json --policy-service-scope ""
expect ""                                         corvanectl run template.json --policy-service-token ""
expect ""                                         corvanectl policy trust-key --add ""
expect ""                                         corvanectl --passphrase ""
expect ""                                         corvanectl policy keygen --passphrase = ""
# A value of a free-text option is skipped, so the template is still due.
expect "$files"                                   corvanectl run --fact region = eu ""
expect "$files"                                   corvanectl run --policy-service-url http : //127.0.0.1 : 8090 ""
expect "$files"                                   corvanectl run --title "a" --json ""
expect ""                                         corvanectl policy trust-key ""
# policy eval takes the ruleset, policy test the ruleset and then the cases.
expect "$files"                                   corvanectl policy eval ""
expect ""                                         corvanectl policy eval --action ""
expect "$files"                                   corvanectl policy eval --fact region = eu ""
expect "$files"                                   corvanectl policy test template.json ""
expect ""                                         corvanectl policy test template.json template.json ""
# An instance command takes the instance file, then an id that is no path.
expect "approve cancel complete fire-timer reject show verify" corvanectl instance ""
expect "$files"                                   corvanectl instance approve ""
expect ""                                         corvanectl instance approve run.json ""
expect ""                                         corvanectl instance approve run.json --by ""
expect "$files"                                   corvanectl instance approve run.json --template ""
expect "$files"                                   corvanectl run template.json --save ""

# The same surface as the help screens: the commands of each level, the
# options of each command with the global ones, and a kind (file or text) for
# every option that takes a value.
sorted() { tr ' ' '\n' | grep -v '^$' | sort -u | paste -sd ' '; }
paths=$(help_command_paths)
[ -n "$paths" ] || fail "the binary's help lists no commands"
global=$(help_long_options | grep -v -- '--version' | paste -sd ' ')
expect "$(help_subcommands | sorted)" corvanectl ""
expect "$(help_long_options | sorted)" corvanectl --
while read -r path; do
  read -r -a words <<<"$path"
  subcommands=$(help_subcommands "${words[@]}" | sorted)
  if [ -n "$subcommands" ]; then
    expect "$subcommands" corvanectl "${words[@]}" ""
  fi
  expect "$( (help_long_options "${words[@]}"; echo "$global") | sorted)" corvanectl "${words[@]}" --
  for option in $(help_value_options "${words[@]}"); do
    kind=$(_corvanectl_option_value "$option")
    [ -n "$kind" ] || fail "$path $option takes a value the completion does not know the kind of"
  done
done <<<"$paths"
for option in $(help_value_options); do
  [ -n "$(_corvanectl_option_value "$option")" ] || fail "$option takes a value the completion does not know the kind of"
done

exit $((failures > 0))
