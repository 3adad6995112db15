#pragma once
// Lint findings: what a strict reading of a template or a ruleset turns up
// that the lenient readers and validation let pass, each placed where the
// author can fix it.

#include <cstdint>
#include <string>
#include <string_view>

#include "json/error.hpp"

namespace corvane_lint {

// An error is a mistake that changes what runs (a typo that drops a check, a
// step that can never run); a warning is something that runs as written but
// is likely not what was meant.
enum class Severity : std::uint8_t { Error, Warning };

std::string_view severity_name(Severity severity);  // "error", "warning"

struct Finding {
  json::Position position;
  // The JSON pointer of the value or key (RFC 6901).
  std::string pointer;
  Severity severity;
  // Short kebab-case name of the check; stable, so scripts may key on it.
  std::string_view code;
  std::string message;
  // One line on how to put it right.
  std::string fix;
};

}  // namespace corvane_lint
