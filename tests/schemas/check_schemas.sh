#!/usr/bin/env bash
# The schemas in schemas/ against the real program: every example, every file
# corvanectl writes and every variant in the tables below that corvanectl
# accepts validates against its schema, and every broken variant corvanectl
# refuses is refused by an independent validator (ajv-cli, installed by
# scripts/setup test) as well. Variants marked "beyond" are refused by corvanectl
# for a reason its schema says it cannot express; the schema must accept them,
# which keeps those descriptions honest.
#   tests/schemas/check_schemas.sh CORVANECTL
set -euo pipefail
bin=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
ajv="$root/.tools/node/node_modules/.bin/ajv"
if [ ! -x "$ajv" ]; then
  echo "check_schemas: $ajv is missing; run scripts/setup test" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export CORVANE_POLICY_PASSPHRASE="schema test"
examples="$root/examples"

# Files corvanectl writes, and the keys to check variants with.
"$bin" keygen publisher.hex >/dev/null
"$bin" sign "$examples/change-rollout.json" --key-file publisher.hex --out bundle.json >/dev/null
signer=$("$bin" --json policy keygen --out signer.json | jq -r .public_key)
"$bin" policy trust-key --trust-store trust.json --add "$signer" >/dev/null
"$bin" policy sign --in "$examples/rulesets/change-window.json" --signing-key signer.json \
  --out signed-ruleset.json >/dev/null
# Instance files: one parked at its task; the same carried on past its policy
# check (a transition with a decision) to an approval; one run to its end with
# queued actions; one started from the signed bundle.
"$bin" run "$examples/change-rollout.json" --fact change_window=open --fact region=eu \
  --save instance.json >/dev/null
cp instance.json decided.json
"$bin" instance complete decided.json "$(jq -r '.instance.tasks[0].task_id' instance.json)" \
  --by ops --template "$examples/change-rollout.json" >/dev/null
"$bin" run "$examples/config-push.json" --fact change_window=open --fact region=eu \
  --save ended.json >/dev/null
"$bin" run bundle.json --publisher-key publisher.hex --fact change_window=open --fact region=eu \
  --save production.json >/dev/null

schema_of() {
  case "$1" in
    template) echo workflow-template ;;
    ruleset) echo policy-ruleset ;;
    trust) echo trust-store ;;
    sealed) echo sealed-key ;;
    bundle) echo template-bundle ;;
    signed) echo signed-ruleset ;;
    instance | verified) echo instance ;;
  esac
}

# Whether corvanectl takes FILE as a file of KIND: the command that reads it.
tool_accepts() {
  local kind=$1 file=$2
  case "$kind" in
    template) "$bin" validate "$file" ;;
    ruleset) "$bin" policy sign --in "$file" --signing-key signer.json --out out.json ;;
    trust) "$bin" run "$examples/config-push.json" --ruleset signed-ruleset.json \
      --trust-store "$file" --fact change_window=open ;;
    sealed) "$bin" policy sign --in "$examples/rulesets/change-window.json" \
      --signing-key "$file" --out out.json ;;
    bundle) "$bin" verify "$file" --key-file publisher.hex ;;
    signed) "$bin" run "$examples/config-push.json" --ruleset "$file" --trust-store trust.json \
      --fact change_window=open ;;
    # show reads an instance file as every command does, then checks it as
    # verify does, which the schema cannot (the chain, the statuses, what the
    # chain says each record must be): a file it read but found not to verify
    # was still read. show exits 2 for a failed instance, so no variant below
    # fails one.
    instance) local error
      error=$("$bin" instance show "$file" 2>&1 >/dev/null) ||
        [[ $error == "error: instance does not verify"* ]] ;;
    verified) "$bin" instance verify "$file" ;;
  esac >/dev/null 2>&1
}

