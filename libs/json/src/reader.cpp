// The JSON text reader: one pass over the bytes, building the compact tree.

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "json/compose.hpp"
#include "json/document.hpp"
#include "json/utf8.hpp"
#include "scan.hpp"

namespace json {
namespace {

using detail::Node;

// The node is value-initialised, so every field not set here starts at zero; the string fast path
// relies on this to leave escaped clear.
Node make_node(Type type, std::uint32_t offset) {
  Node node{};
  node.type = type;
  node.offset = offset;
  return node;
}

// A recursive descent over doc.source. Each finished value is pushed on pending_. When a container
// closes, its children move from pending_ into doc_.nodes as one contiguous block, and the
// container's node takes their place. Any fault records error_ and returns false, and every caller
// passes that false straight up.
class Parser {
 public:
  Parser(detail::DocumentData& doc, std::span<const StreamedArray> streamed, Texts texts)
      : doc_(doc),
        streamed_(streamed),
        texts_(texts),
        begin_(doc.source.data()),
        pos_(begin_),
        end_(begin_ + doc.source.size()) {}

  // Parses the whole input; false with error() set on the first fault.
  bool parse() {
    skip_white_space();
    if (!parse_value()) return false;
    skip_white_space();
    if (pos_ != end_) return fail("trailing characters");
    // After the root value, pending_ holds exactly one node. Appending it last puts it after all
    // its descendants in the store, and its index becomes doc_.root.
    doc_.root = doc_.nodes.append(&pending_.back(), 1);
    return true;
  }

  // Meaningful only after parse returned false, since only fail_at sets error_.
  Error take_error() { return std::move(*error_); }

 private:
  bool fail(const char* text) { return fail_at(pos_, text); }
  bool fail_at(const char* at, std::string text) {
    // The offset becomes a line and column at once, through error_at's direct count.
    error_ = doc_.error_at(static_cast<std::uint32_t>(at - begin_), std::move(text));
    return false;
  }
  std::uint32_t offset() const { return static_cast<std::uint32_t>(pos_ - begin_); }

  void skip_white_space() {
    // Only the four JSON white-space bytes count here, not the wider set that utf8::is_white_space
    // accepts.
    while (pos_ != end_ && (*pos_ == ' ' || *pos_ == '\n' || *pos_ == '\r' || *pos_ == '\t')) {
      ++pos_;
    }
  }

  bool parse_value() {
    if (pos_ == end_) return fail("EOF while parsing a value");
    switch (*pos_) {
      case '{':
        return parse_object();
      case '[':
        return parse_array();
      case '"': {
        Node node = make_node(Type::String, offset());
        if (!parse_string(node)) return false;
        pending_.push_back(node);
        return true;
      }
      case 't':
        return parse_literal("true", Type::Bool, true);
      case 'f':
        return parse_literal("false", Type::Bool, false);
      case 'n':
        return parse_literal("null", Type::Null, false);
      default:
        if (*pos_ == '-' || (*pos_ >= '0' && *pos_ <= '9')) return parse_number();
        return fail("expected value");
    }
  }

  // The word is compared byte by byte: "tru" at the end of input fails as EOF, and "trux" fails as
  // "expected value" at the x. The node records where the word starts, and null's boolean is
  // always false.
  bool parse_literal(std::string_view word, Type type, bool value) {
    const char* start = pos_;
    for (char expected : word) {
      if (pos_ == end_) return fail("EOF while parsing a value");
      if (*pos_ != expected) return fail("expected value");
      ++pos_;
    }
    Node node = make_node(type, static_cast<std::uint32_t>(start - begin_));
    node.boolean = value;
    pending_.push_back(node);
    return true;
  }

