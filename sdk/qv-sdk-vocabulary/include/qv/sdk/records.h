// File: qv/sdk/records.h
//
// The SDK's public records: what hosts send inside an invocation's
// parameters and what the answers carry (items and their parts, creation
// parameters, sharing, vault and group records). Each is described once for
// the JSON engine (records_json.cc), so it reads from the buffered request
// in place or from a held copy, and writes in its answer form:
//
//   auto item = qv::json::from_value<qv::sdk::Item>(tree);   // Part of ItemsPut
//   std::string text = qv::json::to_json(*item);           // {"id":...,"updatedAt":...}
//
// Readers check shape and kinds only; the operations check contents.
// Records that hold a date-time can fail to write (a year past 9999): the
// writer is then marked failed (json::Writer::failed()). Field values,
// one-time codes and notes live in wiping buffers, so items and creation
// parameters are moved, and copied only with clone().
#pragma once

#include "qv/json/describe.h"
#include "qv/secret.h"
#include "qv/shared_string.h"
#include "qv/time/rfc3339.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace qv::sdk {

using Bytes = std::vector<uint8_t>;

// Every unknown name reads as kUnsupported.
enum class ItemCategory : uint8_t {
  kLogin,
  kSecureNote,
  kCreditCard,
  kCryptoWallet,
  kIdentity,
  kPassword,
  kDocument,
  kApiCredentials,
  kBankAccount,
  kDatabase,
  kDriverLicense,
  kEmail,
  kMedicalRecord,
  kMembership,
  kOutdoorLicense,
  kPassport,
  kRewards,
  kRouter,
  kServer,
  kSshKey,
  kSocialSecurityNumber,
  kSoftwareLicense,
  kPerson,
  kUnsupported,
};

// Every unknown name reads as kUnsupported.
enum class ItemFieldType : uint8_t {
  kText,
  kConcealed,
  kCreditCardType,
  kCreditCardNumber,
  kPhone,
  kUrl,
  kTotp,
  kEmail,
  kReference,
  kSshKey,
  kMenu,
  kMonthYear,
  kAddress,
  kDate,
  kUnsupported,
};

struct OtpFieldDetails {
  std::optional<SecretString> code;
  std::optional<std::string> error_message;
  friend bool operator==(const OtpFieldDetails&, const OtpFieldDetails&) = default;
};
struct SshKeyAttributes {
  std::string public_key;
  std::string fingerprint;
  std::string key_type;
  friend bool operator==(const SshKeyAttributes&, const SshKeyAttributes&) = default;
};
struct AddressFieldDetails {
  std::string street, city, country, zip, state;
  friend bool operator==(const AddressFieldDetails&, const AddressFieldDetails&) = default;
};
// {"type":"Otp"|"SshKey"|"Address","content":...}; SshKey and Address may
// come without content.
using ItemFieldDetails = std::variant<OtpFieldDetails, std::optional<SshKeyAttributes>,
                                      std::optional<AddressFieldDetails>>;

struct ItemField {
  std::string id;
  std::string title;
  std::optional<std::string> section_id;
  ItemFieldType field_type = ItemFieldType::kText;
  SecretString value;
  std::optional<ItemFieldDetails> details;
  friend bool operator==(const ItemField&, const ItemField&) = default;
};

struct ItemSection {
  std::string id;
  std::string title;
  friend bool operator==(const ItemSection&, const ItemSection&) = default;
};

struct FileAttributes {
  std::string name;
  SharedString id;
  uint32_t size = 0;
  friend bool operator==(const FileAttributes&, const FileAttributes&) = default;
};

struct ItemFile {
  FileAttributes attributes;
  std::string section_id;
  std::string field_id;
  friend bool operator==(const ItemFile&, const ItemFile&) = default;
};

enum class AutofillBehavior : uint8_t { kAnywhereOnWebsite, kExactDomain, kNever };

