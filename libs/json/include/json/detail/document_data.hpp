#pragma once
// The storage behind a Document, shared by the reader and the element views.
// Included by json/document.hpp so that element access inlines; not for
// direct use.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace json::detail {

struct Node {
  Type type;
  // For strings: 1 when the text had escapes and its decoded form lives in the pool.
  std::uint8_t escaped;
  // For arrays: 1 when the elements went to an ArraySink instead of the tree.
  std::uint8_t streamed;
  std::uint8_t unused;
  // Byte offset of the value's first character in the input.
  std::uint32_t offset;
  union {
    bool boolean;
    std::uint64_t unsigned_value;
    std::int64_t negative_value;
    double float_value;
    // Strings: length and, when escaped, the start in the pool.
    // Containers: index of the first child node and the number of elements or
    // members (an object's members are key/value node pairs).
    struct {
      std::uint32_t first;
      std::uint32_t second;
    } pair;
  };
};
static_assert(sizeof(Node) == 16);

// Nodes are kept in fixed blocks so the tree never moves or over-allocates by
// half while it grows, as one vector would on a large input.
class NodeStore {
 public:
  static constexpr std::uint32_t kBlockBits = 16;
  static constexpr std::uint32_t kBlockSize = 1u << kBlockBits;

  std::uint32_t size() const { return size_; }
  const Node& operator[](std::uint32_t i) const {
    return blocks_[i >> kBlockBits][i & (kBlockSize - 1)];
  }
  // Appends `count` nodes, kept contiguous in index order; returns the index
  // of the first.
  std::uint32_t append(const Node* nodes, std::size_t count) {
    const std::uint32_t first = size_;
    while (count > 0) {
      const std::uint32_t block = size_ >> kBlockBits;
      const std::uint32_t offset = size_ & (kBlockSize - 1);
      if (block == blocks_.size()) {
        // Most documents are small: the first block starts small and grows;
        // the others are whole from the start.
        if (block == 0) first_capacity_ = kFirstCapacity;
        blocks_.push_back(std::make_unique_for_overwrite<Node[]>(block == 0 ? kFirstCapacity
                                                                             : kBlockSize));
      }
      const std::size_t room = kBlockSize - offset;
      const std::size_t n = count < room ? count : room;
      if (block == 0 && offset + n > first_capacity_) grow_first_block(offset + n);
      std::copy(nodes, nodes + n, blocks_[block].get() + offset);
      size_ += static_cast<std::uint32_t>(n);
      nodes += n;
      count -= n;
    }
    return first;
  }
  // Drops the nodes from index `size` on; their blocks stay for reuse.
  void truncate(std::uint32_t size) { size_ = size; }

 private:
  static constexpr std::uint32_t kFirstCapacity = 64;

  void grow_first_block(std::size_t needed) {
    std::size_t capacity = first_capacity_;
    while (capacity < needed) capacity *= 2;
    if (capacity > kBlockSize) capacity = kBlockSize;
    auto grown = std::make_unique_for_overwrite<Node[]>(capacity);
    std::copy(blocks_[0].get(), blocks_[0].get() + std::min<std::size_t>(size_, first_capacity_),
              grown.get());
    blocks_[0] = std::move(grown);
    first_capacity_ = static_cast<std::uint32_t>(capacity);
  }

  std::vector<std::unique_ptr<Node[]>> blocks_;
  std::uint32_t size_ = 0;
  std::uint32_t first_capacity_ = 0;  // nodes the first block holds
};

struct DocumentData {
  std::string source;
  NodeStore nodes;
  std::string pool;  // decoded strings that had escapes
  std::uint32_t root = 0;

  // Line and column (1-based, in bytes) of a byte offset. The first call
  // indexes the line starts, so that a caller asking for many positions (a
  // report of many findings) pays one pass over the text, not one per answer.
  Position position_at(std::uint32_t offset) const;
  // An error at a byte offset, its position as position_at gives it.
  Error error_at(std::uint32_t offset, std::string text) const;
  // Offsets at which lines start; filled by the first position_at.
  mutable std::vector<std::uint32_t> line_starts;
};

}  // namespace json::detail
