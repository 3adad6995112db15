#pragma once
// The reasons of the transitions that close a task or decide an approval,
// "{record} {id} {verb} by {who}": the engine writes them, and the check of a
// saved instance compares a transition's reason with the one the engine would
// have written for the record the instance waited on.

#include <string>
#include <string_view>

#include "tessil_contracts/concatenate.hpp"

namespace corvane_engine {

struct Closing {
  std::string_view record;  // "task ", with the space before the id
  std::string_view verb;    // " completed by ", with the spaces around it
};
inline constexpr Closing kTaskCompleted{"task ", " completed by "};
inline constexpr Closing kApprovalApproved{"approval ", " approved by "};
inline constexpr Closing kApprovalRejected{"approval ", " rejected by "};

inline std::string closing_reason(const Closing& closing, std::string_view id,
                                  std::string_view by) {
  return tessil_contracts::concatenate({closing.record, id, closing.verb, by});
}

// Whether `reason` is the one the engine writes when `closing` happens to the
// record `id`, by whoever it names.
inline bool closes(const Closing& closing, std::string_view id, std::string_view reason) {
  return reason.starts_with(closing_reason(closing, id, ""));
}

}  // namespace corvane_engine
