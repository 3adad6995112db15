#pragma once
// Wiping memory that held secret material (seeds, derived keys, plaintext,
// key text read from a file) so no copy outlives its use.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace tessil_crypto {

// Overwrites the bytes with zeros in a way the compiler cannot drop.
void wipe(void* data, std::size_t size);
inline void wipe(std::string& text) { wipe(text.data(), text.size()); }
template <std::size_t N>
void wipe(std::array<std::uint8_t, N>& bytes) {
  wipe(bytes.data(), bytes.size());
}

// Wipes a buffer when the scope ends, on every path out of it.
template <typename Buffer>
class WipeOnExit {
 public:
  explicit WipeOnExit(Buffer& buffer) : buffer_(buffer) {}
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;
  ~WipeOnExit() { wipe(buffer_); }

 private:
  Buffer& buffer_;
};

// Secret bytes (a seed, a derived key, decrypted plaintext) that exist once:
// move-only, and wiped when released, overwritten or moved from. N bytes, or
// with N = std::dynamic_extent a length chosen at construction; a moved-from
// dynamic buffer is empty, a moved-from fixed one holds zeros.
template <std::size_t N = std::dynamic_extent>
class SecretBytes {
 public:
  static constexpr bool kDynamic = N == std::dynamic_extent;
  using Storage =
      std::conditional_t<kDynamic, std::vector<std::uint8_t>, std::array<std::uint8_t, N>>;

  SecretBytes() = default;
  explicit SecretBytes(std::size_t size)
    requires kDynamic
      : bytes_(size) {}
  SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) { other.release(); }
  SecretBytes& operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
      wipe(bytes_.data(), bytes_.size());
      bytes_ = std::move(other.bytes_);
      other.release();
    }
    return *this;
  }
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes() { wipe(bytes_.data(), bytes_.size()); }

  Storage& bytes() { return bytes_; }
  const Storage& bytes() const { return bytes_; }

 private:
  // After a move: a vector's buffer went to the new owner, an array's bytes
  // were copied and are wiped here.
  void release() noexcept {
    if constexpr (kDynamic) {
      bytes_.clear();
    } else {
      wipe(bytes_.data(), bytes_.size());
    }
  }

  Storage bytes_{};
};

}  // namespace tessil_crypto
