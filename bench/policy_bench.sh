#!/usr/bin/env bash
# Whole-command figures for `corvanectl policy keygen` and `policy sign`, next to
# their floor: bench/argon2_floor.c, one bare Argon2id derivation with the same
# settings in a process of its own (process start and loading libsodium
# included, as for the commands). All three run in one hyperfine run; the
# ratios to the floor are the figures to read (goal: at most 1.15x).
# Usage: bench/policy_bench.sh [BINARY] [RUNS]
#   BINARY defaults to build/apps/corvanectl/corvanectl (built with scripts/build
#   when missing); RUNS defaults to 50 per command.
set -euo pipefail
# shellcheck source=bench/common.sh
source "$(dirname "$0")/common.sh"
runs=${2:-50}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

cc -O2 -o argon2_floor "$root/bench/argon2_floor.c" -lsodium
cp "$root/examples/rulesets/change-window.json" ruleset.json
"$bin" --passphrase pw policy keygen --out k.json >/dev/null

if ! hyperfine -N --runs "$runs" --warmup 3 --style none --export-json hf.json \
  -n "argon2id floor" "./argon2_floor" \
  -n "policy keygen" "$bin_quoted --passphrase pw policy keygen --out k.json" \
  -n "policy sign" "$bin_quoted --passphrase pw policy sign --in ruleset.json --signing-key k.json --out signed.json" \
  >/dev/null 2>hf.err; then
  cat hf.err >&2
  exit 1
fi

echo "== policy commands against one bare Argon2id derivation ($runs runs each)"
python3 - hf.json <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
floor = results[0]["mean"]
for r in results:
    print("%-15s %7.2f ms  ± %5.2f ms  (median %6.2f ms)  %5.2fx the floor" % (
        r["command"], r["mean"] * 1e3, r["stddev"] * 1e3, r["median"] * 1e3, r["mean"] / floor))
print("goal: each command at most 1.15x the floor")
PY
