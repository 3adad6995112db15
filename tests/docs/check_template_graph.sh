#!/usr/bin/env bash
# scripts/template-graph against the built program: the committed picture of
# the example is what the script draws today, byte for byte; every form of
# the same template draws the same picture; a template corvanectl refuses is
# refused with corvanectl's message and no picture; hostile names stay text.
#   tests/docs/check_template_graph.sh CORVANECTL
set -euo pipefail
export CORVANECTL
CORVANECTL=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
graph="$root/scripts/template-graph"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The committed picture.
"$graph" "$root/examples/change-rollout.json" "$work/change-rollout.svg"
if ! cmp -s "$root/docs/change-rollout.svg" "$work/change-rollout.svg"; then
  fail "docs/change-rollout.svg is stale; redraw it with" \
    "scripts/template-graph examples/change-rollout.json docs/change-rollout.svg"
fi
"$graph" "$root/examples/change-rollout.json" >"$work/stdout.svg"
cmp -s "$work/change-rollout.svg" "$work/stdout.svg" || fail "standard output differs from OUT"

# Array forms, UUIDs in other spellings, unknown members: the same picture.
jq '.steps |= map([.step_id, .name, .kind, .risk] | .[0] |= ascii_upcase)
    | .edges |= map([("urn:uuid:" + .from), (.to | gsub("-"; ""))]
                    + (if has("when") then [.when] else [] end))
    | .comment = "x"
    | [.contract_version, .template_id, .tenant_id, .workspace_id, .name, .description,
       .version, .status, .steps, .edges, .created_at, .updated_at]' \
  "$root/examples/change-rollout.json" >"$work/other-forms.json"
"$graph" "$work/other-forms.json" "$work/other-forms.svg"
cmp -s "$work/change-rollout.svg" "$work/other-forms.svg" ||
  fail "another form of the same template draws another picture"

# Refusals: corvanectl's message and status, and no picture.
jq '.edges += [{"from": .steps[9].step_id, "to": .steps[1].step_id}]' \
  "$root/examples/change-rollout.json" >"$work/cycle.json"
status=0
"$graph" "$work/cycle.json" "$work/cycle.svg" 2>"$work/stderr" || status=$?
[ "$status" = 1 ] || fail "a cyclic template: exit status $status, expected 1"
expected="error: definition invalid: step graph contains a cycle (no loop primitive in this release)"
[ "$(cat "$work/stderr")" = "$expected" ] || fail "a cyclic template: stderr $(cat "$work/stderr")"
[ ! -e "$work/cycle.svg" ] || fail "a cyclic template left a picture"
status=0
"$graph" "$root/examples/rulesets/change-window.json" >"$work/ruleset.svg" 2>"$work/stderr" ||
  status=$?
[ "$status" = 1 ] && [ ! -s "$work/ruleset.svg" ] || fail "a ruleset was drawn (status $status)"
grep -q '^error: template parse: missing field `contract_version`' "$work/stderr" ||
  fail "a ruleset: stderr $(cat "$work/stderr")"
status=0
"$graph" >/dev/null 2>&1 || status=$?
[ "$status" = 2 ] || fail "no arguments: exit status $status, expected 2"

# Hostile names: the picture is well-formed XML and shows each name as text.
jq '.name = "Q\"uote\\back"
    | .steps[0].name = "line\nbreak \\N\\G"
    | .steps[1].name = "<script>alert(1)</script> & co"
    | .steps[2].name = "\"]; evil [label=\"x"
    | .steps[3].name = "rtl\u202eevil"
    | .edges[2].when = "e\"u\\"' \
  "$root/examples/change-rollout.json" >"$work/hostile.json"
"$graph" "$work/hostile.json" "$work/hostile.svg"
python3 - "$work/hostile.svg" <<'PY' || fail "hostile names"
import sys
import xml.etree.ElementTree as ElementTree

texts = [e.text for e in ElementTree.parse(sys.argv[1]).iter() if e.tag.endswith("text")]
expected = ['Q"uote\\back v3 (published)', "line\\nbreak \\N\\G",
            "<script>alert(1)</script> & co", '"]; evil [label="x', "rtl\\u{202e}evil",
            'when = "e\\"u\\\\"']
missing = [t for t in expected if t not in texts]
if missing:
    sys.exit("missing texts: %r in %r" % (missing, texts))
if not any("evil" in t for t in texts) or any(t == "x" for t in texts):
    sys.exit("a name was read as DOT")
PY

if [ "$failures" -gt 0 ]; then
  exit 1
fi
echo "template-graph: all checks passed"
