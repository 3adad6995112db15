#pragma once
// A development definition of a test template under the compiled-in ruleset,
// as the engine tests run them.

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "corvane_engine/definition.hpp"
#include "corvane_engine/ruleset_policy_client.hpp"
#include "test_support/template_reader.hpp"

namespace corvane_engine {

inline WorkflowDefinition builtin_definition(corvane_contracts::WorkflowTemplate t,
                                             tessil_contracts::Timestamp now,
                                             tessil_contracts::IdSource& ids) {
  auto client = RulesetPolicyClient::builtin(now, ids);
  EXPECT_TRUE(client.has_value());
  auto definition = load_definition(std::move(t), LoadMode::Development,
                                    std::make_unique<RulesetPolicyClient>(std::move(*client)),
                                    now);
  EXPECT_TRUE(definition.has_value()) << definition.error().message();
  return std::move(*definition);
}

}  // namespace corvane_engine
