#include "qv/item_conversion/sdk_item.h"

#include "qv/field_format/field_format.h"
#include "qv/item_conversion/conversion_helpers.h"
#include "qv/item_conversion/field_rules.h"
#include "qv/item_conversion/file_records.h"
#include "qv/item_conversion/item_validation.h"
#include "qv/item_conversion/otp_details.h"
#include "qv/model_item/utilities.h"
#include "qv/password_strength/password_strength.h"
#include "qv/time/calendar.h"
#include "qv/time/rfc3339.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace qv::item_conversion {
namespace {

using model_item::FieldKind;
using Kind = model_item::ModelItemCategory::Kind;
using C = sdk::ItemCategory;

struct CategoryPair {
  Kind model;
  C sdk;
};
constexpr CategoryPair kCategories[] = {
    {Kind::kLogin, C::kLogin},
    {Kind::kSecureNote, C::kSecureNote},
    {Kind::kCreditCard, C::kCreditCard},
    {Kind::kCryptoWallet, C::kCryptoWallet},
    {Kind::kIdentity, C::kIdentity},
    {Kind::kPassword, C::kPassword},
    {Kind::kDocument, C::kDocument},
    {Kind::kApiCredentials, C::kApiCredentials},
    {Kind::kBankAccount, C::kBankAccount},
    {Kind::kDatabase, C::kDatabase},
    {Kind::kDriverLicense, C::kDriverLicense},
    {Kind::kEmail, C::kEmail},
    {Kind::kMedicalRecord, C::kMedicalRecord},
    {Kind::kMembership, C::kMembership},
    {Kind::kOutdoorLicense, C::kOutdoorLicense},
    {Kind::kPassport, C::kPassport},
    {Kind::kRewards, C::kRewards},
    {Kind::kRouter, C::kRouter},
    {Kind::kServer, C::kServer},
    {Kind::kSshKey, C::kSshKey},
    {Kind::kSocialSecurityNumber, C::kSocialSecurityNumber},
    {Kind::kSoftwareLicense, C::kSoftwareLicense},
    {Kind::kPerson, C::kPerson},
};

sdk::AutofillBehavior autofill_of(model_item::UrlMatchMode mode) {
  switch (mode) {
    case model_item::UrlMatchMode::kDefault:
      return sdk::AutofillBehavior::kAnywhereOnWebsite;
    case model_item::UrlMatchMode::kHost:
      return sdk::AutofillBehavior::kExactDomain;
    case model_item::UrlMatchMode::kNever:
      return sdk::AutofillBehavior::kNever;
  }
  return sdk::AutofillBehavior::kAnywhereOnWebsite;
}

sdk::Website website_of(const model_item::ItemUrl& url) {
  return sdk::Website{url.url, url.label, autofill_of(url.mode)};
}

sdk::ItemField unsupported_sdk_field(const model_item::SectionField& f) {
  sdk::ItemField out;
  out.id = f.id;
  out.title = f.title;
  out.field_type = sdk::ItemFieldType::kUnsupported;
  return out;
}

sdk::ItemField built_in_field(std::string_view id, sdk::ItemFieldType type,
                              std::string_view value) {
  sdk::ItemField out;
  out.id = std::string(id);
  out.title = std::string(id);
  out.field_type = type;
  out.value = SecretString(value);
  return out;
}

std::string date_text(std::int64_t seconds) {
  const auto date = time::local_date_from_unix_secs(seconds);
  if (!date) return {};
  return time::date_text(*date);
}

bool is_supported_kind(const model_item::SectionFieldValue& v) {
  switch (v.kind) {
    case FieldKind::kEmail:
      return !v.email_provider;
    case FieldKind::kFormattedText:
    case FieldKind::kSsoLogin:
    case FieldKind::kManagedApplication:
    case FieldKind::kUnknown:
      return false;
    default:
      return true;
  }
}

bool is_built_in_designation(const std::optional<std::string>& d) {
  return d && (*d == "username" || *d == "password");
}

// One section field by the field-type table; files are not fields.
sdk::ItemField sdk_field_of(const model_item::SectionField& f, const std::string& section_id) {
  const model_item::SectionFieldValue& v = f.value;
  if (!is_supported_kind(v)) return unsupported_sdk_field(f);
  sdk::ItemField out;
  out.id = f.id;
  out.title = f.title;
  out.section_id = section_id;
  const auto text = [&] { return SecretString(v.text.view()); };
  switch (v.kind) {
    case FieldKind::kAddress:
      out.field_type = sdk::ItemFieldType::kAddress;
      if (v.address) {
        const model_item::AddressValue& a = *v.address;
        out.value = SecretString(field_format::format_address_for_country(
            a.country, a.street, a.city, a.state, a.country, a.zip, ", "));
        out.details = sdk::ItemFieldDetails(
            std::optional(sdk::AddressFieldDetails{a.street, a.city, a.country, a.zip, a.state}));
      } else {
        out.details = sdk::ItemFieldDetails(std::optional<sdk::AddressFieldDetails>());
      }
      break;
    case FieldKind::kConcealed:
      out.field_type = sdk::ItemFieldType::kConcealed;
      out.value = text();
      break;
    case FieldKind::kCreditCardNumber:
      out.field_type = sdk::ItemFieldType::kCreditCardNumber;
      out.value = text();
      break;
    case FieldKind::kCreditCardType:
      out.field_type = sdk::ItemFieldType::kCreditCardType;
      out.value = text();
      break;
    case FieldKind::kDate:
      out.field_type = sdk::ItemFieldType::kDate;
      if (v.date) out.value = SecretString(date_text(v.date->seconds));
      break;
    case FieldKind::kMonthYear:
      out.field_type = sdk::ItemFieldType::kMonthYear;
      // A number too large for a four-digit year has no text form: empty.
      if (v.month_year)
        if (auto year = v.month_year->value.year())
          out.value = SecretString(
              field_format::format_month_year_slash(v.month_year->value.month(), *year));
      break;
    case FieldKind::kEmail:
      out.field_type = sdk::ItemFieldType::kEmail;
      out.value = text();
      break;
    case FieldKind::kGender:
    case FieldKind::kString:
      out.field_type = sdk::ItemFieldType::kText;
      out.value = text();
      break;
    case FieldKind::kMenu:
      out.field_type = sdk::ItemFieldType::kMenu;
      out.value = text();
      break;
    case FieldKind::kPhone:
      out.field_type = sdk::ItemFieldType::kPhone;
      out.value = text();
      break;
    case FieldKind::kReference:
      out.field_type = sdk::ItemFieldType::kReference;
      out.value = SecretString(v.reference.view());
      break;
    case FieldKind::kTotp:
      out.field_type = sdk::ItemFieldType::kTotp;
      out.value = text();
      out.details = sdk::ItemFieldDetails(otp_field_details_now(v.text.view()));
      break;
    case FieldKind::kUrl:
      out.field_type = sdk::ItemFieldType::kUrl;
      out.value = text();
      break;
    case FieldKind::kSshKey: {
      out.field_type = sdk::ItemFieldType::kSshKey;
      out.value = text();
      auto attributes = ssh_key_attributes_from_text(v.text.view());
      if (attributes) {
        out.details = sdk::ItemFieldDetails(std::optional(sdk::SshKeyAttributes{
            std::move(attributes->public_key), std::move(attributes->fingerprint),
            ssh_key_type_text(attributes->key_type)}));
      } else {
        out.details = sdk::ItemFieldDetails(std::optional<sdk::SshKeyAttributes>());
      }
      break;
    }
    default:
      return unsupported_sdk_field(f);
  }
  return out;
}

}  // namespace

