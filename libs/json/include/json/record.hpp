#pragma once
// Typed readers: small functions that turn parsed elements into record fields
// and report faults the way every reader of this system words them, each error
// positioned at the offending value:
//   missing field `x`            duplicate field `x`
//   unknown variant `x`, expected one of `a`, `b`, `c`
//   invalid length 2, expected struct X with 4 elements
//   invalid type: string "x", expected u64
//   invalid value: integer `70000`, expected u16

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "json/document.hpp"

namespace json {

template <typename T>
using Result = std::expected<T, Error>;

// How a value is named in type errors: `string "x"`, `integer `5``,
// `floating point `1.5``, `boolean `true``, `null`, `sequence`, `map`.
std::string describe(Element value);
Error invalid_type(Element value, std::string_view expected);
Error invalid_value(Element value, std::string_view expected);
// "unknown variant `{name}`, expected …" listing `names` in order.
Error unknown_variant(Element at, std::string_view name, std::span<const std::string_view> names);

[[nodiscard]] Result<std::string> read_string(Element value);
[[nodiscard]] Result<std::uint8_t> read_u8(Element value);
[[nodiscard]] Result<std::uint16_t> read_u16(Element value);
[[nodiscard]] Result<std::uint32_t> read_u32(Element value);
[[nodiscard]] Result<std::uint64_t> read_u64(Element value);
[[nodiscard]] Result<std::int64_t> read_i64(Element value);
// A byte string: an array of numbers 0 to 255.
[[nodiscard]] Result<std::vector<std::uint8_t>> read_bytes(Element value);

// The index in `names` of a string naming one value of an enumeration.
[[nodiscard]] Result<std::size_t> read_enum(Element value,
                                            std::span<const std::string_view> names);

// The keys a reader knows in an object: a record's field names in declaration
// order. The reader ignores every other key.
using KeyList = std::span<const std::string_view>;

// One alternative of an internally tagged variant: its tag value and the keys
// of its fields besides the tag.
struct TaggedKeys {
  std::string_view tag;
  KeyList keys;
};

// The fields of a record, found in an object by name (unknown keys ignored) or
// in an array by position in declaration order.
class Fields {
 public:
  static constexpr std::size_t kMaxFields = 16;

  // `min_length` is the shortest array accepted (trailing optional fields may be
  // left out); a shorter array fails with "invalid length".
  // REQUIRES: names.size() <= kMaxFields, min_length <= names.size().
  [[nodiscard]] static Result<Fields> read(Element record, std::string_view struct_name,
                                           std::span<const std::string_view> names,
                                           std::size_t min_length);
  [[nodiscard]] static Result<Fields> read(Element record, std::string_view struct_name,
                                           std::span<const std::string_view> names) {
    return read(record, struct_name, names, names.size());
  }

  // The field, or nothing when it is absent.
  std::optional<Element> optional(std::size_t i) const {
    if ((present_ & (1u << i)) == 0) return std::nullopt;
    return Element(record_.doc_, indices_[i]);
  }
  // The field, or nothing when it is absent or null.
  std::optional<Element> nullable(std::size_t i) const;
  // The field, or "missing field `name`".
  [[nodiscard]] Result<Element> required(std::size_t i) const;

 private:
  Fields(Element record, std::span<const std::string_view> names)
      : record_(record), names_(names) {}

  // Set by read(): field i was found at node indices_[i] when bit i of
  // present_ is set. Left uninitialised otherwise, since records are read by
  // the million.
  void set(std::size_t i, Element value) {
    present_ |= 1u << i;
    indices_[i] = value.index_;
  }

