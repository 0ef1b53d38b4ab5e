/*
 * Builds the exact bytes a release signs, compares the enclave's declared trust roots with the
 * configured ones, and turns a signature bundle's JSON into decoded fields and revocation
 * addresses. Parsing runs one way: SignatureBundle::from_json decodes the base64 fields, and
 * collect_revocation_urls then reads the certificates it gathered. Bundle failures pass through
 * fail, which records the place of the refusal. The functions share no mutable state, so they need
 * no call order beyond having a ServiceId from parse before writing a statement.
 */
#include "qv/release_signing/release_signing.h"

#include <algorithm>
#include <utility>

#include "qv/crypto/internal/primitives.h"
#include "qv/encoding/encoding.h"
#include "qv/json/writer.h"
#include "qv/x509/x509.h"

namespace qv::release_signing {

using Kind = ReleaseVerificationErrorKind;
namespace prim = qv::crypto::internal;

std::string_view to_text(ReleaseVerificationErrorKind kind) {
  switch (kind) {
    case Kind::kBundleParsingError:
      return "BundleParsingError";
    case Kind::kRevocationParsingError:
      return "RevocationParsingError";
    case Kind::kBundleVerificationError:
      return "BundleVerificationError";
    case Kind::kUnknownError:
      return "UnknownError";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new kind lacks its text.
  return "";
}

// As a default argument, the location is taken where here is called, so a wrapper must pass its
// own on. The stored file name is a view, which stays valid because source_location names have
// static storage.
ReleaseVerificationError ReleaseVerificationError::here(ReleaseVerificationErrorKind kind,
                                                        std::string detail,
                                                        std::source_location where) {
  ReleaseVerificationError e;
  e.kind_ = kind;
  e.detail_ = std::move(detail);
  e.file_ = where.file_name();
  e.line_ = where.line();
  return e;
}

std::string ReleaseVerificationError::to_string() const {
  std::string out(to_text(kind_));
  // Other kinds leave their detail out of the text, though detail() still returns it. An empty
  // detail gives "BundleVerificationError()".
  if (kind_ == Kind::kBundleVerificationError) out += "(" + detail_ + ")";
  return out;
}

namespace {

// Takes the location as its own default argument and hands it on; without that, every error would
// carry the line of the return below instead of the line that refused.
tl::unexpected<ReleaseVerificationError> fail(
    Kind kind, std::string detail = {},
    std::source_location where = std::source_location::current()) {
  return tl::make_unexpected(ReleaseVerificationError::here(kind, std::move(detail), where));
}

// The standard alphabet is tried first, then the URL one. The two differ only in "+/" against
// "-_", so a text that mixes the pairs fits neither alphabet.
std::optional<Bytes> decode_proto_bytes(std::string_view text) {
  if (auto b = encoding::base64_decode(text)) return std::move(*b);
  if (auto b = encoding::base64url_decode(text)) return std::move(*b);
  return std::nullopt;
}

// Null both for a missing key and for a value that is not an object, so callers can look up nested
// members without checking the parent first.
const json::Value* member(const json::Value& v, std::string_view key) {
  return v.is_object() ? v.find(key) : nullptr;
}

std::optional<Bytes> bytes_member(const json::Value& v, std::string_view key) {
  const json::Value* m = member(v, key);
  if (m == nullptr || !m->is_string()) return std::nullopt;
  return decode_proto_bytes(m->as_string());
}

// Absent and wrongly typed members both become an empty string, so this suits only fields whose
// absence is not an error here.
std::string string_member(const json::Value& v, std::string_view key) {
  const json::Value* m = member(v, key);
  return m && m->is_string() ? std::string(m->as_string()) : std::string();
}

}  // namespace

Result<ServiceId, std::string> ServiceId::parse(std::string_view text) {
  if (text.empty()) return tl::make_unexpected(std::string("Service id is empty"));
  // True while a word still needs its first character: at the start and after each "-". One flag
  // thus refuses a leading, a doubled and a trailing "-": in "a--b" the second "-" meets it set,
  // and "a-" ends with it set.
  bool word_start = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '-') {
      if (word_start)
        return tl::make_unexpected(std::string("Service id is not a valid kebab-case string"));
      word_start = true;
      continue;
    }
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
      return tl::make_unexpected(std::string("Service id is not a valid kebab-case string"));
    word_start = false;
  }
  if (word_start)
    return tl::make_unexpected(std::string("Service id is not a valid kebab-case string"));
  ServiceId id;
  id.text_ = std::string(text);
  return id;
}

// The result is digested, so key order, spacing and hex case are part of the contract: any change
// gives another digest. Key ring ids keep the caller's order, and an empty list is still written
// as []. Each 48-byte PCR becomes 96 hex digits.
Bytes write_service_identity(const std::vector<std::string>& key_ring_ids,
                             const Measurements& measurements, const ServiceId& service_id) {
  std::string out;
  out.reserve(128);
  json::Writer w(out);
  w.begin_object();
  w.key("keyRingIds");
  w.begin_array();
  for (const std::string& id : key_ring_ids) w.string(id);
  w.end_array();
  w.key("measurements");
  w.begin_object();
  w.key("pcr0");
  w.string(encoding::hex_encode_lower(measurements.pcr0));
  w.key("pcr1");
  w.string(encoding::hex_encode_lower(measurements.pcr1));
  w.key("pcr2");
  w.string(encoding::hex_encode_lower(measurements.pcr2));
  w.end_object();
  w.key("serviceId");
  w.string(service_id.text());
  w.end_object();
  return Bytes(out.begin(), out.end());
}

