/*
 * Lists vaults and fetches single vault overviews through the item API client, turning server
 * records into summaries and decrypted attributes. Both calls go the same way: request the
 * records, get hold of each vault's encrypted key, unlock the vaults into a keychain, then decrypt
 * and parse the attributes. Listing also stores the encrypted keys in the client's cache and can
 * stop before any unlocking. The first failure ends either call, so no partial result is returned.
 */
#include "qv/item_ops/vaults.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "qv/json/json.h"
#include "qv/k7_routes/routes.h"
#include "qv/sdk/server_values.h"
#include "qv/time/rfc3339.h"

namespace qv::item_ops {

namespace {

using item_api::ItemApiErrorKind;
using item_api::vault_request_error;

ItemApiError message(std::string text) {
  return ItemApiError::of(ItemApiErrorKind::kMessage, std::move(text));
}

// Trims JSON whitespace at both ends before comparing. For " null\n" first is 1 and last is 4, so
// the four characters "null" are compared. Blank text has no first character and gives false,
// which sends it on to the parser instead of passing it off as null.
bool is_json_null(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return false;
  const auto last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1) == "null";
}

// The attributes document, or none for the JSON literal null; an error for
// anything else that is not a VaultAttributes record.
Result<std::optional<item_api::VaultAttributes>, bool> read_attributes(std::string_view text) {
  if (is_json_null(text)) return std::optional<item_api::VaultAttributes>();
  auto attrs = json::from_json<item_api::VaultAttributes>(text);
  if (!attrs) return Err(false);
  return std::optional<item_api::VaultAttributes>(std::move(*attrs));
}

}  // namespace

// Reads only plain metadata, nothing encrypted, so it works before a vault is unlocked. The two
// timestamps become Unix seconds, which drops their UTC offset.
VaultSummary vault_summary_from_record(const k7_routes::VaultMetadataResponse& record) {
  return VaultSummary{record.uuid,
                      time::unix_secs_of(record.created_at),
                      time::unix_secs_of(record.updated_at),
                      record.attr_version,
                      record.content_version,
                      record.active_item_count,
                      record.type};
}

// The codes without a kind of their own are spelled out instead of using a default label, so a
// compiler can warn when a new code is not handled. They all leave the switch and end as kOther.
item_api::VaultKind vault_kind_of(item_api::VaultTypeCode code) {
  switch (code) {
    case item_api::VaultTypeCode::kP:
      return item_api::VaultKind::kPersonal;
    case item_api::VaultTypeCode::kE:
      return item_api::VaultKind::kEveryone;
    case item_api::VaultTypeCode::kT:
      return item_api::VaultKind::kTransfer;
    case item_api::VaultTypeCode::kU:
      return item_api::VaultKind::kUserCreated;
    case item_api::VaultTypeCode::kS:
    case item_api::VaultTypeCode::kG:
    case item_api::VaultTypeCode::kM:
    case item_api::VaultTypeCode::kD:
    case item_api::VaultTypeCode::kOther:
      break;
  }
  return item_api::VaultKind::kOther;
}

// Attributes and access records are moved in from by-value parameters, and none stays none, so a
// caller can pass a vault whose details were not decrypted.
item_api::ItemApiVault item_api_vault_of(
    const VaultSummary& summary, std::optional<item_api::VaultAttributes> details,
    std::optional<std::vector<item_api::VaultAccessRecord>> access) {
  item_api::ItemApiVault v;
  v.id = summary.id;
  v.attributes = std::move(details);
  v.type = vault_kind_of(summary.type);
  v.active_item_count = summary.active_item_count;
  v.content_version = summary.content_version;
  v.attribute_version = summary.attribute_version;
  v.created_at = summary.created_at;
  v.updated_at = summary.updated_at;
  v.access = std::move(access);
  return v;
}

