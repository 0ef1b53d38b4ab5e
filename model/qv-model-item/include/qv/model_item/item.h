// File: qv/model_item/item.h
//
// The internal item model: a decrypted vault item as typed records. The
// records carry no JSON code; documents.h reads them out of the overview and
// details documents and writes them back.
//
//   qv::model_item::ModelItem item;
//   item.category = qv::model_item::ModelItemCategory(ModelItemCategory::Kind::kLogin);
//   item.overview.title = "Mail";
//   item.details.password = qv::model_item::SecretText("hunter2");
//   qv::model_item::ModelItem copy = item;  // a deep, independent copy
//
// What the model cannot read is kept: unreadable array elements as
// PreservedElement at their positions, and for websites, app ids, sections,
// fields and locations the whole JSON object each was read from
// (`preserved`, its span of the decrypted text when the reader was given
// it, an owned copy in a copied record), so that keys unknown to the model
// survive a write. Records the program builds have no preserved object.
//
// Passwords, field values, notes and key material sit in wiping buffers
// (SecretText, SecretBytes); unlike the plain wiping types they copy, since
// items are deep-copied before they are written. A text read from a
// document text the records share is a span of it while it stays in the
// record it was read into (moves included); a copy has its own buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qv/crypto/kid.h"
#include "qv/json/value.h"
#include "qv/model_item/category.h"
#include "qv/model_item/json_object.h"
#include "qv/model_item/sso_provider.h"
#include "qv/secret.h"
#include "qv/shared_string.h"

namespace qv::model_item {

// --- Wiping values that copy ------------------------------------------------

class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string_view text) { own(text); }
  // `text`'s bytes where they lie in `doc` (no copy is made), else a copy.
  SecretText(std::string_view text, const DocumentText& doc) {
    if (holds(doc, text)) {
      buf_ = doc;
      view_ = text;
    } else {
      own(text);
    }
  }
  SecretText(const SecretText& o) { own(o.view_); }
  SecretText(SecretText&& o) noexcept
      : buf_(std::move(o.buf_)), view_(std::exchange(o.view_, std::string_view())) {}
  SecretText& operator=(const SecretText& o) {
    if (this != &o) own(o.view_);
    return *this;
  }
  SecretText& operator=(SecretText&& o) noexcept {
    if (this != &o) {
      buf_ = std::move(o.buf_);
      view_ = std::exchange(o.view_, std::string_view());
    }
    return *this;
  }

  std::string_view view() const { return view_; }
  bool empty() const { return view_.empty(); }
  friend bool operator==(const SecretText& a, const SecretText& b) {
    return constant_time_equal(
        {reinterpret_cast<const std::uint8_t*>(a.view_.data()), a.view_.size()},
        {reinterpret_cast<const std::uint8_t*>(b.view_.data()), b.view_.size()});
  }

 private:
  void own(std::string_view text) {
    if (text.empty()) {
      buf_.reset();
      view_ = {};
      return;
    }
    buf_ = std::make_shared<const SecretBuffer>(text);
    view_ = buf_->view();
  }
  // Shared with the document, or the text's own.
  DocumentText buf_;
  std::string_view view_;
};

class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::span<const std::uint8_t> bytes) : b_(bytes) {}
  SecretBytes(const SecretBytes& o) : b_(o.b_.clone()) {}
  SecretBytes(SecretBytes&&) noexcept = default;
  SecretBytes& operator=(const SecretBytes& o) {
    if (this != &o) b_ = o.b_.clone();
    return *this;
  }
  SecretBytes& operator=(SecretBytes&&) noexcept = default;

  std::span<const std::uint8_t> bytes() const { return b_.bytes(); }
  std::size_t size() const { return b_.size(); }
  bool empty() const { return b_.empty(); }
  friend bool operator==(const SecretBytes& a, const SecretBytes& b) { return a.b_ == b.b_; }

 private:
  SecretBuffer b_;
};

// --- Keys kept in documents --------------------------------------------------

// An AES-256-GCM file or icon key as a document holds it: its id and 32 bytes.
struct EncryptionKey {
  crypto::Kid kid = crypto::Kid::from_str("");
  SecretBytes key;
  friend bool operator==(const EncryptionKey&, const EncryptionKey&) = default;
};

