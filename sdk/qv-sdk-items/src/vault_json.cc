/*
 * Ties the vault structs to their JSON form. Each table pairs a JSON key with the struct member
 * that holds its value, and a codec is named where the member's own type is not enough. The tables
 * nest: a metadata answer holds a combined access and accessor previews, which are mapped by
 * tables of their own. JsonText serves the one field that is kept as raw JSON text.
 */
#include "qv/k7_routes/vault.h"

#include "qv/sdk/records.h"

namespace qv::k7_routes {

// The mode is ignored: the tree is serialised into out whether or not the caller lets it be
// consumed. Earlier content of out is dropped first, since the writer is built on that string.
json::Status JsonText::read(json::Value& v, json::Mode, std::string& out) {
  out.clear();
  json::Writer w(out);
  w.value(v);
  return {};
}

// Parses one value and hands it to the overload above, so the kept text is the writer's rendering
// of the tree and not a slice of the input. If parsing fails, out is left untouched.
json::Status JsonText::read(json::Reader& r, std::string& out) {
  QV_ASSIGN_OR_RETURN(json::Value v, r.read_value());
  return read(v, json::Mode::kConsume, out);
}

// Embeds the text as JSON, not as a quoted string: {"a":1} comes out as an object. Text that does
// not parse as one whole document, such as an empty string, is written as null, so the output
// stays well formed.
void JsonText::write(json::Writer& w, const std::string& v) {
  auto tree = json::Reader(v).read_document();
  if (tree) {
    w.value(*tree);
  } else {
    w.null();
  }
}

}  // namespace qv::k7_routes

using namespace qv::k7_routes;
using qv::json::FieldOptions;
using qv::json::ListOf;
using qv::json::OptionalOf;
using qv::json::Presence;
using qv::json::Record;
using qv::sdk::OptionalGroupPreviews;
using qv::sdk::Rfc3339Codec;
using qv::sdk::VaultTypeCodeCodec;

namespace {
// Given to serviceAccounts and accessorsVersion alone; the other fields keep the presence rule
// that Record applies by itself.
constexpr FieldOptions kDefault{.presence = Presence::kDefault};
}

QV_JSON_DEFINE(CombinedAccess) {
  using C = CombinedAccess;
  return Record<C>("CombinedAccess")
      .field("vaultUuid", &C::vault_uuid)
      .field("accessorType", &C::accessor_type)
      .field("accessorUuid", &C::accessor_uuid)
      .field("accessVersion", &C::access_version)
      .field("acl", &C::acl)
      .field("leaseTimeout", &C::lease_timeout)
      .field("vaultKeySN", &C::vault_key_sn)
      .field("encVaultKey", &C::enc_vault_key)
      .field("encryptedBy", &C::encrypted_by);
}

QV_JSON_DEFINE(VaultAccessorPreviews) {
  using P = VaultAccessorPreviews;
  return Record<P>("VaultAccessorPreviews")
      .field<OptionalGroupPreviews>("groups", &P::groups)
      .field("users", &P::users)
      .field<JsonText>("serviceAccounts", &P::service_accounts, kDefault);
}

QV_JSON_DEFINE(VaultMetadataResponse) {
  using V = VaultMetadataResponse;
  return Record<V>("VaultMetadataResponse")
      .field("uuid", &V::uuid)
      .field<VaultTypeCodeCodec>("type", &V::type)
      .field<Rfc3339Codec>("createdAt", &V::created_at)
      .field<Rfc3339Codec>("updatedAt", &V::updated_at)
      .field("attrVersion", &V::attr_version)
      .field("contentVersion", &V::content_version)
      .field("encAttrs", &V::enc_attrs)
      .field("activeItemCount", &V::active_item_count)
      .field("accessorsVersion", &V::accessors_version, kDefault)
      .field("clientAccess", &V::client_access)
      .field("combinedAccess", &V::combined_access)
      .field("accessorsPreviews", &V::accessors_previews)
      .field("access", &V::access);
}

QV_JSON_DEFINE(VaultItemDetailsResponse) {
  using D = VaultItemDetailsResponse;
  return Record<D>("VaultItemDetailsResponse")
      .field("contentVersion", &D::content_version)
      .field("item", &D::item);
}

QV_JSON_DEFINE(VaultItemsOverviewsResponse) {
  using O = VaultItemsOverviewsResponse;
  using Items = OptionalOf<ListOf<qv::crypto::VaultItemOverviewOnly>>;
  return Record<O>("VaultItemsOverviewsResponse")
      .field("contentVersion", &O::content_version)
      .field("batchComplete", &O::batch_complete)
      .field("deletedItemUuids", &O::deleted_item_uuids)
      .field<Items>("items", &O::items);
}
