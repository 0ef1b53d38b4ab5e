/*
 * Reads the server's answer to an item update and settles, item by item, whether it carries a new
 * version or a failure. match_updated_items_in_response is the base lookup and treats a failed
 * item as an error. The batch form calls it for each item, while collect_item_update_outcome hands
 * the failure back as a value, so one failed item need not spoil the rest.
 */
#include "qv/item_api/update_answers.h"

#include <utility>

namespace qv::item_api {

namespace {
ItemApiError message(const char* text) {
  return ItemApiError::of(ItemApiErrorKind::kMessage, text);
}
}  // namespace

ItemApiError patch_failure_to_error(PatchFailureStatus status) {
  using K = ItemApiErrorKind;
  switch (status) {
    case PatchFailureStatus::kInactiveSession:
      return message("session expired");
    case PatchFailureStatus::kBadRequest:
      return ItemApiError::of(K::kBadInput, "bad request body when updating items");
    case PatchFailureStatus::kPermissionDenied:
      return ItemApiError::of(K::kForbidden,
                              "not sufficient permissions for the item update operation");
    case PatchFailureStatus::kInternalServerError:
      return message("internal server error");
    case PatchFailureStatus::kIncorrectItemVersion:
      return ItemApiError::of(K::kConflict, "race condition when updating items in the same vault");
    case PatchFailureStatus::kFileNotFound:
      return ItemApiError::of(K::kFileNotFound);
    case PatchFailureStatus::kItemTooBig:
      return ItemApiError::of(K::kBadInput, "item is too big");
    case PatchFailureStatus::kOther:
      return message("unknown item patch failure");
  }
  // Reached only by a value outside the enumeration, since each named status returns above.
  return message("unknown item patch failure");
}

// Failures are looked up first, so an id listed in both maps counts as failed. An id in neither
// map is an error, not an unchanged item.
Result<std::int32_t, ItemApiError> match_updated_items_in_response(
    const SharedString& item_id, const PatchVaultItemsResponse& answer) {
  if (answer.failed_items) {
    auto failed = answer.failed_items->find(item_id.view());
    if (failed != answer.failed_items->end()) return Err(patch_failure_to_error(failed->second));
  }
  if (!answer.updated_items)
    return Err(message("updated items were not found in the server response"));
  auto updated = answer.updated_items->find(item_id.view());
  if (updated == answer.updated_items->end())
    return Err(message("item was not found in the server response"));
  return updated->second;
}

Result<ItemUpdateOutcome, ItemApiError> collect_item_update_outcome(
    const SharedString& item_id, const PatchVaultItemsResponse& answer) {
  if (answer.failed_items) {
    auto failed = answer.failed_items->find(item_id.view());
    if (failed != answer.failed_items->end()) return ItemUpdateOutcome(failed->second);
  }
  // A listed failure has already returned, so an error from here means that the answer does not
  // account for the item.
  QV_ASSIGN_OR_RETURN(std::int32_t version, match_updated_items_in_response(item_id, answer));
  return ItemUpdateOutcome(version);
}

Result<UpdatedItemsBatch, ItemApiError> match_updated_items_batch(
    std::vector<model_item::ModelItem> items, PatchVaultItemsResponse answer) {
  UpdatedItemsBatch out;
  out.items.reserve(items.size());
  for (model_item::ModelItem& item : items) {
    auto version = match_updated_items_in_response(item.id, answer);
    // The first failed item ends the whole batch and drops the items already collected, although
    // the server may have stored their changes.
    if (!version) return Err(std::move(version).error());
    // Sign-extended, as the server's version is a signed 32-bit number.
    item.version = static_cast<std::uint64_t>(static_cast<std::int64_t>(*version));
    // Moves the item only after its id has served for the lookup; the output keeps the input
    // order.
    out.items.push_back(std::move(item));
  }
  out.content_version = answer.content_version;
  return out;
}

}  // namespace qv::item_api
