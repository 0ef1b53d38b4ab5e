/*
 * Turns a text token into a symmetric key together with the host and account it belongs to. The
 * text goes through fixed stages: prefix, base64, JSON, version, key type, hex, resource path, and
 * finally the key itself. The first stage that fails decides the error kind, and no partial result
 * is returned.
 */
#include "qv/service_account/customer_managed_secret.h"

#include <vector>

#include "qv/encoding/encoding.h"
#include "qv/json/json.h"
#include "qv/secret.h"

namespace qv::service_account {

namespace {

// Refuses dot segments and separators, so an accepted segment stays a single path step. The loop
// variable is unsigned because bytes from 0x80 up could be negative as plain char and be caught by
// the c <= ' ' test.
bool plain_segment(std::string_view s) {
  if (s.empty() || s == "." || s == "..") return false;
  for (unsigned char c : s)
    if (c == '/' || c == '?' || c == '#' || c == '\\' || c <= ' ' || c == 0x7f) return false;
  return true;
}

std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(sep, start);
    // Empty pieces are kept, so a trailing slash changes the count: "h/accounts/a/keys/k/" gives
    // six parts.
    out.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

CustomerManagedSecretError fail(CustomerManagedSecretErrorKind kind) {
  return CustomerManagedSecretError{kind, 0, {}};
}

}  // namespace

const json::Record<RawPayload>& RawPayload::json() {
  static const auto r = json::Record<RawPayload>("RawPayload")
                            .field("ver", &RawPayload::ver)
                            .field("typ", &RawPayload::typ)
                            .field("key", &RawPayload::key)
                            .field("path", &RawPayload::path);
  return r;
}

json::Result<RawPayload> read_raw_payload(std::string_view text) {
  return json::from_json<RawPayload>(text);
}

Result<CustomerManagedSecret, CustomerManagedSecretError> parse_customer_managed_secret(
    std::string_view text) {
  using K = CustomerManagedSecretErrorKind;
  if (!text.starts_with(kTokenPrefix)) return Err(fail(K::kMissingPrefix));
  const std::string_view payload = text.substr(kTokenPrefix.size());
  // Padding is refused before decoding, so only the unpadded form gets through.
  if (payload.find('=') != std::string_view::npos) return Err(fail(K::kBase64));
  auto decoded = encoding::base64_decode_secret(payload);
  if (!decoded) return Err(fail(K::kBase64));
  RawPayload parsed;
  {
    auto read = read_raw_payload(decoded->view());
    if (!read) return Err(fail(K::kJson));
    parsed = std::move(*read);
  }
  // This error also carries the version that was found.
  if (parsed.ver != kCustomerManagedSecretVersion)
    return Err(CustomerManagedSecretError{K::kUnsupportedVersion, parsed.ver, {}});
  if (parsed.typ != kCustomerManagedKeyType) return Err(fail(K::kUnsupportedKeyType));
  auto raw = encoding::hex_decode_secret(parsed.key.view());
  if (!raw) return Err(fail(K::kKeyHex));

  // "//host/accounts/<account>/keys/<key id>"
  const std::string_view path = parsed.path;
  const auto malformed = [&] {
    return CustomerManagedSecretError{K::kMalformedResourcePath, 0, std::string(path)};
  };
  if (!path.starts_with("//")) return Err(malformed());
  const auto parts = split(path.substr(2), '/');
  // The count is tested first because the indexing after it needs five parts.
  if (parts.size() != 5 || parts[1] != "accounts" || parts[3] != "keys" ||
      !plain_segment(parts[0]) || !plain_segment(parts[2]) || !plain_segment(parts[4]))
    return Err(malformed());

  auto key = crypto::SymmetricKey::from_raw(crypto::JwkAlg::kA256Gcm,
                                            crypto::Kid::from_str(parts[4]), raw->bytes());
  if (!key) return Err(fail(K::kAesKey));
  return CustomerManagedSecret{std::move(*key), std::string(parts[0]), std::string(parts[2])};
}

}  // namespace qv::service_account
