# shellcheck shell=bash disable=SC2154
# The command surface as the binary's own help screens show it, for the tests
# that check the manual page and the completions against it. Source with
# $bin set to the binary.

# The commands directly under a command path (none for the program), one a line.
help_subcommands() {
  "$bin" "$@" --help | awk '/^Subcommands:/ { on = 1; next } /^[^ ]/ { on = 0 }
                            on && /^  [a-z]/ { print $1 }'
}

# Every command path, groups included ("policy", "policy keygen"), one a line.
help_command_paths() {
  local sub
  for sub in $(help_subcommands "$@"); do
    echo "${*:+$* }$sub"
    help_command_paths "$@" "$sub"
  done
}

# The option lines of a command path's help ("-h,--help", "--out OUT REQUIRED").
help_option_lines() {
  "$bin" "$@" --help | awk '/^Options:/ { on = 1; next } /^[^ ]/ { on = 0 }
                            on && /^  -/ { sub(/^  /, ""); print }'
}

# The long options of a command path, one a line.
help_long_options() {
  help_option_lines "$@" | awk '{ print $1 }' | tr ',' '\n' | grep '^--'
}

# The long options of a command path that take a value, one a line.
help_value_options() {
  help_option_lines "$@" | awk '$2 ~ /^[A-Z][A-Z_]*(=|$)/ { print $1 }' | tr ',' '\n' | grep '^--'
}

# The environment variables a command path's options fall back to.
help_environment() {
  "$bin" "$@" --help | grep -o '(Env:[A-Z_]*)' | sed 's/^(Env:\(.*\))$/\1/'
}
