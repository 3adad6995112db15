#!/usr/bin/env bash
# The zsh completion loads in zsh (sourced, and autoloaded from fpath by
# compinit) and names every command and long option the binary's help
# screens show.
#   zsh_completion_test.sh BINARY SCRIPT
set -uo pipefail
bin=$(realpath "$1")
script=$(realpath "$2")
if ! command -v zsh >/dev/null; then
  echo "zsh is not installed (scripts/setup installs it)"
  exit 77
fi
# shellcheck source=help_surface.sh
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

# Commands appear as 'name:description' entries, options as '--name=[' (with
# a value), '--name[' (a switch) or '{-n,--name}'[' specs.
paths=$(help_command_paths)
[ -n "$paths" ] || fail "the binary's help lists no commands"
while read -r path; do
  grep -qF "'${path##* }:" "$script" || fail "the command \"$path\" is not offered"
done <<<"$paths"
names=$( (help_long_options
          while read -r path; do
            help_long_options $path
          done <<<"$paths") | sort -u)
while read -r name; do
  grep -qE -- "$name(=?\\[|\\}'\\[)" "$script" || fail "the option $name is not offered"
done <<<"$names"

exit $((failures > 0))
