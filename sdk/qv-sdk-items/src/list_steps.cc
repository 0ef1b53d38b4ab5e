/*
 * Holds the small steps behind list operations: parsing IDs, preparing group access, checking
 * share recipients and decrypting batches of items. Most list functions hand a function for one
 * element to collect_until_failure, so the rules for an element sit in its "_next" function and
 * the list version adds none. Group access goes through three steps: parse_group_ids checks the
 * grants, pair_group_access_with_key_next attaches the public key, and
 * build_group_vault_access_record makes the record from that pair.
 */
#include "qv/item_conversion/list_steps.h"

#include "qv/vault_creation/vault_creation.h"

#include "qv/crypto/asymmetric.h"
#include "qv/item_conversion/field_rules.h"

#include <set>
#include <utility>

namespace qv::item_conversion {

namespace {

using item_api::ItemApiError;
using item_api::ItemApiErrorKind;

sdk::SdkError invalid_input(std::string message) {
  return sdk::SdkError::invalid_configuration({std::move(message)});
}

// Copies the key member by member, with clone() for the exponent and modulus. A member added to
// the key type must be added here too, or the copy silently lacks it.
crypto::JwkRsaPublicKey copy_of(const crypto::JwkRsaPublicKey& key) {
  crypto::JwkRsaPublicKey out;
  out.kty = key.kty;
  out.kid = key.kid;
  out.alg = key.alg;
  out.e = key.e.clone();
  out.n = key.n.clone();
  out.ext = key.ext;
  out.key_ops = key.key_ops;
  return out;
}

}  // namespace

Result<SharedString, sdk::SdkError> parse_object_ids_next(std::string_view id) {
  auto parsed = parse_object_id(id);
  if (!parsed) return Err(invalid_input(std::move(parsed).error()));
  return std::move(*parsed);
}

Result<std::vector<SharedString>, sdk::SdkError> parse_object_ids(
    const std::vector<std::string>& ids) {
  return collect_until_failure(ids,
                               [](const std::string& id) { return parse_object_ids_next(id); });
}

// The ID is checked before the permissions, so a grant with a malformed ID and permissions 0
// reports the ID.
Result<SharedString, sdk::SdkError> parse_group_ids_next(const sdk::GroupAccess& access) {
  QV_ASSIGN_OR_RETURN(SharedString id, parse_object_ids_next(access.group_id.view()));
  if (access.permissions == 0)
    return Err(
        invalid_input("assigned permissions for group " + std::string(id.view()) + " can't be 0"));
  return id;
}

Result<std::vector<SharedString>, sdk::SdkError> parse_group_ids(
    const std::vector<sdk::GroupAccess>& grants) {
  return collect_until_failure(grants, parse_group_ids_next);
}

// The entry gets its own copy of the public key, so keys stays intact and can serve several grants
// to the same group.
Result<GroupKeyEntry, sdk::SdkError> pair_group_access_with_key_next(const sdk::GroupAccess& access,
                                                                     const GroupKeys& keys) {
  auto it = keys.find(access.group_id.view());
  if (it == keys.end())
    return Err(invalid_input("group not found for id " + std::string(access.group_id.view())));
  return GroupKeyEntry{copy_of(it->second), access.group_id, access.permissions};
}

Result<item_api::VaultAccessRecord, ItemApiError> build_group_vault_access_record(
    const GroupKeyEntry& entry, const SharedString& vault_id, const crypto::SymmetricKey& vault_key,
    std::uint32_t vault_key_sn) {
  // Kept in a named buffer because the call below reads the key through bytes(), which needs the
  // buffer alive until the record is built.
  const SecretBuffer vault_key_json = vault_key.to_jwk_json();
  auto record = vault_creation::new_group_vault_access_record(
      entry.group_id, vault_id, entry.public_key, vault_key_json.bytes(), vault_key_sn,
      entry.permissions, item_api::AccessorType::kGroup);
  if (!record)
    return Err(
        ItemApiError::of(ItemApiErrorKind::kMessage, "could not create vault access record"));
  return std::move(*record);
}

// Returns the recipients in input order without repeats. One that fails validation discards the
// whole result, including those already accepted.
Result<std::vector<item_share_validation::ValidRecipient>, ItemApiError>
validate_recipients_against_policy(
    const std::vector<std::string>& recipients,
    std::span<const item_share_validation::AllowedRecipientType> allowed) {
  using item_share_validation::ValidRecipient;
  std::vector<ValidRecipient> out;
  std::set<std::pair<ValidRecipient::Kind, std::string>> seen;
  for (const std::string& text : recipients) {
    std::optional<ValidRecipient> r =
        item_share_validation::validate_share_recipient(text, allowed);
    // The first recipient of neither kind ends the list: nothing after it
    // can be a repeat of it.
    if (!r)
      return Err(
          ItemApiError::of(ItemApiErrorKind::kBadInput,
                           "couldn't parse item share recipient. recipient had invalid format"));
    // A repeat is the same kind and the same validated text, not the same input text. The set
    // takes a copy of the text, so r can still be moved into the result.
    if (!seen.emplace(r->kind, r->text).second) continue;
    out.push_back(std::move(*r));
  }
  return out;
}

// Any text other than "D" or "Y", the empty one included, counts as active.
model_item::ItemState item_state_of(std::string_view state_text) {
  if (state_text == "D") return model_item::ItemState::kDeleted;
  if (state_text == "Y") return model_item::ItemState::kArchived;
  return model_item::ItemState::kActive;
}

// A missing entry is a success with an empty optional, while an entry in a state that is not
// accepted is an error. Archived entries pass only with kActiveAndArchived; deleted ones never do.
// The state check comes first, so decrypt is not called for refused entries.
Result<std::optional<model_item::ModelItem>, ItemApiError> decrypt_items_batch_next(
    const std::optional<crypto::VaultItemData>& entry, AcceptedItemStates accepted,
    const DecryptVaultItem& decrypt) {
  if (!entry) return std::optional<model_item::ModelItem>();
  const model_item::ItemState state = item_state_of(entry->trashed);
  const bool ok = state == model_item::ItemState::kActive ||
                  (state == model_item::ItemState::kArchived &&
                   accepted == AcceptedItemStates::kActiveAndArchived);
  if (!ok) return Err(ItemApiError::of(ItemApiErrorKind::kItemNotActive));
  QV_ASSIGN_OR_RETURN(model_item::ModelItem item, decrypt(*entry));
  return std::optional<model_item::ModelItem>(std::move(item));
}

Result<std::vector<std::optional<model_item::ModelItem>>, ItemApiError> decrypt_items_batch(
    const std::vector<std::optional<crypto::VaultItemData>>& entries, AcceptedItemStates accepted,
    const DecryptVaultItem& decrypt) {
  return collect_until_failure(entries, [&](const std::optional<crypto::VaultItemData>& e) {
    return decrypt_items_batch_next(e, accepted, decrypt);
  });
}

}  // namespace qv::item_conversion