// An HMAC-SHA256 signing key: its id and bytes of any length.
struct SigningKey {
  crypto::Kid kid = crypto::Kid::from_str("");
  SecretBytes key;
  friend bool operator==(const SigningKey&, const SigningKey&) = default;
};

// --- Overview records --------------------------------------------------------

enum class UrlMatchMode : std::uint8_t { kDefault, kHost, kNever };

// One website of "URLs".
struct ItemUrl {
  std::string url;                             // "u"
  std::string label;                           // "l"
  UrlMatchMode mode = UrlMatchMode::kDefault;  // "m"
  PreservedObject preserved;
  friend bool operator==(const ItemUrl&, const ItemUrl&) = default;
};

// One element of "appIds".
struct AppId {
  std::string name;
  std::string type;
  std::string id;  // required
  std::optional<std::string> ctx;
  PreservedObject preserved;
  friend bool operator==(const AppId&, const AppId&) = default;
};

// The overview's summary of the item's passkey.
struct OverviewPasskey {
  Bytes credential_id;
  std::optional<std::string> rp_id;
  std::optional<Bytes> user_handle;
  std::optional<std::uint8_t> prf_num_creds;
  friend bool operator==(const OverviewPasskey&, const OverviewPasskey&) = default;
};

// The overview's custom icon ("icons"."detail").
struct CustomIcon {
  std::optional<EncryptionKey> encryption_key;
  std::optional<SigningKey> signing_key;
  std::optional<SharedString> file_id;
  Bytes nonce;  // 12 or 16 bytes
  friend bool operator==(const CustomIcon&, const CustomIcon&) = default;
};

// Security checks the user turned off for this item ("vigilonExclusions").
struct VigilonExclusions {
  bool compromised = false;
  bool vulnerable = false;
  bool reused = false;
  bool weak = false;
  bool unsecured = false;
  bool inactive_mfa = false;
  bool expiring = false;
  bool lastpass = false;
  bool wrong_account = false;
  bool passkey_available = false;
  bool duplicate_item = false;
  bool conflicting_shortcut = false;
  friend bool operator==(const VigilonExclusions&, const VigilonExclusions&) = default;
};

struct Shortcut {
  std::string value;
  bool case_sensitive = false;
  friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

enum class Autosubmit : std::uint8_t { kDefault, kAlways, kNever };

// One named place of "locations".
struct LatLon {
  double lat = 0;
  double lon = 0;
  friend bool operator==(const LatLon&, const LatLon&) = default;
};
struct ItemLocation {
  std::optional<LatLon> coordinates;
  std::string name;
  PreservedObject preserved;
  friend bool operator==(const ItemLocation&, const ItemLocation&) = default;
};

struct HistoryItemLink {
  SharedString i;
  SharedString v;
  friend bool operator==(const HistoryItemLink&, const HistoryItemLink&) = default;
};

// "lh": a version-1 history the model understands, or the value as read.
struct LocationHistory {
  bool parsed = true;
  std::uint8_t version = 1;
  std::vector<HistoryItemLink> history;  // when parsed, oldest first
  json::Value raw;                       // when not parsed
  friend bool operator==(const LocationHistory&, const LocationHistory&) = default;
};

struct ItemOverview {
  std::string title;
  std::string additional_info;
  std::string url;
  std::vector<ItemUrl> urls;
  std::vector<PreservedElement> urls_preserved;
  std::optional<OverviewPasskey> passkey;
  std::optional<std::uint8_t> ps;  // 0 to 100
  std::optional<float> pbe;
  std::optional<bool> pgrng;
  std::vector<std::string> tags;
  bool scope_never = false;
  Autosubmit autosubmit = Autosubmit::kDefault;
  std::optional<SharedString> k7_user_uuid;
  std::vector<AppId> app_ids;
  std::vector<PreservedElement> app_ids_preserved;
  std::optional<CustomIcon> custom_icon;
  std::optional<VigilonExclusions> vigilon_exclusions;
  std::vector<ItemLocation> locations;
  std::vector<PreservedElement> locations_preserved;
  std::optional<Shortcut> shortcut;
  LocationHistory location_history;
  friend bool operator==(const ItemOverview&, const ItemOverview&) = default;
};

// --- Details records ---------------------------------------------------------

// One element of the details' "fields" (a login form's field). `position` is
// where it was read; a write into that same document updates it in place.
struct LoginField {
  // As for SectionFieldValue: a field made in a list is not zeroed whole.
  LoginField() {}
  LoginField(std::optional<std::size_t> position, SecretText value, std::string id,
             std::string name, std::string type, std::optional<std::string> designation)
      : position(position),
        value(std::move(value)),
        id(std::move(id)),
        name(std::move(name)),
        type(std::move(type)),
        designation(std::move(designation)) {}

