// File: qv/sdk/answers.h
//
// The answers of the authenticated operations: the records they carry
// (records.h and the answer-only ones here), written compactly with every
// key present (absent values as null), and the finishing step that turns a
// failed write into the operation's Internal error.
//
//   auto text = qv::sdk::finish(qv::sdk::Answer::kCreatedVault, vault);
//   // the Vault's JSON, or SdkError Internal "failed to serialize created vault"
//
// The only write that fails is a date-time whose year is outside 0..9999.
// Operations that answer nothing (ItemsDelete, ItemsArchive, the three group
// permission operations, VaultsDelete) answer the empty text.
#pragma once

#include "qv/json/describe.h"
#include "qv/result.h"
#include "qv/sdk/records.h"
#include "qv/sdk/sdk_error.h"
#include "qv/secret.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::sdk {

enum class ItemState : uint8_t { kActive, kArchived };

struct ItemOverview {
  SharedString id;
  std::string title;
  ItemCategory category = ItemCategory::kLogin;
  SharedString vault_id;
  std::vector<Website> websites;
  std::vector<std::string> tags;
  time::OffsetDateTime created_at;
  time::OffsetDateTime updated_at;
  ItemState state = ItemState::kActive;
};

enum class VaultType : uint8_t { kPersonal, kEveryone, kTransfer, kUserCreated, kUnsupported };
enum class VaultAccessorType : uint8_t { kUser, kGroup, kBroker };

struct VaultAccess {
  std::string vault_uuid;
  VaultAccessorType accessor_type = VaultAccessorType::kUser;
  std::string accessor_uuid;
  uint32_t permissions = 0;
};

struct VaultOverview {
  SharedString id;
  std::string title;
  std::string description;
  VaultType vault_type = VaultType::kPersonal;
  uint32_t active_item_count = 0;
  uint32_t content_version = 0;
  uint32_t attribute_version = 0;
  time::OffsetDateTime created_at;
  time::OffsetDateTime updated_at;
};

struct Vault {
  SharedString id;
  std::string title;
  std::string description;
  VaultType vault_type = VaultType::kPersonal;
  uint32_t active_item_count = 0;
  uint32_t content_version = 0;
  uint32_t attribute_version = 0;
  std::optional<std::vector<VaultAccess>> access;  // none: read without accessors
};

enum class GroupType : uint8_t {
  kOwners,
  kAdministrators,
  kRecovery,
  kExternalAccountManagers,
  kTeamMembers,
  kUserDefined,
  kUnsupported,
};
enum class GroupState : uint8_t { kActive, kDeleted, kUnsupported };

struct Group {
  SharedString id;
  std::string title;
  std::string description;
  GroupType group_type = GroupType::kUnsupported;
  GroupState state = GroupState::kUnsupported;
  std::optional<std::vector<VaultAccess>> vault_access;
};

// ---- batch answers ----

// Errors of one element: {"type":<name>} or, for the kinds that carry one,
// {"type":<name>,"message":<text>}. Build them with make() so that the
// message is present exactly for those kinds.
enum class ItemGetErrorType : uint8_t { kItemNotFound, kInternal };
enum class ItemBatchErrorType : uint8_t {
  kItemValidationError,
  kItemStatusPermissionError,
  kItemStatusIncorrectItemVersion,
  kItemStatusFileNotFound,
  kItemStatusTooBig,
  kItemNotFound,
  kInternal,
};
enum class SecretReferenceBatchErrorType : uint8_t {
  kParsing,
  kFieldNotFound,
  kVaultNotFound,
  kTooManyVaults,
  kItemNotFound,
  kTooManyItems,
  kTooManyMatchingFields,
  kNoMatchingSections,
  kIncompatibleTotpQueryParameterField,
  kUnableToGenerateTotpCode,
  kSshKeyMetadataNotFound,
  kUnsupportedFileFormat,
  kIncompatibleSshKeyQueryParameterField,
  kUnableToParsePrivateKey,
  kUnableToFormatPrivateKeyToOpenSsh,
  kOther,
};

