// File: qv/attestation_fixture/attestation_fixture.h
//
// Builds enclave attestation documents the way an enclave's security
// module does (test-only): a P-384 chain, the CBOR document, and its
// COSE_Sign1 envelope signed with ECDSA P-384 / SHA-384.
//
//   auto chain = Chain::make(now - 3600, now + 3600);
//   Document doc = document_for(chain, now);
//   doc.public_key = enclave_static_key;
//   Bytes cose = sign1(encode_document(doc), chain.leaf_key);
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qv/test_pki/test_pki.h"

namespace qv::attestation_fixture {

using Bytes = std::vector<std::uint8_t>;
using test_pki::Cert;
using test_pki::Key;
using test_pki::KeyKind;

struct Chain {
  Key root_key, mid_key, leaf_key;
  Cert root, mid, leaf;
  // Root and intermediate valid over [not_before, not_after + a day], the
  // leaf over [not_before, not_after] with the server-authentication usage.
  static Chain make(std::int64_t not_before, std::int64_t not_after,
                    KeyKind leaf_kind = KeyKind::kP384,
                    std::vector<std::string> leaf_eku = {"serverAuth"});
};

struct Document {
  std::string module_id = "i-0f1e2d3c4b5a69788-enc0123456789abcd";
  std::string digest = "SHA384";
  std::uint64_t timestamp = 0;  // milliseconds
  std::vector<std::pair<std::uint64_t, Bytes>> pcrs;
  Bytes certificate;
  std::vector<Bytes> cabundle;
  std::optional<Bytes> public_key, user_data, nonce;
};

// PCRs 0 to 15 (48 bytes each, distinct), the chain's leaf, cabundle
// [root, intermediate].
Document document_for(const Chain& chain, std::int64_t now);
Bytes encode_document(const Document& doc);
// An untagged COSE_Sign1 with the protected header {1: -35} (ES384) and
// the payload, or nil when `payload` is absent.
Bytes sign1(const std::optional<Bytes>& payload, const Key& key, bool tagged = false);

}  // namespace qv::attestation_fixture
