/*
 * Builds linked keysets with real keys and writes them out as the JSON a server or broker would
 * send. add_keyset generates a symmetric key, encrypts the keyset's private keys under it, and has
 * wrap_to encrypt that key to the parent, so a parent must be added before its children. The plain
 * keys stay in entries_ beside their encrypted forms, which lets a test compare what it unlocks
 * with what went in. records() reads back the JSON that keysets_response_json() writes.
 */
#include "qv/crypto_fixtures/key_hierarchy.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <array>
#include <memory>
#include <stdexcept>

#include "qv/crypto/key_records.h"
#include "qv/encoding/encoding.h"
#include "qv/random/random.h"

namespace qv::crypto_fixtures {

namespace {

using crypto::JwkAlg;
using crypto::Kid;

// The position in the array is the only label, so the parameter names in pooled() and the member
// names in pooled_rsa_jwk_json() must keep this same order.
struct Components {
  std::array<std::string, 8> b64;  // n e d p q dp dq qi
};

std::string bn_b64(EVP_PKEY* key, const char* name) {
  BIGNUM* bn = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &bn) != 1) throw std::runtime_error("key component");
  // Sized to the number's own length, so the big-endian output has no leading zero bytes.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(BN_num_bytes(bn)));
  BN_bn2bin(bn, out.data());
  BN_clear_free(bn);
  return encoding::base64url_encode_nopad(out);
}

const Components& pooled(std::size_t index) {
  static std::vector<Components> pool;
  constexpr std::size_t kPoolSize = 3;
  // Keys are made only when first needed: index 4 maps to slot 1, so an empty pool grows to two
  // keys and stops. The returned reference lasts only until a later call grows the pool.
  while (pool.size() < kPoolSize && pool.size() <= index % kPoolSize) {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    if (key == nullptr) throw std::runtime_error("RSA key generation");
    Components c;
    const char* names[] = {OSSL_PKEY_PARAM_RSA_N,         OSSL_PKEY_PARAM_RSA_E,
                           OSSL_PKEY_PARAM_RSA_D,         OSSL_PKEY_PARAM_RSA_FACTOR1,
                           OSSL_PKEY_PARAM_RSA_FACTOR2,   OSSL_PKEY_PARAM_RSA_EXPONENT1,
                           OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1};
    for (std::size_t i = 0; i < 8; ++i) c.b64[i] = bn_b64(key, names[i]);
    EVP_PKEY_free(key);
    pool.push_back(std::move(c));
  }
  return pool[index % kPoolSize];
}

std::string text_of(const SecretBuffer& b) { return std::string(b.view()); }

}  // namespace

std::string pooled_rsa_jwk_json(std::size_t index, std::string_view kid, JwkAlg alg) {
  const Components& c = pooled(index);
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("kty");
  w.string("RSA");
  w.key("kid");
  w.string(kid);
  w.key("alg");
  w.string(crypto::json_name(alg));
  const char* keys[] = {"n", "e", "d", "p", "q", "dp", "dq", "qi"};
  for (std::size_t i = 0; i < 8; ++i) {
    w.key(keys[i]);
    w.string(c.b64[i]);
  }
  w.key("ext");
  w.boolean(true);
  w.key("key_ops");
  w.begin_array();
  w.string("encrypt");
  w.string("decrypt");
  w.end_array();
  w.end_object();
  return out;
}

std::string new_p256_jwk_json(std::string_view kid) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (key == nullptr) throw std::runtime_error("EC key generation");
  std::array<std::uint8_t, 65> point{};
  std::size_t len = 0;
  EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size(), &len);
  BIGNUM* d = nullptr;
  EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_PRIV_KEY, &d);
  std::array<std::uint8_t, 32> dd{};
  // Padded to the full 32 bytes: a private value that happens to start with a zero byte would
  // otherwise come out shorter than the field it belongs in.
  BN_bn2binpad(d, dd.data(), 32);
  BN_clear_free(d);
  EVP_PKEY_free(key);
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("kty");
  w.string("EC");
  w.key("kid");
  w.string(kid);
  w.key("crv");
  w.string("P-256");
  w.key("x");
  // The point is uncompressed: a format byte, then 32 bytes of x from offset 1 and 32 bytes of y
  // from offset 33.
  w.string(encoding::base64url_encode_nopad(std::span(point).subspan(1, 32)));
  w.key("y");
  w.string(encoding::base64url_encode_nopad(std::span(point).subspan(33, 32)));
  w.key("d");
  w.string(encoding::base64url_encode_nopad(dd));
  w.key("key_ops");
  w.begin_array();
  w.string("sign");
  w.end_array();
  w.end_object();
  return out;
}

