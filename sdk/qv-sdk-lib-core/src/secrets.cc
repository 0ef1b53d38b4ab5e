// Resolving secret references: the resolution runs over the client's item
// operations, and every failure reaches the host as ResolvingSecretReference
// (whole-call failures) or in the reference's own entry.
#include "operations.h"

#include "qv/item_conversion/batch_results.h"
#include "qv/item_ops/batch.h"
#include "qv/item_ops/files.h"
#include "qv/item_ops/items.h"
#include "qv/item_ops/vaults.h"
#include "qv/secret_resolution/item_source.h"
#include "qv/secret_resolution/resolve.h"
#include "qv/secret_resolution/resolve_all.h"

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace qv::invocations {

namespace {

using item_api::ItemApiError;

// The client's item operations as the resolution asks for them. Archived
// items are never read: a reference names an active item.
class ClientItemSource final : public secret_resolution::ItemSource {
 public:
  // The source borrows the client's item operations and does not own them, so it must not outlive
  // the client. Both operations below keep it as a local for one call.
  explicit ClientItemSource(item_ops::ItemApiClient& api) : api_(api) {}

  Result<std::vector<item_api::ItemApiVault>, ItemApiError> list_vaults() override {
    // The names are inside the decrypted attributes.
    QV_ASSIGN_OR_RETURN(std::vector<item_ops::ListedVault> listed,
                        item_ops::item_api_list_vaults(api_, /*decrypt_details=*/true));
    std::vector<item_api::ItemApiVault> out;
    out.reserve(listed.size());
    // The summary is read while the details are moved out, which is fine because the listing is a
    // local that is dropped on return.
    for (item_ops::ListedVault& v : listed)
      out.push_back(item_ops::item_api_vault_of(v.summary, std::move(v.details)));
    return out;
  }

  // Errors leave these overrides as ItemApiError, not as SDK errors: the resolution works with the
  // service's own errors, and the operations below convert its final error.
  Result<std::vector<item_api::ListedItemOverview>, ItemApiError> list_items(
      const SharedString& vault_id) override {
    QV_ASSIGN_OR_RETURN(std::vector<item_ops::ItemOverviewEntry> listed,
                        item_ops::item_api_list_items(api_, vault_id));
    std::vector<item_api::ListedItemOverview> out;
    out.reserve(listed.size());
    for (item_ops::ItemOverviewEntry& entry : listed)
      out.push_back(item_ops::listed_item_overview(std::move(entry)));
    return out;
  }

  Result<model_item::ModelItem, ItemApiError> get_item(const SharedString& vault_id,
                                                       const SharedString& item_id) override {
    return item_ops::item_api_get_item(api_, vault_id, item_id, /*include_archived=*/false);
  }

  // A missing item is an empty optional in the result and not an error of the call, so the other
  // items of the batch remain usable.
  Result<std::vector<std::optional<model_item::ModelItem>>, ItemApiError> get_items(
      const SharedString& vault_id, std::span<const SharedString> item_ids) override {
    // The batch call is given a vector of its own, so the span's ids are copied and the caller's
    // stay untouched.
    return item_ops::item_api_get_items_batch(
        api_, vault_id, std::vector<SharedString>(item_ids.begin(), item_ids.end()),
        /*include_archived=*/false);
  }

  Result<SecretBuffer, ItemApiError> download_file(const model_item::DocumentAttributes& file,
                                                   const SharedString& vault_id,
                                                   const SharedString& item_id) override {
    return item_ops::item_api_download_file(api_, file, vault_id, item_id);
  }

 private:
  item_ops::ItemApiClient& api_;
};

}  // namespace

OperationResult run_operation(FullClient& client, sdk::SecretsResolveParams&& p) {
  ClientItemSource source(client.item_api());
  // The reference text is handed over as the host sent it; taking it apart is left to the
  // resolution.
  auto secret = secret_resolution::resolve_secret_reference(source, p.secret_reference);
  if (!secret) return Err(secret_reference::to_sdk_error(secret.error()));
  return sdk::finish(sdk::Answer::kSecret, *secret);
}

OperationResult run_operation(FullClient& client, sdk::SecretsResolveAllParams&& p) {
  // One source serves all references of the call.
  ClientItemSource source(client.item_api());
  auto all = secret_resolution::resolve_secret_references_all(source, p.secret_references);
  if (!all) return Err(secret_reference::to_sdk_error(all.error()));
  sdk::SecretsResolveAllResponse answer;
  // Each outcome is either a resolved secret or an error, so one failed reference leaves the
  // others intact.
  for (auto& [text, outcome] : *all) {
    // Just one of content and error is filled, which is how the host tells the two cases apart.
    sdk::IndividualResponse<sdk::ResolvedReference, sdk::SecretReferenceBatchError> entry;
    if (outcome) {
      // The secret is moved out of the outcome rather than copied, while the two ids are copied
      // into plain strings for the answer.
      entry.content =
          sdk::ResolvedReference{std::move(outcome->secret), std::string(outcome->item_id.view()),
                                 std::string(outcome->vault_id.view())};
    } else {
      entry.error = item_conversion::resolve_all_results_to_sdk(std::move(outcome.error()));
    }
    // Entries are keyed by the reference text, so the host finds a result by the string it sent.
    // Should the same text come up again, the later entry replaces the earlier one.
    answer.individual_responses.insert_or_assign(text, std::move(entry));
  }
  return sdk::finish(sdk::Answer::kSecretsBatch, answer);
}

}  // namespace qv::invocations
