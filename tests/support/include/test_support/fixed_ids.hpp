#pragma once
// A deterministic id source for tests: 00000000-0000-4000-8000-00000000000N
// for N = 1, 2, 3, … in the order ids are asked for.

#include <array>
#include <cstdint>

#include "tessil_contracts/id_source.hpp"

namespace test_support {

class CountingIdSource final : public tessil_contracts::IdSource {
 public:
  tessil_contracts::Uuid next_uuid() override {
    ++count_;
    std::array<std::uint8_t, 16> bytes{};
    bytes[6] = 0x40;
    bytes[8] = 0x80;
    // The count fills the last six bytes, leaving the variant byte alone.
    for (int i = 0; i < 6; ++i) bytes[15 - i] = static_cast<std::uint8_t>(count_ >> (8 * i));
    return tessil_contracts::Uuid::from_bytes(bytes);
  }

 private:
  std::uint64_t count_ = 0;
};

}  // namespace test_support