  bool parse_number() {
    const char* start = pos_;
    bool negative = false;
    if (*pos_ == '-') {
      negative = true;
      ++pos_;
    }
    if (pos_ == end_) return fail("EOF while parsing a value");
    if (*pos_ < '0' || *pos_ > '9') return fail("invalid number");
    std::uint64_t magnitude = 0;
    bool overflow = false;
    if (*pos_ == '0') {
      ++pos_;
      // Leading zeros are refused: "0" is a number, "01" is not.
      if (pos_ != end_ && *pos_ >= '0' && *pos_ <= '9') return fail("invalid number");
    } else {
      while (pos_ != end_ && *pos_ >= '0' && *pos_ <= '9') {
        const auto digit = static_cast<std::uint64_t>(*pos_ - '0');
        // This test holds exactly when magnitude * 10 + digit would pass 2^64 - 1.
        // 18446744073709551615 still fits, and a longer or larger run sets overflow. The magnitude
        // keeps wrapping after that, but an overflowed number is read as a float and its magnitude
        // goes unused.
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
        magnitude = magnitude * 10 + digit;
        ++pos_;
      }
    }
    bool is_float = overflow;
    if (pos_ != end_ && *pos_ == '.') {
      is_float = true;
      ++pos_;
      if (pos_ == end_) return fail("EOF while parsing a value");
      if (*pos_ < '0' || *pos_ > '9') return fail("invalid number");
      while (pos_ != end_ && *pos_ >= '0' && *pos_ <= '9') ++pos_;
    }
    if (pos_ != end_ && (*pos_ == 'e' || *pos_ == 'E')) {
      is_float = true;
      ++pos_;
      if (pos_ != end_ && (*pos_ == '+' || *pos_ == '-')) ++pos_;
      if (pos_ == end_) return fail("EOF while parsing a value");
      if (*pos_ < '0' || *pos_ > '9') return fail("invalid number");
      while (pos_ != end_ && *pos_ >= '0' && *pos_ <= '9') ++pos_;
    }
    const auto at = static_cast<std::uint32_t>(start - begin_);
    constexpr std::uint64_t kNegativeLimit = std::uint64_t{1} << 63;
    // "-0" goes to float so its sign survives, and magnitudes above 2^63 do not fit int64. Exactly
    // 2^63 stays an integer: 0 - magnitude wraps to 2^63 in uint64, which converts to the lowest
    // int64, -9223372036854775808.
    if (!is_float && negative && (magnitude == 0 || magnitude > kNegativeLimit)) is_float = true;
    if (is_float) {
      // strtod needs a terminated copy; the token is short unless hostile.
      std::string token(start, pos_);
      errno = 0;
      const double value = std::strtod(token.c_str(), nullptr);
      // Only overflow to infinity fails. "1e400" is refused, while an underflow such as "1e-400"
      // keeps whatever small or zero value strtod returns.
      if (errno == ERANGE && std::isinf(value)) return fail_at(start, "number out of range");
      Node node = make_node(Type::Float, at);
      node.float_value = value;
      pending_.push_back(node);
    } else if (negative) {
      Node node = make_node(Type::Negative, at);
      node.negative_value = static_cast<std::int64_t>(0 - magnitude);
      pending_.push_back(node);
    } else {
      Node node = make_node(Type::Unsigned, at);
      node.unsigned_value = magnitude;
      pending_.push_back(node);
    }
    return true;
  }

  // Reads a string starting at its opening quote and fills in `node`.
  bool parse_string(Node& node) {
    ++pos_;
    const char* start = pos_;
    // Fast path: most strings have neither escapes nor non-ASCII bytes, and
    // end at the first byte the scan stops at.
    const std::string_view rest(pos_, static_cast<std::size_t>(end_ - pos_));
    // When the scan stops at the closing quote, the string is taken as it stands and stays in the
    // source, with pair.first holding its length in bytes. Otherwise the slow path resumes at
    // pos_, with start still at the first content byte, so no byte already passed is lost.
    pos_ += scan::first_special<true>(rest, 0);
    if (pos_ != end_ && *pos_ == '"') {
      node.pair.first = static_cast<std::uint32_t>(pos_ - start);
      ++pos_;
      return true;
    }
    return parse_string_slow(node, start);
  }

