// The operations of the dispatcher (private to this component): one
// overload of run_operation per parameter record, each defined with the
// operations of its kind (items_read.cc, items_create.cc, ...). dispatch.cc
// picks the overload by the invocation's variant.
#pragma once

#include "qv/invocations/dispatch.h"
#include "qv/item_api/to_sdk_error.h"
#include "qv/sdk/answers.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qv::invocations {

// The item-service error of `r` converted, or its value.
template <class T>
Result<T, sdk::SdkError> converted(Result<T, item_api::ItemApiError>&& r) {
  if (!r) return Err(item_api::to_sdk_error(r.error()));
  return std::move(*r);
}

// The file's bytes as a JSON array of numbers ("[]" for none).
OperationResult file_content_answer(std::span<const std::uint8_t> content);

// secrets.cc
OperationResult run_operation(FullClient& client, sdk::SecretsResolveParams&& p);
OperationResult run_operation(FullClient& client, sdk::SecretsResolveAllParams&& p);
// items_read.cc
OperationResult run_operation(FullClient& client, sdk::ItemsGetParams&& p);
OperationResult run_operation(FullClient& client, sdk::ItemsGetAllParams&& p);
OperationResult run_operation(FullClient& client, sdk::ItemsListParams&& p);
// items_create.cc
OperationResult run_operation(FullClient& client, sdk::ItemsCreateParams&& p);
OperationResult run_operation(FullClient& client, sdk::ItemsCreateAllParams&& p);
// items_change.cc
OperationResult run_operation(FullClient& client, sdk::ItemsPutParams&& p);
OperationResult run_operation(FullClient& client, sdk::ItemsDeleteParams&& p);
OperationResult run_operation(FullClient& client, sdk::ItemsDeleteAllParams&& p);
OperationResult run_operation(FullClient& client, sdk::ItemsArchiveParams&& p);
// item_files.cc
OperationResult run_operation(FullClient& client, sdk::ItemsFilesAttachParams&& p);
OperationResult run_operation(FullClient& client, sdk::ItemsFilesReadParams&& p);
OperationResult run_operation(FullClient& client, sdk::ItemsFilesDeleteParams&& p);
OperationResult run_operation(FullClient& client, sdk::ItemsFilesReplaceDocumentParams&& p);
// shares.cc
OperationResult run_operation(FullClient& client, sdk::ItemsSharesGetAccountPolicyParams&& p);
OperationResult run_operation(FullClient& client, sdk::ItemsSharesValidateRecipientsParams&& p);
OperationResult run_operation(FullClient& client, sdk::ItemsSharesCreateParams&& p);
// vaults.cc
OperationResult run_operation(FullClient& client, sdk::VaultsListParams&& p);
OperationResult run_operation(FullClient& client, sdk::VaultsGetOverviewParams&& p);
OperationResult run_operation(FullClient& client, sdk::VaultsGetParams&& p);
OperationResult run_operation(FullClient& client, sdk::VaultsCreateParams&& p);
OperationResult run_operation(FullClient& client, sdk::VaultsUpdateParams&& p);
OperationResult run_operation(FullClient& client, sdk::VaultsDeleteParams&& p);
// groups.cc
OperationResult run_operation(FullClient& client, sdk::VaultsGrantGroupPermissionsParams&& p);
OperationResult run_operation(FullClient& client, sdk::VaultsUpdateGroupPermissionsParams&& p);
OperationResult run_operation(FullClient& client, sdk::VaultsRevokeGroupPermissionsParams&& p);
OperationResult run_operation(FullClient& client, sdk::GroupsGetParams&& p);
// environments.cc
OperationResult run_operation(FullClient& client, sdk::EnvironmentsGetVariablesParams&& p);

}  // namespace qv::invocations
