/*
 * Reads the system clock and floors it to whole seconds, so the Timestamp it returns never carries
 * a fractional part.
 */
#include "clock.hpp"

#include <chrono>

namespace corvanectl {

tessil_contracts::Timestamp read_clock() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return tessil_contracts::Timestamp::from_unix(
      std::chrono::floor<std::chrono::seconds>(since_epoch).count(), 0);
}

}  // namespace corvanectl
