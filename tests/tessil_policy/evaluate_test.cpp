/*
 * Exercises evaluate, which takes a ruleset, an input, the action being evaluated, the current
 * time and an id source, and returns either a PolicyDecision or a validation error. The tests pin
 * its rules. The first matching rule decides. A rule matches only when its action, actor type,
 * resource type, facts and context all hold. An input tied to another action or product is refused
 * before any id is taken, while an action of a foreign product is NotApplicable. Severity is
 * Medium only for Deny and Fail. Expiry is evaluation time plus the ruleset's time to live,
 * saturating at the last timestamp. input_hash is the BLAKE3 of the input's canonical JSON.
 */
#include "tessil_policy/evaluate.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "json/writer.hpp"
#include "policy_fixtures.hpp"
#include "tessil_crypto/canonical.hpp"
#include "tessil_crypto/hash.hpp"
#include "test_support/fixed_ids.hpp"

namespace tessil_policy {
namespace {

using C = PolicyCondition;
using policy_fixtures::action_id;
using policy_fixtures::at;
using policy_fixtures::input;
using policy_fixtures::rule;
using policy_fixtures::ruleset;
using tessil_contracts::Timestamp;

// The action that the default input and rules use, so rules built on it match input(kStart).
constexpr auto kStart = "corvane:flow.start";
// How explanations name the default fixture ruleset, by its id and version 7.
const std::string kRulesetLabel = "ruleset 0b9d6f3e-2c41-4a57-9e08-7d1f5a3c2b64 v7";
// The evaluation time handed to evaluate. Decisions must echo it as evaluated_at, and expiry is
// counted from it.
const Timestamp kNow = at("2026-05-01T10:00:30Z");

// Returns a copy of the rule carrying a name, which the explanation quotes in parentheses and
// matched_rules carries.
PolicyRule named(PolicyRule r, std::string name) {
  r.rule_name = std::move(name);
  return r;
}

// Evaluates against the input's own action, so the action binding check passes. If evaluate
// refuses, the test fails and the error message is shown.
PolicyDecision evaluated(const PolicyRuleset& rules, const PolicyInput& in,
                         tessil_contracts::IdSource& ids) {
  auto decision = evaluate(rules, in, action_id(in.action), kNow, ids);
  EXPECT_TRUE(decision.has_value()) << decision.error().message();
  return decision.value();
}

// Uses a fresh counting id source, for tests that do not inspect ids.
PolicyDecision evaluated(const PolicyRuleset& rules, const PolicyInput& in) {
  test_support::CountingIdSource ids;
  return evaluated(rules, in, ids);
}

TEST(EvaluateTest, FirstMatchingRuleDecides) {
  // The first rule is for another action and is skipped. Of the two rules for kStart, only the
  // earlier one decides, so the Deny in the third never applies.
  const PolicyRuleset rules =
      ruleset({named(rule("other-action", "corvane:flow.stop", Decision::Deny), "stop"),
               named(rule("first", kStart, Decision::Allow), "may start"),
               named(rule("second", kStart, Decision::Deny), "may not start")});
  const PolicyDecision decision = evaluated(rules, input(kStart));
  EXPECT_EQ(decision.decision, Decision::Allow);
  EXPECT_EQ(decision.severity, PolicySeverity::Info);
  // Only the deciding rule is listed, not every rule that would also have matched.
  EXPECT_EQ(decision.matched_rules,
            (std::vector<MatchedRule>{{"first", "may start", Decision::Allow}}));
  EXPECT_EQ(decision.explanation,
            "matched rule first (may start) in " + kRulesetLabel + " for action " + kStart);
  EXPECT_EQ(decision.policy_id, rules.ruleset_id);
  EXPECT_EQ(decision.policy_version, 7u);
  EXPECT_EQ(decision.evaluated_at, kNow);
  // The default ruleset has no time to live, so no expiry is set.
  EXPECT_EQ(decision.expires_at, std::nullopt);
  EXPECT_EQ(decision.metadata_encrypted, std::nullopt);
}

TEST(EvaluateTest, RuleMatchesOnlyWhenEveryRestrictionHolds) {
  const struct {
    const char* label;
    std::function<void(PolicyRule&)> restrict;
    std::function<void(PolicyInput&)> change_input;
    bool matches;
  } cases[] = {
      {"no restrictions", [](PolicyRule&) {}, [](PolicyInput&) {}, true},
      {"same actor type", [](PolicyRule& r) { r.actor_type = PolicyActorType::System; },
       [](PolicyInput&) {}, true},
      {"other actor type", [](PolicyRule& r) { r.actor_type = PolicyActorType::User; },
       [](PolicyInput&) {}, false},
      {"same resource type", [](PolicyRule& r) { r.resource_type = "workflow_instance"; },
       [](PolicyInput&) {}, true},
      {"resource type differing in case",
       [](PolicyRule& r) { r.resource_type = "Workflow_instance"; }, [](PolicyInput&) {}, false},
      {"fact equal",
       [](PolicyRule& r) {
         // Equals compares the fact's text value.
         r.facts = {{"window", {C::Equals{"open"}}}};
       },
       [](PolicyInput& i) {
         i.facts = {{"window", "open"}};
       },
       true},
      {"fact missing",
       [](PolicyRule& r) {
         r.facts = {{"window", {C::Equals{"open"}}}};
       },
       [](PolicyInput&) {}, false},
      {"not_equals on a missing fact",
       [](PolicyRule& r) {
         // NotEquals needs the fact to exist. A missing fact fails it instead of counting as not
         // equal.
         r.facts = {{"window", {C::NotEquals{"closed"}}}};
       },
       [](PolicyInput&) {}, false},
      {"absent on a present fact",
       [](PolicyRule& r) {
         r.facts = {{"window", {C::Absent{}}}};
       },
       [](PolicyInput& i) {
         // An empty string still counts as present, so Absent fails here and Present holds in the
         // next case.
         i.facts = {{"window", ""}};
       },
       false},
      {"present on an empty fact",
       [](PolicyRule& r) {
         r.facts = {{"window", {C::Present{}}}};
       },
       [](PolicyInput& i) {
         i.facts = {{"window", ""}};
       },
       true},
      {"one of two facts failing",
       [](PolicyRule& r) {
         r.facts = {{"a", {C::Present{}}}, {"b", {C::AtLeast{5}}}};
       },
       [](PolicyInput& i) {
         // AtLeast reads the text as a number: 4 is below 5. One failing fact is enough to stop
         // the whole rule matching.
         i.facts = {{"a", "x"}, {"b", "4"}};
       },
       false},
      {"context condition met by a fact only",
       [](PolicyRule& r) {
         r.context = {{"k", {C::Equals{"v"}}}};
       },
       [](PolicyInput& i) {
         // Facts and context are separate maps, so a context condition is not met by a fact with
         // the same key and value.
         i.facts = {{"k", "v"}};
       },
       false},
      {"context condition met",
       [](PolicyRule& r) {
         // The range includes its upper bound: the value 3 matches a range of 1 to 3.
         r.context = {{"template_version", {C::InRange{1, 3}}}};
       },
       [](PolicyInput& i) {
         i.context = {{"template_version", "3"}};
       },
       true},
      {"another action of the product, every condition holding",
       [](PolicyRule& r) {
         // A rule action that merely extends the input's action text does not match, even when
         // every other condition holds.
         r.action = action_id("corvane:flow.start.now");
         r.facts = {{"window", {C::Present{}}}};
       },
       [](PolicyInput& i) {
         i.facts = {{"window", "open"}};
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Deny is chosen so that a match can be told apart from the NotApplicable returned when
    // nothing matches.
    PolicyRule r = rule("r", kStart, Decision::Deny);
    c.restrict(r);
    PolicyInput in = input(kStart);
    c.change_input(in);
    const PolicyDecision decision = evaluated(ruleset({r}), in);
    EXPECT_EQ(decision.decision, c.matches ? Decision::Deny : Decision::NotApplicable);
    EXPECT_EQ(decision.matched_rules.size(), c.matches ? 1u : 0u);
  }
}

TEST(EvaluateTest, RefusesAnInputBoundToAnotherActionOrProduct) {
  // The action error names both the input's action and the evaluated one. The case with a
  // different product as well gets this same text, so the action check runs before the product
  // check.
  const std::string kWrongAction =
      "validation failed: policy input action corvane:flow.stop does not match the action being "
      "evaluated (corvane:flow.start) — a decision must not take its effect from one action while "
      "its input_hash binds another";
  const struct {
    const char* label;
    std::string input_action;
    std::string input_product;
    std::string error;
  } cases[] = {
      {"other action", "corvane:flow.stop", "corvane", kWrongAction},
      {"other action and product", "corvane:flow.stop", "acme", kWrongAction},
      {"same action padded", "corvane:flow.start ", "corvane",
       "validation failed: policy input action corvane:flow.start  does not match the action "
       "being evaluated (corvane:flow.start) — a decision must not take its effect from one "
       "action while its input_hash binds another"},
      {"other product", kStart, "acme",
       "validation failed: policy input belongs to product acme but this ruleset governs corvane "
       "— refusing to issue a decision bound to an input from a different product"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The input carries the case's action while evaluate is always told kStart, so any difference
    // in the text, even a trailing space, is a mismatch.
    PolicyInput in = input(c.input_action);
    // The product id is set apart from the action text, so the product and the action can
    // disagree.
    in.product_id = policy_fixtures::product(c.input_product);
    test_support::CountingIdSource ids;
    auto decision =
        evaluate(ruleset({rule("r", kStart, Decision::Allow)}), in, action_id(kStart), kNow, ids);
    ASSERT_FALSE(decision.has_value());
    EXPECT_EQ(decision.error().kind(), tessil_error::CoreErrorKind::Validation);
    EXPECT_EQ(decision.error().message(), c.error);
    // A refused evaluation takes no id.
    EXPECT_EQ(ids.next_uuid().to_string(), "00000000-0000-4000-8000-000000000001");
  }
}

TEST(EvaluateTest, ActionOfAnotherProductIsNotApplicable) {
  // A 300-second time to live shows that even a NotApplicable decision for a foreign action gets
  // an expiry.
  const PolicyRuleset rules = ruleset({rule("r", kStart, Decision::Allow)}, 300);
  // The action's text before the colon names a product other than the ruleset's, and evaluate
  // answers this with NotApplicable rather than an error.
  const PolicyDecision decision = evaluated(rules, input("acme:flow.start"));
  EXPECT_EQ(decision.decision, Decision::NotApplicable);
  EXPECT_EQ(decision.severity, PolicySeverity::Info);
  EXPECT_TRUE(decision.matched_rules.empty());
  EXPECT_EQ(decision.explanation,
            "action acme:flow.start belongs to product acme, not this ruleset's product corvane "
            "(" +
                kRulesetLabel + ") — no rule in it could ever govern this action");
  // Expiry is kNow plus 300 seconds, so 10:00:30 becomes 10:05:30.
  EXPECT_EQ(decision.expires_at, at("2026-05-01T10:05:30Z"));
}

TEST(EvaluateTest, NoMatchIsNotApplicableWithoutMatchedRules) {
  // The only rule is for another action, so nothing matches.
  const PolicyDecision decision =
      evaluated(ruleset({rule("r", "corvane:flow.stop", Decision::Allow)}), input(kStart));
  EXPECT_EQ(decision.decision, Decision::NotApplicable);
  EXPECT_EQ(decision.severity, PolicySeverity::Info);
  EXPECT_EQ(decision.explanation,
            "no rule in " + kRulesetLabel + " matched action corvane:flow.start for this input");
  const json::Value written = to_json(decision);
  // An empty matched_rules must be left out of the written object entirely, not written as an
  // empty array.
  for (const auto& [key, value] : written.as_object().members()) EXPECT_NE(key, "matched_rules");
}

TEST(EvaluateTest, UnnamedRuleIsExplainedAsUnnamedAndWrittenWithoutName) {
  // The rule id holds quotes, to check that the explanation uses it verbatim while JSON escapes
  // it.
  const PolicyDecision decision =
      evaluated(ruleset({rule(R"(gate "a")", kStart, Decision::Allow)}), input(kStart));
  EXPECT_EQ(decision.explanation,
            R"(matched rule gate "a" (unnamed) in )" + kRulesetLabel + " for action " + kStart);
  ASSERT_EQ(decision.matched_rules.size(), 1u);
  // A rule without a name is written with rule_id and effect only.
  EXPECT_EQ(json::write_compact(to_json(decision.matched_rules[0])),
            R"({"rule_id":"gate \"a\"","effect":"allow"})");
}

TEST(EvaluateTest, SeverityIsMediumOnlyForDenyAndFail) {
  const struct {
    Decision effect;
    PolicySeverity severity;
  } cases[] = {
      {Decision::Allow, PolicySeverity::Info},
      {Decision::Deny, PolicySeverity::Medium},
      {Decision::Warn, PolicySeverity::Info},
      {Decision::RequireApproval, PolicySeverity::Info},
      {Decision::RequireReauthentication, PolicySeverity::Info},
      {Decision::RequireException, PolicySeverity::Info},
      {Decision::Pass, PolicySeverity::Info},
      {Decision::Fail, PolicySeverity::Medium},
      {Decision::NotApplicable, PolicySeverity::Info},
      {Decision::Unknown, PolicySeverity::Info},
  };
  // A matching rule's effect becomes the decision unchanged, including NotApplicable and Unknown.
  for (const auto& c : cases) {
    SCOPED_TRACE(kDecisionNames.debug_name(c.effect));
    const PolicyDecision decision =
        evaluated(ruleset({rule("r", kStart, c.effect)}), input(kStart));
    EXPECT_EQ(decision.decision, c.effect);
    EXPECT_EQ(decision.severity, c.severity);
  }
}

TEST(EvaluateTest, ExpiresAfterTheRulesetsTimeToLive) {
  // Ten seconds before the last representable timestamp, so adding a 300-second time to live would
  // run past the end.
  const Timestamp kNearEnd = Timestamp::max().saturating_add_seconds(-10);
  const struct {
    const char* label;
    std::optional<std::uint32_t> ttl;
    Timestamp now;
    std::optional<Timestamp> expires_at;
  } cases[] = {
      {"no time to live", std::nullopt, kNow, std::nullopt},
      {"five minutes", 300, kNow, at("2026-05-01T10:05:30Z")},
      {"beyond the last instant", 300, kNearEnd, Timestamp::max()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    test_support::CountingIdSource ids;
    // The ruleset's second argument is the time to live in seconds, and nullopt means there is
    // none.
    auto decision = evaluate(ruleset({rule("r", kStart, Decision::Allow)}, c.ttl), input(kStart),
                             action_id(kStart), c.now, ids);
    ASSERT_TRUE(decision.has_value()) << decision.error().message();
    EXPECT_EQ(decision->evaluated_at, c.now);
    // Near the end, expiry saturates at Timestamp::max instead of failing.
    EXPECT_EQ(decision->expires_at, c.expires_at);
    const std::string written = json::write_compact(to_json(*decision));
    // The expires_at key is written only when the expiry is set.
    EXPECT_EQ(written.find("\"expires_at\"") != std::string::npos, c.expires_at.has_value());
  }
}

TEST(EvaluateTest, InputHashIsBlake3OfTheCanonicalInput) {
  PolicyInput in = input(kStart);
  in.facts = {{"change_window", "open"}};
  const PolicyRuleset rules = ruleset({rule("r", kStart, Decision::Allow)});
  test_support::CountingIdSource ids;
  const PolicyDecision first = evaluated(rules, in, ids);
  // Both calls share one id source, so the decision id advances by one while the hash, which
  // depends only on the input, stays the same.
  const PolicyDecision second = evaluated(rules, in, ids);
  EXPECT_EQ(first.input_hash, second.input_hash);
  EXPECT_EQ(first.decision_id.to_string(), "00000000-0000-4000-8000-000000000001");
  EXPECT_EQ(second.decision_id.to_string(), "00000000-0000-4000-8000-000000000002");
  // Recomputes the hash directly from the canonical JSON of the input's tree.
  EXPECT_EQ(first.input_hash,
            tessil_crypto::blake3_hash(tessil_crypto::to_canonical_json(to_json(in)).value()));
}

TEST(EvaluateTest, InputHashCommitsToAllTwelveKeysOfTheInput) {
  // Written out by hand: every key of the input, the empty context included,
  // in byte order of the keys and without white space. The digest is that of
  // the BLAKE3 reference implementation over exactly these bytes.
  const std::string kCanonicalInput =
      R"({"action":"corvane:flow.start","actor_id":"corvane-engine","actor_type":"system",)"
      R"("context":{},"facts":{"change_window":"open"},"product_id":"corvane",)"
      R"("requested_at":"2026-05-01T10:00:00Z",)"
      R"("resource_id":"5f0c7b8e-3d2a-4c19-8e6f-1a2b3c4d5e6f",)"
      R"("resource_type":"workflow_instance","schema_version":1,)"
      R"("tenant_id":"6b4cb242-4a23-4596-a217-beaddbc496cb",)"
      R"("workspace_id":"92276658-1e27-41c0-8a6a-63ec24ede6a4"})";
  const std::string kInputHash =
      "blake3:d7509dbc8d861539138eccbf90d84e1badac58f75fb1cfed2e4001b18a04a969";
  PolicyInput in = input(kStart);
  in.facts = {{"change_window", "open"}};

  // The canonical bytes are checked first, so a wrong hash below can be told apart from wrong
  // serialisation.
  EXPECT_EQ(tessil_crypto::to_canonical_json(to_json(in)).value(), kCanonicalInput);
  const PolicyDecision decision = evaluated(ruleset({rule("r", kStart, Decision::Allow)}), in);
  EXPECT_EQ(decision.input_hash.to_string(), kInputHash);
  // The same prefixed hash text must appear in the decision's JSON under input_hash.
  EXPECT_NE(json::write_compact(to_json(decision)).find(R"("input_hash":")" + kInputHash + '"'),
            std::string::npos);
}

TEST(EvaluateTest, InputWithoutCanonicalFormFailsOnlyAfterTheBindingChecks) {
  // An e with acute accent, once precomposed and once as e plus a combining
  // accent: one key once composed, so the input has no canonical JSON and no
  // hash a decision could be bound to.
  PolicyInput clashing = input(kStart);
  clashing.facts = {{"\u00e9", "precomposed"}, {"e\u0301", "combining"}};
  const struct {
    const char* label;
    std::string input_action;
    std::string input_product;
    std::string error;
  } cases[] = {
      {"bound to the evaluated action", kStart, "corvane",
       "canonical serialization failed: duplicate object key \"\u00e9\" after Unicode "
       "normalisation"},
      {"other action", "corvane:flow.stop", "corvane",
       "validation failed: policy input action corvane:flow.stop does not match the action being "
       "evaluated (corvane:flow.start) — a decision must not take its effect from one action while "
       "its input_hash binds another"},
      {"other product", kStart, "acme",
       "validation failed: policy input belongs to product acme but this ruleset governs corvane "
       "— refusing to issue a decision bound to an input from a different product"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The binding checks run before canonicalisation. A wrong action or product reports its
    // validation error even though this input could never be hashed.
    PolicyInput in = clashing;
    in.action = c.input_action;
    in.product_id = policy_fixtures::product(c.input_product);
    test_support::CountingIdSource ids;
    auto decision =
        evaluate(ruleset({rule("r", kStart, Decision::Allow)}), in, action_id(kStart), kNow, ids);
    ASSERT_FALSE(decision.has_value());
    EXPECT_EQ(decision.error().message(), c.error);
  }
}

TEST(EvaluateTest, ChangingAnyInputFieldChangesTheHash) {
  using tessil_contracts::TenantId;
  using tessil_contracts::WorkspaceId;
  const struct {
    const char* label;
    std::function<void(PolicyInput&)> change;
  } cases[] = {
      {"tenant", [](PolicyInput& i) { i.tenant_id = TenantId(); }},
      {"workspace", [](PolicyInput& i) { i.workspace_id = WorkspaceId(); }},
      {"product",
       [](PolicyInput& i) {
         i.product_id = policy_fixtures::product("acme");
         i.action = "acme:flow.start";
       }},
      {"resource type", [](PolicyInput& i) { i.resource_type = "workflow"; }},
      {"resource id", [](PolicyInput& i) { i.resource_id = "other"; }},
      {"actor type", [](PolicyInput& i) { i.actor_type = PolicyActorType::Service; }},
      {"actor id", [](PolicyInput& i) { i.actor_id = "someone"; }},
      {"action", [](PolicyInput& i) { i.action = "corvane:flow.stop"; }},
      {"an empty facts entry", [](PolicyInput& i) { i.facts[""] = ""; }},
      {"an empty context entry", [](PolicyInput& i) { i.context["k"] = ""; }},
      {"a fact's value", [](PolicyInput& i) { i.facts["change_window"] = "closed"; }},
      {"a fact moved to context",
       [](PolicyInput& i) {
         // Moving the same key and value from facts to context must change the hash, so the
         // canonical form keeps the two maps apart.
         i.facts.clear();
         i.context = {{"change_window", "open"}};
       }},
      {"request time",
       [](PolicyInput& i) { i.requested_at = i.requested_at.saturating_add_seconds(1); }},
      {"schema version", [](PolicyInput& i) { i.schema_version = 2; }},
  };
  // The ruleset and the action follow the input, so only the field differs.
  const auto hash_of = [](const PolicyInput& in) {
    // A ruleset with no rules, for the input's own product. Each changed input then passes the
    // binding checks and yields a NotApplicable decision with a hash.
    const PolicyRuleset rules = ruleset({}, std::nullopt, in.product_id.as_str());
    test_support::CountingIdSource ids;
    return evaluate(rules, in, action_id(in.action), kNow, ids).value().input_hash;
  };
  PolicyInput base = input(kStart);
  base.facts = {{"change_window", "open"}};
  // The base hash comes from the same helper, so any difference is due only to the case's one
  // change.
  const tessil_crypto::ContentHash base_hash = hash_of(base);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    PolicyInput changed = base;
    c.change(changed);
    EXPECT_NE(hash_of(changed), base_hash);
  }
}

}  // namespace
}  // namespace tessil_policy
