// Descriptions of the answer records, and the answers' fixed failure texts.
#include "qv/sdk/answers.h"

namespace qv::sdk {

bool carries_message(ItemGetErrorType t) { return t == ItemGetErrorType::kInternal; }

bool carries_message(ItemBatchErrorType t) {
  return t == ItemBatchErrorType::kItemValidationError || t == ItemBatchErrorType::kInternal;
}

bool carries_message(SecretReferenceBatchErrorType t) {
  return t == SecretReferenceBatchErrorType::kParsing ||
         t == SecretReferenceBatchErrorType::kUnableToGenerateTotpCode;
}

std::string_view failure_message(Answer kind) {
  switch (kind) {
    case Answer::kItem:
      return "failed to serialize item";
    case Answer::kCreatedItem:
      return "failed to serialize created item";
    case Answer::kUpdatedItem:
      return "failed to serialize updated item";
    case Answer::kItemsBatch:
      return "failed to serialize the batch of items";
    case Answer::kCreatedItems:
      return "failed to serialize created items";
    case Answer::kDeleteAll:
      return "failed to serialize response";
    case Answer::kItemOverviews:
      return "failed to serialize list of item overviews";
    case Answer::kFileContent:
      return "failed to serialize file content";
    case Answer::kAccountPolicy:
      return "failed to get account policy";
    case Answer::kValidRecipients:
      return "failed to validate recipients";
    case Answer::kShareItem:
      return "failed to share item";
    case Answer::kSecret:
      return "failed to serialize secret";
    case Answer::kSecretsBatch:
      return "failed to serialize the batch of secrets";
    case Answer::kVaults:
      return "failed to serialize vaults";
    case Answer::kVault:
      return "failed to serialize vault";
    case Answer::kDetailedVault:
      return "failed to serialize detailed vault";
    case Answer::kCreatedVault:
      return "failed to serialize created vault";
    case Answer::kUpdatedVault:
      return "failed to serialize updated vault";
    case Answer::kGroup:
      return "failed to serialize group";
    case Answer::kVariables:
      return "failed to serialize variables response";
    case Answer::kWorkloadVariables:
      return "failed to serialize workload environment variables";
  }
  return "failed to serialize response";
}

}  // namespace qv::sdk

