#pragma once
// What the fuzz targets share: the input as text, broken properties that
// abort (so libFuzzer keeps the input), and the round trip of a record reader
// through its writer.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "json/document.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"
#include "tessil_contracts/id_source.hpp"
#include "tessil_contracts/timestamp.hpp"
#include "tessil_crypto/keys.hpp"

namespace fuzz {

inline std::string text_of(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

// Reports the property and the text it broke on, then aborts.
[[noreturn]] inline void fail(std::string_view property, std::string_view detail = "") {
  const std::string report =
      "broken property: " + std::string(property) + "\n" + std::string(detail) + "\n";
  std::fputs(report.c_str(), stderr);
  std::abort();
}

inline void require(bool holds, std::string_view property, std::string_view detail = {}) {
  if (!holds) fail(property, detail);
}

// The instant the targets verify at: inside the validity of every seed.
inline tessil_contracts::Timestamp fixed_now() {
  return tessil_contracts::Timestamp::from_unix(1800000000, 0);
}

// The one key the targets sign and verify with, from a fixed seed.
inline const tessil_crypto::SigningKey& fixed_key() {
  static const tessil_crypto::SigningKey key =
      tessil_crypto::SigningKey::from_bytes(std::array<std::uint8_t, 32>{7}).value();
  return key;
}

// Ids 1, 2, 3, … as UUIDs, so that a target is deterministic.
class CountingIds final : public tessil_contracts::IdSource {
 public:
  tessil_contracts::Uuid next_uuid() override {
    std::array<std::uint8_t, 16> bytes{};
    bytes[15] = static_cast<std::uint8_t>(++count_);
    return tessil_contracts::Uuid::from_bytes(bytes);
  }

 private:
  unsigned count_ = 0;
};

// Reads `text` with `read` (json::Result<Record>(json::Element)). When that
// succeeds, writes the record with `write` (json::Value(const Record&)) in
// the compact and the pretty form and checks that each reads back into a
// record that writes the same tree and, when records can be compared, equals
// the first. Returns the record first read.
template <typename Read, typename Write>
auto check_round_trip(std::string text, Read read, Write write)
    -> std::optional<typename std::invoke_result_t<Read, json::Element>::value_type> {
  using Record = typename std::invoke_result_t<Read, json::Element>::value_type;
  auto document = json::Document::parse(std::move(text));
  if (!document) return std::nullopt;
  auto record = read(document->root());
  if (!record) return std::nullopt;
  const json::Value tree = write(*record);
  for (const std::string& written : {json::write_compact(tree), json::write_pretty(tree)}) {
    auto again = json::Document::parse(written);
    if (!again) fail("a written record parses", again.error().message() + "\n" + written);
    auto reread = read(again->root());
    if (!reread) fail("a written record reads", reread.error().message() + "\n" + written);
    require(write(*reread) == tree, "a record read back writes the same tree", written);
    if constexpr (std::equality_comparable<Record>) {
      require(*reread == *record, "a record read back equals the record written", written);
    }
  }
  return std::optional<Record>(std::move(*record));
}

}  // namespace fuzz