  Element record_;
  std::span<const std::string_view> names_;
  std::uint32_t present_ = 0;
  std::array<std::uint32_t, kMaxFields> indices_;
};

// Reads a record of one field, `key`, with `read`; faults as Fields::read and
// Fields::required word them, then `read`'s own.
template <typename Read>
auto read_one_field(Element record, std::string_view struct_name, std::string_view key, Read read)
    -> std::invoke_result_t<Read, Element> {
  const std::array<std::string_view, 1> names = {key};
  auto fields = Fields::read(record, struct_name, names);
  if (!fields) return std::unexpected(std::move(fields).error());
  auto field = fields->required(0);  // the one field
  if (!field) return std::unexpected(std::move(field).error());
  return read(*field);
}

// The variant index of an object tagged by its own key `tag` (internally
// tagged). The object's other keys belong to the variant.
[[nodiscard]] Result<std::size_t> read_tag(Element object, std::string_view tag,
                                           std::string_view enum_name,
                                           std::span<const std::string_view> names);

namespace detail {

// Reads alternative I of `Variant` with `read`, which must yield exactly that
// alternative's type.
template <typename Variant, std::size_t I, auto read>
Result<Variant> read_alternative(Element element) {
  using Alternative = std::variant_alternative_t<I, Variant>;
  static_assert(std::is_same_v<std::invoke_result_t<decltype(read), Element>, Result<Alternative>>,
                "the reader at position i must read alternative i");
  auto value = read(element);
  if (!value) return std::unexpected(std::move(value).error());
  return Variant(std::in_place_index<I>, std::move(*value));
}

template <typename Variant, auto... readers, std::size_t... I>
constexpr std::array<Result<Variant> (*)(Element), sizeof...(I)> alternative_readers(
    std::index_sequence<I...>) {
  return {&read_alternative<Variant, I, readers>...};
}

}  // namespace detail

// Reads an internally tagged variant: the tag (see read_tag) names alternative
// i by its position in `names`, and the i-th of `readers` reads that
// alternative from the same object. The alternatives, the names and the
// readers must agree in number and each reader must yield its alternative's
// type; both are checked when this compiles.
template <typename Variant, auto... readers>
[[nodiscard]] Result<Variant> read_tagged(
    Element object, std::string_view tag, std::string_view enum_name,
    const std::array<std::string_view, sizeof...(readers)>& names) {
  static_assert(sizeof...(readers) == std::variant_size_v<Variant>,
                "one reader per alternative, in the variant's order");
  static constexpr auto kReaders = detail::alternative_readers<Variant, readers...>(
      std::make_index_sequence<sizeof...(readers)>());
  auto index = read_tag(object, tag, enum_name, names);
  if (!index) return std::unexpected(std::move(index).error());
  return kReaders[*index](object);
}

// Reads an array with `read_one` for each element.
template <typename ReadOne>
auto read_array(Element value, ReadOne read_one)
    -> Result<std::vector<typename std::invoke_result_t<ReadOne, Element>::value_type>> {
  using T = typename std::invoke_result_t<ReadOne, Element>::value_type;
  if (value.type() != Type::Array) return std::unexpected(invalid_type(value, "a sequence"));
  std::vector<T> out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    auto item = read_one(value.element(i));
    if (!item) return std::unexpected(std::move(item).error());
    out.push_back(std::move(*item));
  }
  return out;
}

// Collects the elements of a streamed array, each read with `read_one` as the
// reader hands it over; after the first fault the rest are only parsed.
//
// Items gather in chunks that never move, then move once into a vector of the
// exact size: a vector grown by doubling would touch its memory about twice
// and hold one and a half times it at the last growth.
template <typename T>
class StreamedItems final : public ArraySink {
 public:
  using ReadOne = Result<T> (*)(Element);
  // `most_expected`: how many items the array may hold at most, judged from
  // the size of its text; room for them is set aside up front, touched only
  // as items arrive, so a whole array usually lands in one chunk and moves
  // out without being copied.
  explicit StreamedItems(ReadOne read_one, std::size_t most_expected = 0)
      : read_one_(read_one), first_chunk_(std::max(kFirstChunk, most_expected)) {}

  void element(Element element) override {
    if (error_) return;
    auto item = read_one_(element);
    if (!item) {
      error_ = std::move(item).error();
      return;
    }
    if (chunks_.empty() || chunks_.back().size() == chunks_.back().capacity()) add_chunk();
    chunks_.back().push_back(std::move(*item));
    ++count_;
  }

  // The items of `value` read the way read_array reads them, unless it is the
  // streamed array: then its first fault, or an empty vector that stands for
  // the items collected until take_collected moves them out, so that the
  // text they were read from can be let go first.
  [[nodiscard]] Result<std::vector<T>> take_later(Element value) {
    if (!value.is_streamed()) return read_array(value, read_one_);
    if (error_) return std::unexpected(std::move(*error_));
    return std::vector<T>();
  }

  // The items collected from the streamed array, in order.
  std::vector<T> take_collected() {
    if (chunks_.size() <= 1) {
      std::vector<T> items = chunks_.empty() ? std::vector<T>() : std::move(chunks_[0]);
      chunks_.clear();
      count_ = 0;
      return items;
    }
    std::vector<T> items;
    items.reserve(count_);
    for (std::vector<T>& chunk : chunks_) {
      items.insert(items.end(), std::make_move_iterator(chunk.begin()),
                   std::make_move_iterator(chunk.end()));
      std::vector<T>().swap(chunk);  // give its memory back before the next moves
    }
    chunks_.clear();
    count_ = 0;
    return items;
  }

 private:
  static constexpr std::size_t kFirstChunk = 64;
  static constexpr std::size_t kLargestChunk = std::max<std::size_t>(64, (32u << 20) / sizeof(T));

  void add_chunk() {
    const std::size_t size =
        chunks_.empty() ? first_chunk_ : std::min(2 * chunks_.back().capacity(), kLargestChunk);
    std::vector<T>& chunk = chunks_.emplace_back();
    chunk.reserve(size);
  }

  ReadOne read_one_;
  std::size_t first_chunk_;
  std::vector<std::vector<T>> chunks_;
  std::size_t count_ = 0;
  std::optional<Error> error_;
};

// Parses `text` and reads its root with `read`: the one error type covers
// both the JSON syntax and the record.
template <typename Read>
auto read_document(std::string text, Read read, Texts texts = Texts::as_written)
    -> Result<typename std::invoke_result_t<Read, Element>::value_type> {
  auto document = Document::parse(std::move(text), texts);
  if (!document) return std::unexpected(std::move(document).error());
  return read(document->root());
}

}  // namespace json