struct Website {
  std::string url;
  std::string label;
  // Read leniently: null or anything unreadable is kAnywhereOnWebsite.
  AutofillBehavior autofill_behavior = AutofillBehavior::kAnywhereOnWebsite;
  friend bool operator==(const Website&, const Website&) = default;
};

struct Item {
  SharedString id;
  std::string title;
  ItemCategory category = ItemCategory::kLogin;
  SharedString vault_id;
  std::vector<ItemField> fields;  // the five lists read null as empty
  std::vector<ItemSection> sections;
  SecretString notes;
  std::vector<std::string> tags;
  std::vector<Website> websites;
  uint32_t version = 0;
  std::vector<ItemFile> files;
  std::optional<FileAttributes> document;
  time::OffsetDateTime created_at;
  time::OffsetDateTime updated_at;
  friend bool operator==(const Item&, const Item&) = default;
};

// Content bytes: standard base64 (canonical, padded) or an array of 0..255.
struct FileCreateParams {
  std::string name;
  Bytes content;
  std::string section_id;
  std::string field_id;
  friend bool operator==(const FileCreateParams&, const FileCreateParams&) = default;
};

struct DocumentCreateParams {
  std::string name;
  Bytes content;
  friend bool operator==(const DocumentCreateParams&, const DocumentCreateParams&) = default;
};

struct ItemCreateParams {
  ItemCategory category = ItemCategory::kLogin;
  SharedString vault_id;
  std::string title;
  std::optional<std::vector<ItemField>> fields;
  std::optional<std::vector<ItemSection>> sections;
  std::optional<SecretString> notes;
  std::optional<std::vector<std::string>> tags;
  std::optional<std::vector<Website>> websites;
  std::optional<std::vector<FileCreateParams>> files;
  std::optional<DocumentCreateParams> document;
  friend bool operator==(const ItemCreateParams&, const ItemCreateParams&) = default;
};

// ---- sharing ----

// Written and read by name; the value is an index, seconds() gives the length.
enum class ItemShareDuration : uint8_t {
  kOneHour,
  kOneDay,
  kSevenDays,
  kFourteenDays,
  kThirtyDays
};
uint32_t seconds(ItemShareDuration d);
// 3600 is OneHour, any other value below 604800 OneDay, 604800 SevenDays,
// 1209600 FourteenDays, anything else ThirtyDays.
ItemShareDuration duration_from_seconds(uint32_t seconds);

enum class AllowedType : uint8_t { kAuthenticated, kPublic };
enum class AllowedRecipientType : uint8_t { kEmail, kDomain };

struct ItemShareFiles {
  bool allowed = false;
  uint32_t max_size = 0;
  std::optional<std::vector<AllowedType>> allowed_types;
  std::optional<std::vector<AllowedRecipientType>> allowed_recipient_types;
  std::optional<ItemShareDuration> max_expiry;
  std::optional<ItemShareDuration> default_expiry;
  std::optional<uint32_t> max_views;
  friend bool operator==(const ItemShareFiles&, const ItemShareFiles&) = default;
};

struct ItemShareAccountPolicy {
  ItemShareDuration max_expiry = ItemShareDuration::kOneHour;
  ItemShareDuration default_expiry = ItemShareDuration::kOneHour;
  std::optional<uint32_t> max_views;
  std::vector<AllowedType> allowed_types;
  std::vector<AllowedRecipientType> allowed_recipient_types;
  ItemShareFiles files;
  friend bool operator==(const ItemShareAccountPolicy&, const ItemShareAccountPolicy&) = default;
};

struct EmailRecipient {
  std::string email;
  friend bool operator==(const EmailRecipient&, const EmailRecipient&) = default;
};
struct DomainRecipient {
  std::string domain;
  friend bool operator==(const DomainRecipient&, const DomainRecipient&) = default;
};
// {"type":"Email"|"Domain","parameters":{...}}
using ValidRecipient = std::variant<EmailRecipient, DomainRecipient>;