  // decoded is built only once the first escape appears; until then the bytes are only checked.
  // The bytes between escapes are copied in runs from run to pos_, and each multi-byte character
  // is validated with sequence_length.
  bool parse_string_slow(Node& node, const char* start) {
    std::string decoded;
    bool escaped = false;
    const char* run = start;
    while (true) {
      if (pos_ == end_) return fail("EOF while parsing a string");
      const auto c = static_cast<unsigned char>(*pos_);
      if (c == '"') break;
      if (c < 0x20) return fail("control character (\\u0000-\\u001F) found while parsing a string");
      if (c >= 0x80) {
        const std::size_t length = utf8::sequence_length(pos_, end_);
        if (length == 0) return fail("invalid UTF-8 in string");
        pos_ += length;
        continue;
      }
      if (c != '\\') {
        ++pos_;
        continue;
      }
      if (!escaped) {
        decoded.reserve(static_cast<std::size_t>(pos_ - start) + 16);
        escaped = true;
      }
      decoded.append(run, pos_);
      if (!parse_escape(decoded)) return false;
      run = pos_;
    }
    if (escaped) decoded.append(run, pos_);
    // With composed texts, a string that compose changes is stored in the pool like an escaped
    // one, even when it had no escapes.
    if (texts_ == Texts::composed) {
      const std::string_view text =
          escaped ? std::string_view(decoded) : std::string_view(start, pos_);
      if (may_compose(text)) {
        std::string composed = compose(text);
        if (composed != text) {
          decoded = std::move(composed);
          escaped = true;
        }
      }
    }
    // An escaped string keeps its length in pair.first and its pool offset in pair.second. An
    // unescaped string is the pair.first bytes just after the opening quote at node.offset, which
    // is how sink_for reads it.
    if (escaped) {
      node.escaped = 1;
      node.pair.first = static_cast<std::uint32_t>(decoded.size());
      node.pair.second = static_cast<std::uint32_t>(doc_.pool.size());
      doc_.pool += decoded;
    } else {
      node.pair.first = static_cast<std::uint32_t>(pos_ - start);
    }
    ++pos_;
    return true;
  }