namespace qv::json {

using namespace qv::sdk;

const UnitEnum<ItemState>& Description<ItemState>::get() {
  static const UnitEnum<ItemState> e("ItemState", {"active", "archived"});
  return e;
}

const Record<ItemOverview>& Description<ItemOverview>::get() {
  using O = ItemOverview;
  static const auto r = Record<O>("ItemOverview")
                            .field("id", &O::id)
                            .field("title", &O::title)
                            .field("category", &O::category)
                            .field("vaultId", &O::vault_id)
                            .field("websites", &O::websites)
                            .field("tags", &O::tags)
                            .field<Rfc3339Codec>("createdAt", &O::created_at)
                            .field<Rfc3339Codec>("updatedAt", &O::updated_at)
                            .field("state", &O::state);
  return r;
}

const UnitEnum<VaultType>& Description<VaultType>::get() {
  static const UnitEnum<VaultType> e(
      "VaultType", {"personal", "everyone", "transfer", "userCreated", "unsupported"});
  return e;
}

const UnitEnum<VaultAccessorType>& Description<VaultAccessorType>::get() {
  static const UnitEnum<VaultAccessorType> e("VaultAccessorType", {"user", "group", "broker"});
  return e;
}

const Record<VaultAccess>& Description<VaultAccess>::get() {
  using A = VaultAccess;
  static const auto r = Record<A>("VaultAccess")
                            .field("vaultUuid", &A::vault_uuid)
                            .field("accessorType", &A::accessor_type)
                            .field("accessorUuid", &A::accessor_uuid)
                            .field("permissions", &A::permissions);
  return r;
}

const Record<VaultOverview>& Description<VaultOverview>::get() {
  using V = VaultOverview;
  static const auto r = Record<V>("VaultOverview")
                            .field("id", &V::id)
                            .field("title", &V::title)
                            .field("description", &V::description)
                            .field("vaultType", &V::vault_type)
                            .field("activeItemCount", &V::active_item_count)
                            .field("contentVersion", &V::content_version)
                            .field("attributeVersion", &V::attribute_version)
                            .field<Rfc3339Codec>("createdAt", &V::created_at)
                            .field<Rfc3339Codec>("updatedAt", &V::updated_at);
  return r;
}

const Record<Vault>& Description<Vault>::get() {
  static const auto r = Record<Vault>("Vault")
                            .field("id", &Vault::id)
                            .field("title", &Vault::title)
                            .field("description", &Vault::description)
                            .field("vaultType", &Vault::vault_type)
                            .field("activeItemCount", &Vault::active_item_count)
                            .field("contentVersion", &Vault::content_version)
                            .field("attributeVersion", &Vault::attribute_version)
                            .field("access", &Vault::access);
  return r;
}

const UnitEnum<GroupType>& Description<GroupType>::get() {
  static const UnitEnum<GroupType> e(
      "GroupType", {"owners", "administrators", "recovery", "externalAccountManagers",
                    "teamMembers", "userDefined", "unsupported"});
  return e;
}

const UnitEnum<GroupState>& Description<GroupState>::get() {
  static const UnitEnum<GroupState> e("GroupState", {"active", "deleted", "unsupported"});
  return e;
}

const Record<Group>& Description<Group>::get() {
  static const auto r = Record<Group>("Group")
                            .field("id", &Group::id)
                            .field("title", &Group::title)
                            .field("description", &Group::description)
                            .field("groupType", &Group::group_type)
                            .field("state", &Group::state)
                            .field("vaultAccess", &Group::vault_access);
  return r;
}

const UnitEnum<ItemGetErrorType>& Description<ItemGetErrorType>::get() {
  static const UnitEnum<ItemGetErrorType> e("ItemGetError", {"itemNotFound", "internal"});
  return e;
}

const UnitEnum<ItemBatchErrorType>& Description<ItemBatchErrorType>::get() {
  static const UnitEnum<ItemBatchErrorType> e(
      "ItemBatchError",
      {"itemValidationError", "itemStatusPermissionError", "itemStatusIncorrectItemVersion",
       "itemStatusFileNotFound", "itemStatusTooBig", "itemNotFound", "internal"});
  return e;
}

// The names as the host sees them, "sSH" and "TOTP" included.
const UnitEnum<SecretReferenceBatchErrorType>& Description<SecretReferenceBatchErrorType>::get() {
  static const UnitEnum<SecretReferenceBatchErrorType> e(
      "SecretReferenceBatchError",
      {"parsing", "fieldNotFound", "vaultNotFound", "tooManyVaults", "itemNotFound", "tooManyItems",
       "tooManyMatchingFields", "noMatchingSections", "incompatibleTOTPQueryParameterField",
       "unableToGenerateTotpCode", "sSHKeyMetadataNotFound", "unsupportedFileFormat",
       "incompatibleSshKeyQueryParameterField", "unableToParsePrivateKey",
       "unableToFormatPrivateKeyToOpenSsh", "other"});
  return e;
}

const Record<ResolvedReference>& Description<ResolvedReference>::get() {
  using R = ResolvedReference;
  static const auto r = Record<R>("ResolvedReference")
                            .field<SecretTextCodec>("secret", &R::secret)
                            .field("itemId", &R::item_id)
                            .field("vaultId", &R::vault_id);
  return r;
}

#define QV_BATCH_(T)                                                                            \
  const Record<T>& Description<T>::get() {                                                      \
    static const auto r = Record<T>(#T).field("individualResponses", &T::individual_responses); \
    return r;                                                                                   \
  }                                                                                             \
  static_assert(true)
QV_BATCH_(ItemsGetAllResponse);
QV_BATCH_(ItemsCreateAllResponse);
QV_BATCH_(ItemsDeleteAllResponse);
QV_BATCH_(SecretsResolveAllResponse);
#undef QV_BATCH_

const Record<EnvironmentVariable>& Description<EnvironmentVariable>::get() {
  using V = EnvironmentVariable;
  static const auto r = Record<V>("EnvironmentVariable")
                            .field("name", &V::name)
                            .field<SecretTextCodec>("value", &V::value)
                            .field("masked", &V::masked);
  return r;
}

const Record<GetEnvironmentVariablesResponse>& Description<GetEnvironmentVariablesResponse>::get() {
  static const auto r = Record<GetEnvironmentVariablesResponse>("GetEnvironmentVariablesResponse")
                            .field("variables", &GetEnvironmentVariablesResponse::variables);
  return r;
}

}  // namespace qv::json
