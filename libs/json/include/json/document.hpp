#pragma once
// A parsed JSON text: a read-only value tree that remembers where each value
// and key stands in the input, keeps object members in document order
// (repeated keys included) and tells integers from floating-point numbers.
//
// The tree is compact (16 bytes a value) and strings without escapes point into
// the input, so a document costs little more than its text. Elements are cheap
// views; they stay valid as long as their Document lives (moving the Document
// keeps them valid).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "json/error.hpp"

namespace json {

enum class Type : std::uint8_t {
  Null,
  Bool,
  Unsigned,  // 0 ..= 2^64-1, written without fraction or exponent
  Negative,  // -2^63 ..= -1, written without fraction or exponent
  Float,     // everything else: fractions, exponents, -0, integers beyond 64 bits
  String,
  Array,
  Object,
};

// Nesting deeper than this is refused, so hostile input cannot exhaust the stack.
inline constexpr std::size_t kMaxDepth = 128;

class Member;
class Element;

namespace detail {
struct Node;
struct DocumentData;
Element make_element(const DocumentData* doc, std::uint32_t index);
}  // namespace detail

// Receives the elements of an array one at a time as the reader finishes
// each, so a large array never has to exist as a tree. Each element stays
// valid only during the call.
class ArraySink {
 public:
  virtual void element(Element element) = 0;

 protected:
  ~ArraySink() = default;
};

// An array under `key` in the root object whose elements go to `sink`.
struct StreamedArray {
  std::string_view key;
  ArraySink* sink;
};

class Element {
 public:
  Type type() const;
  bool is_null() const { return type() == Type::Null; }

  // REQUIRES: the matching type().
  bool as_bool() const;
  std::uint64_t as_unsigned() const;
  std::int64_t as_negative() const;
  double as_float() const;
  std::string_view as_string() const;

  // True for an array whose elements went to an ArraySink; it shows as empty.
  bool is_streamed() const;

  // Number of array elements or object members; 0 for scalars.
  std::size_t size() const;
  // REQUIRES: type() == Array and i < size().
  Element element(std::size_t i) const;
  // REQUIRES: type() == Object and i < size().
  Member member(std::size_t i) const;

  // The input text of this value as written (for scalars, a string with its
  // quotes and escapes; a container gives its first character).
  std::string_view source_text() const;

  // Where this value starts in the input.
  Position position() const;
  // An error positioned at this value.
  Error error(std::string text) const;

 private:
  friend class Document;
  friend class Member;
  friend class Fields;
  friend Element detail::make_element(const detail::DocumentData*, std::uint32_t);
  Element(const detail::DocumentData* doc, std::uint32_t index) : doc_(doc), index_(index) {}
  const detail::Node& node() const;

  const detail::DocumentData* doc_;
  std::uint32_t index_;
};

class Member {
 public:
  std::string_view key() const { return key_.as_string(); }
  // The key as an element, for positioning errors about it.
  Element key_element() const { return key_; }
  Element value() const { return value_; }

 private:
  friend class Element;
  Member(Element key, Element value) : key_(key), value_(value) {}
  Element key_;
  Element value_;
};

// How a document holds its texts (string values and keys).
enum class Texts : std::uint8_t {
  as_written,
  // In composed form (json/compose.hpp), as a signature over the document
  // covers them: what is read is then exactly what was signed.
  composed,
};

class Document {
 public:
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();

  // Parses one JSON value, surrounded by optional white space. Strings must be
  // valid UTF-8 and hold no lone surrogate escapes.
  [[nodiscard]] static std::expected<Document, Error> parse(std::string text,
                                                            Texts texts = Texts::as_written);
  // As above, handing the elements of the arrays that `streamed` names (by
  // their key in the root object) to their sinks instead of keeping them. A
  // syntax fault anywhere still fails the parse, whatever the sinks saw.
  [[nodiscard]] static std::expected<Document, Error> parse(
      std::string text, std::span<const StreamedArray> streamed,
      Texts texts = Texts::as_written);

  Element root() const;

 private:
  explicit Document(std::unique_ptr<detail::DocumentData> data);
  std::unique_ptr<detail::DocumentData> data_;
};

}  // namespace json

#include "json/detail/document_data.hpp"

namespace json {

// Element access is on every hot path of the record readers, so it inlines.
inline const detail::Node& Element::node() const { return doc_->nodes[index_]; }
inline Type Element::type() const { return node().type; }
inline bool Element::as_bool() const { return node().boolean; }
inline std::uint64_t Element::as_unsigned() const { return node().unsigned_value; }
inline std::int64_t Element::as_negative() const { return node().negative_value; }
inline double Element::as_float() const { return node().float_value; }

inline std::string_view Element::as_string() const {
  const detail::Node& n = node();
  if (n.escaped) return std::string_view(doc_->pool).substr(n.pair.second, n.pair.first);
  return std::string_view(doc_->source).substr(n.offset + 1, n.pair.first);
}

inline bool Element::is_streamed() const { return node().streamed != 0; }

inline std::size_t Element::size() const {
  const detail::Node& n = node();
  return n.type == Type::Array || n.type == Type::Object ? n.pair.second : 0;
}

inline Element Element::element(std::size_t i) const {
  return Element(doc_, node().pair.first + static_cast<std::uint32_t>(i));
}

inline Member Element::member(std::size_t i) const {
  const std::uint32_t key = node().pair.first + 2 * static_cast<std::uint32_t>(i);
  return Member(Element(doc_, key), Element(doc_, key + 1));
}

}  // namespace json
