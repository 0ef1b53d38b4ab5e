/*
 * Converts between SDK items and the model's sections, fields and values, and holds small helpers
 * for vault access, batch errors, ID characters and file entries. A section is built by running
 * the whole field list through sdk_field_to_model_field, which picks out the fields of that
 * section, and then adding its files. Text that needs parsing is handed to the rules in
 * field_rules.h, and the first failure ends the conversion.
 */
#include "qv/item_conversion/conversion_helpers.h"

#include "qv/item_conversion/field_rules.h"
#include "qv/item_conversion/file_records.h"
#include "qv/model_item/utilities.h"
#include "qv/text.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <limits>

namespace qv::item_conversion {
namespace {

using model_item::FieldKind;
using model_item::SectionFieldValue;

// Credit-card numbers and one-time passwords are recognised by the model
// from their id's prefix, so the id must carry it.
std::string prefixed_id(std::string_view id, std::string_view prefix) {
  // With the prefix "TOTP", an empty id becomes "TOTP", "abc" becomes "TOTP_abc" and "TOTP_abc"
  // stays as it is, so converting an id again does not stack prefixes.
  if (id.empty()) return std::string(prefix);
  if (id.starts_with(prefix)) return std::string(id);
  std::string out(prefix);
  out += '_';
  out += id;
  return out;
}

SectionFieldValue text_value(FieldKind kind, const sdk::ItemField& field) {
  return SectionFieldValue::of_text(kind, field.value.view());
}

// Most types keep their text unchanged under the matching kind. Month-year, date, address and SSH
// key are parsed or checked here, and their failures come back as SDK errors instead of a
// half-filled value.
Result<SectionFieldValue, sdk::SdkError> field_value(const sdk::ItemField& field) {
  const std::string_view text = field.value.view();
  switch (field.field_type) {
    case sdk::ItemFieldType::kText:
      return text_value(FieldKind::kString, field);
    case sdk::ItemFieldType::kConcealed:
      return text_value(FieldKind::kConcealed, field);
    case sdk::ItemFieldType::kCreditCardType:
      return text_value(FieldKind::kCreditCardType, field);
    case sdk::ItemFieldType::kCreditCardNumber:
      return text_value(FieldKind::kCreditCardNumber, field);
    case sdk::ItemFieldType::kPhone:
      return text_value(FieldKind::kPhone, field);
    case sdk::ItemFieldType::kUrl:
      return text_value(FieldKind::kUrl, field);
    case sdk::ItemFieldType::kTotp:
      return text_value(FieldKind::kTotp, field);
    case sdk::ItemFieldType::kEmail:
      return text_value(FieldKind::kEmail, field);
    case sdk::ItemFieldType::kMenu:
      return text_value(FieldKind::kMenu, field);
    case sdk::ItemFieldType::kReference: {
      SectionFieldValue v;
      v.kind = FieldKind::kReference;
      v.reference = text.empty() ? SharedString() : SharedString::copy_of(text);
      return v;
    }
    // The key text is parsed before the value is built, so a value of this kind leaves here with
    // both its text and the attributes derived from it.
    case sdk::ItemFieldType::kSshKey: {
      auto attributes = ssh_key_attributes_from_text(text);
      if (!attributes) return Err(std::move(attributes.error()));
      SectionFieldValue v = text_value(FieldKind::kSshKey, field);
      v.ssh_key = std::move(*attributes);
      return v;
    }
    // Two layers are unwrapped: the Result says whether the text was valid, the optional inside it
    // whether there was a text. Empty input thus gives a kMonthYear value with no month_year, not
    // an error. Dates below work the same way.
    case sdk::ItemFieldType::kMonthYear: {
      auto month_year = parse_month_year_value(text);
      if (!month_year) return Err(sdk::SdkError::invalid_configuration({month_year.error()}));
      SectionFieldValue v;
      v.kind = FieldKind::kMonthYear;
      if (*month_year) v.month_year = model_item::MonthYearValue{**month_year, std::nullopt};
      return v;
    }
    // The address parts come from the field's details; of the text, only whether it is empty
    // matters.
    case sdk::ItemFieldType::kAddress: {
      auto address = address_from_field_details(text.empty(), field.details);
      if (!address) return Err(sdk::SdkError::invalid_configuration({address.error()}));
      SectionFieldValue v;
      v.kind = FieldKind::kAddress;
      v.address = std::move(*address);
      return v;
    }
    case sdk::ItemFieldType::kDate: {
      auto date = parse_date_value(text);
      if (!date) return Err(sdk::SdkError::invalid_configuration({date.error()}));
      SectionFieldValue v;
      v.kind = FieldKind::kDate;
      if (*date) v.date = model_item::DateValue{**date, std::nullopt};
      return v;
    }
    case sdk::ItemFieldType::kUnsupported: {
      SectionFieldValue v;
      v.kind = FieldKind::kUnknown;
      return v;
    }
  }
  // Reached only when field_type holds a number outside the cases above, since each of them
  // returns.
  SectionFieldValue v;
  v.kind = FieldKind::kUnknown;
  return v;
}

// ASCII is decided by the first three checks and the rest by Unicode properties. 'é' passes as
// alphabetic and '½' as a number, while '@' and an emoji such as U+1F600 are refused.
bool is_allowed_character(char32_t c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  if (c == ' ' || c == '-' || c == '.' || c == '_') return true;
  // ASCII letters, digits and the four allowed marks have already returned, so what is left below
  // 0x80 is other punctuation and control characters.
  if (c < 0x80) return false;
  const auto cp = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
  switch (u_charType(cp)) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

// Does no validation: the caller must pass a length from utf8_sequence_length, so that the bytes
// up to i + len - 1 exist. For 'é', bytes C3 A9, the result is (0x03 << 6) | 0x29 = 0xE9.
char32_t decode_utf8(std::string_view s, std::size_t i, std::size_t len) {
  const auto b = [&](std::size_t k) {
    return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]));
  };
  switch (len) {
    case 1:
      return b(0);
    case 2:
      return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3:
      return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default:
      return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

}  // namespace

// An empty optional means the field has no section or belongs to another one, which is not an
// error. This lets the caller offer the full field list for each section.
Result<std::optional<model_item::SectionField>, sdk::SdkError> sdk_field_to_model_field(
    const sdk::ItemField& field, std::string_view section_id) {
  if (!field.section_id || *field.section_id != section_id)
    return std::optional<model_item::SectionField>();
  std::string id;
  switch (field.field_type) {
    case sdk::ItemFieldType::kCreditCardNumber:
      id = prefixed_id(field.id, "ccnum");
      break;
    case sdk::ItemFieldType::kTotp:
      id = prefixed_id(field.id, "TOTP");
      break;
    default:
      id = field.id;
      break;
  }
  // Runs after the section check, so a malformed field of another section does not fail this one.
  auto value = field_value(field);
  if (!value) return Err(std::move(value.error()));
  model_item::SectionField out = model_item::model_item_field_new(id, field.title, *value);
  // SSH key fields are marked guarded here, whatever the SDK field says.
  if (field.field_type == sdk::ItemFieldType::kSshKey) out.guarded = true;
  return std::optional<model_item::SectionField>(std::move(out));
}

Result<model_item::Section, sdk::SdkError> sdk_section_to_model_section(
    const sdk::ItemSection& section, const std::vector<sdk::ItemField>& fields,
    const std::vector<sdk::ItemFile>& files,
    std::span<const model_item::DocumentAttributes> stored_files) {
  // Files are converted first but held back, because they are appended after the ordinary fields.
  // A bad file is therefore reported before a bad field.
  std::vector<model_item::SectionField> file_fields;
  for (const sdk::ItemFile& file : files) {
    if (file.section_id != section.id) continue;
    auto record = document_attributes_from_sdk(file.attributes, stored_files);
    if (!record) return Err(std::move(record.error()));
    SectionFieldValue v;
    v.kind = FieldKind::kFile;
    v.file = std::move(*record);
    file_fields.push_back(model_item::model_item_field_new(file.field_id, "", v));
  }
  model_item::Section out = model_item::Section::make(section.id, section.title);
  for (const sdk::ItemField& field : fields) {
    auto converted = sdk_field_to_model_field(field, section.id);
    if (!converted) return Err(std::move(converted.error()));
    // The outer check handled errors; this one drops fields that belong elsewhere.
    if (*converted) out.fields.push_back(std::move(**converted));
  }
  for (auto& f : file_fields) out.fields.push_back(std::move(f));
  return out;
}

Result<sdk::VaultAccess, sdk::SdkError> vault_access_from_record(const VaultAccessRecord& record) {
  // Checked before anything is filled in, so the narrowing cast of the permissions below cannot
  // drop high bits.
  if (record.acl > std::numeric_limits<std::uint32_t>::max())
    return Err(sdk::SdkError::internal("u64 value exceeds u32::MAX"));
  sdk::VaultAccess out;
  out.vault_uuid = std::string(record.vault_uuid.view());
  out.accessor_uuid = std::string(record.accessor_uuid.view());
  switch (record.accessor_type) {
    case AccessorType::kGroup:
      out.accessor_type = sdk::VaultAccessorType::kGroup;
      break;
    case AccessorType::kUser:
      out.accessor_type = sdk::VaultAccessorType::kUser;
      break;
    case AccessorType::kBroker:
      out.accessor_type = sdk::VaultAccessorType::kBroker;
      break;
  }
  out.permissions = static_cast<std::uint32_t>(record.acl);
  return out;
}

// Failures with an SDK type of their own are returned without a message. The others share
// kInternal and are told apart by their text.
sdk::ItemBatchError item_batch_error_to_sdk(ItemFailureKind kind) {
  using T = sdk::ItemBatchErrorType;
  switch (kind) {
    case ItemFailureKind::kInactiveSession:
      return sdk::ItemBatchError::make(T::kInternal, "operation failed due to inactive session");
    case ItemFailureKind::kBadRequest:
      return sdk::ItemBatchError::make(T::kInternal, "bad request sent to the server");
    case ItemFailureKind::kPermissionDenied:
      return sdk::ItemBatchError::make(T::kItemStatusPermissionError);
    case ItemFailureKind::kInternalServerError:
      return sdk::ItemBatchError::make(T::kInternal, "internal server error");
    case ItemFailureKind::kIncorrectItemVersion:
      return sdk::ItemBatchError::make(T::kItemStatusIncorrectItemVersion);
    case ItemFailureKind::kFileNotFound:
      return sdk::ItemBatchError::make(T::kItemStatusFileNotFound);
    case ItemFailureKind::kItemTooBig:
      return sdk::ItemBatchError::make(T::kItemStatusTooBig);
    case ItemFailureKind::kOther:
      break;
  }
  // Serves kOther and also a value outside the listed kinds.
  return sdk::ItemBatchError::make(T::kInternal, "an unknown error occurred");
}

// Goes through the text one UTF-8 sequence at a time. Empty text passes, so a caller that needs a
// non-empty ID has to check that itself.
bool id_has_only_allowed_characters(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t len = utf8_sequence_length(text, i);
    // A zero length would also keep i from advancing, so returning here is what guarantees that
    // the loop ends.
    if (len == 0) return false;
    if (!is_allowed_character(decode_utf8(text, i, len))) return false;
    i += len;
  }
  return true;
}

ItemFileEntry item_file_entry(const sdk::ItemFile& file) {
  return ItemFileEntry{file.attributes.name, file.attributes.id, file.attributes.size,
                       file.section_id, file.field_id};
}

// Orders by the text of the file ID alone; name, size and section play no part.
bool file_entry_less(const ItemFileEntry& a, const ItemFileEntry& b) {
  return a.file_id.view() < b.file_id.view();
}

// The stable sort keeps entries with equal file IDs in their incoming order, so the result is
// repeatable for the same input.
void sort_file_entries(std::vector<ItemFileEntry>& entries) {
  std::stable_sort(entries.begin(), entries.end(), file_entry_less);
}

}  // namespace qv::item_conversion