sdk::ItemCategory sdk_category_from_model(const model_item::ModelItemCategory& category) {
  for (const CategoryPair& p : kCategories) {
    if (p.model == category.kind()) return p.sdk;
  }
  return C::kUnsupported;
}

model_item::ModelItemCategory model_category_from_sdk(sdk::ItemCategory category) {
  for (const CategoryPair& p : kCategories) {
    if (p.sdk == category) return model_item::ModelItemCategory(p.model);
  }
  return model_item::ModelItemCategory::unknown("unsupported");
}

Result<time::OffsetDateTime, sdk::SdkError> utc_date_time_from_unix_secs(std::int64_t secs) {
  auto t = time::utc_date_time_from_unix_secs(secs);
  if (!t) return Err(sdk::SdkError::internal("failed to convert to UTC"));
  return *t;
}

Result<sdk::FileAttributes, std::string> sdk_file_attributes_from_model(
    const model_item::DocumentAttributes& a) {
  if (!a.document_id) return Err(std::string("missing document ID"));
  if (a.unencrypted_size > std::numeric_limits<std::uint32_t>::max())
    return Err(std::string("failed to convert to u32"));
  return sdk::FileAttributes{a.file_name, *a.document_id,
                             static_cast<std::uint32_t>(a.unencrypted_size)};
}