  std::optional<std::size_t> position;
  SecretText value;
  std::string id;
  std::string name;
  std::string type;
  std::optional<std::string> designation;  // never empty
  friend bool operator==(const LoginField&, const LoginField&) = default;
};

struct PasswordHistory {
  std::optional<std::size_t> position;
  SecretText value;
  std::int64_t time = 0;  // seconds since 1970-01-01 UTC
  friend bool operator==(const PasswordHistory&, const PasswordHistory&) = default;
};

struct HtmlForm {
  std::optional<std::string> html_name;
  std::optional<std::string> html_method;
  std::optional<std::string> html_id;
  std::optional<std::string> html_action;
  friend bool operator==(const HtmlForm&, const HtmlForm&) = default;
};

// The pseudo-random-function extension of a WebAuthn passkey. No algorithm
// text stands for HMAC-SHA256 ("HMAC_SHA256" or "HMAC-SHA256" when read).
struct PasskeyPrf {
  std::optional<std::string> alg;
  SecretBytes cred_with_uv;
  friend bool operator==(const PasskeyPrf&, const PasskeyPrf&) = default;
};

// The details' passkey credential.
struct PasskeyCredential {
  enum class Kind : std::uint8_t { kWebAuthn, kVeilgate, kOther };
  Kind kind = Kind::kWebAuthn;
  std::int64_t created_at = 0;
  SecretBytes private_key;          // WebAuthn, Veilgate
  Bytes user_handle;                // WebAuthn, Veilgate
  std::optional<PasskeyPrf> prf;    // WebAuthn
  std::string veilgate_identifier;  // Veilgate
  friend bool operator==(const PasskeyCredential&, const PasskeyCredential&) = default;
};

// The description of an encrypted file.
struct DocumentAttributes {
  std::string file_name;
  std::optional<SharedString> document_id;
  std::uint64_t unencrypted_size = 0;
  std::uint64_t encrypted_size = 0;
  std::optional<Bytes> integrity_hash;  // SHA-256 of the encrypted bytes
  Bytes nonce;                          // 12 or 16 bytes
  std::optional<SigningKey> signing_key;
  std::optional<EncryptionKey> encryption_key;
  friend bool operator==(const DocumentAttributes&, const DocumentAttributes&) = default;
};

class SshKeyType {
 public:
  enum class Kind : std::uint8_t { kRsaOther, kRsa2048, kRsa3072, kRsa4096, kEd25519 };
  SshKeyType() = default;
  static SshKeyType ed25519() { return SshKeyType(Kind::kEd25519, 0); }
  // 2048, 3072 and 4096 give their own variants, other counts kRsaOther.
  static SshKeyType rsa(std::uint16_t bits);
  Kind kind() const { return kind_; }
  // The RSA bit count (0 for Ed25519).
  std::uint16_t bits() const { return bits_; }
  friend bool operator==(const SshKeyType&, const SshKeyType&) = default;

