#include "json/writer.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "json/object_writer.hpp"

namespace json {
namespace {

void write_number(std::string& out, const Value& value) {
  char buffer[32];
  char* end = buffer;
  switch (value.type()) {
    case Type::Unsigned:
      end = std::to_chars(buffer, buffer + sizeof buffer, value.as_unsigned()).ptr;
      break;
    case Type::Negative:
      end = std::to_chars(buffer, buffer + sizeof buffer, value.as_negative()).ptr;
      break;
    default: {
      const double v = value.as_float();
      if (!std::isfinite(v)) {
        out += "null";  // JSON has no spelling for infinities or NaN
        return;
      }
      end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
      const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
      if (text.find_first_of(".eE") == std::string_view::npos) {
        *end++ = '.';
        *end++ = '0';
      }
    }
  }
  out.append(buffer, end);
}

// Whether any of the eight bytes of `word` might be a control character, a
// quote or a backslash. It may say yes for a word that holds none (a borrow
// reaches into the next byte), never no for one that does; strings are
// written eight bytes at a time until it says yes.
bool may_need_escape(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const auto has_zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  const std::uint64_t below_space = (word - kOnes * 0x20) & ~word & kHighs;
  return (below_space | has_zero_byte(word ^ (kOnes * '"')) |
          has_zero_byte(word ^ (kOnes * '\\'))) != 0;
}

void write(std::string& out, const Value& value, int indent, int level) {
  const auto newline = [&](int depth) {
    out += '\n';
    out.append(static_cast<std::size_t>(indent * depth), ' ');
  };
  switch (value.type()) {
    case Type::Null:
      out += "null";
      return;
    case Type::Bool:
      out += value.as_bool() ? "true" : "false";
      return;
    case Type::Unsigned:
    case Type::Negative:
    case Type::Float:
      write_number(out, value);
      return;
    case Type::String:
      write_string(out, value.as_string());
      return;
    case Type::Array: {
      const Array& array = value.as_array();
      out += '[';
      for (std::size_t i = 0; i < array.size(); ++i) {
        if (i > 0) out += ',';
        if (indent > 0) newline(level + 1);
        write(out, array[i], indent, level + 1);
      }
      if (indent > 0 && !array.empty()) newline(level);
      out += ']';
      return;
    }
    case Type::Object: {
      const auto& members = value.as_object().members();
      out += '{';
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (i > 0) out += ',';
        if (indent > 0) newline(level + 1);
        write_string(out, members[i].first);
        out += indent > 0 ? ": " : ":";
        write(out, members[i].second, indent, level + 1);
      }
      if (indent > 0 && !members.empty()) newline(level);
      out += '}';
      return;
    }
  }
}

}  // namespace

bool is_plain_ascii(std::string_view text) {
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    if ((word & kHighs) != 0 || may_need_escape(word)) break;
  }
  for (; i < n; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return false;
  }
  return true;
}

void write_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t run = 0;
  for (std::size_t i = 0; i < n;) {
    if (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (!may_need_escape(word)) {
        i += 8;
        continue;
      }
    }
    const auto c = static_cast<unsigned char>(p[i]);
    ++i;
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(p + run, i - 1 - run);
    run = i;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(p + run, n - run);
  out += '"';
}

std::string write_compact(const Value& value) {
  std::string out;
  write(out, value, 0, 0);
  return out;
}

std::string write_pretty(const Value& value) {
  std::string out;
  write(out, value, 2, 0);
  return out;
}

void append_unsigned(std::string& out, std::uint64_t value) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

std::string& ObjectWriter::member(std::string_view key) {
  if (!first_) out_ += ',';
  first_ = false;
  write_string(out_, key);
  out_ += ':';
  return out_;
}

void ObjectWriter::text(std::string_view key, std::string_view value) {
  write_string(member(key), value);
}

void ObjectWriter::unsigned_integer(std::string_view key, std::uint64_t value) {
  append_unsigned(member(key), value);
}

void ObjectWriter::null(std::string_view key) { member(key) += "null"; }

void ObjectWriter::bytes(std::string_view key, std::span<const std::uint8_t> value) {
  std::string& out = member(key);
  out += '[';
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (i > 0) out += ',';
    append_unsigned(out, value[i]);
  }
  out += ']';
}

void ObjectWriter::value(std::string_view key, const Value& value) {
  write(member(key), value, 0, 0);
}

}  // namespace json
