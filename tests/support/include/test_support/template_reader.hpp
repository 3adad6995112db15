#pragma once
// Templates from the builder as the reader makes them, for library tests.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "corvane_contracts/workflow_template.hpp"
#include "json/document.hpp"
#include "test_support/template_builder.hpp"

namespace test_support {

// The builder's template; a reader fault fails the test.
inline corvane_contracts::WorkflowTemplate read_template(const TemplateBuilder& builder) {
  auto document = json::Document::parse(builder.json());
  EXPECT_TRUE(document.has_value());
  auto t = corvane_contracts::read_workflow_template(document->root());
  EXPECT_TRUE(t.has_value()) << t.error().message();
  return *t;
}

// A template whose `count` steps, all of `kind`, form one chain: step i has
// the id numbered i + 1 and one edge to step i + 1. Built in memory, so a
// million steps cost no parsing.
inline corvane_contracts::WorkflowTemplate chain_template(std::size_t count,
                                                          const corvane_contracts::StepKind& kind) {
  corvane_contracts::WorkflowTemplate t = read_template(TemplateBuilder().step(1));
  const corvane_contracts::StepDefinition model = t.steps[0];
  t.steps.assign(count, model);
  t.edges.reserve(count > 0 ? count - 1 : 0);
  for (std::size_t i = 0; i < count; ++i) {
    std::array<std::uint8_t, 16> bytes{};
    bytes[6] = 0x40;
    bytes[8] = 0x80;
    for (int b = 0; b < 8; ++b) bytes[15 - b] = static_cast<std::uint8_t>((i + 1) >> (8 * b));
    t.steps[i].step_id =
        corvane_contracts::StepId::from_uuid(tessil_contracts::Uuid::from_bytes(bytes));
    t.steps[i].kind = kind;
    if (i > 0) t.edges.push_back({t.steps[i - 1].step_id, t.steps[i].step_id, std::nullopt});
  }
  return t;
}

}  // namespace test_support