std::string fingerprint_hex(std::string_view algorithm, std::span<const std::uint8_t> der) {
  if (algorithm == "SHA-256") return encoding::hex_encode_lower(prim::sha256(der));
  if (algorithm == "SHA-384") return encoding::hex_encode_lower(prim::sha384(der));
  if (algorithm == "SHA-512") return encoding::hex_encode_lower(prim::sha512(der));
  return {};
}

FingerprintCheck check_trust_root_fingerprints(const TrustMaterial& material,
                                               ServiceEnvironment env, DeclaredFingerprint root_ca,
                                               DeclaredFingerprint tlog) {
  auto root = x509::Certificate::from_pem(material.release_root(env));
  const std::string root_hex =
      root ? fingerprint_hex(root_ca.algorithm, root->der()) : std::string();
  // The empty test matters: an undecodable root or unknown algorithm yields an empty text, which
  // would otherwise equal an empty declared digest.
  if (root_hex.empty() || root_hex != root_ca.hex) return FingerprintCheck::kRootCaMismatch;
  // The key's DER is the base64 body between the PEM armour lines.
  std::string body;
  // Text before the BEGIN line is skipped and the loop stops at the first END line, so only the
  // first PEM block counts.
  bool inside = false;
  for (std::size_t at = 0; at < material.transparency_log_key.size();) {
    std::size_t end = material.transparency_log_key.find('\n', at);
    // A last line without a newline ends at the text's end; at then becomes size + 1, which ends
    // the loop.
    if (end == std::string::npos) end = material.transparency_log_key.size();
    std::string_view line(material.transparency_log_key.data() + at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with("-----BEGIN "))
      inside = true;
    else if (line.starts_with("-----END "))
      break;
    else if (inside)
      body += line;
    at = end + 1;
  }
  auto key = encoding::base64_decode(body);
  // An empty body must not be hashed: the digest of zero bytes is a well-formed fingerprint that a
  // declaration could equal.
  const std::string key_hex =
      key && !key->empty() ? fingerprint_hex(tlog.algorithm, *key) : std::string();
  if (key_hex.empty() || key_hex != tlog.hex) return FingerprintCheck::kTlogMismatch;
  return FingerprintCheck::kMatch;
}

Result<SignatureBundle, ReleaseVerificationError> SignatureBundle::from_json(
    const json::Value& value) {
  if (!value.is_object()) return fail(Kind::kBundleParsingError);
  SignatureBundle b;
  b.media_type = string_member(value, "mediaType");
  const json::Value* material = member(value, "verificationMaterial");
  if (material == nullptr || !material->is_object()) return fail(Kind::kBundleParsingError);
  // A single certificate takes precedence over a chain. Once the member is present, a malformed
  // one fails the parse and does not fall back to x509CertificateChain.
  if (const json::Value* cert = member(*material, "certificate")) {
    auto der = bytes_member(*cert, "rawBytes");
    if (!der) return fail(Kind::kBundleParsingError);
    b.certificates.push_back(std::move(*der));
  } else if (const json::Value* chain = member(*material, "x509CertificateChain")) {
    const json::Value* certs = member(*chain, "certificates");
    // An empty chain is refused, so a parsed bundle has at least one certificate and
    // certificates.front() exists.
    if (certs == nullptr || !certs->is_array() || certs->size() == 0)
      return fail(Kind::kBundleParsingError);
    for (const json::Value& c : certs->elements()) {
      auto der = bytes_member(c, "rawBytes");
      if (!der) return fail(Kind::kBundleParsingError);
      b.certificates.push_back(std::move(*der));
    }
  } else {
    return fail(Kind::kBundleParsingError);
  }
  if (const json::Value* entries = member(*material, "tlogEntries")) {
    if (!entries->is_array()) return fail(Kind::kBundleParsingError);
    // The entries are kept as JSON text and not examined here; only their being an array is
    // checked. A missing member becomes "[]", so the field always holds an array.
    b.tlog_entries = json::to_json(*entries);
  } else {
    b.tlog_entries = "[]";
  }
  const json::Value* signature = member(value, "messageSignature");
  if (signature == nullptr || !signature->is_object()) return fail(Kind::kBundleParsingError);
  const json::Value* digest = member(*signature, "messageDigest");
  if (digest == nullptr || !digest->is_object()) return fail(Kind::kBundleParsingError);
  // The algorithm, like mediaType above, may be missing and is then empty; the digest and
  // signature must decode or the parse fails.
  b.digest_algorithm = string_member(*digest, "algorithm");
  auto d = bytes_member(*digest, "digest");
  auto s = bytes_member(*signature, "signature");
  if (!d || !s) return fail(Kind::kBundleParsingError);
  b.message_digest = std::move(*d);
  b.signature = std::move(*s);
  return b;
}

// One unreadable certificate or address fails the whole call, so the caller never gets a partial
// list. Certificates without distribution points add nothing, and the result may be empty.
Result<std::vector<url::Url>, ReleaseVerificationError> collect_revocation_urls(
    const json::Value& bundle_value) {
  QV_ASSIGN_OR_RETURN(SignatureBundle bundle, SignatureBundle::from_json(bundle_value));
  std::vector<url::Url> out;
  std::vector<std::string> seen;
  for (const Bytes& der : bundle.certificates) {
    auto cert = x509::Certificate::from_der(der);
    if (!cert) return fail(Kind::kBundleParsingError);
    for (const std::string& address : cert->crl_distribution_points()) {
      auto u = url::parse(address);
      if (!u) return fail(Kind::kBundleParsingError);
      // Duplicates are judged on the parsed form, so spellings that parse to the same href count
      // once, even across certificates. The first one met keeps its place.
      const std::string href = u->href();
      if (std::find(seen.begin(), seen.end(), href) != seen.end()) continue;
      seen.push_back(href);
      out.push_back(std::move(*u));
    }
  }
  return out;
}

}  // namespace qv::release_signing
