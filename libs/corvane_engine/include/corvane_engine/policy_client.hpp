#pragma once
// The engine's policy interface: how a policy_check step gets its decision.

#include <optional>
#include <string>
#include <string_view>

#include "corvane_contracts/instance.hpp"
#include "tessil_policy/decision.hpp"
#include "tessil_policy/ruleset.hpp"

namespace corvane_engine {

struct PolicyOutcome {
  // Present when evaluation succeeded.
  std::optional<tessil_policy::PolicyDecision> decision;
  // The decision's value, or Unknown when there is no decision.
  tessil_policy::Decision effect;
};

class PolicyClient {
 public:
  virtual ~PolicyClient() = default;

  // The decision on `action` (a step's dotted action text) for `instance`,
  // whose current step is the policy_check step asking. Never fails: every
  // failure inside becomes an outcome without a decision and effect Unknown.
  virtual PolicyOutcome decide(std::string_view action,
                               const corvane_contracts::WorkflowInstance& instance) const = 0;
};

}  // namespace corvane_engine