 private:
  SshKeyType(Kind kind, std::uint16_t bits) : kind_(kind), bits_(bits) {}
  Kind kind_ = Kind::kEd25519;
  std::uint16_t bits_ = 0;
};

struct SshKeyFieldAttributes {
  SecretText private_key;
  std::string public_key;
  std::string fingerprint;
  SshKeyType key_type;
  friend bool operator==(const SshKeyFieldAttributes&, const SshKeyFieldAttributes&) = default;
};

struct AddressValue {
  std::string street;
  std::string city;
  std::string country;
  std::string zip;
  std::string state;
  friend bool operator==(const AddressValue&, const AddressValue&) = default;
};

enum class FormattedTextContentType : std::uint8_t { kLexical, kText };
enum class FormattedTextContentFormat : std::uint8_t { kFormattedText, kPlainText };

struct FormattedTextValue {
  SecretText content;
  SecretText plain_text_display_value;
  SecretText html_display_value;
  std::uint32_t format_version = 0;
  FormattedTextContentType content_type = FormattedTextContentType::kText;
  FormattedTextContentFormat content_format = FormattedTextContentFormat::kPlainText;
  friend bool operator==(const FormattedTextValue&, const FormattedTextValue&) = default;
};

// Duration names of a relative expiry alert.
enum class ExpiryDiscreteValue : std::uint8_t {
  kOneDay,
  kOneWeek,
  kTwoWeeks,
  kTwoMonths,
  kNineMonths
};
// 86400, 604800, 1209600, 5184000, 23328000.
std::uint64_t expiry_discrete_seconds(ExpiryDiscreteValue value);

// The alert of a date or month-year field ("a"."alertAt").
struct ExpiryAlertTime {
  enum class Kind : std::uint8_t { kRelativeDiscrete, kPlain };
  Kind kind = Kind::kPlain;
  // kRelativeDiscrete: a known duration name, or the unknown value as read.
  std::optional<ExpiryDiscreteValue> known;
  json::Value unknown;
  // kRelativeDiscrete: the seconds; kPlain: the number.
  std::uint64_t seconds = 0;
  friend bool operator==(const ExpiryAlertTime&, const ExpiryAlertTime&) = default;
};

// year * 100 + month (March 2025 is 202503).
struct MonthYear {
  std::uint32_t value = 0;
  // None from 6,553,600 up, where the year no longer fits 16 bits.
  std::optional<std::uint16_t> year() const;
  std::uint8_t month() const { return static_cast<std::uint8_t>(value % 100); }
  friend bool operator==(const MonthYear&, const MonthYear&) = default;
};

struct DateValue {
  std::int64_t seconds = 0;
  std::optional<ExpiryAlertTime> alert;
  friend bool operator==(const DateValue&, const DateValue&) = default;
};

struct MonthYearValue {
  MonthYear value;
  std::optional<ExpiryAlertTime> alert;
  friend bool operator==(const MonthYearValue&, const MonthYearValue&) = default;
};

struct EmailAliasProvider {
  std::string alias_id;
  std::string account_id;
  friend bool operator==(const EmailAliasProvider&, const EmailAliasProvider&) = default;
};

struct SsoLoginItemLink {
  SharedString vault_uuid;
  SharedString item_uuid;
  friend bool operator==(const SsoLoginItemLink&, const SsoLoginItemLink&) = default;
};

struct SsoLoginValue {
  SsoLoginProvider provider;
  std::optional<SsoLoginItemLink> item;
  friend bool operator==(const SsoLoginValue&, const SsoLoginValue&) = default;
};

struct ManagedApplicationValue {
  SharedString application_uuid;
  std::string email;
  std::string login_initiation_url;
  friend bool operator==(const ManagedApplicationValue&, const ManagedApplicationValue&) = default;
};

// The kind of a section field; the comment gives its "k" text.
enum class FieldKind : std::uint8_t {
  kAddress,             // "address"
  kConcealed,           // "concealed"
  kCreditCardNumber,    // "string", id starting with "ccnum"
  kCreditCardType,      // "cctype"
  kDate,                // "date"
  kMonthYear,           // "monthYear"
  kEmail,               // "email"
  kGender,              // "gender"
  kMenu,                // "menu"
  kPhone,               // "phone"
  kReference,           // "reference"
  kString,              // "string"
  kFormattedText,       // "formattedText"
  kTotp,                // "concealed", id starting with "TOTP"
  kUrl,                 // "URL"
  kFile,                // "file"
  kSsoLogin,            // "ssoLogin"
  kSshKey,              // "sshKey"
  kManagedApplication,  // "managedApplication"
  kUnknown,             // anything else; "k" and "v" stay in the preserved object
};

// The "k" text of a kind ("" for kUnknown).
std::string_view field_kind_text(FieldKind kind);
// True for the kinds whose value is a text.
bool is_text_kind(FieldKind kind);

// A field's kind with its value. Only the members of `kind` are meaningful;
// the others stay empty.
struct SectionFieldValue {
  // Each member is made by its own constructor: a value-initialised value
  // (emplace_back(), T{}) is then not zeroed whole first, which cost a
  // good part of reading a field.
  SectionFieldValue() {}

