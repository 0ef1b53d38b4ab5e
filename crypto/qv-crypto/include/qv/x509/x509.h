// File: qv/x509/x509.h
//
// X.509 certificates, revocation lists and certificate-path verification
// (RFC 5280) on the platform library.
//
//   auto leaf = Certificate::from_der(der);
//   auto root = Certificate::from_pem(pem_text);
//   Status<X509Error> ok = verify_path(*leaf, intermediates, *root, now_secs,
//                                      KeyPurpose::kServerAuth);
//
// verify_path builds a path from the end entity through any of the
// intermediates to the one trust anchor, at the given time (seconds since
// 1970), and requires the key purpose on the path (an end entity without an
// extended-key-usage extension allows every purpose). With revocation
// lists, every certificate of the path must be covered by a list of its
// issuer: an unknown status is refused, and so is a list whose next-update
// time is not later than the verification time. Errors carry the
// verifier's own text ("certificate has expired", ...).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qv/result.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace qv::x509 {

using Bytes = std::vector<std::uint8_t>;

struct X509Error {
  std::string text;
  friend bool operator==(const X509Error&, const X509Error&) = default;
};

class Certificate {
 public:
  // Exactly one DER certificate, no bytes after it.
  static Result<Certificate, X509Error> from_der(std::span<const std::uint8_t> der);
  // The first certificate of a PEM text.
  static Result<Certificate, X509Error> from_pem(std::string_view pem);
  Certificate(const Certificate&);
  Certificate& operator=(const Certificate&);
  Certificate(Certificate&&) noexcept;
  Certificate& operator=(Certificate&&) noexcept;
  ~Certificate();

  Bytes der() const;
  // The subject key (owned by the certificate), or null when unreadable.
  EVP_PKEY* public_key() const;
  // "EC", "RSA", "ED25519", ... ; "unknown" when unreadable.
  std::string public_key_type() const;
  // The curve of an EC key ("secp384r1"), else empty.
  std::string ec_curve() const;
  // The common name in the subject's first relative distinguished name,
  // when that RDN holds one as a directory string.
  std::optional<std::string> first_rdn_common_name() const;
  // The URIs of the CRL distribution points, in order.
  std::vector<std::string> crl_distribution_points() const;
  // The key-usage extension allows digital signatures (absent: no).
  bool allows_digital_signature() const;
  // The extended-key-usage extension names code signing (absent: no).
  bool names_code_signing() const;
  // The validity period, seconds since 1970.
  std::int64_t not_before() const;
  std::int64_t not_after() const;

  struct Impl;  // internal
  const Impl& impl() const { return *impl_; }

 private:
  explicit Certificate(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

// A SubjectPublicKeyInfo.
class PublicKey {
 public:
  static Result<PublicKey, X509Error> from_pem(std::string_view pem);
  EVP_PKEY* get() const;
  Bytes der() const;

 private:
  std::shared_ptr<EVP_PKEY> key_;
};

class RevocationList {
 public:
  // Exactly one DER revocation list, no bytes after it.
  static Result<RevocationList, X509Error> from_der(std::span<const std::uint8_t> der);
  RevocationList(const RevocationList&);
  RevocationList& operator=(const RevocationList&);
  RevocationList(RevocationList&&) noexcept;
  RevocationList& operator=(RevocationList&&) noexcept;
  ~RevocationList();

  struct Impl;  // internal
  const Impl& impl() const { return *impl_; }

 private:
  explicit RevocationList(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

enum class KeyPurpose { kServerAuth, kCodeSigning };

Status<X509Error> verify_path(const Certificate& end_entity,
                              std::span<const Certificate> intermediates, const Certificate& anchor,
                              std::uint64_t time, KeyPurpose purpose,
                              std::span<const RevocationList> revocation_lists = {},
                              bool check_revocation = false);

}  // namespace qv::x509
