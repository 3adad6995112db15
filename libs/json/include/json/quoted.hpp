#pragma once
// The quoted form in which messages show an offending input text: enclosed in
// double quotes; `"` and `\` preceded by a backslash; NUL, tab, carriage return
// and line feed as \0 \t \r \n; other control characters, other non-printable
// characters and combining marks as \u{…} in lower-case hex without leading
// zeros; everything else as is. Bytes that are not UTF-8 show as \u{fffd}.

#include <string>
#include <string_view>

namespace json {

std::string quoted(std::string_view text);

// A text from input made safe for a line of human output: escaped like
// quoted() but without the quotes, and with `"`, `\` and combining marks left
// as they are. A name holding a line break or a terminal control sequence
// cannot forge a line or drive the terminal.
std::string escape_for_display(std::string_view text);

// Exact-match overloads: without them an unqualified call with a std::string
// or a literal would find std::quoted through argument-dependent lookup.
inline std::string quoted(const std::string& text) { return quoted(std::string_view(text)); }
inline std::string quoted(const char* text) { return quoted(std::string_view(text)); }

}  // namespace json