TEMPLATE_ARRAY='[.contract_version, .template_id, .tenant_id, .workspace_id, .name, .description, .version, .status, .steps, .edges, .created_at, .updated_at]'
RULESET_ARRAY='[.ruleset_id, .product_id, .version, .rules, .decision_ttl_seconds]'
TASK_ARRAY='[.task_id, .instance_id, .step_id, .title, .description_encrypted, .status, .created_at, .completed_at]'
APPROVAL_ARRAY='[.approval_id, .instance_id, .step_id, .approval_type, .decision, .reason_encrypted, .expires_at, .created_at, .decided_at]'
ACTION_ARRAY='[.action_id, .instance_id, .step_id, .action, .status, .queued_at]'
DECISION_ARRAY='[.decision_id, .policy_id, .policy_version, .decision, .severity, (.matched_rules // [] | map([.rule_id, .rule_name, .effect])), .explanation, .input_hash, .evaluated_at, .expires_at, .metadata_encrypted]'
TRANSITION_ARRAY="[.sequence, .instance_id, .from, .to, .reason, .at, .previous_hash, (.policy_decision | if . then $DECISION_ARRAY else null end), .hash]"
INSTANCE_ARRAY="[.contract_version, .instance_id, .tenant_id, .workspace_id, .template_id, .template_version, .title, .status, .current_step, .facts, (.tasks | map($TASK_ARRAY)), (.approvals | map($APPROVAL_ARRAY)), (.actions | map($ACTION_ARRAY)), (.transitions | map($TRANSITION_ARRAY)), .started_at, .ended_at]"
INSTANCE_FILE_ARRAY="[.mode, .template_hash, .publisher, .ruleset_source, (.instance | $INSTANCE_ARRAY)]"

