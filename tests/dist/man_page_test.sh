#!/usr/bin/env bash
# The manual page renders without a warning and covers every command, long
# option and environment variable the binary's help screens show.
#   man_page_test.sh BINARY PAGE
set -uo pipefail
bin=$(realpath "$1")
page=$2
if ! command -v man >/dev/null; then
  echo "man is not installed (scripts/setup test installs man-db)"
  exit 77
fi
# shellcheck source-path=SCRIPTDIR source=help_surface.sh
source "$(dirname "$0")/help_surface.sh"
export LC_ALL=C.UTF-8 MAN_DISABLE_SECCOMP=1
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man --warnings reports:"$'\n'"$warnings"

# Wide enough that no heading or option is broken across lines.
text=$(MANWIDTH=200 man -E UTF-8 -l "$page" 2>/dev/null)
[ -n "$text" ] || fail "the page renders to nothing"

version=$("$bin" --version)
grep -qF "$version" <<<"$text" || fail "the page does not show the version \"$version\""

# Every command has its own heading, "corvanectl policy sign --in INPUT ...",
# indented as a subsection heading is (examples are indented further).
paths=$(help_command_paths)
[ -n "$paths" ] || fail "the binary's help lists no commands"
while read -r path; do
  grep -qE "^ {2,4}corvanectl $path( |\$)" <<<"$text" || fail "no heading for the command \"$path\""
done <<<"$paths"

# Every long option and environment variable, as a whole word.
names=$( (help_long_options; help_environment
          while read -r path; do
            read -r -a words <<<"$path"
            help_long_options "${words[@]}"; help_environment "${words[@]}"
          done <<<"$paths") | sort -u)
while read -r name; do
  grep -qE "(^|[^A-Za-z_-])$name([^A-Za-z_-]|\$)" <<<"$text" || fail "the page never names $name"
done <<<"$names"

exit $((failures > 0))
