// Descriptions of the 29 operations' parameter records: objects only, keys
// in the operation's order (the order missing keys are reported in).
#include "qv/sdk/operations.h"

namespace qv::json {

using namespace qv::sdk;

namespace {

template <class T>
Record<T> operation(std::string_view name) {
  return std::move(Record<T>(name).expecting("struct variant AuthenticatedInvocation::" +
                                             std::string(name)))
      .object_only();
}

}  // namespace

#define QV_OPERATION_(T, NAME, ...)                       \
  const Record<T>& Description<T>::get() {                \
    static const auto r = operation<T>(NAME) __VA_ARGS__; \
    return r;                                             \
  }                                                       \
  static_assert(true)

QV_OPERATION_(SecretsResolveParams, "SecretsResolve",
              .field("secret_reference", &SecretsResolveParams::secret_reference));
QV_OPERATION_(SecretsResolveAllParams, "SecretsResolveAll",
              .field("secret_references", &SecretsResolveAllParams::secret_references));
QV_OPERATION_(
    ItemsGetParams, "ItemsGet",
    .field("vault_id", &ItemsGetParams::vault_id).field("item_id", &ItemsGetParams::item_id));
QV_OPERATION_(ItemsGetAllParams, "ItemsGetAll",
              .field("vault_id", &ItemsGetAllParams::vault_id)
                  .field("item_ids", &ItemsGetAllParams::item_ids));
QV_OPERATION_(ItemsCreateParams, "ItemsCreate", .field("params", &ItemsCreateParams::params));
QV_OPERATION_(ItemsCreateAllParams, "ItemsCreateAll",
              .field("vault_id", &ItemsCreateAllParams::vault_id)
                  .field("params", &ItemsCreateAllParams::params));
QV_OPERATION_(ItemsPutParams, "ItemsPut", .field("item", &ItemsPutParams::item));
QV_OPERATION_(
    ItemsDeleteParams, "ItemsDelete",
    .field("vault_id", &ItemsDeleteParams::vault_id).field("item_id", &ItemsDeleteParams::item_id));
QV_OPERATION_(ItemsDeleteAllParams, "ItemsDeleteAll",
              .field("vault_id", &ItemsDeleteAllParams::vault_id)
                  .field("item_ids", &ItemsDeleteAllParams::item_ids));
QV_OPERATION_(ItemsArchiveParams, "ItemsArchive",
              .field("vault_id", &ItemsArchiveParams::vault_id)
                  .field("item_id", &ItemsArchiveParams::item_id));
QV_OPERATION_(
    ItemsListParams, "ItemsList",
    .field("vault_id", &ItemsListParams::vault_id).field("filters", &ItemsListParams::filters));
QV_OPERATION_(ItemsFilesAttachParams, "ItemsFilesAttach",
              .field("item", &ItemsFilesAttachParams::item)
                  .field("file_params", &ItemsFilesAttachParams::file_params));
QV_OPERATION_(ItemsFilesReadParams, "ItemsFilesRead",
              .field("vault_id", &ItemsFilesReadParams::vault_id)
                  .field("item_id", &ItemsFilesReadParams::item_id)
                  .field("attr", &ItemsFilesReadParams::attr));
QV_OPERATION_(ItemsFilesDeleteParams, "ItemsFilesDelete",
              .field("item", &ItemsFilesDeleteParams::item)
                  .field("section_id", &ItemsFilesDeleteParams::section_id)
                  .field("field_id", &ItemsFilesDeleteParams::field_id));
QV_OPERATION_(ItemsFilesReplaceDocumentParams, "ItemsFilesReplaceDocument",
              .field("item", &ItemsFilesReplaceDocumentParams::item)
                  .field("doc_params", &ItemsFilesReplaceDocumentParams::doc_params));
QV_OPERATION_(ItemsSharesGetAccountPolicyParams, "ItemsSharesGetAccountPolicy",
              .field("vault_id", &ItemsSharesGetAccountPolicyParams::vault_id)
                  .field("item_id", &ItemsSharesGetAccountPolicyParams::item_id));
QV_OPERATION_(ItemsSharesValidateRecipientsParams, "ItemsSharesValidateRecipients",
              .field("policy", &ItemsSharesValidateRecipientsParams::policy)
                  .field("recipients", &ItemsSharesValidateRecipientsParams::recipients));
QV_OPERATION_(ItemsSharesCreateParams, "ItemsSharesCreate",
              .field("item", &ItemsSharesCreateParams::item)
                  .field("policy", &ItemsSharesCreateParams::policy)
                  .field("params", &ItemsSharesCreateParams::params));
QV_OPERATION_(VaultsListParams, "VaultsList", .field("params", &VaultsListParams::params));
QV_OPERATION_(VaultsGetOverviewParams, "VaultsGetOverview",
              .field("vault_id", &VaultsGetOverviewParams::vault_id));
QV_OPERATION_(VaultsGetParams, "VaultsGet",
              .field("vault_id", &VaultsGetParams::vault_id)
                  .field("vault_params", &VaultsGetParams::vault_params));
QV_OPERATION_(VaultsGrantGroupPermissionsParams, "VaultsGrantGroupPermissions",
              .field("vault_id", &VaultsGrantGroupPermissionsParams::vault_id)
                  .field("group_permissions_list",
                         &VaultsGrantGroupPermissionsParams::group_permissions_list));
QV_OPERATION_(VaultsUpdateGroupPermissionsParams, "VaultsUpdateGroupPermissions",
              .field("group_permissions_list",
                     &VaultsUpdateGroupPermissionsParams::group_permissions_list));
QV_OPERATION_(VaultsRevokeGroupPermissionsParams, "VaultsRevokeGroupPermissions",
              .field("vault_id", &VaultsRevokeGroupPermissionsParams::vault_id)
                  .field("group_id", &VaultsRevokeGroupPermissionsParams::group_id));
QV_OPERATION_(GroupsGetParams, "GroupsGet",
              .field("group_id", &GroupsGetParams::group_id)
                  .field("group_params", &GroupsGetParams::group_params));
QV_OPERATION_(VaultsCreateParams, "VaultsCreate", .field("params", &VaultsCreateParams::params));
QV_OPERATION_(
    VaultsUpdateParams, "VaultsUpdate",
    .field("vault_id", &VaultsUpdateParams::vault_id).field("params", &VaultsUpdateParams::params));
QV_OPERATION_(VaultsDeleteParams, "VaultsDelete",
              .field("vault_id", &VaultsDeleteParams::vault_id));
QV_OPERATION_(EnvironmentsGetVariablesParams, "EnvironmentsGetVariables",
              .field("environment_id", &EnvironmentsGetVariablesParams::environment_id));

#undef QV_OPERATION_

const Adjacent<AuthenticatedInvocation>& Description<AuthenticatedInvocation>::get() {
  static const auto a = [] {
    static_assert(kAuthenticatedOperationNames.size() == 29);
    const auto& n = kAuthenticatedOperationNames;
    return Adjacent<AuthenticatedInvocation>(
               "AuthenticatedInvocation",
               {n[0],  n[1],  n[2],  n[3],  n[4],  n[5],  n[6],  n[7],  n[8],  n[9],
                n[10], n[11], n[12], n[13], n[14], n[15], n[16], n[17], n[18], n[19],
                n[20], n[21], n[22], n[23], n[24], n[25], n[26], n[27], n[28]})
        .keys("name", "parameters")
        .tag_needs_null();
  }();
  return a;
}

}  // namespace qv::json
