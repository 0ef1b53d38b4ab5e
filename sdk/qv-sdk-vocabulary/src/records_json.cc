// Descriptions of the SDK's public records for the JSON engine.
#include "qv/sdk/records.h"

#include "qv/encoding/encoding.h"
#include "qv/time/rfc3339_json.h"

namespace qv::sdk {

namespace {

using json::Mode;
using json::Presence;
using json::Reader;
using json::Status;
using json::Value;
using json::Writer;

constexpr json::FieldOptions kDefault{.presence = Presence::kDefault};

// A list that reads null as empty (the lists of an Item).
struct NullAsEmpty {
  template <class X>
  static Status read(Value& v, Mode m, std::vector<X>& out) {
    if (v.is_null()) {
      out.clear();
      return {};
    }
    return json::Codec<std::vector<X>>::read(v, m, out);
  }
  template <class X>
  static Status read(Reader& r, std::vector<X>& out) {
    QV_ASSIGN_OR_RETURN(bool null, r.read_null());
    if (null) {
      out.clear();
      return {};
    }
    return json::Codec<std::vector<X>>::read(r, out);
  }
  template <class X>
  static void write(Writer& w, const std::vector<X>& v) {
    json::Codec<std::vector<X>>::write(w, v);
  }
};

// A website's autofill behaviour never fails: null or anything unreadable is
// the default.
struct LenientAutofill {
  static Status read(Value& v, Mode m, AutofillBehavior& out) {
    out = AutofillBehavior::kAnywhereOnWebsite;
    if (v.is_null()) return {};
    AutofillBehavior b{};
    if (json::Codec<AutofillBehavior>::read(v, m, b)) out = b;
    return {};
  }
  static Status read(Reader& r, AutofillBehavior& out) {
    return json::read_buffered(r, Mode::kInPlace,
                               [&](Value& v, Mode m) { return read(v, m, out); });
  }
  static void write(Writer& w, const AutofillBehavior& b) {
    json::Codec<AutofillBehavior>::write(w, b);
  }
};

constexpr std::string_view kDateTimeExpected = "an RFC3339-formatted `OffsetDateTime`";
constexpr std::string_view kBytesExpected = "a base64-encoded string or a byte array";

Status parse_date_time(std::string_view text, time::OffsetDateTime& out) {
  auto t = time::parse_rfc3339(text);
  if (!t) return Err(json::Error::data(std::move(t).error()));
  out = *t;
  return {};
}

Status decode_content(std::string_view text, Bytes& out) {
  auto b = encoding::base64_decode_canonical(text);
  if (!b) return Err(json::Error::data(encoding::to_text(b.error())));
  out = std::move(*b);
  return {};
}

}  // namespace

Status Rfc3339Codec::read(Value& v, Mode, time::OffsetDateTime& out) {
  if (!v.is_string()) return Err(json::invalid_type(json::describe(v), kDateTimeExpected));
  return parse_date_time(v.as_string(), out);
}

Status Rfc3339Codec::read(Reader& r, time::OffsetDateTime& out) {
  QV_ASSIGN_OR_RETURN(std::string_view text, r.read_string(kDateTimeExpected));
  auto s = parse_date_time(text, out);
  if (!s) return Err(r.with_position(std::move(s).error()));
  return {};
}

void Rfc3339Codec::write(Writer& w, const time::OffsetDateTime& t) { time::write_rfc3339(w, t); }

Status ContentBytesCodec::read(Value& v, Mode, Bytes& out) {
  if (v.is_string()) return decode_content(v.as_string(), out);
  if (!v.is_array()) return Err(json::invalid_type(json::describe(v), kBytesExpected));
  out.clear();
  out.reserve(v.size());
  for (Value& e : v.elements()) {
    uint8_t b = 0;
    QV_TRY(json::Codec<uint8_t>::read(e, Mode::kInPlace, b));
    out.push_back(b);
  }
  return {};
}

Status ContentBytesCodec::read(Reader& r, Bytes& out) {
  return json::read_buffered(r, Mode::kInPlace, [&](Value& v, Mode m) { return read(v, m, out); });
}

void ContentBytesCodec::write(Writer& w, std::span<const uint8_t> b) {
  w.begin_array();
  for (uint8_t x : b) w.u64(x);
  w.end_array();
}

OtpFieldDetails clone(const OtpFieldDetails& d) {
  OtpFieldDetails out;
  if (d.code) out.code = d.code->clone();
  out.error_message = d.error_message;
  return out;
}

ItemField clone(const ItemField& f) {
  ItemField out;
  out.id = f.id;
  out.title = f.title;
  out.section_id = f.section_id;
  out.field_type = f.field_type;
  out.value = f.value.clone();
  if (f.details) {
    if (const auto* otp = std::get_if<OtpFieldDetails>(&*f.details)) {
      out.details = ItemFieldDetails(clone(*otp));
    } else if (const auto* ssh = std::get_if<1>(&*f.details)) {
      out.details = ItemFieldDetails(std::in_place_index<1>, *ssh);
    } else {
      out.details = ItemFieldDetails(std::in_place_index<2>, std::get<2>(*f.details));
    }
  }
  return out;
}

std::vector<ItemField> clone(const std::vector<ItemField>& fields) {
  std::vector<ItemField> out;
  out.reserve(fields.size());
  for (const ItemField& f : fields) out.push_back(clone(f));
  return out;
}

Item clone(const Item& item) {
  Item out;
  out.id = item.id;
  out.title = item.title;
  out.category = item.category;
  out.vault_id = item.vault_id;
  out.fields = clone(item.fields);
  out.sections = item.sections;
  out.notes = item.notes.clone();
  out.tags = item.tags;
  out.websites = item.websites;
  out.version = item.version;
  out.files = item.files;
  out.document = item.document;
  out.created_at = item.created_at;
  out.updated_at = item.updated_at;
  return out;
}

ItemCreateParams clone(const ItemCreateParams& p) {
  ItemCreateParams out;
  out.category = p.category;
  out.vault_id = p.vault_id;
  out.title = p.title;
  if (p.fields) out.fields = clone(*p.fields);
  out.sections = p.sections;
  if (p.notes) out.notes = p.notes->clone();
  out.tags = p.tags;
  out.websites = p.websites;
  out.files = p.files;
  out.document = p.document;
  return out;
}

uint32_t seconds(ItemShareDuration d) {
  switch (d) {
    case ItemShareDuration::kOneHour:
      return 3600;
    case ItemShareDuration::kOneDay:
      return 86400;
    case ItemShareDuration::kSevenDays:
      return 604800;
    case ItemShareDuration::kFourteenDays:
      return 1209600;
    case ItemShareDuration::kThirtyDays:
      return 2592000;
  }
  return 3600;
}

ItemShareDuration duration_from_seconds(uint32_t s) {
  if (s == 3600) return ItemShareDuration::kOneHour;
  if (s < 604800) return ItemShareDuration::kOneDay;
  if (s == 604800) return ItemShareDuration::kSevenDays;
  if (s == 1209600) return ItemShareDuration::kFourteenDays;
  return ItemShareDuration::kThirtyDays;
}

}  // namespace qv::sdk

