/*
 * Turns the outcomes of batch calls into the result types handed to SDK callers. Delete outcomes
 * are matched back to the requested IDs through the list that was sent, and a failed one gets its
 * error from item_batch_error_to_sdk. Secret reference errors go through one switch from resolve
 * kind to SDK type.
 */
#include "qv/item_conversion/batch_results.h"

#include <algorithm>

namespace qv::item_conversion {

std::unordered_map<std::string, std::optional<sdk::ItemBatchError>> delete_all_results_to_sdk(
    const std::vector<SharedString>& requested, const std::vector<SharedString>& sent,
    std::vector<ItemDeleteOutcome>&& outcomes) {
  // Outcome i belongs to sent[i], so only positions present in both lists are read: with three IDs
  // sent and two outcomes, the third has none.
  const std::size_t pairs = std::min(sent.size(), outcomes.size());
  std::unordered_map<std::string, std::optional<sdk::ItemBatchError>> out;
  out.reserve(requested.size());
  for (const SharedString& id : requested) {
    // Starting from not found means an ID that was not sent, or has no outcome, cannot pass for
    // deleted.
    std::optional<sdk::ItemBatchError> result =
        sdk::ItemBatchError::make(sdk::ItemBatchErrorType::kItemNotFound);
    for (std::size_t i = 0; i < pairs; ++i) {
      if (sent[i] != id) continue;
      if (outcomes[i].success) {
        // An empty optional is how success is reported.
        result.reset();
      } else {
        result = item_batch_error_to_sdk(outcomes[i].failure);
      }
      break;
    }
    // An ID requested twice yields the same result twice and ends as one entry.
    out.insert_or_assign(std::string(id.view()), std::move(result));
  }
  return out;
}

sdk::SecretReferenceBatchError resolve_all_results_to_sdk(
    secret_reference::SecretReferenceResolveError&& error) {
  using K = secret_reference::ResolveErrorKind;
  using T = sdk::SecretReferenceBatchErrorType;
  using E = sdk::SecretReferenceBatchError;
  // Parse and TOTP code errors also carry a text that tells the cause.
  switch (error.kind) {
    case K::kParse:
      return E::make(T::kParsing, std::string(secret_reference::to_text(error.syntax)));
    case K::kNoVault:
      return E::make(T::kVaultNotFound);
    case K::kManyVaults:
      return E::make(T::kTooManyVaults);
    case K::kNoItem:
      return E::make(T::kItemNotFound);
    case K::kManyItems:
      return E::make(T::kTooManyItems);
    case K::kNoSection:
      return E::make(T::kNoMatchingSections);
    case K::kNoField:
      return E::make(T::kFieldNotFound);
    case K::kManyFields:
      return E::make(T::kTooManyMatchingFields);
    case K::kTotpOnNonTotpField:
      return E::make(T::kIncompatibleTotpQueryParameterField);
    case K::kTotpCode:
      return E::make(T::kUnableToGenerateTotpCode, std::string(totp::to_text(error.totp_error)));
    case K::kSshKeyField:
      return E::make(T::kSshKeyMetadataNotFound);
    case K::kSshFormatOnNonKeyField:
      return E::make(T::kIncompatibleSshKeyQueryParameterField);
    case K::kPrivateKeyParse:
      return E::make(T::kUnableToParsePrivateKey);
    case K::kOpenSshFormat:
      return E::make(T::kUnableToFormatPrivateKeyToOpenSsh);
    case K::kFileNotText:
      return E::make(T::kUnsupportedFileFormat);
    default:
      return E::make(T::kOther);
  }
}

}  // namespace qv::item_conversion