bool carries_message(ItemGetErrorType t);
bool carries_message(ItemBatchErrorType t);
bool carries_message(SecretReferenceBatchErrorType t);

template <class Type>
struct BatchError {
  Type type{};
  std::optional<std::string> message;
  static BatchError make(Type t, std::string text = {}) {
    BatchError e{t, std::nullopt};
    if (carries_message(t)) e.message = std::move(text);
    return e;
  }
};
using ItemGetError = BatchError<ItemGetErrorType>;
using ItemBatchError = BatchError<ItemBatchErrorType>;
using SecretReferenceBatchError = BatchError<SecretReferenceBatchErrorType>;

// One element's result: one of the two is set, the other written as null.
template <class Content, class Error>
struct IndividualResponse {
  std::optional<Content> content;
  std::optional<Error> error;
};

struct ResolvedReference {
  SecretString secret;
  std::string item_id;
  std::string vault_id;
};

struct ItemsGetAllResponse {
  std::vector<IndividualResponse<Item, ItemGetError>> individual_responses;
};
struct ItemsCreateAllResponse {
  std::vector<IndividualResponse<Item, ItemBatchError>> individual_responses;
};
// Keyed by item id; the content is always null.
struct ItemsDeleteAllResponse {
  std::map<std::string, IndividualResponse<json::Unit, ItemBatchError>> individual_responses;
};
// Keyed by the secret reference as the host wrote it.
struct SecretsResolveAllResponse {
  std::map<std::string, IndividualResponse<ResolvedReference, SecretReferenceBatchError>>
      individual_responses;
};

struct EnvironmentVariable {
  std::string name;
  SecretString value;
  bool masked = false;
};
struct GetEnvironmentVariablesResponse {
  std::vector<EnvironmentVariable> variables;
};

// ---- writing and finishing ----

// What an answer is; each kind has the fixed message of its failed write.
enum class Answer : uint8_t {
  kItem,               // ItemsGet
  kCreatedItem,        // ItemsCreate
  kUpdatedItem,        // ItemsPut and the three file operations that change an item
  kItemsBatch,         // ItemsGetAll
  kCreatedItems,       // ItemsCreateAll
  kDeleteAll,          // ItemsDeleteAll
  kItemOverviews,      // ItemsList
  kFileContent,        // ItemsFilesRead
  kAccountPolicy,      // ItemsSharesGetAccountPolicy
  kValidRecipients,    // ItemsSharesValidateRecipients
  kShareItem,          // ItemsSharesCreate (the share's URL)
  kSecret,             // SecretsResolve
  kSecretsBatch,       // SecretsResolveAll
  kVaults,             // VaultsList
  kVault,              // VaultsGetOverview
  kDetailedVault,      // VaultsGet
  kCreatedVault,       // VaultsCreate
  kUpdatedVault,       // VaultsUpdate
  kGroup,              // GroupsGet
  kVariables,          // EnvironmentsGetVariables
  kWorkloadVariables,  // EnvironmentsGetVariables of a workload client
};
// "failed to serialize item", ..., "failed to share item".
std::string_view failure_message(Answer kind);

// The compact JSON of `value`, or nothing when a date-time could not be
// written. Answers may hold secrets: the text is built in a wiping buffer.
template <class T>
std::optional<SecretString> answer_json(const T& value) {
  std::string out;
  out.reserve(128);
  json::Writer w(out);
  json::write_json(w, value);
  SecretString text{std::string_view(out)};
  secure_wipe(out.data(), out.capacity());
  if (w.failed()) return std::nullopt;
  return text;
}

// The finishing step: the text unchanged, or Internal with the kind's message.
template <class T>
Result<SecretString, SdkError> finish(Answer kind, const T& value) {
  auto text = answer_json(value);
  if (!text) return Err(SdkError::internal(std::string(failure_message(kind))));
  return std::move(*text);
}

}  // namespace qv::sdk

