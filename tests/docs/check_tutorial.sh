#!/usr/bin/env bash
# Runs the tutorial, docs/tutorial.md: every ```sh block right after a
# "<!-- tutorial-test -->" line, in order, in one shell with `set -eu -o
# pipefail`, from the repository's root, with a fresh HOME and the built
# corvanectl first on PATH, and POLICY_SERVICE_FIXTURE naming the stand-in
# policy service the tutorial starts and stops itself. Then checks that the
# tutorial's path got where it promises: a signed bundle verified and run on
# public keys alone, under a signed ruleset and under a pinned policy service,
# a picture, an instance carried to its end through its file, the path a run
# would take and a ruleset's own tests passed.
#   tests/docs/check_tutorial.sh CORVANECTL POLICY_SERVICE_FIXTURE
set -euo pipefail
bin=$(realpath "$1")
fixture=$(realpath "$2")
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
tutorial_pid=
cleanup() {
  # The tutorial runs in a process group of its own: a service it started and
  # did not stop, because it failed first, goes with it.
  if [ -n "$tutorial_pid" ]; then
    kill -- -"$tutorial_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

python3 - "$root/docs/tutorial.md" "$work/tutorial.sh" <<'PY'
import re
import shlex
import sys

tutorial, script = sys.argv[1:3]
lines = open(tutorial, encoding="utf-8").read().split("\n")
out = ["set -eu -o pipefail"]
blocks = 0
i = 0
while i < len(lines):
    marker = re.fullmatch(r"<!-- tutorial-test -->", lines[i])
    i += 1
    if not marker:
        continue
    if i >= len(lines) or lines[i] != "```sh":
        sys.exit("docs/tutorial.md line %d: a tutorial-test marker must be followed by a ```sh block" % i)
    end = lines.index("```", i + 1)
    body = lines[i + 1:end]
    i = end + 1
    blocks += 1
    out.append("echo %s" % shlex.quote("### block %d (docs/tutorial.md line %d)" % (blocks, end - len(body))))
    out += body
if blocks < 10:
    sys.exit("docs/tutorial.md: only %d tutorial-test blocks found" % blocks)
open(script, "w", encoding="utf-8").write("\n".join(out) + "\n")
PY

mkdir "$work/home"
status=0
(
  cd "$root"
  unset CORVANE_POLICY_PASSPHRASE CORVANE_POLICY_SERVICE_URL CORVANE_POLICY_SERVICE_SCOPE \
    CORVANE_POLICY_SERVICE_TOKEN CORVANE_POLICY_SERVICE_PIN CORVANECTL
  export HOME="$work/home" PATH="$(dirname "$bin"):$PATH" POLICY_SERVICE_FIXTURE="$fixture"
  exec setsid -w bash "$work/tutorial.sh"
) >"$work/output" 2>&1 &
tutorial_pid=$!
wait "$tutorial_pid" || status=$?
if [ "$status" != 0 ]; then
  cat "$work/output" >&2
  echo "check_tutorial: the tutorial stopped with status $status (output above)" >&2
  exit 1
fi

# Where the tutorial promised to get.
failures=0
expect() {
  grep -qF -- "$1" "$work/output" || {
    echo "check_tutorial: the tutorial's output lacks: $1" >&2
    failures=$((failures + 1))
  }
}
expect "template is valid"
expect "error: definition invalid: expected exactly one start step, found 2"
expect "signed bundle written to cert-rotation.bundle.json"
expect "public key: $(tail -n 1 "$work/home/corvane-tutorial/publisher.pub" 2>/dev/null || echo "(publisher.pub)")"
expect "verified: Certificate rotation v1 (publisher "
expect "did not verify against any of the 1 trusted key(s) in publishers.json"
expect "source: local file my-rules.signed.json (trust store trust.json)"
expect "mode: production (signed bundle, publisher "
expect "matched [\"start-in-emergency\"]"
expect "typo.json:78:7: error unknown-key: unknown key \"wehn\" in an edge is ignored"
expect "cert-rotation.json: template, 0 error(s), 0 warning(s)"
expect "approved by alice"
expect "7 running -> completed: flow end"
expect "verifies: 8 transitions, status completed"
expect "error: instance does not verify: transition 4 does not match its hash"
tutorial="$work/home/corvane-tutorial"
expect "source: pellory-service $(cat "$tutorial/service-url" 2>/dev/null || echo "(service-url)") scope=tutorial"
expect "wrong-pin.json does not pin (0 of the fetched keys pinned)"
expect "  2. Which environment? (branch on fact env) — env = \"prod\": takes when = \"prod\""
expect "predicted: completed after 6 steps — 2 adapter actions would queue, 2 parks assumed passed; nothing executed"
expect "rule start-in-emergency; parks: policy approval, assumed approved"
expect "matched rules: start-in-emergency (in an emergency a person decides)"
expect "2 passed, 0 failed, 2 case(s)"
expect "6 passed, 0 failed, 6 case(s)"
for file in cert-rotation.bundle.json my-rules.signed.json cert-rotation.svg; do
  [ -s "$tutorial/$file" ] || {
    echo "check_tutorial: the tutorial did not make $file" >&2
    failures=$((failures + 1))
  }
done
[ "$failures" = 0 ] || { cat "$work/output" >&2; exit 1; }
[ -z "${SHOW_TUTORIAL:-}" ] || cat "$work/output"
echo "tutorial: all blocks ran"
