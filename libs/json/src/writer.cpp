#include "json/writer.hpp"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "json/object_writer.hpp"
#include "scan.hpp"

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
  return scan::first_special<true>(text, 0) == text.size();
}

void write_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t run = 0;
  for (std::size_t i = scan::first_special<false>(text, 0); i < n;
       i = scan::first_special<false>(text, i)) {
    const auto c = static_cast<unsigned char>(p[i]);
    out.append(p + run, i - run);
    run = ++i;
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

namespace {

// Copies n bytes, from sizeof(Word) to 2 * sizeof(Word), as two word-sized
// moves that may overlap in the middle.
template <typename Word>
void copy_two_words(char* to, const char* from, std::size_t n) {
  Word head;
  Word tail;
  std::memcpy(&head, from, sizeof(Word));
  std::memcpy(&tail, from + n - sizeof(Word), sizeof(Word));
  std::memcpy(to, &head, sizeof(Word));
  std::memcpy(to + n - sizeof(Word), &tail, sizeof(Word));
}

// memcpy for the few bytes of a key or an id: fixed-size moves the compiler
// inlines instead of a library call each.
char* copy_small(char* to, std::string_view from) {
  const char* p = from.data();
  const std::size_t n = from.size();
  if (n >= 16) {
    std::memcpy(to, p, n);
  } else if (n >= 8) {
    copy_two_words<std::uint64_t>(to, p, n);
  } else if (n >= 4) {
    copy_two_words<std::uint32_t>(to, p, n);
  } else if (n > 0) {
    to[0] = p[0];
    to[n / 2] = p[n / 2];
    to[n - 1] = p[n - 1];
  }
  return to + n;
}

// Grows `out` by `extra` bytes that `write` fills, from the old end on: one
// growth check for a whole member. The length is returned as computed: g++
// 12's library may pass the operation a larger size than asked for.
template <typename Write>
void append_written(std::string& out, std::size_t extra, Write write) {
  const std::size_t at = out.size();
  const std::size_t length = at + extra;
  out.resize_and_overwrite(length, [&](char* data, std::size_t) {
    write(data + at);
    return length;
  });
}

}  // namespace

void append_plain_string(std::string& out, std::string_view text) {
  append_written(out, text.size() + 2, [&](char* to) {
    *to++ = '"';
    to = copy_small(to, text);
    *to = '"';
  });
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

std::string indent(std::string_view compact) {
  std::string out;
  out.reserve(compact.size() + compact.size() / 2);
  std::size_t level = 0;
  const auto newline = [&] {
    out += '\n';
    out.append(2 * level, ' ');
  };
  for (std::size_t i = 0; i < compact.size(); ++i) {
    const char c = compact[i];
    switch (c) {
      case '"': {
        // A string is copied whole: its brackets and commas are text.
        std::size_t end = i + 1;
        while (end < compact.size() && compact[end] != '"') end += compact[end] == '\\' ? 2 : 1;
        out.append(compact.substr(i, end + 1 - i));
        i = end;
        break;
      }
      case '{':
      case '[':
        out += c;
        if (i + 1 < compact.size() && compact[i + 1] == (c == '{' ? '}' : ']')) {
          out += compact[++i];
        } else {
          ++level;
          newline();
        }
        break;
      case '}':
      case ']':
        --level;
        newline();
        out += c;
        break;
      case ',':
        out += ',';
        newline();
        break;
      case ':':
        out += ": ";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void append_unsigned(std::string& out, std::uint64_t value) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

std::string& ObjectWriter::member(Key key) {
  const bool comma = !first_;
  first_ = false;
  if (key.plain()) {
    append_written(out_, comma + key.text().size() + 3, [&](char* to) {
      if (comma) *to++ = ',';
      *to++ = '"';
      to = copy_small(to, key.text());
      *to++ = '"';
      *to = ':';
    });
  } else {
    if (comma) out_ += ',';
    write_string(out_, key.text());
    out_ += ':';
  }
  return out_;
}

void ObjectWriter::text(Key key, std::string_view value) { write_string(member(key), value); }

void ObjectWriter::plain_text(Key key, std::string_view value) {
  assert(is_plain_ascii(value));
  if (!key.plain()) {
    append_plain_string(member(key), value);
    return;
  }
  const bool comma = !first_;
  first_ = false;
  append_written(out_, comma + key.text().size() + value.size() + 5, [&](char* to) {
    if (comma) *to++ = ',';
    *to++ = '"';
    to = copy_small(to, key.text());
    std::memcpy(to, "\":\"", 3);
    to = copy_small(to + 3, value);
    *to = '"';
  });
}

void ObjectWriter::unsigned_integer(Key key, std::uint64_t value) {
  append_unsigned(member(key), value);
}

void ObjectWriter::null(Key key) { member(key) += "null"; }

void ObjectWriter::bytes(Key key, std::span<const std::uint8_t> value) {
  std::string& out = member(key);
  out += '[';
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (i > 0) out += ',';
    append_unsigned(out, value[i]);
  }
  out += ']';
}

void ObjectWriter::value(Key key, const Value& value) {
  write(member(key), value, 0, 0);
}

}  // namespace json
