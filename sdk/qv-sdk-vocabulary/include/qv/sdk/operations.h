// File: qv/sdk/operations.h
//
// The parameter records of the 29 authenticated operations, read exactly as
// the host wrote them (snake-case keys, objects only; the public records
// inside follow records.h). `AuthenticatedInvocation` holds one of them, in
// the order of kAuthenticatedOperationNames:
//
//   if (auto* get = std::get_if<qv::sdk::ItemsGetParams>(&call.invocation)) {
//     run_items_get(get->vault_id, get->item_id);
//   }
//
// Reading checks shape and kinds only: identifiers of any form, lists of any
// length in the caller's order, optional values kept apart from absent.
#pragma once

#include "qv/sdk/records.h"

#include <array>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qv::sdk {

// The position of a name is the index of its record in AuthenticatedInvocation: "ItemsGet" is 2
// here and ItemsGetParams is alternative 2, "EnvironmentsGetVariables" is 28 in both. A new
// operation therefore needs its name, its record, its variant alternative and its Description
// line, with name and alternative at the same position.
inline constexpr std::array<std::string_view, 29> kAuthenticatedOperationNames = {
    "SecretsResolve",
    "SecretsResolveAll",
    "ItemsGet",
    "ItemsGetAll",
    "ItemsCreate",
    "ItemsCreateAll",
    "ItemsPut",
    "ItemsDelete",
    "ItemsDeleteAll",
    "ItemsArchive",
    "ItemsList",
    "ItemsFilesAttach",
    "ItemsFilesRead",
    "ItemsFilesDelete",
    "ItemsFilesReplaceDocument",
    "ItemsSharesGetAccountPolicy",
    "ItemsSharesValidateRecipients",
    "ItemsSharesCreate",
    "VaultsList",
    "VaultsGetOverview",
    "VaultsGet",
    "VaultsGrantGroupPermissions",
    "VaultsUpdateGroupPermissions",
    "VaultsRevokeGroupPermissions",
    "GroupsGet",
    "VaultsCreate",
    "VaultsUpdate",
    "VaultsDelete",
    "EnvironmentsGetVariables"};

// 0-9
struct SecretsResolveParams {
  std::string secret_reference;
};
struct SecretsResolveAllParams {
  std::vector<std::string> secret_references;
};
// Has the same two members as the delete, archive and share-policy records, yet stays a type of
// its own: std::get_if by type needs each alternative to occur once in the variant, and each
// record has its own Description.
struct ItemsGetParams {
  std::string vault_id, item_id;
};
struct ItemsGetAllParams {
  std::string vault_id;
  std::vector<std::string> item_ids;
};
struct ItemsCreateParams {
  // The target vault comes from params.vault_id, so there is no separate id beside it.
  ItemCreateParams params;
};
struct ItemsCreateAllParams {
  // Stands beside the vault_id that each element of params also carries; reading does not compare
  // the two.
  std::string vault_id;
  std::vector<ItemCreateParams> params;
};
// Holds a whole Item, secrets included, so this record is moved rather than copied, as are the
// others with an Item or ItemCreateParams inside.
struct ItemsPutParams {
  Item item;
};
struct ItemsDeleteParams {
  std::string vault_id, item_id;
};
struct ItemsDeleteAllParams {
  std::string vault_id;
  std::vector<std::string> item_ids;
};
struct ItemsArchiveParams {
  std::string vault_id, item_id;
};
// 10-17
struct ItemsListParams {
  std::string vault_id;
  std::vector<ItemListFilter> filters;
};
struct ItemsFilesAttachParams {
  Item item;
  FileCreateParams file_params;
};
struct ItemsFilesReadParams {
  std::string vault_id, item_id;
  FileAttributes attr;
};
struct ItemsFilesDeleteParams {
  Item item;
  // The same pair that an ItemFile carries next to its attributes; it names the file by its place
  // in the item, not by file id.
  std::string section_id, field_id;
};
struct ItemsFilesReplaceDocumentParams {
  Item item;
  DocumentCreateParams doc_params;
};
struct ItemsSharesGetAccountPolicyParams {
  std::string vault_id, item_id;
};
struct ItemsSharesValidateRecipientsParams {
  // The policy as the caller sends it; reading takes its values over without looking anything up.
  ItemShareAccountPolicy policy;
  std::vector<std::string> recipients;
};
struct ItemsSharesCreateParams {
  Item item;
  ItemShareAccountPolicy policy;
  ItemShareParams params;
};
// 18-23
struct VaultsListParams {
  // Three cases stay distinct: no params at all, params without decrypt_details, and params with
  // it set to true or false.
  std::optional<VaultListParams> params;
};  // none apart from empty
struct VaultsGetOverviewParams {
  std::string vault_id;
};
struct VaultsGetParams {
  std::string vault_id;
  VaultGetParams vault_params;
};
struct VaultsGrantGroupPermissionsParams {
  std::string vault_id;
  // Every entry applies to the one vault_id above, hence GroupAccess, which names only a group and
  // its permissions.
  std::vector<GroupAccess> group_permissions_list;
};
struct VaultsUpdateGroupPermissionsParams {
  // Each entry names its own vault as well as its group, so one call can span several vaults and
  // no vault_id stands beside the list.
  std::vector<GroupVaultAccess> group_permissions_list;
};
struct VaultsRevokeGroupPermissionsParams {
  std::string vault_id, group_id;
};
// 24-28
struct GroupsGetParams {
  std::string group_id;
  GroupGetParams group_params;
};
struct VaultsCreateParams {
  VaultCreateParams params;
};
struct VaultsUpdateParams {
  std::string vault_id;
  // Title and description are each optional: an absent one is kept apart from one given as empty
  // text.
  VaultUpdateParams params;
};
struct VaultsDeleteParams {
  std::string vault_id;
};
struct EnvironmentsGetVariablesParams {
  std::string environment_id;
};

