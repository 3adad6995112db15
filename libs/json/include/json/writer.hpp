#pragma once
// Writers of a value tree as JSON text.
//
// Strings are escaped the way a strict JSON writer does: `"` and `\` with a
// backslash, \b \f \n \r \t by name, other characters below U+0020 as \u00xx in
// lower-case hex, everything else (including `/`, U+007F and non-ASCII) as its
// UTF-8 bytes. Floating-point numbers are written in their shortest form that
// reads back to the same value, always with a fraction or exponent.

#include <string>
#include <string_view>

#include "json/value.hpp"

namespace json {

// One line, no white space.
std::string write_compact(const Value& value);

// Two spaces per level, no final line break; empty containers as [] and {}.
std::string write_pretty(const Value& value);

// The text of write_pretty for JSON text in the form write_compact gives (no
// white space between tokens), without building its tree: for records that
// are written straight to compact text.
// REQUIRES: `compact` is such text.
std::string indent(std::string_view compact);

// Appends `text` as a JSON string literal, quotes included.
void write_string(std::string& out, std::string_view text);

// True when `text` is all ASCII and write_string would copy it unchanged
// between its quotes (no control character, quote or backslash).
bool is_plain_ascii(std::string_view text);

// Appends `text` between quotes as it stands; for a text is_plain_ascii
// accepts, the same as write_string without looking at it.
void append_plain_string(std::string& out, std::string_view text);

}  // namespace json
