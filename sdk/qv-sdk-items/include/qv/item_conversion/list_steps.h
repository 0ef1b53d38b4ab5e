// File: qv/item_conversion/list_steps.h
//
// The per-element steps of the operations that take or give a list: item
// identifiers, group permission grants, share recipients, the entries of a
// batch item fetch and the items of an update. Every list function takes
// the elements in order and stops at the first failing one: the outputs
// collected so far are dropped and that failure is the result; an empty list
// gives an empty result.
//
//   QV_ASSIGN_OR_RETURN(auto ids, qv::item_conversion::parse_object_ids(params.item_ids));
//   QV_ASSIGN_OR_RETURN(auto recipients,
//       qv::item_conversion::validate_recipients_against_policy(texts, policy_kinds));
#pragma once

#include "qv/crypto/key_records.h"
#include "qv/crypto/symmetric_key.h"
#include "qv/crypto/vault_item.h"
#include "qv/item_api/item_api_error.h"
#include "qv/item_api/item_records.h"
#include "qv/item_share_validation/share_validation.h"
#include "qv/model_item/item.h"
#include "qv/result.h"
#include "qv/sdk/records.h"
#include "qv/sdk/sdk_error.h"

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qv::item_conversion {

// Runs `step` (element -> Result<Out, E>) over `elements` in order.
template <class Elements, class Step>
auto collect_until_failure(const Elements& elements, Step&& step) -> Result<
    std::vector<
        typename std::invoke_result_t<Step&, const typename Elements::value_type&>::value_type>,
    typename std::invoke_result_t<Step&, const typename Elements::value_type&>::error_type> {
  using R = std::invoke_result_t<Step&, const typename Elements::value_type&>;
  std::vector<typename R::value_type> out;
  out.reserve(elements.size());
  for (const auto& e : elements) {
    R r = step(e);
    if (!r) return Err(std::move(r).error());
    out.push_back(std::move(*r));
  }
  return out;
}

// One item identifier (26 characters a-z, 0-9), or InvalidConfiguration
// "the provided ID is not in a valid format". Duplicates are kept.
Result<SharedString, sdk::SdkError> parse_object_ids_next(std::string_view id);
Result<std::vector<SharedString>, sdk::SdkError> parse_object_ids(
    const std::vector<std::string>& ids);

// The group identifier of one grant, checked as above; permissions 0 fail
// with InvalidConfiguration "assigned permissions for group <id> can't be 0".
Result<SharedString, sdk::SdkError> parse_group_ids_next(const sdk::GroupAccess& access);
Result<std::vector<SharedString>, sdk::SdkError> parse_group_ids(
    const std::vector<sdk::GroupAccess>& grants);

// The public keys the account server gave for the groups, by group id.
using GroupKeys = std::map<std::string, crypto::JwkRsaPublicKey, std::less<>>;

// A group's public key with the group and the permissions to grant it.
struct GroupKeyEntry {
  crypto::JwkRsaPublicKey public_key;
  SharedString group_id;
  std::uint32_t permissions = 0;
};

// The key of the grant's group (compared as whole texts), copied, or
// InvalidConfiguration "group not found for id <id>".
Result<GroupKeyEntry, sdk::SdkError> pair_group_access_with_key_next(const sdk::GroupAccess& access,
                                                                     const GroupKeys& keys);

// The group's access record for the vault: the vault key (as its JWK text)
// encrypted to the group's public key, the record naming group, vault,
// permissions, the key that encrypted it and the vault key's serial number.
// Any failure becomes the item operation error "could not create vault
// access record" (the cause is not kept).
Result<item_api::VaultAccessRecord, item_api::ItemApiError> build_group_vault_access_record(
    const GroupKeyEntry& entry, const SharedString& vault_id, const crypto::SymmetricKey& vault_key,
    std::uint32_t vault_key_sn);

// The distinct recipients in the order of their first occurrence, each an
// e-mail address or a domain that the policy allows (normalised); the first
// other text fails the list with the item operation error "bad input passed
// by the user: couldn't parse item share recipient. recipient had invalid
// format".
Result<std::vector<item_share_validation::ValidRecipient>, item_api::ItemApiError>
validate_recipients_against_policy(
    const std::vector<std::string>& recipients,
    std::span<const item_share_validation::AllowedRecipientType> allowed);

// The item states a batch fetch accepts; deleted items never are.
enum class AcceptedItemStates : std::uint8_t { kActiveOnly, kActiveAndArchived };
// "D" is deleted, "Y" archived, any other text active.
model_item::ItemState item_state_of(std::string_view state_text);

using DecryptVaultItem = std::function<Result<model_item::ModelItem, item_api::ItemApiError>(
    const crypto::VaultItemData&)>;

// An entry without an item stays a no-item marker (none) at its place; an
// item in a state the caller does not accept fails with "item is not in an
// active state"; otherwise the item decrypted by `decrypt`.
Result<std::optional<model_item::ModelItem>, item_api::ItemApiError> decrypt_items_batch_next(
    const std::optional<crypto::VaultItemData>& entry, AcceptedItemStates accepted,
    const DecryptVaultItem& decrypt);
Result<std::vector<std::optional<model_item::ModelItem>>, item_api::ItemApiError>
decrypt_items_batch(const std::vector<std::optional<crypto::VaultItemData>>& entries,
                    AcceptedItemStates accepted, const DecryptVaultItem& decrypt);

// A copy of the item handed to `encrypt` (the caller's list stays as it is).
template <class Record>
Result<Record, item_api::ItemApiError> encrypt_items_for_update_next(
    const model_item::ModelItem& item,
    const std::function<Result<Record, item_api::ItemApiError>(model_item::ModelItem)>& encrypt) {
  return encrypt(model_item::ModelItem(item));
}

}  // namespace qv::item_conversion
