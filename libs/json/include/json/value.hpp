#pragma once
// An owning JSON value tree, built by the record writers and printed by the
// compact, pretty and canonical writers. Object members keep the order in
// which they were added.

#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "json/document.hpp"

namespace json {

class Value;
using Array = std::vector<Value>;

class Object {
 public:
  using Member = std::pair<std::string, Value>;

  // Appends a member; keys are not checked for repeats.
  Object& add(std::string key, Value value);

  const std::vector<Member>& members() const { return members_; }
  std::vector<Member>& members() { return members_; }

  // Defined below Value: comparing members needs the complete type.
  friend bool operator==(const Object&, const Object&);

 private:
  std::vector<Member> members_;
};

class Value {
 public:
  Value() = default;  // null
  Value(std::nullptr_t) {}
  Value(bool b) : data_(b) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(Array a) : data_(std::move(a)) {}
  Value(Object o) : data_(std::move(o)) {}

  static Value unsigned_integer(std::uint64_t v);
  // Non-negative values are held as unsigned, like the reader does.
  static Value integer(std::int64_t v);
  static Value floating(double v);

  Type type() const;

  bool as_bool() const { return std::get<bool>(data_); }
  std::uint64_t as_unsigned() const { return std::get<Unsigned>(data_).value; }
  std::int64_t as_negative() const { return std::get<Negative>(data_).value; }
  double as_float() const { return std::get<double>(data_); }
  const std::string& as_string() const { return std::get<std::string>(data_); }
  const Array& as_array() const { return std::get<Array>(data_); }
  Array& as_array() { return std::get<Array>(data_); }
  const Object& as_object() const { return std::get<Object>(data_); }
  Object& as_object() { return std::get<Object>(data_); }

  // A copy of a parsed element. Repeated keys keep the last member, as readers of
  // whole values do.
  static Value from_element(Element element);

  friend bool operator==(const Value&, const Value&) = default;

 private:
  struct Unsigned {
    std::uint64_t value;
    friend bool operator==(Unsigned, Unsigned) = default;
  };
  struct Negative {
    std::int64_t value;
    friend bool operator==(Negative, Negative) = default;
  };
  using Data = std::variant<std::nullptr_t, bool, Unsigned, Negative, double, std::string, Array,
                            Object>;
  explicit Value(Data data) : data_(std::move(data)) {}

  Data data_;
};

inline bool operator==(const Object& a, const Object& b) { return a.members_ == b.members_; }

// A byte string in its JSON form: an array of numbers 0 to 255.
Value bytes_to_json(std::span<const std::uint8_t> bytes);

// Texts as an array of strings, in order.
Value texts_to_json(std::span<const std::string> texts);

// Items as an array, each converted by `to_json`, in order.
template <typename Items, typename ToJson>
Value array_to_json(const Items& items, ToJson to_json) {
  Array array;
  array.reserve(std::size(items));
  for (const auto& item : items) array.push_back(to_json(item));
  return Value(std::move(array));
}

}  // namespace json