  FieldKind kind = FieldKind::kString;
  // Concealed, CreditCardNumber, CreditCardType, Email, Gender, Menu, Phone,
  // String, Totp, Url, SshKey.
  SecretText text;
  SharedString reference;                            // Reference
  std::optional<AddressValue> address;               // Address
  std::optional<DateValue> date;                     // Date
  std::optional<MonthYearValue> month_year;          // MonthYear
  std::optional<EmailAliasProvider> email_provider;  // Email
  FormattedTextValue formatted_text;                 // FormattedText
  std::optional<DocumentAttributes> file;            // File
  std::optional<SshKeyFieldAttributes> ssh_key;      // SshKey
  std::optional<SsoLoginValue> sso_login;            // SsoLogin
  ManagedApplicationValue managed_application;       // ManagedApplication

  static SectionFieldValue of_text(FieldKind kind, std::string_view text);
  friend bool operator==(const SectionFieldValue&, const SectionFieldValue&) = default;
};

enum class Autocorrection : std::uint8_t { kUnset, kYes, kNo };
enum class Autocapitalization : std::uint8_t { kUnset, kNone, kWords, kSentences, kAllCharacters };
enum class Keyboard : std::uint8_t {
  kUnset,
  kNumberPad,
  kNamePhonePad,
  kNumbersAndPunctuation,
  kEmailAddress,
  kUrl,
};

struct SectionField {
  // As for SectionFieldValue: a field made in a list is not zeroed whole.
  SectionField() {}

  std::string title;  // "t"
  std::string id;     // "n"
  std::optional<std::string> clipboard_filter;
  std::optional<std::string> placeholder;
  PreservedObject preserved;
  SectionFieldValue value;
  bool guarded = false;
  bool multiline = false;
  bool generate_off = false;
  Autocorrection autocorrection = Autocorrection::kUnset;
  Autocapitalization autocapitalization = Autocapitalization::kUnset;
  Keyboard keyboard = Keyboard::kUnset;
  friend bool operator==(const SectionField&, const SectionField&) = default;
};

struct Section {
  std::string name;
  std::string title;
  std::vector<SectionField> fields;
  std::vector<PreservedElement> bad_fields;
  // The section object as read, without its "fields".
  PreservedObject preserved;
  bool hide_add_another_field = false;

  // An empty section built in memory.
  static Section make(std::string name, std::string title);
  friend bool operator==(const Section&, const Section&) = default;
};

struct ItemDetails {
  std::optional<SecretText> notes_plain;
  std::optional<SecretText> password;
  std::vector<PasswordHistory> password_history;
  std::optional<PasskeyCredential> passkey;
  std::vector<LoginField> login_fields;
  std::optional<HtmlForm> html_form;
  std::vector<Section> sections;
  std::vector<PreservedElement> sections_preserved;
  std::optional<DocumentAttributes> document_attributes;
  friend bool operator==(const ItemDetails&, const ItemDetails&) = default;
};

enum class ItemState : std::uint8_t { kActive, kArchived, kDeleted };

// The decrypted item.
struct ModelItem {
  // As for SectionFieldValue: an item made in place is not zeroed whole.
  ModelItem() {}

  ItemOverview overview;
  ItemDetails details;
  ModelItemCategory category;
  SharedString id;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
  std::uint64_t version = 0;
  bool favorite = false;
  ItemState state = ItemState::kActive;
  friend bool operator==(const ModelItem&, const ModelItem&) = default;
};

}  // namespace qv::model_item