using AuthenticatedInvocation = std::variant<
    SecretsResolveParams, SecretsResolveAllParams, ItemsGetParams, ItemsGetAllParams,
    ItemsCreateParams, ItemsCreateAllParams, ItemsPutParams, ItemsDeleteParams,
    ItemsDeleteAllParams, ItemsArchiveParams, ItemsListParams, ItemsFilesAttachParams,
    ItemsFilesReadParams, ItemsFilesDeleteParams, ItemsFilesReplaceDocumentParams,
    ItemsSharesGetAccountPolicyParams, ItemsSharesValidateRecipientsParams, ItemsSharesCreateParams,
    VaultsListParams, VaultsGetOverviewParams, VaultsGetParams, VaultsGrantGroupPermissionsParams,
    VaultsUpdateGroupPermissionsParams, VaultsRevokeGroupPermissionsParams, GroupsGetParams,
    VaultsCreateParams, VaultsUpdateParams, VaultsDeleteParams, EnvironmentsGetVariablesParams>;
// Compares the counts only. Two alternatives swapped against the names would still compile, so the
// order has to be kept by hand.
static_assert(std::variant_size_v<AuthenticatedInvocation> == kAuthenticatedOperationNames.size());

}  // namespace qv::sdk

// Declares the specialisation outside namespace qv::sdk, since it belongs to qv::json. Only get()
// is declared, so each record also needs a definition in a source file or its use fails to link.
// The closing semicolon is left to the line that uses the macro.
#define QV_SDK_OPERATION_(T)                 \
  template <>                                \
  struct qv::json::Description<qv::sdk::T> { \
    static const Record<qv::sdk::T>& get();  \
  }
// These declarations must be visible before anything instantiates Description for the type, which
// is why they sit in the header with the records.
QV_SDK_OPERATION_(SecretsResolveParams);
QV_SDK_OPERATION_(SecretsResolveAllParams);
QV_SDK_OPERATION_(ItemsGetParams);
QV_SDK_OPERATION_(ItemsGetAllParams);
QV_SDK_OPERATION_(ItemsCreateParams);
QV_SDK_OPERATION_(ItemsCreateAllParams);
QV_SDK_OPERATION_(ItemsPutParams);
QV_SDK_OPERATION_(ItemsDeleteParams);
QV_SDK_OPERATION_(ItemsDeleteAllParams);
QV_SDK_OPERATION_(ItemsArchiveParams);
QV_SDK_OPERATION_(ItemsListParams);
QV_SDK_OPERATION_(ItemsFilesAttachParams);
QV_SDK_OPERATION_(ItemsFilesReadParams);
QV_SDK_OPERATION_(ItemsFilesDeleteParams);
QV_SDK_OPERATION_(ItemsFilesReplaceDocumentParams);
QV_SDK_OPERATION_(ItemsSharesGetAccountPolicyParams);
QV_SDK_OPERATION_(ItemsSharesValidateRecipientsParams);
QV_SDK_OPERATION_(ItemsSharesCreateParams);
QV_SDK_OPERATION_(VaultsListParams);
QV_SDK_OPERATION_(VaultsGetOverviewParams);
QV_SDK_OPERATION_(VaultsGetParams);
QV_SDK_OPERATION_(VaultsGrantGroupPermissionsParams);
QV_SDK_OPERATION_(VaultsUpdateGroupPermissionsParams);
QV_SDK_OPERATION_(VaultsRevokeGroupPermissionsParams);
QV_SDK_OPERATION_(GroupsGetParams);
QV_SDK_OPERATION_(VaultsCreateParams);
QV_SDK_OPERATION_(VaultsUpdateParams);
QV_SDK_OPERATION_(VaultsDeleteParams);
QV_SDK_OPERATION_(EnvironmentsGetVariablesParams);
#undef QV_SDK_OPERATION_

template <>
struct qv::json::Description<qv::sdk::AuthenticatedInvocation> {
  // Adjacent rather than Record: the operation name is a tag beside the parameters, and it selects
  // which of the records above reads them.
  static const Adjacent<qv::sdk::AuthenticatedInvocation>& get();
};
