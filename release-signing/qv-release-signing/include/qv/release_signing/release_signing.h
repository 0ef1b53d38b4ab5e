// File: qv/release_signing/release_signing.h
//
// What proves that an enclave runs a release its maker signed: the trust
// material (configuration), the statement a release signs, the service
// id, the comparison of the trust roots the enclave declares, and the
// revocation addresses of the release's signature bundle.
//
//   auto id = ServiceId::parse("session-bridge");
//   auto statement = write_service_identity({}, measurements, *id);   // bytes to digest
//   auto urls = collect_revocation_urls(bundle_value);      // the bundle's JSON
//   auto check = check_trust_root_fingerprints(material, env, root_ca, tlog);
//
// Trust material is configuration: the values that interoperation with the
// real service needs (the enclave vendor's attestation root, the maker's
// two release-signing roots and transparency-log key) are not shipped in
// the source. A fingerprint is the lower-case hexadecimal digest of the DER
// form: of the release root certificate, and of the transparency-log key's
// SubjectPublicKeyInfo.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qv/json/value.h"
#include "qv/result.h"
#include "qv/url/url.h"

namespace qv::release_signing {

using Bytes = std::vector<std::uint8_t>;

// The class of the services' host, which selects the trust material.
enum class ServiceEnvironment : std::uint8_t { kOther = 0, kTesting = 1, kProduction = 2 };

struct TrustMaterial {
  Bytes attestation_root_production;        // DER; for kProduction and kTesting
  Bytes attestation_root_test;              // DER; for kOther
  std::string release_root_production;      // PEM; for kProduction
  std::string release_root_non_production;  // PEM; for kTesting and kOther
  std::string transparency_log_key;         // PEM SubjectPublicKeyInfo, EC P-256
  // The common name the release-signing certificates give the enclave
  // application (reverse-DNS form).
  std::string application_identity;

  const Bytes& attestation_root(ServiceEnvironment env) const {
    return env == ServiceEnvironment::kOther ? attestation_root_test : attestation_root_production;
  }
  const std::string& release_root(ServiceEnvironment env) const {
    return env == ServiceEnvironment::kProduction ? release_root_production
                                                  : release_root_non_production;
  }
};

enum class ReleaseVerificationErrorKind {
  kBundleParsingError,
  kRevocationParsingError,
  kBundleVerificationError,  // detail: the verifier's error
  kUnknownError,
};
std::string_view to_text(ReleaseVerificationErrorKind kind);

// Text: the kind's name, for kBundleVerificationError with "(" detail ")".
class ReleaseVerificationError {
 public:
  static ReleaseVerificationError here(
      ReleaseVerificationErrorKind kind, std::string detail = {},
      std::source_location where = std::source_location::current());
  ReleaseVerificationErrorKind kind() const noexcept { return kind_; }
  const std::string& detail() const noexcept { return detail_; }
  std::string_view file() const noexcept { return file_; }
  std::uint32_t line() const noexcept { return line_; }
  std::string to_string() const;

 private:
  ReleaseVerificationErrorKind kind_ = ReleaseVerificationErrorKind::kUnknownError;
  std::string detail_;
  std::string_view file_;
  std::uint32_t line_ = 0;
};

class ServiceId {
 public:
  // "Service id is empty"; "Service id is not a valid kebab-case string"
  // (lower-case ASCII words of letters and digits joined by single "-").
  static Result<ServiceId, std::string> parse(std::string_view text);
  const std::string& text() const noexcept { return text_; }

 private:
  std::string text_;
};

using Pcr = std::array<std::uint8_t, 48>;
struct Measurements {
  Pcr pcr0, pcr1, pcr2;
};

// {"keyRingIds":[...],"measurements":{"pcr0":"<96 hex>","pcr1":..,"pcr2":..},"serviceId":".."}
Bytes write_service_identity(const std::vector<std::string>& key_ring_ids,
                             const Measurements& measurements, const ServiceId& service_id);

enum class FingerprintCheck { kMatch, kRootCaMismatch, kTlogMismatch };

// A digest the enclave declares: the algorithm's name ("SHA-256",
// "SHA-384", "SHA-512") and the lower-case hexadecimal digest.
struct DeclaredFingerprint {
  std::string_view algorithm;
  std::string_view hex;
};

// The root CA first, then the log key; texts compared byte for byte. Trust
// material that does not decode never matches.
FingerprintCheck check_trust_root_fingerprints(const TrustMaterial& material,
                                               ServiceEnvironment env, DeclaredFingerprint root_ca,
                                               DeclaredFingerprint tlog);
// The fingerprint of DER bytes; empty for an unknown algorithm.
std::string fingerprint_hex(std::string_view algorithm, std::span<const std::uint8_t> der);

// The signature bundle of a release in the published transparency-log
// bundle format (protobuf JSON mapping): what the verifier needs of it.
struct SignatureBundle {
  std::string media_type;
  std::vector<Bytes> certificates;  // the signing certificate first
  std::string digest_algorithm;     // "SHA2_256", ...
  Bytes message_digest;
  Bytes signature;
  std::string tlog_entries;  // the entries as given, compact JSON (an array)

  // BundleParsingError for anything but an object with
  // verificationMaterial (certificate or x509CertificateChain) and
  // messageSignature; bytes are base64 (standard or URL alphabet).
  static Result<SignatureBundle, ReleaseVerificationError> from_json(const json::Value& value);
};

// Proves that `bundle` signs the statement of `measurements` for the
// session bridge, under the release root that `env` selects and the
// transparency-log key, at `time`:
//   1. the signing certificate allows digital signatures and code signing;
//   2. it chains to the release root at `time` for code signing, every
//      certificate of the chain covered by one of `revocation_lists` (an
//      unknown status, or a list at or past its next update, is refused);
//   3. its subject's first RDN has the common name `application_identity`;
//   4. the bundle's SHA-256 digest is the statement's, and the signature
//      verifies over it with the certificate's key (ECDSA P-256/P-384, RSA);
//   5. the log entry is a hashedrekord entry of this digest, signature and
//      certificate, with an inclusion proof (the log is never asked);
//   6. the inclusion proof (RFC 9162) leads to the root of a checkpoint
//      signed with the transparency-log key;
//   7. the entry's integrated time lies in the certificate's validity.
// RevocationParsingError when there is no list or one is not exactly one
// DER revocation list; UnknownError when the trust material is unusable;
// BundleVerificationError(<reason>) for any check of 1-7.
Status<ReleaseVerificationError> verify_release(const SignatureBundle& bundle,
                                                const std::vector<Bytes>& revocation_lists,
                                                const Measurements& measurements,
                                                std::uint64_t time, ServiceEnvironment env,
                                                const TrustMaterial& trust);

// Reads the bundle and returns the CRL distribution points of its
// certificates, parsed, in the order met, each address once.
// BundleParsingError when the bundle, a certificate or an address cannot be
// read.
Result<std::vector<url::Url>, ReleaseVerificationError> collect_revocation_urls(
    const json::Value& bundle);

}  // namespace qv::release_signing
