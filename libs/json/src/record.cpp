#include "json/record.hpp"

#include <cassert>
#include <limits>

#include "json/quoted.hpp"

namespace json {
namespace {

// Names and keys shown in messages may come from the input, so control
// characters are escaped: a key cannot end the message early (a NUL) or drive
// the terminal it is printed on.
std::string backticked(std::string_view text) {
  std::string out = "`";
  out += escape_for_display(text);
  out += '`';
  return out;
}

// Key lookups run for every member of every record, and keys are short: a
// plain loop beats a call to memcmp.
bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

template <typename T>
Result<T> read_unsigned(Element value, std::string_view name) {
  switch (value.type()) {
    case Type::Unsigned:
      if (value.as_unsigned() > std::numeric_limits<T>::max()) {
        return std::unexpected(invalid_value(value, name));
      }
      return static_cast<T>(value.as_unsigned());
    case Type::Negative:
      return std::unexpected(invalid_value(value, name));
    default:
      return std::unexpected(invalid_type(value, name));
  }
}

}  // namespace

std::string describe(Element value) {
  switch (value.type()) {
    case Type::Null:
      return "null";
    case Type::Bool:
      return value.as_bool() ? "boolean `true`" : "boolean `false`";
    case Type::Unsigned:
    case Type::Negative:
      return "integer " + backticked(value.source_text());
    case Type::Float:
      return "floating point " + backticked(value.source_text());
    case Type::String:
      return "string " + quoted(value.as_string());
    case Type::Array:
      return "sequence";
    case Type::Object:
      return "map";
  }
  return {};
}

Error invalid_type(Element value, std::string_view expected) {
  return value.error("invalid type: " + describe(value) + ", expected " + std::string(expected));
}

Error invalid_value(Element value, std::string_view expected) {
  return value.error("invalid value: " + describe(value) + ", expected " + std::string(expected));
}

Error unknown_variant(Element at, std::string_view name, std::span<const std::string_view> names) {
  std::string text = "unknown variant " + backticked(name) + ", expected ";
  if (names.size() == 1) {
    text += backticked(names[0]);
  } else if (names.size() == 2) {
    text += backticked(names[0]) + " or " + backticked(names[1]);
  } else {
    text += "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) text += ", ";
      text += backticked(names[i]);
    }
  }
  return at.error(std::move(text));
}

Result<std::string> read_string(Element value) {
  if (value.type() != Type::String) return std::unexpected(invalid_type(value, "a string"));
  return std::string(value.as_string());
}

Result<std::uint8_t> read_u8(Element value) { return read_unsigned<std::uint8_t>(value, "u8"); }
Result<std::uint16_t> read_u16(Element value) {
  return read_unsigned<std::uint16_t>(value, "u16");
}
Result<std::uint32_t> read_u32(Element value) {
  return read_unsigned<std::uint32_t>(value, "u32");
}
Result<std::uint64_t> read_u64(Element value) {
  return read_unsigned<std::uint64_t>(value, "u64");
}

Result<std::int64_t> read_i64(Element value) {
  switch (value.type()) {
    case Type::Unsigned:
      if (value.as_unsigned() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::unexpected(invalid_value(value, "i64"));
      }
      return static_cast<std::int64_t>(value.as_unsigned());
    case Type::Negative:
      return value.as_negative();
    default:
      return std::unexpected(invalid_type(value, "i64"));
  }
}

Result<std::vector<std::uint8_t>> read_bytes(Element value) { return read_array(value, read_u8); }

Result<std::size_t> read_enum(Element value, std::span<const std::string_view> names) {
  if (value.type() != Type::String) return std::unexpected(invalid_type(value, "a string"));
  const std::string_view name = value.as_string();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (same_text(names[i], name)) return i;
  }
  return std::unexpected(unknown_variant(value, name, names));
}

Result<Fields> Fields::read(Element record, std::string_view struct_name,
                            std::span<const std::string_view> names, std::size_t min_length) {
  assert(names.size() <= kMaxFields && min_length <= names.size());
  Fields fields(record, names);
  if (record.type() == Type::Object) {
    for (std::size_t m = 0; m < record.size(); ++m) {
      const Member member = record.member(m);
      const std::string_view key = member.key();
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (!same_text(names[i], key)) continue;
        if (fields.optional(i)) {
          return std::unexpected(member.key_element().error("duplicate field " + backticked(key)));
        }
        fields.set(i, member.value());
        break;
      }
    }
    return fields;
  }
  if (record.type() == Type::Array) {
    const std::size_t length = record.size();
    if (length < min_length || length > names.size()) {
      return std::unexpected(record.error("invalid length " + std::to_string(length) +
                                          ", expected struct " + std::string(struct_name) +
                                          " with " + std::to_string(names.size()) + " elements"));
    }
    for (std::size_t i = 0; i < length; ++i) fields.set(i, record.element(i));
    return fields;
  }
  return std::unexpected(invalid_type(record, "struct " + std::string(struct_name)));
}

std::optional<Element> Fields::nullable(std::size_t i) const {
  auto value = optional(i);
  if (!value || value->is_null()) return std::nullopt;
  return value;
}

Result<Element> Fields::required(std::size_t i) const {
  if (auto value = optional(i)) return *value;
  return std::unexpected(record_.error("missing field " + backticked(names_[i])));
}

Result<std::size_t> read_tag(Element object, std::string_view tag, std::string_view enum_name,
                             std::span<const std::string_view> names) {
  if (object.type() != Type::Object) {
    return std::unexpected(invalid_type(object, "internally tagged enum " + std::string(enum_name)));
  }
  std::optional<Element> found;
  for (std::size_t m = 0; m < object.size(); ++m) {
    const Member member = object.member(m);
    if (!same_text(member.key(), tag)) continue;
    if (found) {
      return std::unexpected(member.key_element().error("duplicate field " + backticked(tag)));
    }
    found = member.value();
  }
  if (!found) return std::unexpected(object.error("missing field " + backticked(tag)));
  return read_enum(*found, names);
}

}  // namespace json