Result<std::vector<ListedVault>, ItemApiError> item_api_list_vaults(ItemApiClient& api,
                                                                    bool decrypt_details) {
  auto request =
      k7::K7Request("GET", {"api", "v1", "vaults"}).with_query({{"attrs", "combined-access"}});
  QV_ASSIGN_OR_RETURN_MAP(k7::Bytes body, api.sender().send(std::move(request)),
                          vault_request_error);
  QV_ASSIGN_OR_RETURN_MAP(
      std::vector<k7_routes::VaultMetadataResponse> records,
      k7_routes::decode_answer<std::vector<k7_routes::VaultMetadataResponse>>(body),
      vault_request_error);

  // Keyed by id, so the result comes out in id order and not in the server's order. If an id
  // occurs twice, the later record replaces the earlier one.
  std::map<SharedString, ListedVault, crypto::SharedStringLess> listed;
  std::vector<VaultToUnlock> to_unlock;
  for (const k7_routes::VaultMetadataResponse& record : records) {
    crypto::JweB key;
    if (record.combined_access) {
      key = record.combined_access->enc_vault_key;
    } else {
      // Without combined access in the answer the key is looked up for this vault alone; if that
      // fails, the whole listing fails.
      QV_ASSIGN_OR_RETURN(key, item_api_vault_access_cached(api, record.uuid));
    }
    // Taken once per record, after the key is known, and held to the end of the iteration. The map
    // gets a copy of the key, because the next line moves the original into the unlock list.
    auto lock = api.cache().lock();
    api.cache().map(lock).insert_or_assign(record.uuid, key);
    if (decrypt_details) to_unlock.push_back({std::move(key), record.uuid});
    listed.insert_or_assign(record.uuid, ListedVault{vault_summary_from_record(record), {}});
  }

  if (decrypt_details) {
    // Unlocks all vaults in one call, so the loop below can decrypt every record with the same
    // keychain.
    auto chain = item_api_unlock_vaults(to_unlock, api);
    if (!chain)
      return Err(
          message("unlocking vaults when listing vaults: " + item_api::to_text(chain.error())));
    for (const k7_routes::VaultMetadataResponse& record : records) {
      auto plain = chain->keychain.decrypt_jweb(record.enc_attrs, record.uuid.view());
      if (!plain) return Err(message("error decrypting vault overview when listing vaults"));
      auto attrs = read_attributes(plain->view());
      // Two failures meet here: text that is no attributes record, and a valid null. Listing
      // refuses both.
      if (!attrs || !*attrs)
        return Err(message("error deserializing vault overview when listing vaults"));
      // The find cannot miss, because the first loop inserted an entry for every record.
      listed.find(record.uuid)->second.details = std::move(**attrs);
    }
  }

  std::vector<ListedVault> out;
  out.reserve(listed.size());
  for (auto& [id, vault] : listed) out.push_back(std::move(vault));
  return out;
}

Result<VaultOverview, ItemApiError> item_api_retrieve_vault_overview(
    std::span<const k7_routes::VaultAttribute> wanted, ItemApiClient& api,
    const SharedString& vault_id) {
  std::vector<k7_routes::VaultAttribute> attrs(wanted.begin(), wanted.end());
  // The vault key arrives with the combined access, so that attribute is requested even if the
  // caller left it out. It is added only when absent: an empty list becomes just kCombinedAccess.
  if (std::find(attrs.begin(), attrs.end(), k7_routes::VaultAttribute::kCombinedAccess) ==
      attrs.end())
    attrs.push_back(k7_routes::VaultAttribute::kCombinedAccess);
  QV_ASSIGN_OR_RETURN_MAP(k7_routes::VaultMetadataResponse record,
                          k7_routes::k7_get_vault_access(api.sender(), vault_id.view(), attrs),
                          vault_request_error);
  // Checked before the unlock, so an id of this type is reported as bad input and no key is used.
  if (record.type == item_api::VaultTypeCode::kD)
    return Err(ItemApiError::of(ItemApiErrorKind::kBadInput, "ID does not correspond to a vault"));
  QV_ASSIGN_OR_RETURN(k7_routes::CombinedAccess access,
                      item_api::combined_access_or_error(std::move(record.combined_access)));
  auto chain = item_api_unlock_vault(access.enc_vault_key, vault_id, api);
  if (!chain)
    return Err(
        message("unlocking vault when retrieving item: " + item_api::to_text(chain.error())));
  auto plain = chain->keychain.decrypt_jweb(record.enc_attrs, vault_id.view());
  if (!plain) return Err(message("error decrypting vault overview when retrieving item"));
  // Unlike listing, a null document is accepted here and gives an overview without details.
  auto details = read_attributes(plain->view());
  // The host has always seen this text with its typo; it is kept as it is.
  if (!details) return Err(message("error deserialzing vault overview when retrieving item"));
  // Braced initialisers run left to right, so access has already been moved out when the summary
  // is built. That is fine as long as the summary reads neither access nor combined_access, which
  // was moved from earlier.
  return VaultOverview{std::move(record.access), vault_summary_from_record(record),
                       std::move(*details)};
}

}  // namespace qv::item_ops