struct ItemShareParams {
  std::optional<std::vector<ValidRecipient>> recipients;  // none apart from empty
  std::optional<ItemShareDuration> expire_after;
  bool one_time_only = false;
  friend bool operator==(const ItemShareParams&, const ItemShareParams&) = default;
};

// ---- item listing ----

struct ByStateFilter {
  bool active = false;
  bool archived = false;
  friend bool operator==(const ByStateFilter&, const ByStateFilter&) = default;
};
// {"type":"ByState","content":{"active":..,"archived":..}}
using ItemListFilter = std::variant<ByStateFilter>;

// ---- vaults and groups ----

struct VaultListParams {
  std::optional<bool> decrypt_details;
  friend bool operator==(const VaultListParams&, const VaultListParams&) = default;
};
struct VaultGetParams {
  std::optional<bool> accessors;
  friend bool operator==(const VaultGetParams&, const VaultGetParams&) = default;
};
struct GroupGetParams {
  std::optional<bool> vault_permissions;
  friend bool operator==(const GroupGetParams&, const GroupGetParams&) = default;
};
struct GroupAccess {
  SharedString group_id;
  uint32_t permissions = 0;
  friend bool operator==(const GroupAccess&, const GroupAccess&) = default;
};
struct GroupVaultAccess {
  SharedString vault_id;
  SharedString group_id;
  uint32_t permissions = 0;
  friend bool operator==(const GroupVaultAccess&, const GroupVaultAccess&) = default;
};
struct VaultCreateParams {
  std::string title;
  std::optional<std::string> description;
  std::optional<bool> allow_admins_access;
  friend bool operator==(const VaultCreateParams&, const VaultCreateParams&) = default;
};
struct VaultUpdateParams {
  std::optional<std::string> title;
  std::optional<std::string> description;
  friend bool operator==(const VaultUpdateParams&, const VaultUpdateParams&) = default;
};

// Copies of the records that hold secrets; ids stay shared.
OtpFieldDetails clone(const OtpFieldDetails& d);
ItemField clone(const ItemField& f);
std::vector<ItemField> clone(const std::vector<ItemField>& fields);
Item clone(const Item& item);
ItemCreateParams clone(const ItemCreateParams& p);

// ---- codecs used by the records (and by the answers) ----

// A JSON string kept in a wiping buffer (no plain copy on the way): "a
// string". The engine's own codec for secret texts.
using SecretTextCodec = json::Codec<SecretString>;

// An RFC 3339 text with its offset kept: "an RFC3339-formatted
// `OffsetDateTime`"; a date that cannot be written fails the writer.
struct Rfc3339Codec {
  static json::Status read(json::Value& v, json::Mode m, time::OffsetDateTime& out);
  static json::Status read(json::Reader& r, time::OffsetDateTime& out);
  static void write(json::Writer& w, const time::OffsetDateTime& t);
};

// File content: "a base64-encoded string or a byte array"; written as an
// array of numbers.
struct ContentBytesCodec {
  static json::Status read(json::Value& v, json::Mode m, Bytes& out);
  static json::Status read(json::Reader& r, Bytes& out);
  static void write(json::Writer& w, std::span<const uint8_t> b);
};

}  // namespace qv::sdk

#define QV_SDK_DESCRIBE_(T, D)      \
  template <>                       \
  struct qv::json::Description<T> { \
    static const D& get();          \
  }