# kind | expectation | base file | name | the jq filter that makes the variant (the
# rest of the line)
cases=$(cat <<TABLE
template|accept|$examples/change-rollout.json|unknown members everywhere|.comment = "x" | .steps[0].comment = 1 | .steps[0].kind.comment = [] | .steps[3].kind.action.comment = null | .edges[0].comment = {}
template|accept|$examples/change-rollout.json|every UUID form|.template_id |= ascii_upcase | .tenant_id |= gsub("-"; "") | .workspace_id = "{" + .workspace_id + "}" | .steps[0].step_id = "urn:uuid:" + .steps[0].step_id | .edges[0].from = "urn:uuid:" + .edges[0].from
template|accept|$examples/change-rollout.json|when null|.edges[0].when = null
template|accept|$examples/change-rollout.json|timestamp forms|.created_at = "2026-03-02t09:15:00.123456789123z" | .updated_at = "2026-04-18T18:40:12+02:00"
template|accept|$examples/change-rollout.json|description bytes|.steps[0].kind.description_encrypted = [1, 2, 255]
template|accept|$examples/change-rollout.json|array forms|.steps |= map([.step_id, .name, .kind, .risk]) | .edges |= map([.from, .to] + (if has("when") then [.when] else [] end)) | $TEMPLATE_ARRAY
template|refuse|$examples/change-rollout.json|missing name|del(.name)
template|refuse|$examples/change-rollout.json|name a number|.name = 5
template|refuse|$examples/change-rollout.json|unknown status|.status = "live"
template|refuse|$examples/change-rollout.json|unknown risk|.steps[0].risk = "extreme"
template|refuse|$examples/change-rollout.json|unknown step kind|.steps[0].kind.kind = "loop"
template|refuse|$examples/change-rollout.json|step kind without its tag|.steps[0].kind |= del(.kind)
template|refuse|$examples/change-rollout.json|manual task without title|.steps[0].kind |= del(.title)
template|refuse|$examples/change-rollout.json|adapter members beside the step tag|.steps[3].kind = {"kind": "adapter_action", "adapter": "lunnet_rollout_handoff", "plan_reference": "p"}
template|refuse|$examples/change-rollout.json|unknown adapter|.steps[3].kind.action.adapter = "ftp_upload"
template|refuse|$examples/change-rollout.json|adapter member missing|del(.steps[8].kind.action.new_status)
template|refuse|$examples/change-rollout.json|description byte above 255|.steps[0].kind.description_encrypted = [256]
template|refuse|$examples/change-rollout.json|UUID one digit short|.template_id = "8e81973e-0bec-47b0-b898-d190f9ebdac"
template|refuse|$examples/change-rollout.json|UUID prefix in capitals|.steps[0].step_id = "URN:UUID:" + .steps[0].step_id
template|refuse|$examples/change-rollout.json|contract version above u16|.contract_version = 70000
template|refuse|$examples/change-rollout.json|negative version|.version = -1
template|refuse|$examples/change-rollout.json|timestamp with a space|.created_at = "2026-03-02 09:15:00Z"
template|refuse|$examples/change-rollout.json|29 February of a common year|.created_at = "2026-02-29T09:15:00Z"
template|refuse|$examples/change-rollout.json|leap second|.created_at = "2026-03-02T23:59:60Z"
template|refuse|$examples/change-rollout.json|timestamp without offset|.created_at = "2026-03-02T09:15:00"
template|refuse|$examples/change-rollout.json|timer of 0 seconds|.steps[7].kind.duration_seconds = 0
template|refuse|$examples/change-rollout.json|approval expiring in the past|.steps[6].kind.expires_in_seconds = -1
template|refuse|$examples/change-rollout.json|no steps|.steps = [] | .edges = []
template|refuse|$examples/change-rollout.json|steps null|.steps = null
template|refuse|$examples/change-rollout.json|when a number|.edges[2].when = 1
template|refuse|$examples/change-rollout.json|edge without to|.edges[0] |= del(.to)
template|refuse|$examples/change-rollout.json|step array too short|.steps[0] = [.steps[0].step_id, .steps[0].name]
template|refuse|$examples/change-rollout.json|template array too short|$TEMPLATE_ARRAY | .[0:11]
template|beyond|$examples/change-rollout.json|duplicate step id|.steps[1].step_id = .steps[0].step_id
template|beyond|$examples/change-rollout.json|edge to an unknown step|.edges[0].to = "00000000-0000-4000-8000-000000000000"
template|beyond|$examples/change-rollout.json|cycle|.edges += [{"from": .steps[9].step_id, "to": .steps[1].step_id}]
template|beyond|$examples/change-rollout.json|two start steps|.edges = .edges[1:]
ruleset|accept|$examples/rulesets/change-window.json|unknown members everywhere|.note = 1 | .rules[0].note = 1 | .rules[0].facts.change_window.note = 1
ruleset|accept|$examples/rulesets/change-window.json|nulls for absent members|.decision_ttl_seconds = null | .rules[0].rule_name = null | .rules[0].actor_type = null | .rules[0].resource_type = null
ruleset|accept|$examples/rulesets/change-window.json|no rules, no time to live|del(.rules) | del(.decision_ttl_seconds)
ruleset|accept|$examples/rulesets/change-window.json|array forms|.rules |= map([.rule_id, .rule_name, .action, .actor_type, .resource_type, (.facts // {}), (.context // {}), .effect]) | $RULESET_ARRAY
ruleset|accept|$examples/rulesets/change-window.json|every condition form|.rules[0].facts = {"n": {"op": "in_range", "min": -3, "max": 3}, "p": {"op": "present"}, "a": {"op": "absent"}, "m": {"op": "at_most", "max": 9}}
ruleset|refuse|$examples/rulesets/change-window.json|missing ruleset_id|del(.ruleset_id)
ruleset|refuse|$examples/rulesets/change-window.json|product not a slug|.product_id = "Corvane"
ruleset|refuse|$examples/rulesets/change-window.json|negative version|.version = -1
ruleset|refuse|$examples/rulesets/change-window.json|rules null|.rules = null
ruleset|refuse|$examples/rulesets/change-window.json|time to live 0|.decision_ttl_seconds = 0
ruleset|refuse|$examples/rulesets/change-window.json|time to live above u32|.decision_ttl_seconds = 4294967296
ruleset|refuse|$examples/rulesets/change-window.json|warn effect|.rules[0].effect = "warn"
ruleset|refuse|$examples/rulesets/change-window.json|unknown effect|.rules[0].effect = "maybe"
ruleset|refuse|$examples/rulesets/change-window.json|unknown actor type|.rules[0].actor_type = "robot"
ruleset|refuse|$examples/rulesets/change-window.json|blank rule id|.rules[0].rule_id = " \t "
ruleset|refuse|$examples/rulesets/change-window.json|action without product|.rules[0].action = "flow.start-high-risk"
ruleset|refuse|$examples/rulesets/change-window.json|action of seven segments|.rules[0].action = "corvane:a.b.c.d.e.f.g"
ruleset|refuse|$examples/rulesets/change-window.json|action with an empty segment|.rules[0].action = "corvane:flow..start"
ruleset|refuse|$examples/rulesets/change-window.json|unknown condition|.rules[0].facts.change_window.op = "regex"
ruleset|refuse|$examples/rulesets/change-window.json|equals without value|.rules[0].facts.change_window |= del(.value)
ruleset|refuse|$examples/rulesets/change-window.json|empty one_of|.rules[3].facts.region.values = []
ruleset|refuse|$examples/rulesets/change-window.json|bound as text|.rules[0].facts.n = {"op": "at_least", "min": "5"}
ruleset|refuse|$examples/rulesets/change-window.json|facts null|.rules[0].facts = null
ruleset|refuse|$examples/rulesets/change-window.json|rule array too short|.rules[0] = [.rules[0].rule_id, .rules[0].rule_name, .rules[0].action]
ruleset|beyond|$examples/rulesets/change-window.json|duplicate rule id|.rules[1].rule_id = .rules[0].rule_id
ruleset|beyond|$examples/rulesets/change-window.json|another product's action|.rules[0].action = "pellory:flow.start"
ruleset|beyond|$examples/rulesets/change-window.json|inverted range|.rules[0].facts.n = {"op": "in_range", "min": 3, "max": -3}
trust|accept|trust.json|written by policy trust-key|.
trust|accept|trust.json|upper case, white space, unknown member|.note = 1 | .trusted_keys[0] = "  " + (.trusted_keys[0] | ascii_upcase) + "\n"
trust|accept|trust.json|array form|[.trusted_keys]
trust|refuse|trust.json|keys not a list|.trusted_keys = .trusted_keys[0]
trust|refuse|trust.json|keys null|.trusted_keys = null
trust|refuse|trust.json|key of 63 digits|.trusted_keys[0] |= .[1:]
trust|refuse|trust.json|key with a non-hex digit|.trusted_keys[0] |= "g" + .[1:]
trust|refuse|trust.json|key a number|.trusted_keys[0] = 7
sealed|accept|signer.json|written by policy keygen|.
sealed|accept|signer.json|upper case salt, unknown members|.note = 1 | .sealed.note = 1 | .kdf_salt_hex = " " + (.kdf_salt_hex | ascii_upcase) + " "
sealed|accept|signer.json|array form|[.kdf_salt_hex, .sealed]
sealed|refuse|signer.json|missing salt|del(.kdf_salt_hex)
sealed|refuse|signer.json|salt of an odd length|.kdf_salt_hex |= .[1:]
sealed|refuse|signer.json|salt of 7 bytes|.kdf_salt_hex |= .[0:14]
sealed|refuse|signer.json|salt not hexadecimal|.kdf_salt_hex |= "zz" + .[2:]
sealed|refuse|signer.json|unknown algorithm|.sealed.algorithm = "aes-256-gcm"
sealed|refuse|signer.json|format version 2|.sealed.format_version = 2
sealed|refuse|signer.json|purpose texts swapped|.sealed.associated_data |= reverse
sealed|refuse|signer.json|no purpose|.sealed |= del(.associated_data)
sealed|refuse|signer.json|nonce of 23 bytes|.sealed.nonce |= .[1:]
sealed|refuse|signer.json|ciphertext byte above 255|.sealed.ciphertext[0] = 256
sealed|refuse|signer.json|bad creation time|.sealed.created_at = "yesterday"
sealed|beyond|signer.json|tampered ciphertext|.sealed.ciphertext[0] = (255 - .sealed.ciphertext[0])
bundle|accept|bundle.json|written by sign|.
bundle|accept|bundle.json|unknown member, upper case|.note = 1 | .envelope_id |= ascii_upcase | .signature |= ascii_upcase
bundle|accept|bundle.json|array form|[.format_version, .envelope_id, .key_id, .created_at, .expires_at, .associated_data, .payload, .previous_hash, .signature]
bundle|refuse|bundle.json|no signature|del(.signature)
bundle|refuse|bundle.json|signature of 127 digits|.signature |= .[1:]
bundle|refuse|bundle.json|format version 2|.format_version = 2
bundle|refuse|bundle.json|another purpose|.associated_data = ["corvane/template-bundle/v2"]
bundle|refuse|bundle.json|no purpose|del(.associated_data)
bundle|refuse|bundle.json|bad envelope id|.envelope_id = "e"
bundle|refuse|bundle.json|bad expiry|.expires_at = "soon"
bundle|refuse|bundle.json|bad previous hash|.previous_hash = "md5:00"
bundle|refuse|bundle.json|payload without steps|.payload |= del(.steps)
bundle|beyond|bundle.json|payload changed after signing|.payload.name = "Changed rollout"
signed|accept|signed-ruleset.json|written by policy sign|.
signed|accept|signed-ruleset.json|unknown member, upper case|.note = 1 | .key_id |= ascii_upcase
signed|refuse|$examples/rulesets/change-window.json|unsigned ruleset|.
signed|refuse|signed-ruleset.json|purpose texts swapped|.associated_data |= reverse
signed|refuse|signed-ruleset.json|policy bundle purpose|.associated_data = ["product:corvane", "purpose:policy-bundle"]
signed|refuse|signed-ruleset.json|format version 2|.format_version = 2
signed|refuse|signed-ruleset.json|no signature|del(.signature)
signed|refuse|signed-ruleset.json|payload with a warn rule|.payload.rules[0].effect = "warn"
signed|beyond|signed-ruleset.json|payload changed after signing|.payload.version = 5
instance|accept|instance.json|written by run --save|.
instance|accept|decided.json|written by instance complete: a policy decision, an approval|.
instance|accept|ended.json|run to its end: queued actions, ended_at|.
instance|accept|production.json|started from a signed bundle: production, a publisher|.
instance|accept|decided.json|other names the reader knows|.mode = "production" | .instance.status = "paused" | .instance.tasks[0].status = "expired" | .instance.approvals[0].decision = "needs_changes" | .instance.transitions[4].policy_decision.decision = "require_exception" | .instance.transitions[4].policy_decision.severity = "critical" | .instance.transitions[4].policy_decision.matched_rules[0].effect = "warn"
instance|accept|decided.json|no matched rules|.instance.transitions[4].policy_decision.matched_rules = null
instance|accept|decided.json|matched rule without a name|.instance.transitions[4].policy_decision.matched_rules[0].rule_name = null
instance|accept|ended.json|action statuses, decision expiry and metadata|.instance.actions[0].status = "failed" | .instance.actions[1].status = "completed" | .instance.transitions[2].policy_decision.expires_at = "2026-12-31T00:00:00Z" | .instance.transitions[2].policy_decision.metadata_encrypted = [0, 255]
verified|accept|decided.json|unknown members everywhere|.note = 1 | .instance.note = [] | .instance.tasks[0].note = {} | .instance.approvals[0].note = null | .instance.transitions[4].note = 1 | .instance.transitions[4].policy_decision.note = 1 | .instance.transitions[4].policy_decision.matched_rules[0].note = 1
verified|accept|ended.json|unknown members in actions and adapters|.instance.actions[0].note = 1 | .instance.actions[1].action.note = "x"
verified|accept|decided.json|array forms|$INSTANCE_FILE_ARRAY
verified|accept|ended.json|array forms with actions|$INSTANCE_FILE_ARRAY
instance|accept|decided.json|nullable members left out|del(.publisher) | .instance |= del(.current_step, .ended_at) | .instance.tasks[0] |= del(.description_encrypted) | .instance.approvals[0] |= del(.reason_encrypted, .decided_at) | .instance.transitions[0] |= del(.previous_hash)
instance|accept|decided.json|null for nullable members|.instance.current_step = null | .instance.transitions[0].policy_decision = null | .instance.transitions[4].policy_decision.expires_at = null | .instance.transitions[4].policy_decision.metadata_encrypted = null
verified|accept|instance.json|every UUID form|.instance.instance_id |= ascii_upcase | .instance.tenant_id |= gsub("-"; "") | .instance.workspace_id = "{" + .instance.workspace_id + "}" | .instance.transitions[0].instance_id = "urn:uuid:" + .instance.transitions[0].instance_id
instance|accept|instance.json|timestamp forms|.instance.started_at = "2026-04-18T18:40:12+02:00" | .instance.tasks[0].created_at = "2026-03-02t09:15:00.123456789123z" | .instance.transitions[1].at |= (sub("T"; "t") | sub("Z$"; ".000+00:00"))
verified|accept|instance.json|description bytes, any publisher text|.instance.tasks[0].description_encrypted = [1, 2, 255] | .publisher = "not a fingerprint"
instance|refuse|instance.json|missing mode|del(.mode)
instance|refuse|instance.json|unknown mode|.mode = "staging"
instance|refuse|instance.json|publisher a number|.publisher = 7
instance|refuse|instance.json|no ruleset source|del(.ruleset_source)
instance|refuse|instance.json|template hash of an unknown algorithm|.template_hash |= sub("^blake3"; "md5")
instance|refuse|instance.json|instance null|.instance = null
instance|refuse|instance.json|file array one short|[.mode, .template_hash, .publisher, .ruleset_source]
instance|refuse|instance.json|unknown status|.instance.status = "sleeping"
instance|refuse|instance.json|contract version above u16|.instance.contract_version = 70000
instance|refuse|instance.json|negative template version|.instance.template_version = -1
instance|refuse|instance.json|fact value a number|.instance.facts.region = 1
instance|refuse|instance.json|facts null|.instance.facts = null
instance|refuse|instance.json|no transitions member|.instance |= del(.transitions)
instance|refuse|instance.json|current step not a UUID|.instance.current_step = "describe-change"
instance|refuse|instance.json|ended_at not a timestamp|.instance.ended_at = "never"
instance|refuse|instance.json|unknown task status|.instance.tasks[0].status = "done"
instance|refuse|instance.json|task without title|.instance.tasks[0] |= del(.title)
instance|refuse|instance.json|task array one short|.instance.tasks[0] |= ($TASK_ARRAY | .[0:7])
instance|refuse|decided.json|unknown approval decision|.instance.approvals[0].decision = "maybe"
instance|refuse|decided.json|approval without expiry|.instance.approvals[0] |= del(.expires_at)
instance|refuse|decided.json|reason byte above 255|.instance.approvals[0].reason_encrypted = [256]
instance|refuse|instance.json|transition without hash|.instance.transitions[0] |= del(.hash)
instance|refuse|instance.json|hash not a content hash|.instance.transitions[1].hash |= .[0:-1]
instance|refuse|instance.json|negative sequence|.instance.transitions[0].sequence = -1
instance|refuse|instance.json|unknown transition status|.instance.transitions[2].to = "waiting"
instance|refuse|instance.json|transition array one too long|.instance.transitions[0] |= ($TRANSITION_ARRAY + [null])
instance|refuse|decided.json|unknown policy decision|.instance.transitions[4].policy_decision.decision = "maybe"
instance|refuse|decided.json|unknown severity|.instance.transitions[4].policy_decision.severity = "severe"
instance|refuse|decided.json|decision without input hash|.instance.transitions[4].policy_decision |= del(.input_hash)
instance|refuse|decided.json|matched rule without effect|.instance.transitions[4].policy_decision.matched_rules[0] |= del(.effect)
instance|refuse|decided.json|policy decision a text|.instance.transitions[4].policy_decision = "allow"
instance|refuse|ended.json|unknown adapter|.instance.actions[0].action.adapter = "ftp_upload"
instance|refuse|ended.json|adapter member missing|.instance.actions[0].action |= del(.plan_reference)
instance|refuse|ended.json|unknown action status|.instance.actions[0].status = "sent"
verified|beyond|instance.json|changed reason|.instance.transitions[1].reason = "restarted"
verified|beyond|decided.json|policy decision changed|.instance.transitions[4].policy_decision.decision = "deny"
verified|beyond|decided.json|hash of the other algorithm|.instance.transitions[0].hash |= sub("^blake3"; "sha256")
verified|beyond|decided.json|record dropped from the middle|.instance.transitions |= del(.[2])
verified|beyond|instance.json|last record dropped|.instance.transitions |= .[:-1]
verified|beyond|instance.json|no transitions|.instance.transitions = []
verified|beyond|instance.json|status not where the transitions end|.instance.status = "waiting_for_timer"
verified|beyond|instance.json|ended_at on a waiting instance|.instance.ended_at = .instance.started_at
verified|beyond|ended.json|ended instance without ended_at|.instance.ended_at = null
verified|beyond|instance.json|task completed by no transition|.instance.tasks[0].status = "completed"
verified|beyond|decided.json|approval approved by no transition|.instance.approvals[0].decision = "approved"
verified|beyond|instance.json|task of another instance|.instance.tasks[0].instance_id = "00000000-0000-4000-8000-000000000000"
verified|beyond|instance.json|instance id changed|.instance.instance_id = "00000000-0000-4000-8000-000000000000"
TABLE
)

# Every example as it is.
for example in "$examples"/*.json; do
  cases+=$'\n'"template|accept|$example|example $(basename "$example")|."
done
for example in "$examples"/rulesets/*.json; do
  # A ruleset's test cases (for `policy test`) sit beside it; they are no ruleset.
  [[ $example == *.cases.json ]] && continue
  cases+=$'\n'"ruleset|accept|$example|example rulesets/$(basename "$example")|."
done

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

declare -A expectation name_of
declare -A files_of
n=0
while IFS='|' read -r kind expect base name filter; do
  n=$((n + 1))
  file="case-$n-$kind.json"
  if ! jq "$filter" "$base" >"$file"; then
    fail "$kind / $name: jq filter failed"
    continue
  fi
  expectation[$file]=$expect
  name_of[$file]="$kind / $name"
  files_of[$kind]+=" $file"
  if tool_accepts "$kind" "$file"; then tool=accept; else tool=refuse; fi
  case "$expect" in
    accept) [ "$tool" = accept ] || fail "${name_of[$file]}: corvanectl refuses it" ;;
    refuse | beyond) [ "$tool" = refuse ] || fail "${name_of[$file]}: corvanectl accepts it" ;;
  esac
done <<<"$cases"

# One validator run per kind; it reports each file as valid or invalid.
for kind in "${!files_of[@]}"; do
  schema=$(schema_of "$kind")
  refs=()
  for other in "$root"/schemas/*.schema.json; do
    [ "$other" = "$root/schemas/$schema.schema.json" ] || refs+=(-r "$other")
  done
  read -r -a files <<<"${files_of[$kind]}"
  data=()
  for file in "${files[@]}"; do data+=(-d "$file"); done
  report=$("$ajv" validate --spec=draft2020 -c ajv-formats --allow-union-types \
    --strict-tuples=false --errors=line -s "$root/schemas/$schema.schema.json" "${refs[@]}" \
    "${data[@]}" 2>&1) || true
  if grep -q "strict mode" <<<"$report"; then
    fail "$schema: the validator warns about the schema itself:"$'\n'"$report"
  fi
  for file in "${files[@]}"; do
    if grep -qxF "$file valid" <<<"$report"; then
      verdict=accept
    elif grep -qxF "$file invalid" <<<"$report"; then
      verdict=refuse
    else
      fail "${name_of[$file]}: no verdict from the validator:"$'\n'"$report"
      continue
    fi
    case "${expectation[$file]}" in
      accept | beyond) [ "$verdict" = accept ] || fail "${name_of[$file]}: $schema refuses it" ;;
      refuse) [ "$verdict" = refuse ] || fail "${name_of[$file]}: $schema accepts it" ;;
    esac
  done
done

if [ "$failures" -gt 0 ]; then
  echo "$failures of $n schema cases failed" >&2
  exit 1
fi
echo "all $n schema cases agree with corvanectl"
