#include "tessil_policy/input.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "json/map.hpp"
#include "json/writer.hpp"
#include "tessil_crypto/canonical.hpp"
#include "tessil_error/try.hpp"

namespace tessil_policy {
namespace {

json::Result<TextMap> read_texts(json::Element element) {
  return json::read_map(element, json::read_string);
}

json::Value texts_to_json(const TextMap& texts) {
  return json::map_to_json(texts, [](const std::string& text) { return json::Value(text); });
}

}  // namespace

json::Result<PolicyInput> read_policy_input(json::Element element) {
  enum Field : std::size_t {
    kTenantId,
    kWorkspaceId,
    kProductId,
    kResourceType,
    kResourceId,
    kActorType,
    kActorId,
    kAction,
    kFacts,
    kContext,
    kRequestedAt,
    kSchemaVersion,
    kFieldCount,
  };
  static constexpr auto kKeys = std::to_array<std::string_view>(
      {"tenant_id", "workspace_id", "product_id", "resource_type", "resource_id", "actor_type",
       "actor_id", "action", "facts", "context", "requested_at", "schema_version"});
  static_assert(kKeys.size() == kFieldCount);
  const json::Fields fields = TRY(json::Fields::read(element, "PolicyInput", kKeys));
  auto tenant_id = TRY(tessil_contracts::TenantId::from_json(TRY(fields.required(kTenantId))));
  auto workspace_id =
      TRY(tessil_contracts::WorkspaceId::from_json(TRY(fields.required(kWorkspaceId))));
  auto product_id = TRY(tessil_contracts::ProductId::from_json(TRY(fields.required(kProductId))));
  auto resource_type = TRY(json::read_string(TRY(fields.required(kResourceType))));
  auto resource_id = TRY(json::read_string(TRY(fields.required(kResourceId))));
  const PolicyActorType actor_type =
      TRY(kPolicyActorTypeNames.read(TRY(fields.required(kActorType))));
  auto actor_id = TRY(json::read_string(TRY(fields.required(kActorId))));
  auto action = TRY(json::read_string(TRY(fields.required(kAction))));
  TextMap facts;
  if (auto map = fields.optional(kFacts)) facts = TRY(read_texts(*map));
  TextMap context;
  if (auto map = fields.optional(kContext)) context = TRY(read_texts(*map));
  const auto requested_at =
      TRY(tessil_contracts::Timestamp::from_json(TRY(fields.required(kRequestedAt))));
  const std::uint16_t schema_version = TRY(json::read_u16(TRY(fields.required(kSchemaVersion))));
  return PolicyInput{std::move(tenant_id),   std::move(workspace_id),
                     std::move(product_id),  std::move(resource_type),
                     std::move(resource_id), actor_type,
                     std::move(actor_id),    std::move(action),
                     std::move(facts),       std::move(context),
                     requested_at,           schema_version};
}

json::Value to_json(const PolicyInput& input) {
  json::Object object;
  object.add("tenant_id", input.tenant_id.to_json());
  object.add("workspace_id", input.workspace_id.to_json());
  object.add("product_id", input.product_id.to_json());
  object.add("resource_type", json::Value(input.resource_type));
  object.add("resource_id", json::Value(input.resource_id));
  object.add("actor_type", kPolicyActorTypeNames.to_json(input.actor_type));
  object.add("actor_id", json::Value(input.actor_id));
  object.add("action", json::Value(input.action));
  object.add("facts", texts_to_json(input.facts));
  object.add("context", texts_to_json(input.context));
  object.add("requested_at", input.requested_at.to_json());
  object.add("schema_version", json::Value::unsigned_integer(input.schema_version));
  return json::Value(std::move(object));
}

std::expected<std::string, tessil_error::CoreError> canonical_json(const PolicyInput& input) {
  const auto plain_keys = [](const TextMap& map) {
    return std::all_of(map.begin(), map.end(),
                       [](const auto& entry) { return json::is_plain_ascii(entry.first); });
  };
  // A key that is not ASCII may compose into another key or sort elsewhere:
  // only the tree knows, and it alone is asked about any unusual key.
  if (!plain_keys(input.facts) || !plain_keys(input.context)) {
    return tessil_crypto::to_canonical_json(to_json(input));
  }
  const auto write_map = [](std::string& out, const TextMap& map) {
    tessil_crypto::CanonicalObject object(out);
    for (const auto& [key, value] : map) object.text(json::Key::any(key), value);
  };
  std::string out;
  {
    tessil_crypto::CanonicalObject object(out);
    object.text("action", input.action);
    object.text("actor_id", input.actor_id);
    object.plain_text("actor_type", kPolicyActorTypeNames.json_name(input.actor_type));
    write_map(object.member("context"), input.context);
    write_map(object.member("facts"), input.facts);
    object.text("product_id", input.product_id.as_str());
    object.plain_text("requested_at", input.requested_at.rfc3339_text());
    object.text("resource_id", input.resource_id);
    object.text("resource_type", input.resource_type);
    object.unsigned_integer("schema_version", input.schema_version);
    object.plain_text("tenant_id", input.tenant_id.text());
    object.plain_text("workspace_id", input.workspace_id.text());
  }
  return out;
}

}  // namespace tessil_policy