// Parses the private JWK and writes only its public members, so d, the primes and the CRT values
// never reach the output.
std::string rsa_public_jwk_json(std::string_view private_jwk_json) {
  crypto::JwkRsa rsa = crypto::read_jwk_rsa(private_jwk_json).value();
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("kty");
  w.string("RSA");
  w.key("kid");
  w.string(rsa.kid.as_str());
  w.key("alg");
  w.string(crypto::json_name(rsa.alg));
  w.key("e");
  w.string(encoding::base64url_encode_nopad(rsa.e.bytes()));
  w.key("n");
  w.string(encoding::base64url_encode_nopad(rsa.n.bytes()));
  w.key("ext");
  w.boolean(true);
  w.end_object();
  return out;
}

namespace {

// 32 bytes make an AES-256 key. Its key id is the "mp" one, the name wrap_to() and add_keyset()
// take for the unlock key as a parent.
SymmetricKey random_unlock_key() {
  SecretBuffer raw(32);
  if (!random::random_bytes(raw.bytes())) throw std::runtime_error("random");
  return SymmetricKey::from_raw(JwkAlg::kA256Gcm, Kid::mp(), raw.bytes()).value();
}

// Copies the id and the point but leaves out d, giving the public half that goes beside the
// encrypted signing key.
std::string ec_public_json(const std::string& ec_private) {
  crypto::JwkEc ec = crypto::read_jwk_ec(ec_private).value();
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("kty");
  w.string("EC");
  w.key("kid");
  w.string(ec.kid);
  w.key("crv");
  w.string("P-256");
  w.key("x");
  w.string(encoding::base64url_encode_nopad(ec.x.bytes()));
  w.key("y");
  w.string(encoding::base64url_encode_nopad(ec.y.bytes()));
  w.end_object();
  return out;
}

}  // namespace

KeyHierarchy::KeyHierarchy() : unlock_(random_unlock_key()) {}
KeyHierarchy::KeyHierarchy(SymmetricKey unlock_key) : unlock_(std::move(unlock_key)) {}

KeyHierarchy::Entry& KeyHierarchy::find(std::string_view uuid) {
  for (Entry& e : entries_) {
    if (e.uuid == uuid) return e;
  }
  throw std::runtime_error("no keyset " + std::string(uuid));
}

const KeyHierarchy::Entry& KeyHierarchy::find(std::string_view uuid) const {
  // The cast is sound because the other overload changes nothing itself; it only returns a
  // non-const reference, which becomes const again here.
  return const_cast<KeyHierarchy*>(this)->find(uuid);
}

// The key travels as its JWK JSON text. Under "mp" it is encrypted with the symmetric unlock key,
// and under a keyset with that keyset's RSA public key; a parent not in entries_ makes find()
// throw.
JweB KeyHierarchy::wrap_to(std::string_view parent, const SymmetricKey& key) const {
  const std::string jwk = text_of(key.to_jwk_json());
  if (parent == "mp") return unlock_.encrypt_to_jweb(crypto::as_bytes(jwk)).value();
  return rsa_public_key(parent).encrypt_to_jweb(crypto::as_bytes(jwk)).value();
}

std::string KeyHierarchy::add_keyset(std::string_view parent, KeysetOptions options) {
  SymmetricKey sym = SymmetricKey::generate().value();
  // The symmetric key's id doubles as the keyset's uuid and as the kid of its RSA and EC keys.
  const std::string uuid(sym.kid().as_str());
  // The number of existing keysets picks the pool slot, so with three pooled keys the first and
  // fourth keysets share RSA numbers and differ in kid.
  std::string rsa = pooled_rsa_jwk_json(entries_.size(), uuid, options.rsa_alg);
  Entry e{uuid, std::string(parent), sym, rsa, std::nullopt, options.rsa_alg,
          wrap_to(parent, sym), sym.encrypt_to_jweb(crypto::as_bytes(rsa)).value(), std::nullopt};
  if (options.signing_key) {
    e.ec_json = new_p256_jwk_json(uuid);
    e.enc_sign_key = sym.encrypt_to_jweb(crypto::as_bytes(*e.ec_json)).value();
  }
  // Added last, after wrap_to() has looked up the parent, so a new keyset cannot be its own
  // parent; cycles are made afterwards with rewrap().
  entries_.push_back(std::move(e));
  return uuid;
}

void KeyHierarchy::rewrap(std::string_view uuid, std::string_view parent) {
  Entry& e = find(uuid);
  e.parent = std::string(parent);
  // Only the wrapped symmetric key changes. The private keys are encrypted under that same key, so
  // they stay valid as they are.
  e.enc_sym_key = wrap_to(parent, e.sym);
}

