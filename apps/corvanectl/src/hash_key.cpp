#include "hash_key.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace corvanectl {

std::expected<tessil_contracts::UuidHashKey, std::string> draw_hash_key() {
  std::array<std::uint64_t, 2> words{};
  // A read this small is never cut short; it can only be interrupted by a
  // signal while the system's source is not ready yet, early at boot.
  ssize_t drawn = -1;
  do {
    drawn = ::getrandom(words.data(), sizeof words, 0);
  } while (drawn < 0 && errno == EINTR);
  if (drawn != static_cast<ssize_t>(sizeof words)) {
    return std::unexpected(std::string("cannot read the system's random source: ") +
                           std::strerror(errno));
  }
  return tessil_contracts::UuidHashKey{words[0], words[1]};
}

}  // namespace corvanectl
