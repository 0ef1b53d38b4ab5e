// The attribute of a reference: a one-time-password code, or an SSH key
// written as OpenSSH text.
#include "qv/crypto/symmetric_key.h"
#include "qv/secret_resolution/resolve.h"
#include "qv/ssh/ssh_keys.h"
#include "qv/totp/totp.h"

#include <optional>

namespace qv::secret_resolution {

namespace {

using secret_reference::ResolveErrorKind;
using E = SecretReferenceResolveError;

// The candidate's kind is tested first because section_field is null for login fields; the &&
// keeps it from being read then. The SSH kinds, such as a public key, do set the pointer but still
// give false.
bool is_section_field_of(const FieldCandidate& c, model_item::FieldKind kind) {
  return c.kind == FieldCandidate::Kind::kSectionField && c.section_field->value.kind == kind;
}

// The first four bytes of SHA-256(item id), big-endian: the same key of the
// same item always gives the same text.
std::uint32_t check_integer(std::string_view item_id) {
  // A digest starting 01 02 03 04 gives 0x01020304. Each byte is widened before its shift, since a
  // plain byte would become a signed int and 0x80 or more would reach the sign bit.
  const auto digest = crypto::sha256_digest(crypto::as_bytes(item_id));
  return (std::uint32_t{digest[0]} << 24) | (std::uint32_t{digest[1]} << 16) |
         (std::uint32_t{digest[2]} << 8) | std::uint32_t{digest[3]};
}

}  // namespace

// Works on the candidate's own text and fetches nothing. The time matters only to the one-time
// password, the item id only to the OpenSSH form.
Result<SecretString, SecretReferenceResolveError> apply_secret_reference_attribute(
    SecretReferenceAttribute attribute, const FieldCandidate& candidate, std::string_view item_id,
    std::uint64_t now_secs) {
  switch (attribute) {
    case SecretReferenceAttribute::kTotp: {
      if (!is_section_field_of(candidate, model_item::FieldKind::kTotp))
        return Err(E::of(ResolveErrorKind::kTotpOnNonTotpField));
      auto code = totp::totp_code_at(candidate.section_field->value.text.view(), now_secs);
      if (!code) return Err(E::totp(code.error()));
      return SecretString(code->code);
    }
    case SecretReferenceAttribute::kOpenSshFormat: {
      if (!is_section_field_of(candidate, model_item::FieldKind::kSshKey))
        return Err(E::of(ResolveErrorKind::kSshFormatOnNonKeyField));
      // The OpenSSH private key format holds this number twice and usually fills it at random;
      // taking it from the item id keeps the output repeatable.
      const std::uint32_t check = check_integer(item_id);
      auto key =
          ssh::ssh_private_key_parse_pem(candidate.section_field->value.text.view(), std::nullopt);
      if (!key) return Err(E::of(ResolveErrorKind::kPrivateKeyParse));
      auto text = ssh::ssh_private_key_to_openssh_text(*key, std::nullopt, true, check);
      if (!text) return Err(E::of(ResolveErrorKind::kOpenSshFormat));
      return std::move(*text);
    }
  }
  // Both enumerators return above, so only a value outside the enum gets here.
  return Err(E::of(ResolveErrorKind::kOther, "unknown secret reference attribute"));
}

}  // namespace qv::secret_resolution
