#include "qv/sdk/secret_reference.h"

#include <vector>

namespace qv::sdk {

std::string_view to_text(SecretReferenceSyntaxError error) {
  switch (error) {
    case SecretReferenceSyntaxError::kNotPrefixed:
      return "secret reference is not prefixed with \"qv://\"";
    case SecretReferenceSyntaxError::kInvalidFormat:
      return "secret reference has invalid format - must be "
             "\"qv://<vault>/<item>/[section/]field[?attribute=<attribute-value>]\"";
    case SecretReferenceSyntaxError::kInvalidQueryParameterKey:
      return "secret reference has invalid query parameter key";
    case SecretReferenceSyntaxError::kInvalidQueryParameterValue:
      return "secret reference has invalid query parameter value}";
    case SecretReferenceSyntaxError::kInvalidCharacter:
      return "invalid character in secret reference: secret references must only contain "
             "alphanumeric, _, . or - characters";
  }
  return "secret reference has invalid format";
}

namespace {

// Every byte of a non-ASCII character is outside the set, so checking bytes
// gives the same answer as checking characters.
bool allowed(std::string_view s) {
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '.' || c == '_' || c == ' ';
    if (!ok) return false;
  }
  return true;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(sep, start);
    if (at == std::string_view::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, at - start));
    start = at + 1;
  }
}

}  // namespace

Result<SecretReference, SecretReferenceSyntaxError> SecretReference::parse(std::string_view text) {
  using E = SecretReferenceSyntaxError;
  if (text.size() < 5 || text.substr(0, 5) != "qv://") return Err(E::kNotPrefixed);
  const auto pieces = split(text.substr(5), '?');
  if (pieces.size() > 2) return Err(E::kInvalidCharacter);
  SecretReference ref;
  if (pieces.size() == 2) {
    const auto kv = split(pieces[1], '=');
    for (auto piece : kv)
      if (!allowed(piece)) return Err(E::kInvalidFormat);
    if (kv.size() != 2) return Err(E::kInvalidFormat);
    if (kv[0] == "attribute") {
      if (kv[1] != "totp" && kv[1] != "otp") return Err(E::kInvalidQueryParameterValue);
      ref.attribute = SecretReferenceAttribute::kTotp;
    } else if (kv[0] == "ssh-format") {
      if (kv[1] != "openssh") return Err(E::kInvalidQueryParameterValue);
      ref.attribute = SecretReferenceAttribute::kOpenSshFormat;
    } else {
      return Err(E::kInvalidQueryParameterKey);
    }
  }
  const auto segments = split(pieces[0], '/');
  for (auto seg : segments)
    if (!allowed(seg)) return Err(E::kInvalidCharacter);
  if (segments.size() != 3 && segments.size() != 4) return Err(E::kInvalidFormat);
  ref.vault = std::string(segments[0]);
  ref.item = std::string(segments[1]);
  if (segments.size() == 4) ref.section = std::string(segments[2]);
  ref.field = std::string(segments.back());
  return ref;
}

Status<SecretReferenceSyntaxError> validate_secret_reference(std::string_view text) {
  QV_TRY(SecretReference::parse(text));
  return {};
}

}  // namespace qv::sdk
