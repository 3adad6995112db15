#pragma once
// The reasons of the transitions that close a task or decide an approval,
// "{record} {id} {verb} by {who}": the engine writes them, and the check of a
// saved instance reads from them which record each transition closed.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tessil_contracts/concatenate.hpp"
#include "tessil_contracts/ids.hpp"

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

// The id, as text, a reason of `closing` names; none for any other reason.
inline std::optional<std::string_view> closed_id(const Closing& closing,
                                                 std::string_view reason) {
  constexpr std::size_t kIdLength = tessil_contracts::Uuid::kTextLength;
  if (!reason.starts_with(closing.record)) return std::nullopt;
  reason.remove_prefix(closing.record.size());
  if (reason.size() < kIdLength || !reason.substr(kIdLength).starts_with(closing.verb)) {
    return std::nullopt;
  }
  return reason.substr(0, kIdLength);
}

}  // namespace corvane_engine
