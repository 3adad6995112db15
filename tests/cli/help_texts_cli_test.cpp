// The help texts that the program's users and its documentation rely on
// word for word. A later option or sentence may be added after one, never in
// its place.

#include <string>
#include <vector>

#include "test_support/cli_fixture.hpp"

namespace {

using test_support::CliTest;

// Each case runs its words plus --help and only looks for the text as a substring of standard
// output, so other text may stand around a fixed sentence, but any change inside one, including
// the bytes of an em dash, fails.
TEST_F(CliTest, FixedHelpTextsStandWordForWord) {
  using Words = std::vector<std::string>;
  const struct {
    // An empty list asks for the top-level help; ["policy", "sign"] asks for that subcommand's own
    // help.
    Words help;  // the command whose help shows the text
    const char* text;
  } cases[] = {
      {{}, "Corvane workflow templates and bundles"},
      {{}, "Emit JSON instead of human-readable text"},
      {{},
       "Passphrase protecting a sealed ruleset-signing key (`policy keygen` / `policy sign`). "
       "Prefer the environment variable over the flag on a shared machine \u2014 both are "
       "accepted for scriptability"},
      {{}, "Validate a workflow template JSON file (schema + graph rules)"},
      {{}, "Sign a published template into a bundle"},
      {{}, "Verify a signed bundle against a publisher key (hex seed file's public half)"},
      {{}, "Walk a template's graph without executing anything"},
      {{}, "Start an instance and run it through the engine for real"},
      {{},
       "Generate a new template-bundle signing seed file (0600 on unix). Unrelated to ruleset "
       "signing \u2014 see `policy keygen` for that"},
      {{},
       "Manage ruleset-signing keys, trust and signing \u2014 closes the ruleset-provenance hole "
       "(`run --ruleset` no longer accepts an unsigned or untrusted document)"},
      {{"verify"}, "Verify a signed bundle against a publisher key (hex seed file's public half)"},
      {{"sign"}, "64-char hex Ed25519 seed file"},
      {{"run"},
       "Start an instance and run it through the engine for real.\n\nUnlike `simulate`, this "
       "enters every step: `PolicyCheck` steps are evaluated against the ruleset in force, "
       "high-risk steps park the instance at `waiting_for_approval`, and adapter actions are "
       "queued (not executed \u2014 execution belongs to a worker that does not exist yet)."},
      {{"run"}, "Template JSON, or a signed bundle when `--publisher-key` is given"},
      {{"run"},
       "Publisher seed file. Present => the input is a signed bundle and the engine runs in "
       "production mode, which accepts nothing else"},
      {{"run"}, "Instance title"},
      {{"run"},
       "Instance fact, repeatable: `--fact key=value`. Branches switch on these and policy "
       "rules can condition on them"},
      {{"run"},
       "A signed policy ruleset (`tessil_policy::SignedPolicyRuleset`, produced by `policy "
       "sign`). Verified against `--trust-store` before use \u2014 an unsigned document, or one "
       "signed by an untrusted key, is refused. Omit both to use the compiled-in Corvane "
       "ruleset"},
      {{"run"},
       "The trust store `--ruleset`'s signature is checked against. Required whenever "
       "`--ruleset` is given"},
      {{"run"},
       "Fetch trust keys + ruleset from a running Pellory service instead of "
       "`--ruleset`/`--trust-store` \u2014 e.g. `http://127.0.0.1:8090`. Takes priority over "
       "`--ruleset` when given. The bundle is still verified LOCALLY against the fetched trust "
       "keys (`pellory_bundle::verify_bundle`) before it is trusted for anything \u2014 see "
       "`policy_service`. Requires `--policy-service-scope` and `--policy-service-token`"},
      {{"run"},
       "The scope this deployment's ruleset is assigned under on the Pellory service (`GET "
       "/v1/scopes/:scope/ruleset`)"},
      {{"run"},
       "A capability bearer token minted out of band for this deployment (never minted by this "
       "CLI) \u2014 a `service:<name>`-subject token scoped to read Pellory's trust keys and "
       "assigned ruleset, nothing more. Never logged"},
      {{"policy"},
       "Generate a new Ed25519 ruleset-signing key, sealed at rest under an Argon2id-derived key "
       "(never written as a plaintext seed). Requires `--passphrase`/`CORVANE_POLICY_PASSPHRASE`"},
      {{"policy"},
       "Explicitly trust a ruleset-signer's public key. Never automatic: a signed ruleset from a "
       "key not added here is refused, however well-formed it is"},
      {{"policy"}, "List the keys currently trusted for ruleset signing"},
      {{"policy"},
       "Sign an unsigned `PolicyRuleset` JSON document, producing the file `run --ruleset` "
       "accepts. Requires `--passphrase`/`CORVANE_POLICY_PASSPHRASE`"},
      {{"policy", "trust-key"},
       "Explicitly trust a ruleset-signer's public key. Never automatic: a signed ruleset from a "
       "key not added here is refused, however well-formed it is"},
      {{"policy", "trust-key"},
       "64-char hex Ed25519 public key to trust (printed by `policy keygen`)"},
      {{"policy", "list-trust"}, "List the keys currently trusted for ruleset signing"},
      {{"policy", "sign"}, "The unsigned PolicyRuleset JSON document"},
      {{"policy", "sign"}, "A sealed signing key from `policy keygen`"},
  };
  for (const auto& c : cases) {
    // Copied so that --help can be appended without changing the constant case.
    Words words = c.help;
    words.push_back("--help");
    // The list is never empty here because --help was just pushed, so front() is defined; for
    // top-level cases the trace begins with "--help".
    SCOPED_TRACE(words.front() + ": " + c.text);
    const auto help = run(words);
    EXPECT_EQ(help.exit_status, 0);
    // The full help is printed on failure so the changed wording can be seen next to the expected
    // text.
    EXPECT_NE(help.out.find(c.text), std::string::npos) << help.out;
  }
}

// The commands and the policy commands keep their order in the help; later
// ones come among or after them.
TEST_F(CliTest, CommandsAreListedInTheirOrder) {
  const struct {
    std::vector<std::string> help;
    // Each name carries two leading spaces and a trailing space so it matches a line of the
    // command listing rather than the same word inside a sentence; "  sign " does not match "Sign
    // a published template".
    std::vector<std::string> order;
  } cases[] = {
      {{"--help"},
       {"  validate ", "  sign ", "  verify ", "  simulate ", "  run ", "  keygen ", "  policy "}},
      {{"policy", "--help"}, {"  keygen ", "  trust-key ", "  list-trust ", "  sign "}},
  };
  for (const auto& c : cases) {
    // Only the order in standard output is checked here; the exit status of --help is covered by
    // other tests.
    const auto help = run(c.help);
    std::size_t at = 0;
    for (const std::string& name : c.order) {
      // The search starts where the previous name was found, so the names must appear in the
      // listed order, with any other lines allowed between them.
      const std::size_t found = help.out.find(name, at);
      // ASSERT stops the test at the first name missing or out of order, printing the name and the
      // whole help.
      ASSERT_NE(found, std::string::npos) << name << "\n" << help.out;
      at = found;
    }
  }
}

}  // namespace
