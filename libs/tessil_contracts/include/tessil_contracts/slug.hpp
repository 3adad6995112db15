#pragma once
// Slugs: short lower-case names (1 to 64 bytes of a-z, 0-9 and single inner
// hyphens) that name products and the segments of action paths. A Slug exists
// only after validation, so holding one is proof enough.

#include <compare>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "json/document.hpp"
#include "json/record.hpp"
#include "json/value.hpp"
#include "tessil_error/core_error.hpp"

namespace tessil_contracts {

class Slug {
 public:
  static constexpr std::size_t kMaxLength = 64;

  // Succeeds for a valid slug; otherwise an InvalidIdentifier error with the kind
  // word "Slug" and the first rule the text breaks (length, characters, hyphen
  // at either end, consecutive hyphens, checked in that order).
  [[nodiscard]] static std::expected<void, tessil_error::CoreError> validate(std::string_view text);
  // Keeps `text` unchanged when it is valid; returns validate's error otherwise.
  [[nodiscard]] static std::expected<Slug, tessil_error::CoreError> create(std::string text);

  const std::string& as_str() const { return text_; }

  friend bool operator==(const Slug&, const Slug&) = default;
  friend auto operator<=>(const Slug&, const Slug&) = default;

 private:
  explicit Slug(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

// A name that is one slug: distinct types via `Tag`, shown and written in JSON
// as the slug text.
template <typename Tag>
class SlugIdentifier {
 public:
  [[nodiscard]] static std::expected<SlugIdentifier, tessil_error::CoreError> create(
      std::string text) {
    auto slug = Slug::create(std::move(text));
    if (!slug) return std::unexpected(std::move(slug).error());
    return SlugIdentifier(std::move(*slug));
  }
  static SlugIdentifier from_slug(Slug slug) { return SlugIdentifier(std::move(slug)); }

  const Slug& slug() const { return slug_; }
  const std::string& as_str() const { return slug_.as_str(); }

  // A JSON string holding the slug text.
  json::Value to_json() const { return json::Value(slug_.as_str()); }
  // Reads a JSON string; a text that is no slug fails with the slug error's
  // display text, positioned at the value.
  [[nodiscard]] static json::Result<SlugIdentifier> from_json(json::Element element) {
    auto text = json::read_string(element);
    if (!text) return std::unexpected(std::move(text).error());
    auto id = create(std::move(*text));
    if (!id) return std::unexpected(element.error(id.error().message()));
    return std::move(*id);
  }

  friend bool operator==(const SlugIdentifier&, const SlugIdentifier&) = default;
  friend auto operator<=>(const SlugIdentifier&, const SlugIdentifier&) = default;

 private:
  explicit SlugIdentifier(Slug slug) : slug_(std::move(slug)) {}
  Slug slug_;
};

using ProductId = SlugIdentifier<struct ProductIdTag>;

}  // namespace tessil_contracts