std::string ssh_key_type_text(const model_item::SshKeyType& type) {
  if (type.kind() == model_item::SshKeyType::Kind::kEd25519) return "Ed25519";
  return "RSA, " + std::to_string(type.bits()) + "-bit";
}

Result<sdk::Item, sdk::SdkError> sdk_item_from_model_item(const model_item::ModelItem& item,
                                                          const SharedString& vault_id) {
  sdk::Item out;
  const auto& details = item.details;
  for (const model_item::Section& s : details.sections)
    out.sections.push_back(sdk::ItemSection{s.name, s.title});

  out.category = sdk_category_from_model(item.category);
  if (out.category == C::kLogin) {
    for (const model_item::LoginField& f : details.login_fields) {
      if (f.designation == "username") {
        out.fields.push_back(built_in_field("username", sdk::ItemFieldType::kText, f.value.view()));
      } else if (f.designation == "password") {
        out.fields.push_back(
            built_in_field("password", sdk::ItemFieldType::kConcealed, f.value.view()));
      }
    }
  } else if (out.category == C::kPassword) {
    out.fields.push_back(
        built_in_field("password", sdk::ItemFieldType::kConcealed,
                       details.password ? details.password->view() : std::string_view()));
  }

  for (const model_item::Section& s : details.sections) {
    for (const model_item::SectionField& f : s.fields) {
      if (f.value.kind == FieldKind::kFile) continue;
      out.fields.push_back(sdk_field_of(f, s.name));
    }
  }

  if (out.category == C::kLogin || out.category == C::kPassword) {
    for (const model_item::ItemUrl& u : model_item::item_websites(item.overview))
      out.websites.push_back(website_of(u));
  }

  if (details.document_attributes) {
    auto doc = sdk_file_attributes_from_model(*details.document_attributes);
    if (!doc) return Err(sdk::SdkError::internal(doc.error()));
    out.document = std::move(*doc);
  }

  for (const model_item::Section& s : details.sections) {
    for (const model_item::SectionField& f : s.fields) {
      if (f.value.kind != FieldKind::kFile || !f.value.file) continue;
      auto attributes = sdk_file_attributes_from_model(*f.value.file);
      if (!attributes) return Err(sdk::SdkError::internal(attributes.error()));
      out.files.push_back(sdk::ItemFile{std::move(*attributes), s.name, f.id});
    }
  }

  out.id = item.id;
  out.title = item.overview.title;
  out.vault_id = vault_id;
  if (details.notes_plain) out.notes = SecretString(details.notes_plain->view());
  out.tags = item.overview.tags;

  if (item.version > std::numeric_limits<std::uint32_t>::max())
    return Err(sdk::SdkError::internal("failed to convert item metadata version to u32"));
  out.version = static_cast<std::uint32_t>(item.version);

  auto created = utc_date_time_from_unix_secs(item.created_at);
  if (!created) return Err(std::move(created.error()));
  auto updated = utc_date_time_from_unix_secs(item.updated_at);
  if (!updated) return Err(std::move(updated.error()));
  out.created_at = *created;
  out.updated_at = *updated;
  return out;
}

Result<sdk::ItemOverview, sdk::SdkError> sdk_item_overview_from_model(
    ListedItemOverview&& overview) {
  sdk::ItemOverview out;
  out.category =
      sdk_category_from_model(model_item::parse_item_category_code(overview.category_code.view()));
  for (const model_item::ItemUrl& u : overview.websites) out.websites.push_back(website_of(u));
  switch (overview.state) {
    case model_item::ItemState::kActive:
      out.state = sdk::ItemState::kActive;
      break;
    case model_item::ItemState::kArchived:
      out.state = sdk::ItemState::kArchived;
      break;
    case model_item::ItemState::kDeleted:
      return Err(sdk::SdkError::internal("Cannot convert from Deleted item state"));
  }
  out.id = std::move(overview.id);
  out.title = std::move(overview.title);
  out.vault_id = std::move(overview.vault_id);
  out.tags = std::move(overview.tags);
  out.created_at = overview.created_at;
  out.updated_at = overview.updated_at;
  return out;
}

