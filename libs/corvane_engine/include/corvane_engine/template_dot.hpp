#pragma once
// A template's step graph in Graphviz's DOT language, for drawing: shape by
// step kind, fill colour by risk, a heavy border and an arrow from a dot for
// the start step, and on the edges that leave a branch their `when`, or
// "default".

#include <string>

#include "corvane_contracts/workflow_template.hpp"

namespace corvane_engine {

// A step's kind and its main setting on one line: "manual task: {title}",
// "approval: {type}, expires in {n} s", "policy check: {action}", "adapter
// action: {adapter}", "timer: {n} s", "branch on fact {fact}",
// "notification: {subject}". The template's texts appear as they are, not
// escaped.
[[nodiscard]] std::string step_summary(const corvane_contracts::StepKind& kind);

// The DOT text, ending in a line break. It depends only on the template:
// nodes are named by their position in `steps`, and every text from the
// template is escaped for display before it is quoted for DOT, so a name can
// neither end its string nor drive a terminal.
// REQUIRES: the template passed validate().
[[nodiscard]] std::string template_dot(
    const corvane_contracts::WorkflowTemplate& workflow_template);

}  // namespace corvane_engine