namespace qv::json {

using namespace qv::sdk;

const UnitEnum<ItemCategory>& Description<ItemCategory>::get() {
  static const auto e =
      UnitEnum<ItemCategory>("ItemCategory",
                             {"Login",           "SecureNote",     "CreditCard",
                              "CryptoWallet",    "Identity",       "Password",
                              "Document",        "ApiCredentials", "BankAccount",
                              "Database",        "DriverLicense",  "Email",
                              "MedicalRecord",   "Membership",     "OutdoorLicense",
                              "Passport",        "Rewards",        "Router",
                              "Server",          "SshKey",         "SocialSecurityNumber",
                              "SoftwareLicense", "Person",         "Unsupported"})
          .catch_all(ItemCategory::kUnsupported);
  return e;
}

const UnitEnum<ItemFieldType>& Description<ItemFieldType>::get() {
  static const auto e =
      UnitEnum<ItemFieldType>(
          "ItemFieldType",
          {"Text", "Concealed", "CreditCardType", "CreditCardNumber", "Phone", "Url", "Totp",
           "Email", "Reference", "SshKey", "Menu", "MonthYear", "Address", "Date", "Unsupported"})
          .catch_all(ItemFieldType::kUnsupported);
  return e;
}

const Record<OtpFieldDetails>& Description<OtpFieldDetails>::get() {
  static const auto r =
      Record<OtpFieldDetails>("OtpFieldDetails")
          .field<OptionalOf<SecretTextCodec>>("code", &OtpFieldDetails::code, sdk::kDefault)
          .field("errorMessage", &OtpFieldDetails::error_message, sdk::kDefault);
  return r;
}

const Record<SshKeyAttributes>& Description<SshKeyAttributes>::get() {
  static const auto r = Record<SshKeyAttributes>("SshKeyAttributes")
                            .field("publicKey", &SshKeyAttributes::public_key)
                            .field("fingerprint", &SshKeyAttributes::fingerprint)
                            .field("keyType", &SshKeyAttributes::key_type);
  return r;
}

const Record<AddressFieldDetails>& Description<AddressFieldDetails>::get() {
  using A = AddressFieldDetails;
  static const auto r = Record<A>("AddressFieldDetails")
                            .field("street", &A::street)
                            .field("city", &A::city)
                            .field("country", &A::country)
                            .field("zip", &A::zip)
                            .field("state", &A::state);
  return r;
}

const Adjacent<ItemFieldDetails>& Description<ItemFieldDetails>::get() {
  static const auto a = Adjacent<ItemFieldDetails>("ItemFieldDetails", {"Otp", "SshKey", "Address"})
                            .keys("type", "content");
  return a;
}

const Record<ItemField>& Description<ItemField>::get() {
  static const auto r = Record<ItemField>("ItemField")
                            .field("id", &ItemField::id)
                            .field("title", &ItemField::title)
                            .field("sectionId", &ItemField::section_id, sdk::kDefault)
                            .field("fieldType", &ItemField::field_type)
                            .field<SecretTextCodec>("value", &ItemField::value)
                            .field("details", &ItemField::details, sdk::kDefault);
  return r;
}

const Record<ItemSection>& Description<ItemSection>::get() {
  static const auto r = Record<ItemSection>("ItemSection")
                            .field("id", &ItemSection::id)
                            .field("title", &ItemSection::title);
  return r;
}

const Record<FileAttributes>& Description<FileAttributes>::get() {
  static const auto r = Record<FileAttributes>("FileAttributes")
                            .field("name", &FileAttributes::name)
                            .field("id", &FileAttributes::id)
                            .field("size", &FileAttributes::size);
  return r;
}

const Record<ItemFile>& Description<ItemFile>::get() {
  static const auto r = Record<ItemFile>("ItemFile")
                            .field("attributes", &ItemFile::attributes)
                            .field("sectionId", &ItemFile::section_id)
                            .field("fieldId", &ItemFile::field_id);
  return r;
}

const UnitEnum<AutofillBehavior>& Description<AutofillBehavior>::get() {
  static const UnitEnum<AutofillBehavior> e("AutofillBehavior",
                                            {"AnywhereOnWebsite", "ExactDomain", "Never"});
  return e;
}

const Record<Website>& Description<Website>::get() {
  static const auto r =
      Record<Website>("Website")
          .field("url", &Website::url)
          .field("label", &Website::label)
          .field<sdk::LenientAutofill>("autofillBehavior", &Website::autofill_behavior);
  return r;
}

const Record<Item>& Description<Item>::get() {
  using sdk::NullAsEmpty;
  static const auto r = Record<Item>("Item")
                            .field("id", &Item::id)
                            .field("title", &Item::title)
                            .field("category", &Item::category)
                            .field("vaultId", &Item::vault_id)
                            .field<NullAsEmpty>("fields", &Item::fields)
                            .field<NullAsEmpty>("sections", &Item::sections)
                            .field<SecretTextCodec>("notes", &Item::notes)
                            .field<NullAsEmpty>("tags", &Item::tags)
                            .field<NullAsEmpty>("websites", &Item::websites)
                            .field("version", &Item::version)
                            .field<NullAsEmpty>("files", &Item::files)
                            .field("document", &Item::document, sdk::kDefault)
                            .field<Rfc3339Codec>("createdAt", &Item::created_at)
                            .field<Rfc3339Codec>("updatedAt", &Item::updated_at);
  return r;
}

const Record<FileCreateParams>& Description<FileCreateParams>::get() {
  using F = FileCreateParams;
  static const auto r = Record<F>("FileCreateParams")
                            .field("name", &F::name)
                            .field<ContentBytesCodec>("content", &F::content)
                            .field("sectionId", &F::section_id)
                            .field("fieldId", &F::field_id);
  return r;
}

const Record<DocumentCreateParams>& Description<DocumentCreateParams>::get() {
  using D = DocumentCreateParams;
  static const auto r = Record<D>("DocumentCreateParams")
                            .field("name", &D::name)
                            .field<ContentBytesCodec>("content", &D::content);
  return r;
}

const Record<ItemCreateParams>& Description<ItemCreateParams>::get() {
  using P = ItemCreateParams;
  static const auto r = Record<P>("ItemCreateParams")
                            .field("category", &P::category)
                            .field("vaultId", &P::vault_id)
                            .field("title", &P::title)
                            .field("fields", &P::fields, sdk::kDefault)
                            .field("sections", &P::sections, sdk::kDefault)
                            .field<OptionalOf<SecretTextCodec>>("notes", &P::notes, sdk::kDefault)
                            .field("tags", &P::tags, sdk::kDefault)
                            .field("websites", &P::websites, sdk::kDefault)
                            .field("files", &P::files, sdk::kDefault)
                            .field("document", &P::document, sdk::kDefault);
  return r;
}

const UnitEnum<ItemShareDuration>& Description<ItemShareDuration>::get() {
  static const UnitEnum<ItemShareDuration> e(
      "ItemShareDuration", {"OneHour", "OneDay", "SevenDays", "FourteenDays", "ThirtyDays"});
  return e;
}

const UnitEnum<AllowedType>& Description<AllowedType>::get() {
  static const UnitEnum<AllowedType> e("AllowedType", {"Authenticated", "Public"});
  return e;
}

const UnitEnum<AllowedRecipientType>& Description<AllowedRecipientType>::get() {
  static const UnitEnum<AllowedRecipientType> e("AllowedRecipientType", {"Email", "Domain"});
  return e;
}

const Record<ItemShareFiles>& Description<ItemShareFiles>::get() {
  using F = ItemShareFiles;
  static const auto r = Record<F>("ItemShareFiles")
                            .field("allowed", &F::allowed)
                            .field("maxSize", &F::max_size)
                            .field("allowedTypes", &F::allowed_types)
                            .field("allowedRecipientTypes", &F::allowed_recipient_types)
                            .field("maxExpiry", &F::max_expiry)
                            .field("defaultExpiry", &F::default_expiry)
                            .field("maxViews", &F::max_views);
  return r;
}

const Record<ItemShareAccountPolicy>& Description<ItemShareAccountPolicy>::get() {
  using P = ItemShareAccountPolicy;
  static const auto r = Record<P>("ItemShareAccountPolicy")
                            .field("maxExpiry", &P::max_expiry)
                            .field("defaultExpiry", &P::default_expiry)
                            .field("maxViews", &P::max_views)
                            .field("allowedTypes", &P::allowed_types)
                            .field("allowedRecipientTypes", &P::allowed_recipient_types)
                            .field("files", &P::files);
  return r;
}

const Record<EmailRecipient>& Description<EmailRecipient>::get() {
  static const auto r = Record<EmailRecipient>("Email")
                            .field("email", &EmailRecipient::email)
                            .expecting("struct variant ValidRecipient::Email")
                            .object_only();
  return r;
}

const Record<DomainRecipient>& Description<DomainRecipient>::get() {
  static const auto r = Record<DomainRecipient>("Domain")
                            .field("domain", &DomainRecipient::domain)
                            .expecting("struct variant ValidRecipient::Domain")
                            .object_only();
  return r;
}

const Adjacent<ValidRecipient>& Description<ValidRecipient>::get() {
  static const auto a =
      Adjacent<ValidRecipient>("ValidRecipient", {"Email", "Domain"}).keys("type", "parameters");
  return a;
}

const Record<ItemShareParams>& Description<ItemShareParams>::get() {
  using P = ItemShareParams;
  static const auto r = Record<P>("ItemShareParams")
                            .field("recipients", &P::recipients, sdk::kDefault)
                            .field("expireAfter", &P::expire_after, sdk::kDefault)
                            .field("oneTimeOnly", &P::one_time_only);
  return r;
}

const Record<ByStateFilter>& Description<ByStateFilter>::get() {
  static const auto r = Record<ByStateFilter>("ByState")
                            .field("active", &ByStateFilter::active)
                            .field("archived", &ByStateFilter::archived)
                            .expecting("struct variant ItemListFilter::ByState")
                            .object_only();
  return r;
}

const Adjacent<ItemListFilter>& Description<ItemListFilter>::get() {
  static const auto a =
      Adjacent<ItemListFilter>("ItemListFilter", {"ByState"}).keys("type", "content");
  return a;
}

const Record<VaultListParams>& Description<VaultListParams>::get() {
  static const auto r = Record<VaultListParams>("VaultListParams")
                            .field("decryptDetails", &VaultListParams::decrypt_details);
  return r;
}

const Record<VaultGetParams>& Description<VaultGetParams>::get() {
  static const auto r =
      Record<VaultGetParams>("VaultGetParams").field("accessors", &VaultGetParams::accessors);
  return r;
}

const Record<GroupGetParams>& Description<GroupGetParams>::get() {
  static const auto r = Record<GroupGetParams>("GroupGetParams")
                            .field("vaultPermissions", &GroupGetParams::vault_permissions);
  return r;
}

const Record<GroupAccess>& Description<GroupAccess>::get() {
  static const auto r = Record<GroupAccess>("GroupAccess")
                            .field("groupId", &GroupAccess::group_id)
                            .field("permissions", &GroupAccess::permissions);
  return r;
}

const Record<GroupVaultAccess>& Description<GroupVaultAccess>::get() {
  static const auto r = Record<GroupVaultAccess>("GroupVaultAccess")
                            .field("vaultId", &GroupVaultAccess::vault_id)
                            .field("groupId", &GroupVaultAccess::group_id)
                            .field("permissions", &GroupVaultAccess::permissions);
  return r;
}

const Record<VaultCreateParams>& Description<VaultCreateParams>::get() {
  static const auto r = Record<VaultCreateParams>("VaultCreateParams")
                            .field("title", &VaultCreateParams::title)
                            .field("description", &VaultCreateParams::description)
                            .field("allowAdminsAccess", &VaultCreateParams::allow_admins_access);
  return r;
}

const Record<VaultUpdateParams>& Description<VaultUpdateParams>::get() {
  static const auto r = Record<VaultUpdateParams>("VaultUpdateParams")
                            .field("title", &VaultUpdateParams::title)
                            .field("description", &VaultUpdateParams::description);
  return r;
}

}  // namespace qv::json
