// File: qv/test_pki/test_pki.h
//
// Throwaway keys, certificates and revocation lists for tests and stand-in
// peers (test-only): chains with chosen names, validity, key usages and
// revocation addresses.
//
//   auto root_key = Key::generate(KeyKind::kP384);
//   Cert root = issue({.subject = {{"CN", "root"}}, .ca = true}, root_key, nullptr, root_key);
//   auto leaf_key = Key::generate(KeyKind::kP384);
//   Cert leaf = issue({.subject = {{"CN", "leaf"}}, .eku = {"serverAuth"}}, leaf_key, &root,
//   root_key); Bytes crl = make_crl(root, root_key, {leaf.serial}, now - 60, now + 3600);
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

typedef struct evp_pkey_st EVP_PKEY;

namespace qv::test_pki {

using Bytes = std::vector<std::uint8_t>;

enum class KeyKind { kP256, kP384, kRsa2048, kEd25519 };

class Key {
 public:
  static Key generate(KeyKind kind);
  KeyKind kind() const { return kind_; }
  EVP_PKEY* get() const { return key_.get(); }
  // ECDSA with the curve's hash (SHA-256 for P-256, SHA-384 for P-384), r || s.
  Bytes sign_fixed(std::span<const std::uint8_t> message) const;
  // ECDSA over a given digest, DER form.
  Bytes sign_digest_der(std::span<const std::uint8_t> digest) const;
  std::string public_pem() const;  // SubjectPublicKeyInfo
  Bytes public_der() const;

 private:
  KeyKind kind_ = KeyKind::kP384;
  std::shared_ptr<EVP_PKEY> key_;
};

struct CertSpec {
  // One relative distinguished name per entry, in order ({"C", "US"}, {"CN", "x"}).
  std::vector<std::pair<std::string, std::string>> subject;
  std::int64_t not_before = 0;  // seconds since 1970; 0: an hour ago
  std::int64_t not_after = 0;   // 0: a year from now
  bool ca = false;
  std::vector<std::string> eku;       // "serverAuth", "codeSigning", ...; none: no extension
  std::string key_usage;              // "digitalSignature", "keyCertSign,cRLSign"; empty: none
  std::vector<std::string> crl_urls;  // CRL distribution points
  std::uint64_t serial = 0;           // 0: random
};

struct Cert {
  Bytes der;
  std::string pem;
  std::uint64_t serial = 0;
};

// Signed by `issuer_key` under `issuer`'s name, or self-signed when `issuer`
// is null. ECDSA keys sign with SHA-384 (P-384) or SHA-256 (P-256).
Cert issue(const CertSpec& spec, const Key& subject_key, const Cert* issuer, const Key& issuer_key);

// A DER revocation list of `issuer` listing `revoked` serial numbers.
Bytes make_crl(const Cert& issuer, const Key& issuer_key, const std::vector<std::uint64_t>& revoked,
               std::int64_t this_update, std::int64_t next_update);

std::int64_t now_secs();

}  // namespace qv::test_pki