bool item_has_unsupported_fields(const model_item::ModelItem& item) {
  for (const model_item::Section& s : item.details.sections) {
    for (const model_item::SectionField& f : s.fields) {
      if (!is_supported_kind(f.value)) return true;
    }
  }
  for (const model_item::LoginField& f : item.details.login_fields) {
    if (!is_built_in_designation(f.designation)) return true;
  }
  return false;
}

}  // namespace qv::item_conversion

namespace qv::item_conversion {
namespace {

model_item::UrlMatchMode match_mode_of(sdk::AutofillBehavior b) {
  switch (b) {
    case sdk::AutofillBehavior::kAnywhereOnWebsite:
      return model_item::UrlMatchMode::kDefault;
    case sdk::AutofillBehavior::kExactDomain:
      return model_item::UrlMatchMode::kHost;
    case sdk::AutofillBehavior::kNever:
      return model_item::UrlMatchMode::kNever;
  }
  return model_item::UrlMatchMode::kDefault;
}

model_item::LoginField login_field(std::string_view id, std::string_view type,
                                   std::string_view value) {
  model_item::LoginField f;
  f.value = model_item::SecretText(value);
  f.id = std::string(id);
  f.name = std::string(id);
  f.type = std::string(type);
  f.designation = std::string(id);
  return f;
}

// The strength the overview records for the item's password: none when no
// rating could be made.
std::optional<std::uint8_t> strength_byte(std::string_view password) {
  const auto rating = password_strength::password_strength_of(password);
  if (!rating) return std::nullopt;
  const float r = std::clamp(*rating, 0.0f, 255.0f);
  return static_cast<std::uint8_t>(r);
}

}  // namespace

Result<model_item::ModelItem, sdk::SdkError> model_item_from_sdk_item(
    sdk::Item&& item, std::span<const model_item::DocumentAttributes> stored_files) {
  place_loose_fields(item.fields, item.sections, item.category);
  if (auto messages = validate_item_for_write(item); !messages.empty())
    return Err(sdk::SdkError::invalid_configuration(messages));

  model_item::ModelItem out;
  out.id = item.id;
  out.category = model_category_from_sdk(item.category);
  out.version = item.version;
  out.overview.title = std::move(item.title);
  out.overview.tags = std::move(item.tags);
  if (!item.notes.empty()) out.details.notes_plain = model_item::SecretText(item.notes.view());
  for (sdk::Website& w : item.websites)
    out.overview.urls.push_back(model_item::ItemUrl{
        std::move(w.url), std::move(w.label), match_mode_of(w.autofill_behavior), std::nullopt});

  if (item.document) {
    auto doc = document_attributes_from_sdk(*item.document, stored_files);
    if (!doc) return Err(std::move(doc.error()));
    out.details.document_attributes = std::move(*doc);
  }

  for (const sdk::ItemSection& s : item.sections) {
    auto section = sdk_section_to_model_section(s, item.fields, item.files, stored_files);
    if (!section) return Err(std::move(section.error()));
    out.details.sections.push_back(std::move(*section));
  }

  for (const sdk::ItemField& f : item.fields) {
    if (f.section_id) continue;
    const std::string_view value = f.value.view();
    if (f.id == "username" && item.category == sdk::ItemCategory::kLogin) {
      out.details.login_fields.push_back(login_field("username", "T", value));
    } else if (f.id == "password" && item.category == sdk::ItemCategory::kLogin) {
      out.details.login_fields.push_back(login_field("password", "P", value));
      out.overview.ps = strength_byte(value);
    } else if (f.id == "password" && item.category == sdk::ItemCategory::kPassword) {
      out.details.password = model_item::SecretText(value);
      out.overview.ps = strength_byte(value);
    }
  }
  return out;
}

std::vector<std::string> ensure_item_category_unchanged(const sdk::Item& stored,
                                                        const sdk::Item& submitted) {
  if (stored.category == submitted.category) return {};
  return {"can't update the item's category"};
}

}  // namespace qv::item_conversion