SymmetricKey KeyHierarchy::add_vault_key(std::string_view vault_id, std::string_view keyset) {
  SymmetricKey key = SymmetricKey::generate().value();
  // Only the wrapped form is kept; the plain key goes back to the caller. Using a vault_id again
  // replaces its earlier key.
  vault_keys_.insert_or_assign(std::string(vault_id), wrap_to(keyset, key));
  return key;
}

const JweB& KeyHierarchy::wrapped_vault_key(std::string_view vault_id) const {
  return vault_keys_.find(vault_id)->second;
}

// This reference and the one from rsa_jwk_json() point into entries_, so a later add_keyset() may
// leave them dangling; copy the value to keep it longer.
const SymmetricKey& KeyHierarchy::symmetric_key(std::string_view uuid) const { return find(uuid).sym; }
const std::string& KeyHierarchy::rsa_jwk_json(std::string_view uuid) const { return find(uuid).rsa_json; }

crypto::RsaPublicKey KeyHierarchy::rsa_public_key(std::string_view uuid) const {
  // Goes through the public JSON, so the key is read from the same text that write_keyset() puts
  // under pubKey.
  auto record = json::from_json<crypto::JwkRsaPublicKey>(rsa_public_jwk_json(find(uuid).rsa_json)).value();
  return crypto::RsaPublicKey::from_jwk(record).value();
}

// The two forms carry the same data but differ in the names of the signing fields and in where
// encryptedBy and sn stand. The server form puts those two right after uuid; the broker form
// writes them on either side of pubKey.
void KeyHierarchy::write_keyset(json::Writer& w, const Entry& e, bool broker_form) {
  auto jweb = [&](std::string_view key, const JweB& j) {
    w.key(key);
    json::write_json(w, j);
  };
  w.begin_object();
  w.key("uuid");
  w.string(e.uuid);
  if (!broker_form) {
    w.key("encryptedBy");
    w.string(e.parent);
    w.key("sn");
    w.i64(1);
  }
  jweb("encPriKey", e.enc_pri_key);
  jweb("encSymKey", e.enc_sym_key);
  const std::string sign_key = broker_form ? "encSignKey" : "encSPriKey";
  const std::string sign_pub = broker_form ? "pubSignKey" : "spubKey";
  if (e.enc_sign_key) {
    jweb(sign_key, *e.enc_sign_key);
    w.key(sign_pub);
    // raw() because the value is already complete JSON; string() would turn it into a quoted
    // string.
    w.raw(ec_public_json(*e.ec_json));
  } else {
    // Without a signing key both names are still written, with null, so a reader meets null and
    // not a missing member.
    w.key(sign_key);
    w.null();
    w.key(sign_pub);
    w.null();
  }
  if (broker_form) {
    w.key("encryptedBy");
    w.string(e.parent);
  }
  w.key("pubKey");
  w.raw(rsa_public_jwk_json(e.rsa_json));
  if (broker_form) {
    w.key("sn");
    w.i64(1);
  }
  // What the server adds and the reader skips.
  w.key("vaultAccess");
  w.begin_array();
  w.end_array();
  w.end_object();
}

std::string KeyHierarchy::keysets_response_json() const {
  std::string out;
  json::Writer w(out);
  w.begin_object();
  w.key("version");
  w.i64(1);
  w.key("keysets");
  w.begin_array();
  for (const Entry& e : entries_) write_keyset(w, e, false);
  w.end_array();
  w.end_object();
  return out;
}

std::string KeyHierarchy::encrypted_keyset_json(std::string_view uuid) const {
  std::string out;
  json::Writer w(out);
  write_keyset(w, find(uuid), true);
  return out;
}

std::vector<EncryptedKeyset> KeyHierarchy::records() const {
  // Reads back the server's JSON instead of copying entries_, so the records pass through the real
  // parser and hold just what the response carries.
  crypto::KeysetsResponse r = crypto::KeysetsResponse::read_json(keysets_response_json()).value();
  std::vector<EncryptedKeyset> out;
  for (crypto::Keyset& k : r.keysets) out.push_back(EncryptedKeyset::from_keyset(std::move(k)));
  return out;
}

std::vector<EncryptedKeyset> KeyHierarchy::records_reversed() const {
  std::vector<EncryptedKeyset> out = records();
  // Puts children ahead of the parents they were wrapped to, so a keychain test cannot rely on
  // finding a parent first.
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace qv::crypto_fixtures
