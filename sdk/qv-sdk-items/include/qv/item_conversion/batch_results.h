// File: qv/item_conversion/batch_results.h
//
// Per-element results of the batch operations: the outcome of every item of
// a batch delete, and the error type of a secret reference that failed to
// resolve.
//
//   auto results = qv::item_conversion::delete_all_results_to_sdk(requested, sent, outcomes);
//   // results["id"]: no error when deleted, else e.g. {"type":"itemNotFound"}
#pragma once

#include "qv/item_api/item_records.h"
#include "qv/item_conversion/conversion_helpers.h"
#include "qv/sdk/answers.h"
#include "qv/secret_reference/resolve_error.h"
#include "qv/shared_string.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv::item_conversion {

using item_api::ItemDeleteOutcome;

// For every requested id: none when deleted, itemNotFound when the server
// gave no outcome for it, else the error of its failure. Outcomes pair with
// the sent ids by position; extra entries of either list are ignored.
std::unordered_map<std::string, std::optional<sdk::ItemBatchError>> delete_all_results_to_sdk(
    const std::vector<SharedString>& requested, const std::vector<SharedString>& sent,
    std::vector<ItemDeleteOutcome>&& outcomes);

sdk::SecretReferenceBatchError resolve_all_results_to_sdk(
    secret_reference::SecretReferenceResolveError&& error);

}  // namespace qv::item_conversion
