#include "qv/secret_reference/secret_reference.h"

#include <array>

namespace qv::secret_reference {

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
constexpr std::array<bool, 256> kAllowed = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c)
    t[static_cast<size_t>(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == ' ';
  return t;
}();

// The pieces of `s` between separators; more than the pieces that matter
// are only counted.
struct Pieces {
  static constexpr size_t kKept = 5;
  std::array<std::string_view, kKept> kept;
  size_t count = 0;
  std::string_view operator[](size_t i) const { return kept[i]; }
  size_t size() const { return count; }
};

Pieces split(std::string_view s, char sep) {
  Pieces out;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(sep, start);
    std::string_view piece =
        s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
    if (out.count < Pieces::kKept) out.kept[out.count] = piece;
    ++out.count;
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

// Every piece, also past the kept ones, must hold allowed characters only.
bool all_allowed(std::string_view s, char sep) {
  for (char c : s)
    if (c != sep && !kAllowed[static_cast<unsigned char>(c)]) return false;
  return true;
}

// A reference's parts as views of its text: validation needs no copies.
struct Parts {
  std::string_view vault;
  std::string_view item;
  std::optional<std::string_view> section;
  std::string_view field;
  std::optional<SecretReferenceAttribute> attribute;
};

Result<Parts, SecretReferenceSyntaxError> parse_parts(std::string_view text) {
  using E = SecretReferenceSyntaxError;
  if (text.size() < 5 || text.substr(0, 5) != "qv://") return Err(E::kNotPrefixed);
  const auto pieces = split(text.substr(5), '?');
  if (pieces.size() > 2) return Err(E::kInvalidCharacter);
  Parts ref;
  if (pieces.size() == 2) {
    const auto kv = split(pieces[1], '=');
    if (!all_allowed(pieces[1], '=')) return Err(E::kInvalidFormat);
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
  if (!all_allowed(pieces[0], '/')) return Err(E::kInvalidCharacter);
  if (segments.size() != 3 && segments.size() != 4) return Err(E::kInvalidFormat);
  ref.vault = segments[0];
  ref.item = segments[1];
  if (segments.size() == 4) ref.section = segments[2];
  ref.field = segments[segments.size() - 1];
  return ref;
}

}  // namespace

Result<SecretReference, SecretReferenceSyntaxError> SecretReference::parse(std::string_view text) {
  QV_ASSIGN_OR_RETURN(const Parts parts, parse_parts(text));
  SecretReference ref;
  ref.vault = std::string(parts.vault);
  ref.item = std::string(parts.item);
  if (parts.section) ref.section = std::string(*parts.section);
  ref.field = std::string(parts.field);
  ref.attribute = parts.attribute;
  return ref;
}

Status<SecretReferenceSyntaxError> validate_secret_reference(std::string_view text) {
  QV_TRY(parse_parts(text));
  return {};
}

}  // namespace qv::secret_reference