QV_SDK_DESCRIBE_(qv::sdk::ItemCategory, UnitEnum<qv::sdk::ItemCategory>);
QV_SDK_DESCRIBE_(qv::sdk::ItemFieldType, UnitEnum<qv::sdk::ItemFieldType>);
QV_SDK_DESCRIBE_(qv::sdk::OtpFieldDetails, Record<qv::sdk::OtpFieldDetails>);
QV_SDK_DESCRIBE_(qv::sdk::SshKeyAttributes, Record<qv::sdk::SshKeyAttributes>);
QV_SDK_DESCRIBE_(qv::sdk::AddressFieldDetails, Record<qv::sdk::AddressFieldDetails>);
QV_SDK_DESCRIBE_(qv::sdk::ItemFieldDetails, Adjacent<qv::sdk::ItemFieldDetails>);
QV_SDK_DESCRIBE_(qv::sdk::ItemField, Record<qv::sdk::ItemField>);
QV_SDK_DESCRIBE_(qv::sdk::ItemSection, Record<qv::sdk::ItemSection>);
QV_SDK_DESCRIBE_(qv::sdk::FileAttributes, Record<qv::sdk::FileAttributes>);
QV_SDK_DESCRIBE_(qv::sdk::ItemFile, Record<qv::sdk::ItemFile>);
QV_SDK_DESCRIBE_(qv::sdk::AutofillBehavior, UnitEnum<qv::sdk::AutofillBehavior>);
QV_SDK_DESCRIBE_(qv::sdk::Website, Record<qv::sdk::Website>);
QV_SDK_DESCRIBE_(qv::sdk::Item, Record<qv::sdk::Item>);
QV_SDK_DESCRIBE_(qv::sdk::FileCreateParams, Record<qv::sdk::FileCreateParams>);
QV_SDK_DESCRIBE_(qv::sdk::DocumentCreateParams, Record<qv::sdk::DocumentCreateParams>);
QV_SDK_DESCRIBE_(qv::sdk::ItemCreateParams, Record<qv::sdk::ItemCreateParams>);
QV_SDK_DESCRIBE_(qv::sdk::ItemShareDuration, UnitEnum<qv::sdk::ItemShareDuration>);
QV_SDK_DESCRIBE_(qv::sdk::AllowedType, UnitEnum<qv::sdk::AllowedType>);
QV_SDK_DESCRIBE_(qv::sdk::AllowedRecipientType, UnitEnum<qv::sdk::AllowedRecipientType>);
QV_SDK_DESCRIBE_(qv::sdk::ItemShareFiles, Record<qv::sdk::ItemShareFiles>);
QV_SDK_DESCRIBE_(qv::sdk::ItemShareAccountPolicy, Record<qv::sdk::ItemShareAccountPolicy>);
QV_SDK_DESCRIBE_(qv::sdk::EmailRecipient, Record<qv::sdk::EmailRecipient>);
QV_SDK_DESCRIBE_(qv::sdk::DomainRecipient, Record<qv::sdk::DomainRecipient>);
QV_SDK_DESCRIBE_(qv::sdk::ValidRecipient, Adjacent<qv::sdk::ValidRecipient>);
QV_SDK_DESCRIBE_(qv::sdk::ItemShareParams, Record<qv::sdk::ItemShareParams>);
QV_SDK_DESCRIBE_(qv::sdk::ByStateFilter, Record<qv::sdk::ByStateFilter>);
QV_SDK_DESCRIBE_(qv::sdk::ItemListFilter, Adjacent<qv::sdk::ItemListFilter>);
QV_SDK_DESCRIBE_(qv::sdk::VaultListParams, Record<qv::sdk::VaultListParams>);
QV_SDK_DESCRIBE_(qv::sdk::VaultGetParams, Record<qv::sdk::VaultGetParams>);
QV_SDK_DESCRIBE_(qv::sdk::GroupGetParams, Record<qv::sdk::GroupGetParams>);
QV_SDK_DESCRIBE_(qv::sdk::GroupAccess, Record<qv::sdk::GroupAccess>);
QV_SDK_DESCRIBE_(qv::sdk::GroupVaultAccess, Record<qv::sdk::GroupVaultAccess>);
QV_SDK_DESCRIBE_(qv::sdk::VaultCreateParams, Record<qv::sdk::VaultCreateParams>);
QV_SDK_DESCRIBE_(qv::sdk::VaultUpdateParams, Record<qv::sdk::VaultUpdateParams>);
#undef QV_SDK_DESCRIBE_
