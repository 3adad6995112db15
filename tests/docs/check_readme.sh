#!/usr/bin/env bash
# Runs the README's tutorial: every ```sh block right after a
# "<!-- tutorial-test -->" line, in order, in one shell with `set -eu -o
# pipefail`, from the repository's root, with a fresh HOME and the built
# corvanectl first on PATH. A block marked "<!-- tutorial-test:
# policy-service -->" runs with CORVANE_POLICY_SERVICE_URL, _SCOPE and _TOKEN
# pointing at the local stand-in policy service, started here, and with
# TUTORIAL_SERVICE_KEY holding the public key the service signs with, as its
# operators would hand it over. Then checks that the tutorial's path got where
# it promises: a signed bundle verified and run on public keys alone, under a
# signed ruleset and under a pinned policy service, a picture, and an
# instance carried to its end through its file.
#   tests/docs/check_readme.sh CORVANECTL POLICY_SERVICE_FIXTURE
set -euo pipefail
bin=$(realpath "$1")
fixture=$(realpath "$2")
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
service_pid=
cleanup() {
  if [ -n "$service_pid" ]; then
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The stand-in service: its own key, the example ruleset, scope "tutorial".
"$bin" keygen "$work/service.hex" --public-out "$work/service.pub" >/dev/null
"$fixture" --ruleset "$root/examples/rulesets/change-window.json" --seed "$work/service.hex" \
  --scope tutorial --port-file "$work/service-url" &
service_pid=$!
for _ in $(seq 100); do
  [ -s "$work/service-url" ] && break
  kill -0 "$service_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$work/service-url" ]; then
  echo "check_readme: the stand-in policy service did not start" >&2
  exit 1
fi

python3 - "$root/README.md" "$work/tutorial.sh" "$(cat "$work/service-url")" \
  "$(cat "$work/service.pub")" <<'PY'
import re
import shlex
import sys

readme, script, service_url, service_key = sys.argv[1:5]
lines = open(readme, encoding="utf-8").read().split("\n")
out = ["set -eu -o pipefail"]
blocks = 0
i = 0
while i < len(lines):
    marker = re.fullmatch(r"<!-- tutorial-test(?:: (policy-service))? -->", lines[i])
    i += 1
    if not marker:
        continue
    if i >= len(lines) or lines[i] != "```sh":
        sys.exit("README.md line %d: a tutorial-test marker must be followed by a ```sh block" % i)
    end = lines.index("```", i + 1)
    body = lines[i + 1:end]
    i = end + 1
    blocks += 1
    out.append("echo %s" % shlex.quote("### block %d (README.md line %d)" % (blocks, end - len(body))))
    if marker.group(1):
        out += ["export CORVANE_POLICY_SERVICE_URL=%s" % shlex.quote(service_url),
                "export CORVANE_POLICY_SERVICE_SCOPE=tutorial",
                "export CORVANE_POLICY_SERVICE_TOKEN=tutorial-token",
                "export TUTORIAL_SERVICE_KEY=%s" % shlex.quote(service_key)]
    out += body
    if marker.group(1):
        out.append("unset CORVANE_POLICY_SERVICE_URL CORVANE_POLICY_SERVICE_SCOPE "
                   "CORVANE_POLICY_SERVICE_TOKEN TUTORIAL_SERVICE_KEY")
if blocks < 10:
    sys.exit("README.md: only %d tutorial-test blocks found" % blocks)
open(script, "w", encoding="utf-8").write("\n".join(out) + "\n")
PY

mkdir "$work/home"
status=0
(
  cd "$root"
  unset CORVANE_POLICY_PASSPHRASE CORVANE_POLICY_SERVICE_URL CORVANE_POLICY_SERVICE_SCOPE \
    CORVANE_POLICY_SERVICE_TOKEN CORVANE_POLICY_SERVICE_PIN TUTORIAL_SERVICE_KEY CORVANECTL
  HOME="$work/home" PATH="$(dirname "$bin"):$PATH" bash "$work/tutorial.sh"
) >"$work/output" 2>&1 || status=$?
if [ "$status" != 0 ]; then
  cat "$work/output" >&2
  echo "check_readme: the tutorial stopped with status $status (output above)" >&2
  exit 1
fi

# Where the tutorial promised to get.
failures=0
expect() {
  grep -qF -- "$1" "$work/output" || {
    echo "check_readme: the tutorial's output lacks: $1" >&2
    failures=$((failures + 1))
  }
}
expect "template is valid"
expect "error: definition invalid: expected exactly one start step, found 2"
expect "signed bundle written to cert-rotation.bundle.json"
expect "public key: $(cat "$work/home/corvane-tutorial/publisher.pub" 2>/dev/null || echo "(publisher.pub)")"
expect "verified: Certificate rotation v1 (publisher "
expect "did not verify against any of the 1 trusted key(s) in publishers.json"
expect "source: local file my-rules.signed.json (trust store trust.json)"
expect "mode: production (signed bundle, publisher "
expect "matched [\"start-in-emergency\"]"
expect "typo.json:78:7: error unknown-key: unknown key \"wehn\" in an edge is ignored"
expect "cert-rotation.json: template, 0 error(s), 0 warning(s)"
expect "source: pellory-service $(cat "$work/service-url") scope=tutorial"
expect "wrong-pin.json does not pin (0 of the fetched keys pinned)"
expect "approved by alice"
expect "7 running -> completed: flow end"
expect "verifies: 8 transitions, status completed"
expect "error: instance does not verify: transition 4 does not match its hash"
tutorial="$work/home/corvane-tutorial"
for file in cert-rotation.bundle.json my-rules.signed.json cert-rotation.svg; do
  [ -s "$tutorial/$file" ] || {
    echo "check_readme: the tutorial did not make $file" >&2
    failures=$((failures + 1))
  }
done
[ "$failures" = 0 ] || { cat "$work/output" >&2; exit 1; }
[ -z "${SHOW_TUTORIAL:-}" ] || cat "$work/output"
echo "README tutorial: all blocks ran"
