// File: qv/release_fixture/release_fixture.h
//
// A release signer and transparency log for tests (test-only): a release
// root, a code-signing certificate for an application identity, revocation
// lists, and signature bundles whose log entry sits in a small Merkle tree
// with a signed checkpoint.
//
//   auto pki = ReleasePki::make("com.quorvane.enclave.broker", {"http://127.0.0.1:9/r.crl"});
//   std::string bundle = make_bundle(pki, statement_bytes, {});
//   Bytes crl = pki.root_crl({});
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qv/test_pki/test_pki.h"

namespace qv::release_fixture {

using Bytes = std::vector<std::uint8_t>;
using test_pki::Cert;
using test_pki::Key;

struct SignerOptions {
  std::vector<std::pair<std::string, std::string>> subject;  // empty: {{"CN", identity}}
  std::int64_t not_before = 0;                               // 0: a day ago
  std::int64_t not_after = 0;                                // 0: a year on
  std::string key_usage = "digitalSignature";
  std::vector<std::string> eku = {"codeSigning"};
  test_pki::KeyKind key_kind = test_pki::KeyKind::kP256;
};

struct ReleasePki {
  std::string identity;
  Key root_key, signer_key, log_key;
  Cert root, signer;

  static ReleasePki make(std::string identity, std::vector<std::string> crl_urls,
                         const SignerOptions& signer = {});
  std::string log_key_pem() const { return log_key.public_pem(); }
  // A list of the root revoking `revoked`, valid until `next_update` (0: a day on).
  Bytes root_crl(const std::vector<std::uint64_t>& revoked, std::int64_t next_update = 0) const;
};

struct BundleOptions {
  std::optional<Bytes> signed_digest;   // sign another digest than the statement's
  bool tamper_signature = false;        // the bundle's signature, not the log's
  bool tamper_proof = false;            // one hash of the inclusion path
  bool foreign_checkpoint_key = false;  // the checkpoint signed by another key
  bool drop_inclusion_proof = false;
  std::int64_t integrated_time = 0;  // 0: now
};

// The bundle over SHA-256(statement) as compact protobuf-style JSON.
std::string make_bundle(const ReleasePki& pki, std::span<const std::uint8_t> statement,
                        const BundleOptions& options = {});

}  // namespace qv::release_fixture
