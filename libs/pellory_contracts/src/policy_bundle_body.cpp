/*
 * Reads and writes the JSON form of a policy bundle body and its parts. Each reader names its keys
 * in a list indexed by a local Field enum and lets json::Fields match them in object or array
 * form. It then reads the values in declaration order through TRY, so the first bad value ends the
 * read and its error is returned. Nested parts reuse the smaller readers through json::read_map
 * and json::read_array. Writers build an object with the same keys in the same order, writing
 * empty and absent values rather than leaving keys out.
 */
#include "pellory_contracts/policy_bundle_body.hpp"

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

#include "json/map.hpp"
#include "tessil_error/try.hpp"

namespace pellory_contracts {
namespace {

using json::Element;
using json::Fields;
using json::Result;
using json::Value;

// A JSON string holding `text`, or null.
Value optional_text_to_json(const std::optional<std::string>& text) {
  return text ? Value(*text) : Value();
}

}  // namespace

Result<RuleMeta> read_rule_meta(Element element) {
  // The enum values are positions in kKeys and in the array form. The static_assert catches a key
  // added to one but not the other, but not two keys that are out of order.
  enum Field : std::size_t { kControlId, kDescription, kRemediation, kFieldCount };
  static constexpr auto kKeys =
      std::to_array<std::string_view>({"control_id", "description", "remediation"});
  static_assert(kKeys.size() == kFieldCount);
  // The array form may stop after `control_id`, like the object form may leave
  // out the two texts.
  const Fields fields = TRY(Fields::read(element, "RuleMeta", kKeys, kDescription));
  auto control_id = TRY(json::read_string(TRY(fields.required(kControlId))));
  std::string description;
  if (auto text = fields.optional(kDescription)) description = TRY(json::read_string(*text));
  std::string remediation;
  if (auto text = fields.optional(kRemediation)) remediation = TRY(json::read_string(*text));
  return RuleMeta{std::move(control_id), std::move(description), std::move(remediation)};
}

Result<ControlRef> read_control_ref(Element element) {
  enum Field : std::size_t { kControlCode, kCategory, kTitle, kFieldCount };
  static constexpr auto kKeys =
      std::to_array<std::string_view>({"control_code", "category", "title"});
  static_assert(kKeys.size() == kFieldCount);
  // No shorter count is given, since none of the three fields has a default.
  const Fields fields = TRY(Fields::read(element, "ControlRef", kKeys));
  auto control_code = TRY(json::read_string(TRY(fields.required(kControlCode))));
  const ControlCategory category = TRY(kControlCategoryNames.read(TRY(fields.required(kCategory))));
  auto title = TRY(json::read_string(TRY(fields.required(kTitle))));
  return ControlRef{std::move(control_code), category, std::move(title)};
}

Result<PolicyTest> read_policy_test(Element element) {
  enum Field : std::size_t {
    kName,
    kInput,
    kAction,
    kExpectedDecision,
    kExpectRule,
    kFieldCount,
  };
  static constexpr auto kKeys = std::to_array<std::string_view>(
      {"name", "input", "action", "expected_decision", "expect_rule"});
  static_assert(kKeys.size() == kFieldCount);
  // The array form may stop before `expect_rule`.
  const Fields fields = TRY(Fields::read(element, "PolicyTest", kKeys, kExpectRule));
  auto name = TRY(json::read_string(TRY(fields.required(kName))));
  auto input = TRY(tessil_policy::read_policy_input(TRY(fields.required(kInput))));
  auto action = TRY(tessil_policy::PolicyActionId::from_json(TRY(fields.required(kAction))));
  const tessil_policy::Decision expected_decision =
      TRY(tessil_policy::kDecisionNames.read(TRY(fields.required(kExpectedDecision))));
  std::optional<std::string> expect_rule;
  if (auto rule = fields.nullable(kExpectRule)) expect_rule = TRY(json::read_string(*rule));
  return PolicyTest{std::move(name), std::move(input), std::move(action), expected_decision,
                    std::move(expect_rule)};
}

// A body with a bad bundle_id and a bad ruleset reports only the bundle_id fault, since values are
// read in key order.
Result<PolicyBundleBody> read_policy_bundle_body(Element element) {
  enum Field : std::size_t {
    kBundleId,
    kTenantId,
    kWorkspaceId,
    kPackName,
    kRuleset,
    kRuleMeta,
    kControls,
    kTests,
    kCreatedAt,
    kPublisher,
    kPreviousVersion,
    kFieldCount,
  };
  static constexpr auto kKeys = std::to_array<std::string_view>(
      {"bundle_id", "tenant_id", "workspace_id", "pack_name", "ruleset", "rule_meta", "controls",
       "tests", "created_at", "publisher", "previous_version"});
  static_assert(kKeys.size() == kFieldCount);
  // The array form may stop before `previous_version`.
  const Fields fields = TRY(Fields::read(element, "PolicyBundleBody", kKeys, kPreviousVersion));
  auto bundle_id = TRY(BundleId::from_json(TRY(fields.required(kBundleId))));
  auto tenant_id = TRY(tessil_contracts::TenantId::from_json(TRY(fields.required(kTenantId))));
  std::optional<tessil_contracts::WorkspaceId> workspace_id;
  if (auto id = fields.nullable(kWorkspaceId)) {
    workspace_id = TRY(tessil_contracts::WorkspaceId::from_json(*id));
  }
  auto pack_name = TRY(json::read_string(TRY(fields.required(kPackName))));
  // Only the JSON shape of the ruleset is read here; structural validation is left to
  // PolicyRuleset::verify in verify_bundle().
  auto ruleset = TRY(tessil_policy::read_policy_ruleset(TRY(fields.required(kRuleset))));
  std::map<std::string, RuleMeta> rule_meta;
  // rule_meta and tests may be left out as keys, while controls is required, though all three are
  // lists.
  if (auto map = fields.optional(kRuleMeta)) rule_meta = TRY(json::read_map(*map, read_rule_meta));
  auto controls = TRY(json::read_array(TRY(fields.required(kControls)), read_control_ref));
  std::vector<PolicyTest> tests;
  if (auto list = fields.optional(kTests)) tests = TRY(json::read_array(*list, read_policy_test));
  const auto created_at =
      TRY(tessil_contracts::Timestamp::from_json(TRY(fields.required(kCreatedAt))));
  auto publisher = TRY(json::read_string(TRY(fields.required(kPublisher))));
  std::optional<std::string> previous_version;
  if (auto version = fields.nullable(kPreviousVersion)) {
    previous_version = TRY(json::read_string(*version));
  }
  // Aggregate initialisation follows member order, so a member moved within the struct must move
  // here too.
  return PolicyBundleBody{std::move(bundle_id), std::move(tenant_id),       std::move(workspace_id),
                          std::move(pack_name), std::move(ruleset),         std::move(rule_meta),
                          std::move(controls),  std::move(tests),           created_at,
                          std::move(publisher), std::move(previous_version)};
}

// Empty description and remediation are written as empty strings, which read_rule_meta reads back
// the same way, so a written RuleMeta reads back equal.
Value to_json(const RuleMeta& meta) {
  json::Object object;
  object.add("control_id", Value(meta.control_id));
  object.add("description", Value(meta.description));
  object.add("remediation", Value(meta.remediation));
  return Value(std::move(object));
}

Value to_json(const ControlRef& control) {
  json::Object object;
  object.add("control_code", Value(control.control_code));
  object.add("category", kControlCategoryNames.to_json(control.category));
  object.add("title", Value(control.title));
  return Value(std::move(object));
}

Value to_json(const PolicyTest& test) {
  json::Object object;
  object.add("name", Value(test.name));
  object.add("input", tessil_policy::to_json(test.input));
  object.add("action", test.action.to_json());
  object.add("expected_decision", tessil_policy::kDecisionNames.to_json(test.expected_decision));
  object.add("expect_rule", optional_text_to_json(test.expect_rule));
  return Value(std::move(object));
}

// Keys go out in kKeys order, so the object lists its fields in the same order the array form
// uses.
Value to_json(const PolicyBundleBody& body) {
  json::Object object;
  object.add("bundle_id", body.bundle_id.to_json());
  object.add("tenant_id", body.tenant_id.to_json());
  // A null here reads back through nullable() as absent.
  object.add("workspace_id", body.workspace_id ? body.workspace_id->to_json() : Value());
  object.add("pack_name", Value(body.pack_name));
  object.add("ruleset", tessil_policy::to_json(body.ruleset));
  object.add("rule_meta",
             json::map_to_json(body.rule_meta, [](const RuleMeta& meta) { return to_json(meta); }));
  object.add("controls", json::array_to_json(body.controls, [](const ControlRef& control) {
               return to_json(control);
             }));
  object.add("tests",
             json::array_to_json(body.tests, [](const PolicyTest& test) { return to_json(test); }));
  object.add("created_at", body.created_at.to_json());
  object.add("publisher", Value(body.publisher));
  object.add("previous_version", optional_text_to_json(body.previous_version));
  return Value(std::move(object));
}

}  // namespace pellory_contracts
