#pragma once
// TRY: early return for std::expected within one layer.
//
// Yields the value of a std::expected, or returns its error from the calling
// function. The caller's error type must be the same as (or constructible from)
// the inner one; error types have no converting constructors, so crossing a
// layer always shows as an explicit wrap in the code. Each expansion names its
// temporary uniquely so that TRY(f(TRY(g()))) nests without shadowing.
//
// Read fields into locals first rather than writing TRY inside a braced
// initializer (T{TRY(a), TRY(b)}): g++ does not reliably clean up the parts
// already built when a statement expression leaves from inside one.

#include <expected>
#include <utility>

#define TESSIL_TRY_CONCAT_INNER(a, b) a##b
#define TESSIL_TRY_CONCAT(a, b) TESSIL_TRY_CONCAT_INNER(a, b)
#define TESSIL_TRY_IMPL(expr, name)                                   \
  ({                                                                  \
    auto&& name = (expr);                                             \
    if (!name) return std::unexpected(std::move(name).error());       \
    std::move(name).value();                                          \
  })
#define TRY(expr) TESSIL_TRY_IMPL(expr, TESSIL_TRY_CONCAT(try_result_, __COUNTER__))
