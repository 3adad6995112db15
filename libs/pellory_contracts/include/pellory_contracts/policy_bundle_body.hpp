#pragma once
// The body of a policy bundle: the ruleset a policy service publishes, with its
// provenance (tenant, workspace, pack, publisher, previous version), metadata
// per rule, the controls the pack addresses and the test cases it ships with.
//
// JSON form: keys are read in any order, unknown keys are ignored, a repeated
// key (in a record or in `rule_meta`) and a missing required key are refused,
// and records may also be given as arrays of their field values, which may
// stop before trailing fields that have a default. Writers emit every field in
// declaration order: absent optional fields as null, empty lists and maps as
// [] and {}.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/document.hpp"
#include "json/enum_names.hpp"
#include "json/record.hpp"
#include "json/value.hpp"
#include "tessil_contracts/ids.hpp"
#include "tessil_contracts/timestamp.hpp"
#include "tessil_policy/action_id.hpp"
#include "tessil_policy/input.hpp"
#include "tessil_policy/ruleset.hpp"

namespace pellory_contracts {

using BundleId = tessil_contracts::Identifier<struct BundleIdTag>;

// The area of security practice a control belongs to.
enum class ControlCategory : std::uint8_t {
  Access,
  Authentication,
  DevicePosture,
  Encryption,
  Retention,
  Backup,
  Monitoring,
  PatchManagement,
  UpdateManagement,
  NetworkExposure,
  Federation,
  Audit,
  Privacy,
  Deployment,
  IncidentResponse,
};

inline constexpr json::EnumNames<ControlCategory, 15> kControlCategoryNames{
    {"access", "authentication", "device_posture", "encryption", "retention", "backup",
     "monitoring", "patch_management", "update_management", "network_exposure", "federation",
     "audit", "privacy", "deployment", "incident_response"},
    {"Access", "Authentication", "DevicePosture", "Encryption", "Retention", "Backup", "Monitoring",
     "PatchManagement", "UpdateManagement", "NetworkExposure", "Federation", "Audit", "Privacy",
     "Deployment", "IncidentResponse"},
};

// Metadata for one rule of the bundle's ruleset.
struct RuleMeta {
  std::string control_id;
  std::string description;  // absent in JSON: empty
  std::string remediation;  // absent in JSON: empty

  friend bool operator==(const RuleMeta&, const RuleMeta&) = default;
};

// A control the pack addresses.
struct ControlRef {
  std::string control_code;
  ControlCategory category;
  std::string title;

  friend bool operator==(const ControlRef&, const ControlRef&) = default;
};

// A test case shipped with the pack: what evaluating `action` for `input`
// should decide, and optionally which rule should decide it. Verification of a
// bundle does not run its tests.
struct PolicyTest {
  std::string name;
  tessil_policy::PolicyInput input;
  tessil_policy::PolicyActionId action;
  tessil_policy::Decision expected_decision;
  std::optional<std::string> expect_rule;  // the rule id expected to match

  friend bool operator==(const PolicyTest&, const PolicyTest&) = default;
};

struct PolicyBundleBody {
  BundleId bundle_id;
  tessil_contracts::TenantId tenant_id;
  std::optional<tessil_contracts::WorkspaceId> workspace_id;
  std::string pack_name;
  tessil_policy::PolicyRuleset ruleset;
  // Keyed by free text; nothing requires a key to name a rule of `ruleset`.
  std::map<std::string, RuleMeta> rule_meta;
  std::vector<ControlRef> controls;
  std::vector<PolicyTest> tests;
  tessil_contracts::Timestamp created_at;
  std::string publisher;
  std::optional<std::string> previous_version;

  friend bool operator==(const PolicyBundleBody&, const PolicyBundleBody&) = default;
};

// "control_id" is required; "description" and "remediation" read as empty
// text when absent.
[[nodiscard]] json::Result<RuleMeta> read_rule_meta(json::Element element);
// All three keys are required.
[[nodiscard]] json::Result<ControlRef> read_control_ref(json::Element element);
// "expect_rule" may be absent or null; every other key is required. An action
// id that does not parse fails the read with its CoreError text.
[[nodiscard]] json::Result<PolicyTest> read_policy_test(json::Element element);
// "workspace_id" and "previous_version" may be absent or null, "rule_meta" and
// "tests" absent (empty); every other key is required.
[[nodiscard]] json::Result<PolicyBundleBody> read_policy_bundle_body(json::Element element);

json::Value to_json(const RuleMeta& meta);
json::Value to_json(const ControlRef& control);
// "expect_rule" is null when absent.
json::Value to_json(const PolicyTest& test);
// "workspace_id" and "previous_version" are null when absent; "rule_meta" and
// "tests" are written even when empty.
json::Value to_json(const PolicyBundleBody& body);

}  // namespace pellory_contracts
