#pragma once
// How an error of another layer becomes the app's error text.
//
// The app carries plain texts up to main. Within the app, and wherever the
// error type stays the same, TRY (tessil_error/try.hpp) passes an error on
// unchanged; where a library's error (or a FileError) meets the app, its text
// is taken whole, here.

#include <expected>
#include <string>

namespace corvanectl {

// The display text of `error` (its message()) as the error of a function that
// fails with a text.
template <typename Error>
[[nodiscard]] std::unexpected<std::string> error_text(const Error& error) {
  return std::unexpected(error.message());
}

}  // namespace corvanectl
