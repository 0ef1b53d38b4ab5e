// File: qv/model_item/category.h
//
// The category of an item, kept on the account server as a three-character
// code ("templateUuid" of the item record).
//
//   auto c = qv::model_item::parse_item_category_code("001");  // Login
//   qv::SharedString code = qv::model_item::item_category_code_text(c);  // "001"
//   auto u = qv::model_item::parse_item_category_code("0001");  // Unknown("0001")
//
// Parsing never fails and parsing then taking the code text gives back the
// exact text, for every input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "qv/shared_string.h"

namespace qv::model_item {

class ModelItemCategory {
 public:
  // The declaration order is the variants' order, not the codes' order.
  enum class Kind : std::uint8_t {
    kLogin,                 // 001
    kSecureNote,            // 003
    kCreditCard,            // 002
    kCryptoWallet,          // 115
    kIdentity,              // 004
    kPassword,              // 005
    kDocument,              // 006
    kApiCredentials,        // 112
    kBankAccount,           // 101
    kDatabase,              // 102
    kDriverLicense,         // 103
    kEmail,                 // 111
    kMedicalRecord,         // 113
    kMembership,            // 105
    kOutdoorLicense,        // 104
    kPassport,              // 106
    kCodeZeroDollars,       // 0$$
    kRewards,               // 107
    kRouter,                // 109
    kServer,                // 110
    kSshKey,                // 114
    kCode116,               // 116
    kSocialSecurityNumber,  // 108
    kSoftwareLicense,       // 100
    kCode099,               // 099
    kCode900,               // 900
    kCode909,               // 909
    kPerson,                // 910
    kCode914,               // 914
    kCode912,               // 912
    kCode913,               // 913
    kUnknown,               // any other text, kept
  };

  ModelItemCategory() = default;
  explicit ModelItemCategory(Kind kind) : kind_(kind) {}
  static ModelItemCategory unknown(std::string code) {
    ModelItemCategory c(Kind::kUnknown);
    c.unknown_code_ = std::move(code);
    return c;
  }

  Kind kind() const { return kind_; }
  // The code text held by kUnknown (empty for the named variants).
  const std::string& unknown_code() const { return unknown_code_; }

  friend bool operator==(const ModelItemCategory&, const ModelItemCategory&) = default;

 private:
  Kind kind_ = Kind::kLogin;
  std::string unknown_code_;
};

ModelItemCategory parse_item_category_code(std::string_view code);
ModelItemCategory parse_item_category_code(std::string&& code);
inline ModelItemCategory parse_item_category_code(const char* code) {
  return parse_item_category_code(std::string_view(code));
}
// A static text for each named variant; a new shared text (or the static
// empty one) for kUnknown.
SharedString item_category_code_text(const ModelItemCategory& category);

}  // namespace qv::model_item
