// File: qv/secret_reference/secret_reference.h
//
// Secret references: "qv://<vault>/<item>/[section/]<field>[?key=value]",
// parsed purely textually (no case change, no unescaping).
//
//   auto ref = qv::secret_reference::SecretReference::parse("qv://Private/Bank Login/password");
//   ref->vault;  // "Private"
//   auto ok = qv::secret_reference::validate_secret_reference("qv://v/i");  // kInvalidFormat
//
// Segments and query pieces may hold ASCII letters, digits, "-", ".", "_" and
// the blank only.
#pragma once

#include "qv/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::secret_reference {

enum class SecretReferenceSyntaxError : uint8_t {
  kNotPrefixed = 0,
  kInvalidFormat = 1,
  kInvalidQueryParameterKey = 2,
  kInvalidQueryParameterValue = 3,
  kInvalidCharacter = 4,
};
std::string_view to_text(SecretReferenceSyntaxError error);

enum class SecretReferenceAttribute : uint8_t { kTotp, kOpenSshFormat };

struct SecretReference {
  std::string vault;
  std::string item;
  std::optional<std::string> section;
  std::string field;
  std::optional<SecretReferenceAttribute> attribute;

  static Result<SecretReference, SecretReferenceSyntaxError> parse(std::string_view text);
  friend bool operator==(const SecretReference&, const SecretReference&) = default;
};

// Parses and drops the record.
Status<SecretReferenceSyntaxError> validate_secret_reference(std::string_view text);

}  // namespace qv::secret_reference
