#pragma once
// The system clock. Only the program reads it, once per invocation; everything
// below takes that instant as an argument, so libraries and their tests never
// depend on when they run.

#include "tessil_contracts/timestamp.hpp"

namespace corvanectl {

// The system clock, on a whole second (the fraction is dropped, toward the
// past), so an instant read here never prints a fractional part.
tessil_contracts::Timestamp read_clock();

}  // namespace corvanectl
