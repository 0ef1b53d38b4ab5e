// File: qv/crypto_fixtures/key_hierarchy.h
//
// Test-only: builds an account's key hierarchy the way the account server
// holds it, with real keys: a primary keyset sealed under the unlock key
// ("mp"), dependent keysets whose symmetric keys are wrapped with RSA-OAEP to
// another keyset, vault keys wrapped to a keyset, and records in any order
// (reverse order, cycles) for the keychain tests and the sign-in and item
// stand-ins.
//
//   KeyHierarchy h;                                   // random unlock key
//   std::string primary = h.add_keyset("mp");
//   std::string group = h.add_keyset(primary);        // wrapped to primary
//   SymmetricKey vault = h.add_vault_key("vault-1", group);
//   auto chain = Keychain::from_keysets(h.unlock_key(), h.records()).value();
//   std::string body = h.keysets_response_json();     // the server's answer
//
// RSA keys come from a small per-process pool (2048 bits), so a test that
// builds many keysets stays fast. Not thread-safe.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/crypto/asymmetric.h"
#include "qv/crypto/jweb.h"
#include "qv/crypto/keychain.h"
#include "qv/crypto/keyset.h"
#include "qv/crypto/symmetric_key.h"

namespace qv::crypto_fixtures {

using crypto::EncryptedKeyset;
using crypto::JweB;
using crypto::SymmetricKey;

struct KeysetOptions {
  bool signing_key = true;
  crypto::JwkAlg rsa_alg = crypto::JwkAlg::kRsaOaep256;
};

// A private RSA key as its JwkRsa JSON text, from the pool (index % size).
std::string pooled_rsa_jwk_json(std::size_t index, std::string_view kid, crypto::JwkAlg alg);
// A new P-256 key as its JwkEc JSON text.
std::string new_p256_jwk_json(std::string_view kid);
// The record JSON of a JweB, a JwkRsaPublicKey of a private JWK text.
std::string rsa_public_jwk_json(std::string_view private_jwk_json);

class KeyHierarchy {
 public:
  KeyHierarchy();
  explicit KeyHierarchy(SymmetricKey unlock_key);

  const SymmetricKey& unlock_key() const { return unlock_; }

  // A new keyset wrapped by "mp" (the unlock key) or by the keyset `parent`;
  // its uuid. Records keep the order of creation.
  std::string add_keyset(std::string_view parent, KeysetOptions options = {});
  // Wraps keyset `uuid`'s symmetric key to `parent` instead (for cycles).
  void rewrap(std::string_view uuid, std::string_view parent);
  // A new vault key wrapped to `keyset`, remembered for `vault_id`.
  SymmetricKey add_vault_key(std::string_view vault_id, std::string_view keyset);
  // The wrapped vault key of a vault.
  const JweB& wrapped_vault_key(std::string_view vault_id) const;

  const SymmetricKey& symmetric_key(std::string_view uuid) const;
  const std::string& rsa_jwk_json(std::string_view uuid) const;
  crypto::RsaPublicKey rsa_public_key(std::string_view uuid) const;

  std::vector<EncryptedKeyset> records() const;
  std::vector<EncryptedKeyset> records_reversed() const;
  // {"version":1,"keysets":[...]} in creation order, as the server sends it.
  std::string keysets_response_json() const;
  // One keyset record as the credential broker sends it.
  std::string encrypted_keyset_json(std::string_view uuid) const;

 private:
  struct Entry {
    std::string uuid;
    std::string parent;
    SymmetricKey sym;
    std::string rsa_json;
    std::optional<std::string> ec_json;
    crypto::JwkAlg alg;
    JweB enc_sym_key, enc_pri_key;
    std::optional<JweB> enc_sign_key;
  };
  Entry& find(std::string_view uuid);
  const Entry& find(std::string_view uuid) const;
  JweB wrap_to(std::string_view parent, const SymmetricKey& key) const;
  static void write_keyset(json::Writer& w, const Entry& e, bool broker_form);

  SymmetricKey unlock_;
  std::vector<Entry> entries_;
  std::map<std::string, JweB, std::less<>> vault_keys_;
};

}  // namespace qv::crypto_fixtures
