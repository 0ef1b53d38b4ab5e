/*
 * Maps the item model's enumerations and packed values to plain numbers and texts, and builds a
 * few of its value types. The switches over enumerations list their cases without a default, so a
 * compiler that warns about unhandled enumerators points at the places where a new one must be
 * added. The functions share no state and can be called in any order.
 */
#include "qv/model_item/item.h"

#include <utility>

namespace qv::model_item {

std::uint64_t expiry_discrete_seconds(ExpiryDiscreteValue value) {
  switch (value) {
    case ExpiryDiscreteValue::kOneDay:
      return 86400;
    case ExpiryDiscreteValue::kOneWeek:
      return 604800;
    case ExpiryDiscreteValue::kTwoWeeks:
      return 1209600;
    // The month-based choices count 30 days to a month: 60 * 86400 = 5184000 here and 270 * 86400
    // = 23328000 for nine months.
    case ExpiryDiscreteValue::kTwoMonths:
      return 5184000;
    case ExpiryDiscreteValue::kNineMonths:
      return 23328000;
  }
  return 0;
}

std::optional<std::uint16_t> MonthYear::year() const {
  // The quotient has to fit 16 bits: 6553599 / 100 is 65535, while 6553600 / 100 would be 65536
  // and wrap to 0. A value of 202512 gives 2025.
  if (value >= 6'553'600) return std::nullopt;
  return static_cast<std::uint16_t>(value / 100);
}

SshKeyType SshKeyType::rsa(std::uint16_t bits) {
  switch (bits) {
    case 2048:
      return SshKeyType(Kind::kRsa2048, bits);
    case 3072:
      return SshKeyType(Kind::kRsa3072, bits);
    case 4096:
      return SshKeyType(Kind::kRsa4096, bits);
    // Another size is not refused: 1024 becomes kRsaOther, with 1024 passed on as its bits.
    default:
      return SshKeyType(Kind::kRsaOther, bits);
  }
}

std::string_view field_kind_text(FieldKind kind) {
  switch (kind) {
    case FieldKind::kAddress:
      return "address";
    case FieldKind::kConcealed:
    // Shares its text with kConcealed, as kCreditCardNumber does with kString, so the text alone
    // does not lead back to one kind.
    case FieldKind::kTotp:
      return "concealed";
    case FieldKind::kCreditCardNumber:
    case FieldKind::kString:
      return "string";
    case FieldKind::kCreditCardType:
      return "cctype";
    case FieldKind::kDate:
      return "date";
    case FieldKind::kMonthYear:
      return "monthYear";
    case FieldKind::kEmail:
      return "email";
    case FieldKind::kGender:
      return "gender";
    case FieldKind::kMenu:
      return "menu";
    case FieldKind::kPhone:
      return "phone";
    case FieldKind::kReference:
      return "reference";
    case FieldKind::kFormattedText:
      return "formattedText";
    case FieldKind::kUrl:
      return "URL";
    case FieldKind::kFile:
      return "file";
    case FieldKind::kSsoLogin:
      return "ssoLogin";
    case FieldKind::kSshKey:
      return "sshKey";
    case FieldKind::kManagedApplication:
      return "managedApplication";
    case FieldKind::kUnknown:
      return "";
  }
  return "";
}

bool is_text_kind(FieldKind kind) {
  switch (kind) {
    case FieldKind::kConcealed:
    case FieldKind::kCreditCardNumber:
    case FieldKind::kCreditCardType:
    case FieldKind::kEmail:
    case FieldKind::kGender:
    case FieldKind::kMenu:
    case FieldKind::kPhone:
    case FieldKind::kString:
    case FieldKind::kTotp:
    case FieldKind::kUrl:
    case FieldKind::kSshKey:
      return true;
    case FieldKind::kAddress:
    case FieldKind::kDate:
    case FieldKind::kMonthYear:
    case FieldKind::kReference:
    case FieldKind::kFormattedText:
    case FieldKind::kFile:
    case FieldKind::kSsoLogin:
    case FieldKind::kManagedApplication:
    case FieldKind::kUnknown:
      return false;
  }
  return false;
}

// The kind is stored as given, without asking is_text_kind(), so the caller has to pass one that
// fits a text.
SectionFieldValue SectionFieldValue::of_text(FieldKind kind, std::string_view text) {
  SectionFieldValue v;
  v.kind = kind;
  v.text = SecretText(text);
  return v;
}

Section Section::make(std::string name, std::string title) {
  Section s;
  s.name = std::move(name);
  s.title = std::move(title);
  return s;
}

}  // namespace qv::model_item