#define QV_SDK_DESCRIBE_(T, D)      \
  template <>                       \
  struct qv::json::Description<T> { \
    static const D& get();          \
  }
QV_SDK_DESCRIBE_(qv::sdk::ItemState, UnitEnum<qv::sdk::ItemState>);
QV_SDK_DESCRIBE_(qv::sdk::ItemOverview, Record<qv::sdk::ItemOverview>);
QV_SDK_DESCRIBE_(qv::sdk::VaultType, UnitEnum<qv::sdk::VaultType>);
QV_SDK_DESCRIBE_(qv::sdk::VaultAccessorType, UnitEnum<qv::sdk::VaultAccessorType>);
QV_SDK_DESCRIBE_(qv::sdk::VaultAccess, Record<qv::sdk::VaultAccess>);
QV_SDK_DESCRIBE_(qv::sdk::VaultOverview, Record<qv::sdk::VaultOverview>);
QV_SDK_DESCRIBE_(qv::sdk::Vault, Record<qv::sdk::Vault>);
QV_SDK_DESCRIBE_(qv::sdk::GroupType, UnitEnum<qv::sdk::GroupType>);
QV_SDK_DESCRIBE_(qv::sdk::GroupState, UnitEnum<qv::sdk::GroupState>);
QV_SDK_DESCRIBE_(qv::sdk::Group, Record<qv::sdk::Group>);
QV_SDK_DESCRIBE_(qv::sdk::ItemGetErrorType, UnitEnum<qv::sdk::ItemGetErrorType>);
QV_SDK_DESCRIBE_(qv::sdk::ItemBatchErrorType, UnitEnum<qv::sdk::ItemBatchErrorType>);
QV_SDK_DESCRIBE_(qv::sdk::SecretReferenceBatchErrorType,
                 UnitEnum<qv::sdk::SecretReferenceBatchErrorType>);
QV_SDK_DESCRIBE_(qv::sdk::ResolvedReference, Record<qv::sdk::ResolvedReference>);
QV_SDK_DESCRIBE_(qv::sdk::ItemsGetAllResponse, Record<qv::sdk::ItemsGetAllResponse>);
QV_SDK_DESCRIBE_(qv::sdk::ItemsCreateAllResponse, Record<qv::sdk::ItemsCreateAllResponse>);
QV_SDK_DESCRIBE_(qv::sdk::ItemsDeleteAllResponse, Record<qv::sdk::ItemsDeleteAllResponse>);
QV_SDK_DESCRIBE_(qv::sdk::SecretsResolveAllResponse, Record<qv::sdk::SecretsResolveAllResponse>);
QV_SDK_DESCRIBE_(qv::sdk::EnvironmentVariable, Record<qv::sdk::EnvironmentVariable>);
QV_SDK_DESCRIBE_(qv::sdk::GetEnvironmentVariablesResponse,
                 Record<qv::sdk::GetEnvironmentVariablesResponse>);
#undef QV_SDK_DESCRIBE_

// Records generic over their kinds are described here, in the header, inside
// the namespace: a partial specialisation declared from outside it with a
// qualified name lets clang find qv::json's own Error and Kind before the
// template's parameters.
namespace qv::json {
template <class Kind>
struct Description<sdk::BatchError<Kind>> {
  static const Record<sdk::BatchError<Kind>>& get() {
    using E = sdk::BatchError<Kind>;
    static const auto r = Record<E>("BatchError")
                              .field("type", &E::type)
                              .field("message", &E::message, {.write = WriteAs::kOmitIfAbsent});
    return r;
  }
};

template <class Content, class Failure>
struct Description<sdk::IndividualResponse<Content, Failure>> {
  static const Record<sdk::IndividualResponse<Content, Failure>>& get() {
    using R = sdk::IndividualResponse<Content, Failure>;
    static const auto r =
        Record<R>("IndividualResponse").field("content", &R::content).field("error", &R::error);
    return r;
  }
};
}  // namespace qv::json
