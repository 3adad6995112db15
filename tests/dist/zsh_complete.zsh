#!/usr/bin/env zsh
# Completes lines in a real interactive zsh, driven through a pseudo-terminal,
# with the completion function in FUNCTION_DIR on its fpath, from WORK_DIR.
# For each line it prints one record: the line, the candidates offered (sorted,
# space-separated) and the line after completion, separated by tabs.
#   zsh_complete.zsh FUNCTION_DIR WORK_DIR LINE...
zmodload zsh/zpty || exit 1
function_dir=$1 work_dir=$2
shift 2
state=$(mktemp -d) || exit 1
trap 'zpty -d shell 2>/dev/null; rm -rf $state' EXIT

# Inside the shell: every candidate handed to compadd is also written to
# $state/offered, and Ctrl-X writes the line out and clears it.
cat > $state/setup.zsh <<SETUP
PS1='> '
fpath=(${(q)function_dir} \$fpath)
autoload -U compinit
compinit -u -d ${(q)state}/zcompdump
compadd() {
  # Calls that only collect matches add nothing to record.
  if (( \${@[(I)-[OAD]*]} )); then builtin compadd "\$@"; return; fi
  local -a offered
  builtin compadd -O offered "\$@"
  print -rl -- \$offered >> ${(q)state}/offered
  builtin compadd "\$@"
}
write-line() { print -r -- "\$BUFFER" > ${(q)state}/line; BUFFER=; }
zle -N write-line
bindkey '^X' write-line
cd ${(q)work_dir}
SETUP

# Reads what the shell prints until it holds $1; gives up after 60 s, so a
# broken completion fails the test instead of hanging it.
await() {
  local seen= more i
  for i in {1..1200}; do
    while zpty -r -t shell more; do seen+=$more; done
    [[ $seen == *$1* ]] && return 0
    sleep 0.05
  done
  print -r -- "zsh_complete.zsh: no \"$1\" from the shell; it printed: ${(V)seen}" >&2
  exit 1
}

zpty shell zsh -f -i
zpty -w shell "source ${(q)state}/setup.zsh; print -r -- set'up done'"
await 'setup done'
local line n=0
local -a offered
for line in "$@"; do
  : > $state/offered
  # Tab completes, Ctrl-X hands the line over; the next command's output
  # shows that both were handled.
  zpty -w -n shell "$line"$'\t\C-x'
  (( n++ ))
  zpty -w shell "print -r -- line'$n done'"
  await "line$n done"
  offered=(${(f)"$(<$state/offered)"})
  offered=(${(ou)offered})
  print -r -- "$line"$'\t'"${(j: :)offered}"$'\t'"$(<$state/line)"
done
