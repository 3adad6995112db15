/*
 * Turns byte offsets into 1-based lines and columns, recovers the source bytes of a parsed element
 * and gives Document move-only ownership of the parsed data. Element positions use a line-start
 * index built once per document, while errors count newlines directly instead.
 */
#include "json/document.hpp"

#include <algorithm>
#include <cassert>


namespace json {

std::string Error::message() const {
  return text_ + " at line " + std::to_string(line_) + " column " + std::to_string(column_);
}

namespace detail {

// The index is filled on the first call and reused after that; for "ab\ncd" it holds {0, 3}.
// Offsets past the end are clamped to the end.
Position DocumentData::position_at(std::uint32_t offset) const {
  if (line_starts.empty()) {
    line_starts.push_back(0);
    for (std::size_t i = 0; i < source.size(); ++i) {
      if (source[i] == '\n') line_starts.push_back(static_cast<std::uint32_t>(i + 1));
    }
  }
  offset = static_cast<std::uint32_t>(std::min<std::size_t>(offset, source.size()));
  const auto line = std::upper_bound(line_starts.begin(), line_starts.end(), offset) - 1;
  return Position{static_cast<std::uint32_t>(line - line_starts.begin() + 1), offset - *line + 1};
}

// One error needs one position: counted directly, without the index, which
// on a huge input would cost memory for an answer needed once.
Error DocumentData::error_at(std::uint32_t offset, std::string text) const {
  const auto begin = source.begin();
  const auto end = begin + std::min<std::size_t>(offset, source.size());
  const auto lines = std::count(begin, end, '\n');
  const auto last_break = std::find(std::make_reverse_iterator(end),
                                    std::make_reverse_iterator(begin), '\n');
  const auto column = std::distance(last_break.base(), end) + 1;
  return Error(std::move(text), static_cast<std::uint32_t>(lines + 1),
               static_cast<std::uint32_t>(column));
}

}  // namespace detail

// The end is found by rescanning forward from the node's offset by type. Arrays and objects match
// no branch, so their view holds the opening bracket alone.
std::string_view Element::source_text() const {
  const std::uint32_t begin = node().offset;
  std::uint32_t end = begin + 1;
  const std::string& s = doc_->source;
  if (type() == Type::Unsigned || type() == Type::Negative || type() == Type::Float) {
    while (end < s.size() && (std::isdigit(static_cast<unsigned char>(s[end])) || s[end] == '.' ||
                              s[end] == 'e' || s[end] == 'E' || s[end] == '+' || s[end] == '-')) {
      ++end;
    }
  } else if (type() == Type::String) {
    // The reader checked the string, so an unescaped closing quote follows.
    while (s[end] != '"') end += s[end] == '\\' ? 2 : 1;
    ++end;
  } else if (type() == Type::Bool) {
    end = begin + (as_bool() ? 4 : 5);
  } else if (type() == Type::Null) {
    end = begin + 4;
  }
  return std::string_view(s).substr(begin, end - begin);
}

Position Element::position() const { return doc_->position_at(node().offset); }

Error Element::error(std::string text) const { return doc_->error_at(node().offset, std::move(text)); }

Document::Document(std::unique_ptr<detail::DocumentData> data) : data_(std::move(data)) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

Element Document::root() const { return Element(data_.get(), data_->root); }

}  // namespace json