  // Decodes one escape starting at its backslash.
  bool parse_escape(std::string& out) {
    // Faults in the escape as a whole are reported at its backslash, and bad hex digits at the
    // digit itself.
    const char* escape = pos_;
    ++pos_;
    if (pos_ == end_) return fail("EOF while parsing a string");
    const char c = *pos_++;
    switch (c) {
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default:
        return fail_at(escape, "invalid escape");
    }
    std::uint32_t unit = 0;
    if (!parse_hex4(unit)) return false;
    std::uint32_t code_point = unit;
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return fail_at(escape, "lone trailing surrogate in hex escape");
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (end_ - pos_ < 2 || pos_[0] != '\\' || pos_[1] != 'u') {
        return fail_at(escape, "lone leading surrogate in hex escape");
      }
      pos_ += 2;
      std::uint32_t low = 0;
      if (!parse_hex4(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) {
        return fail_at(escape, "lone leading surrogate in hex escape");
      }
      code_point = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    utf8::append(out, code_point);
    return true;
  }

  // The digits accumulate into value, so callers must pass it zeroed, as both do.
  bool parse_hex4(std::uint32_t& value) {
    for (int i = 0; i < 4; ++i) {
      if (pos_ == end_) return fail("EOF while parsing a string");
      const char c = *pos_;
      std::uint32_t digit;
      if (c >= '0' && c <= '9') {
        digit = static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return fail("invalid escape");
      }
      value = value * 16 + digit;
      ++pos_;
    }
    return true;
  }

  bool enter() {
    // depth_ counts open containers and is decremented in close_container. A failure stops the
    // whole parse, so depth_ is never unwound.
    if (++depth_ > kMaxDepth) return fail("nesting deeper than 128 levels");
    return true;
  }

  // Moves the children gathered since `mark` into the store, contiguously, and
  // leaves the container's node in their place.
  void close_container(Node container, std::size_t mark, std::uint32_t count) {
    // pair.first is what append returns for the block, and pair.second is the count passed in. For
    // objects that count is members, while the block holds a key and a value per member, so twice
    // as many nodes.
    container.pair.first = doc_.nodes.append(pending_.data() + mark, pending_.size() - mark);
    container.pair.second = count;
    pending_.resize(mark);
    pending_.push_back(container);
    --depth_;
  }

  // With a sink, each element goes to it as soon as it is complete and its
  // nodes are dropped, so the tree keeps one element at a time; the array
  // itself stays in the tree as an empty, streamed array.
  bool parse_array(ArraySink* sink = nullptr) {
    if (!enter()) return false;
    Node array = make_node(Type::Array, offset());
    array.streamed = sink != nullptr ? 1 : 0;
    const std::size_t mark = pending_.size();
    std::uint32_t count = 0;
    ++pos_;
    skip_white_space();
    if (pos_ != end_ && *pos_ == ']') {
      ++pos_;
      close_container(array, mark, 0);
      return true;
    }
    while (true) {
      // The store and pool sizes are noted before each element. With a sink, the element's node is
      // appended alone so make_element can address it. After the sink returns, the store and pool
      // are cut back, dropping the nodes and text the element referred to.
      const std::uint32_t node_mark = doc_.nodes.size();
      const std::size_t pool_mark = doc_.pool.size();
      if (!parse_value()) return false;
      if (sink != nullptr) {
        const std::uint32_t index = doc_.nodes.append(&pending_.back(), 1);
        pending_.pop_back();
        sink->element(detail::make_element(&doc_, index));
        doc_.nodes.truncate(node_mark);
        doc_.pool.resize(pool_mark);
      } else {
        ++count;
      }
      skip_white_space();
      if (pos_ == end_) return fail("EOF while parsing a list");
      if (*pos_ == ']') break;
      if (*pos_ != ',') return fail("expected `,` or `]`");
      ++pos_;
      skip_white_space();
      if (pos_ != end_ && *pos_ == ']') return fail("trailing comma");
    }
    ++pos_;
    close_container(array, mark, count);
    return true;
  }

  bool parse_object() {
    if (!enter()) return false;
    const Node object = make_node(Type::Object, offset());
    const std::size_t mark = pending_.size();
    std::uint32_t count = 0;
    ++pos_;
    skip_white_space();
    if (pos_ != end_ && *pos_ == '}') {
      ++pos_;
      close_container(object, mark, 0);
      return true;
    }
    while (true) {
      if (pos_ == end_) return fail("EOF while parsing an object");
      if (*pos_ != '"') return fail("key must be a string");
      Node key = make_node(Type::String, offset());
      if (!parse_string(key)) return false;
      pending_.push_back(key);
      skip_white_space();
      if (pos_ == end_) return fail("EOF while parsing an object");
      if (*pos_ != ':') return fail("expected `:`");
      ++pos_;
      skip_white_space();
      // Only members of the outermost object, where depth_ is 1, can stream. A matching key whose
      // value is not an array is parsed as usual.
      ArraySink* const sink = depth_ == 1 ? sink_for(key) : nullptr;
      if (sink != nullptr && pos_ != end_ && *pos_ == '[') {
        if (!parse_array(sink)) return false;
      } else if (!parse_value()) {
        return false;
      }
      ++count;
      skip_white_space();
      if (pos_ == end_) return fail("EOF while parsing an object");
      if (*pos_ == '}') break;
      if (*pos_ != ',') return fail("expected `,` or `}`");
      ++pos_;
      skip_white_space();
      if (pos_ != end_ && *pos_ == '}') return fail("trailing comma");
    }
    ++pos_;
    close_container(object, mark, count);
    return true;
  }

  // Rebuilds the key's text from the pool or the source, as parse_string stored it; the first
  // entry with an equal key wins.
  ArraySink* sink_for(const Node& key) const {
    const std::string_view text =
        key.escaped ? std::string_view(doc_.pool).substr(key.pair.second, key.pair.first)
                    : std::string_view(begin_ + key.offset + 1, key.pair.first);
    for (const StreamedArray& array : streamed_) {
      if (array.key == text) return array.sink;
    }
    return nullptr;
  }

  detail::DocumentData& doc_;
  std::span<const StreamedArray> streamed_;
  Texts texts_;
  const char* begin_;
  const char* pos_;
  const char* end_;
  std::size_t depth_ = 0;
  // Nodes whose container is still open, in document order.
  std::vector<Node> pending_;
  std::optional<Error> error_;
};

}  // namespace

namespace detail {
Element make_element(const DocumentData* doc, std::uint32_t index) { return Element(doc, index); }
}  // namespace detail

std::expected<Document, Error> Document::parse(std::string text, Texts texts) {
  return parse(std::move(text), {}, texts);
}

std::expected<Document, Error> Document::parse(std::string text,
                                               std::span<const StreamedArray> streamed,
                                               Texts texts) {
  // Offsets are held as uint32, so inputs of 2^32 - 1 bytes or more are refused before parsing
  // starts.
  if (text.size() >= std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(Error("input larger than 4 GiB", 1, 1));
  }
  // The data lives on the heap, so the address that Elements hold stays the same when the Document
  // is moved.
  auto data = std::make_unique<detail::DocumentData>();
  data->source = std::move(text);
  Parser parser(*data, streamed, texts);
  if (!parser.parse()) return std::unexpected(parser.take_error());
  return Document(std::move(data));
}

}  // namespace json
