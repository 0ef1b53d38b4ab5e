/*
 * Does the server's half of the protocol's cryptography with OpenSSL: the SRP login, request MACs,
 * sealed bodies, JWK-style sealed records and PASETO tokens. In a login, srp_server_start makes
 * the server's public number and srp_server_proof turns the client's number into a session key and
 * both proofs. That key feeds either v1_mac_key or stl_keys, whose subkeys open requests and seal
 * responses. Input from outside that does not fit gives an empty optional or an error text, while
 * a failing library call mostly ends the process. The functions keep no state between calls apart
 * from the cached group numbers.
 */
#include "server_crypto.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace qv::stand_in_account::server_crypto {
namespace {

// Width in bytes of a number modulo the 4096-bit group prime: 4096 / 8 = 512.
constexpr std::size_t kN = 512;

// Clears the number's memory before releasing it, since private exponents and shared secrets pass
// through this type.
struct BnFree {
  void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
struct CtxFree {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};

// For library failures that no input should cause; bad input is reported through return values
// instead.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "stand-in account server: %s failed\n", what);
  std::abort();
}

Bn bn_of(const Bytes& b) { return Bn(BN_bin2bn(b.data(), static_cast<int>(b.size()), nullptr)); }

// Big-endian with leading zeros up to 512 bytes, so 5 becomes 511 zero bytes and 05. A number that
// needs more than 512 bytes ends the process, so callers bound it first.
Bytes pad(const BIGNUM* n) {
  Bytes out(kN);
  if (BN_bn2binpad(n, out.data(), static_cast<int>(kN)) < 0) fail("pad");
  return out;
}

// Big-endian without leading zeros: 5 is the single byte 05, and zero is an empty string. Client
// and server must agree on which hash inputs use this form and which use pad, or their proofs
// differ.
Bytes minimal(const BIGNUM* n) {
  Bytes out(static_cast<std::size_t>(BN_num_bytes(n)));
  BN_bn2bin(n, out.data());
  return out;
}

// The group: N of RFC 3526's 4096-bit MODP group, the same prime as RFC
// 5054's 4096-bit group, taken from OpenSSL's own table; g = 5.
const BIGNUM* group_n() {
  static BIGNUM* n = BN_get_rfc3526_prime_4096(nullptr);
  return n;
}
const BIGNUM* group_g() {
  static BIGNUM* g = [] {
    BIGNUM* v = BN_new();
    BN_set_word(v, 5);
    return v;
  }();
  return g;
}

// Hashes the parts one after another with no lengths or separators between them, so the result
// equals the hash of their concatenation.
Digest sha256_parts(std::initializer_list<const Bytes*> parts) {
  EVP_MD_CTX* c = EVP_MD_CTX_new();
  if (EVP_DigestInit_ex(c, EVP_sha256(), nullptr) != 1) fail("SHA-256");
  for (const Bytes* p : parts) EVP_DigestUpdate(c, p->data(), p->size());
  Digest d;
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(c, d.data(), &len) != 1) fail("SHA-256");
  EVP_MD_CTX_free(c);
  return d;
}

Bytes to_bytes(const Digest& d) { return Bytes(d.begin(), d.end()); }

// k = H(MIN(N) || PAD(g)).
Bn multiplier() {
  // N already fills 512 bytes, so its minimal and padded forms are the same; g = 5 is the one that
  // padding changes. The hash input is 1024 bytes.
  Bytes n = minimal(group_n()), g = pad(group_g());
  return bn_of(to_bytes(sha256_parts({&n, &g})));
}

// Appends the lowest n bytes, least significant first: v = 0x0102 with n = 2 appends 02 01. Higher
// bytes are dropped silently.
void put_le(Bytes& out, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// The reverse of put_le, starting from the last byte; the caller makes sure that n bytes are
// readable and n is at most 8.
std::uint64_t get_le(const std::uint8_t* p, int n) {
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// The digest's name decides the length of the result: 32 bytes for SHA256, 48 for SHA384.
Bytes hmac(const char* digest, const Bytes& key, const Bytes& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!HMAC(EVP_get_digestbyname(digest), key.data(), static_cast<int>(key.size()), data.data(),
            data.size(), out, &len))
    fail("HMAC");
  return Bytes(out, out + len);
}

// Gives 32 bytes, the length of an AES-256 key. No salt is passed, so separation between keys
// rests on info alone.
Bytes hkdf_sha384(const Bytes& ikm, const Bytes& info) {
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
  EVP_KDF_free(kdf);
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char*>("SHA384"), 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(ikm.data()),
                                        ikm.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<std::uint8_t*>(info.data()),
                                        info.size()),
      OSSL_PARAM_construct_end()};
  Bytes out(32);
  if (EVP_KDF_derive(ctx, out.data(), out.size(), params) != 1) fail("HKDF");
  EVP_KDF_CTX_free(ctx);
  return out;
}

// AES-256-GCM; the result is ciphertext || tag. Nothing on a failed open.
Bytes gcm_seal(const Bytes& key, const Bytes& nonce, const Bytes& aad, const Bytes& plain) {
  // The key must hold 32 bytes, since the cipher gets only a pointer to it. A nonce must not be
  // used twice with one key.
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  // The 16 extra bytes take the tag, which can be fetched only after the final call.
  Bytes out(plain.size() + 16);
  int len = 0, fin = 0;
  if (EVP_EncryptInit_ex(c, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) !=
          1 ||
      EVP_EncryptInit_ex(c, nullptr, nullptr, key.data(), nonce.data()) != 1 ||
      (!aad.empty() &&
       EVP_EncryptUpdate(c, nullptr, &len, aad.data(), static_cast<int>(aad.size())) != 1) ||
      EVP_EncryptUpdate(c, out.data(), &len, plain.data(), static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(c, out.data() + len, &fin) != 1 ||
      EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_GET_TAG, 16, out.data() + plain.size()) != 1)
    fail("AES-GCM seal");
  EVP_CIPHER_CTX_free(c);
  return out;
}

std::optional<Bytes> gcm_open(const Bytes& key, const Bytes& nonce, const Bytes& aad,
                              const Bytes& sealed) {
  // The lengths are checked here because the cipher would read 32 key bytes whatever the vector
  // holds, and n below would wrap for input shorter than a tag.
  if (sealed.size() < 16 || key.size() != 32) return std::nullopt;
  const std::size_t n = sealed.size() - 16;
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  Bytes out(n);
  int len = 0, fin = 0;
  // The final call is the one that compares the tag. Text is already in the output buffer before
  // that, so it is handed out only if the whole chain succeeded.
  bool ok = EVP_DecryptInit_ex(c, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()),
                                nullptr) == 1 &&
            EVP_DecryptInit_ex(c, nullptr, nullptr, key.data(), nonce.data()) == 1 &&
            (aad.empty() ||
             EVP_DecryptUpdate(c, nullptr, &len, aad.data(), static_cast<int>(aad.size())) == 1) &&
            EVP_DecryptUpdate(c, out.data(), &len, sealed.data(), static_cast<int>(n)) == 1 &&
            EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_SET_TAG, 16,
                                const_cast<std::uint8_t*>(sealed.data() + n)) == 1 &&
            EVP_DecryptFinal_ex(c, out.data() + len, &fin) == 1;
  EVP_CIPHER_CTX_free(c);
  if (!ok) return std::nullopt;
  return out;
}

// Builds the additional data that ties a sealed body to the MAC of its request.
Bytes concat(std::string_view label, const Bytes& tag) {
  Bytes out = bytes_of(label);
  out.insert(out.end(), tag.begin(), tag.end());
  return out;
}

// Makes the 12-byte nonce: direction, three random bytes, then the request id in 8 little-endian
// bytes. The direction byte keeps a request and its response apart even when id and random bytes
// are equal.
Bytes stl_nonce(std::uint8_t direction, const std::uint8_t* random, std::uint64_t request_id) {
  Bytes n{direction, random[0], random[1], random[2]};
  put_le(n, request_id, 8);
  return n;
}

}  // namespace

Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }
std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }
Digest sha256(const Bytes& data) { return sha256_parts({&data}); }

Bytes random_bytes(std::size_t n) {
  Bytes out(n);
  if (n && RAND_bytes(out.data(), static_cast<int>(n)) != 1) fail("random source");
  return out;
}

// Unequal lengths return at once, so the timing can show the length but not where the contents
// differ.
bool constant_time_equal(const Bytes& a, const Bytes& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string b64url(const Bytes& b) {
  static constexpr char kAlpha[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::size_t i = 0;
  for (; i + 3 <= b.size(); i += 3) {
    std::uint32_t v = (b[i] << 16) | (b[i + 1] << 8) | b[i + 2];
    for (int s = 18; s >= 0; s -= 6) out += kAlpha[(v >> s) & 63];
  }
  // One byte left over gives two characters and two bytes give three, without padding. The byte ff
  // becomes "_w": its top six bits are 63, and the other two, filled with zeros, are 48.
  if (b.size() - i == 1) {
    std::uint32_t v = b[i] << 16;
    out += kAlpha[(v >> 18) & 63];
    out += kAlpha[(v >> 12) & 63];
  } else if (b.size() - i == 2) {
    std::uint32_t v = (b[i] << 16) | (b[i + 1] << 8);
    out += kAlpha[(v >> 18) & 63];
    out += kAlpha[(v >> 12) & 63];
    out += kAlpha[(v >> 6) & 63];
  }
  return out;
}

std::optional<Bytes> b64url_decode(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // Whole bytes never leave one character over, since a single one carries just 6 bits.
  if (text.size() % 4 == 1) return std::nullopt;
  Bytes out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '-')
      v = 62;
    else if (c == '_')
      v = 63;
    else
      return std::nullopt;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
      // Keeps only the bits not yet written out. Those left at the end are ignored here, so
      // several texts can decode to the same bytes; parse_v2_header encodes again to rule that
      // out.
      acc &= (1u << bits) - 1;
    }
  }
  return out;
}

// Takes digits of either case, so "fF" gives 255. An odd length or another character gives
// nothing, and an empty text gives an empty result.
std::optional<Bytes> hex_decode(std::string_view text) {
  if (text.size() % 2) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  Bytes out;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int hi = digit(text[i]), lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return out;
}

std::string hex_lower(const Bytes& b) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t v : b) {
    out += kDigits[v >> 4];
    out += kDigits[v & 15];
  }
  return out;
}

// Computes g^x mod N, padded to 512 bytes. An x of zero, or one not below N, is refused.
std::optional<Bytes> srp_verifier(const Bytes& x_big_endian) {
  Bn x = bn_of(x_big_endian);
  if (BN_is_zero(x.get()) || BN_cmp(x.get(), group_n()) >= 0) return std::nullopt;
  std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_new());
  Bn v(BN_new());
  if (!BN_mod_exp(v.get(), group_g(), x.get(), group_n(), ctx.get())) fail("g^x");
  return pad(v.get());
}

// Picks the private b and computes B = k*v + g^b mod N. The caller keeps the result, since
// srp_server_proof needs the same b and B again.
SrpServerStart srp_server_start(const Bytes& verifier) {
  std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_new());
  SrpServerStart s;
  Bn b, gb(BN_new()), kv(BN_new()), big_b(BN_new());
  // Draws again for 0 and 1, where g^b would be the known values 1 and g.
  do {
    s.b = random_bytes(kN);
    s.b[0] &= 0x7f;  // below N's top bit, so b < N
    b = bn_of(s.b);
  } while (BN_is_zero(b.get()) || BN_is_one(b.get()));
  Bn k = multiplier(), v = bn_of(verifier);
  if (!BN_mod_exp(gb.get(), group_g(), b.get(), group_n(), ctx.get()) ||
      !BN_mod_mul(kv.get(), k.get(), v.get(), group_n(), ctx.get()) ||
      !BN_mod_add(big_b.get(), kv.get(), gb.get(), group_n(), ctx.get()))
    fail("B");
  s.b = pad(b.get());
  s.big_b = pad(big_b.get());
  return s;
}

// Refuses an A that is a multiple of N, such as 0 or N itself, because the shared secret would
// then be 0 whatever the password. The length check keeps A within the width that pad can write.
bool srp_acceptable_a(const Bytes& big_a) {
  if (big_a.size() > kN) return false;
  std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_new());
  Bn a = bn_of(big_a), r(BN_new());
  if (!BN_mod(r.get(), a.get(), group_n(), ctx.get())) fail("A mod N");
  return !BN_is_zero(r.get());
}

// Lower-case hex without leading zeros, even when that leaves an odd number of digits: the bytes
// 00 0a give "a". Zero gives "0".
std::string srp_hex(const Bytes& number) {
  std::string h = hex_lower(number);
  std::size_t first = h.find_first_not_of('0');
  return first == std::string::npos ? "0" : h.substr(first);
}

// Works out the shared secret from the client's A, then the proof expected from the client (m1),
// the server's answer (m2) and the session key. It does not compare m1 with anything; that is left
// to the caller.
std::optional<SrpServerProof> srp_server_proof(const SrpServerStart& start, const Bytes& verifier,
                                               const Bytes& big_a_in, std::string_view email,
                                               std::string_view skid, const Bytes& salt) {
  std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_new());
  Bn a = bn_of(big_a_in), a_mod(BN_new());
  if (!BN_mod(a_mod.get(), a.get(), group_n(), ctx.get())) fail("A mod N");
  // Repeats the test of srp_acceptable_a, so a bad A yields no proof even if the caller did not
  // ask first. It also has to precede pad(a), which ends the process on a longer number.
  if (BN_is_zero(a_mod.get()) || BN_num_bytes(a.get()) > static_cast<int>(kN)) return std::nullopt;
  // The hash takes A as the client sent it, while the power below uses A reduced modulo N.
  Bytes pa = pad(a.get()), pb = start.big_b;
  Bn u = bn_of(to_bytes(sha256_parts({&pa, &pb})));
  // S = (A * v^u)^b mod N.
  Bn v = bn_of(verifier), vu(BN_new()), base(BN_new()), s(BN_new()), b = bn_of(start.b);
  if (!BN_mod_exp(vu.get(), v.get(), u.get(), group_n(), ctx.get()) ||
      !BN_mod_mul(base.get(), a_mod.get(), vu.get(), group_n(), ctx.get()) ||
      !BN_mod_exp(s.get(), base.get(), b.get(), group_n(), ctx.get()))
    fail("S");
  // The session key is the hash of the secret's hex text, not of its bytes. srp_hex strips the
  // zeros that pad put in front, so the width does not matter here.
  Bytes k = to_bytes(sha256(bytes_of(srp_hex(pad(s.get())))));
  // I = b64url(H(H(skid) || H(email))).
  Bytes hs = to_bytes(sha256(bytes_of(skid))), he = to_bytes(sha256(bytes_of(email)));
  std::string identity = b64url(to_bytes(sha256_parts({&hs, &he})));
  Bytes hn = to_bytes(sha256(minimal(group_n()))), hg = to_bytes(sha256(minimal(group_g())));
  Bytes x(32);
  // Mixes the hashes of N and g into one value, which ties the proof to the group in use.
  for (int i = 0; i < 32; ++i) x[i] = hn[i] ^ hg[i];
  Bytes hi = to_bytes(sha256(bytes_of(identity)));
  Bytes min_a = minimal(a.get());
  Bn bb = bn_of(start.big_b);
  Bytes min_b = minimal(bb.get());
  SrpServerProof p;
  // The order of the parts and the minimal form of A and B are part of the protocol; any change
  // here makes the client's proof fail to match.
  p.m1 = to_bytes(sha256_parts({&x, &hi, &salt, &min_a, &min_b, &k}));
  // Includes m1, so the server's answer is bound to this one exchange.
  p.m2 = to_bytes(sha256_parts({&min_a, &p.m1, &k}));
  p.key = std::move(k);
  return p;
}

Bytes v1_mac_key(const Bytes& session_key, std::string_view mac_key_text) {
  return hmac("SHA256", session_key, bytes_of(mac_key_text));
}

// Authenticates one request and returns the header's text. For session "s", method GET, host
// "Mail.Example", path "/a", an empty query and id 7 the message is "s|GET|mail.example/a?|v1|7":
// the host is lowered and the question mark stays without a query.
std::string v1_mac_header(const Bytes& mac_key, std::string_view session_id,
                          std::string_view method, std::string_view host, std::string_view path,
                          std::string_view query, std::uint64_t request_id) {
  std::string lower_host(host);
  for (char& c : lower_host)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  std::string message = std::string(session_id) + "|" + std::string(method) + "|" + lower_host +
                        std::string(path) + "?" + std::string(query) + "|v1|" +
                        std::to_string(request_id);
  Bytes tag = hmac("SHA256", mac_key, bytes_of(message));
  // Only the first 12 of the 32 bytes are sent, which makes exactly 16 characters.
  tag.resize(12);
  return "v1|" + std::to_string(request_id) + "|" + b64url(tag);
}

// Checks the form, the kind, the key's name and the nonce's length before it tries to decrypt, so
// that the error tells which one was wrong. On success the error is empty.
JwebOpen open_jweb(const Bytes& key, std::string_view expected_kid, std::string_view json) {
  auto j = nlohmann::json::parse(json, nullptr, false);
  if (!j.is_object()) return {{}, "the body is not a JweB"};
  auto text = [&](const char* name) -> std::optional<std::string> {
    auto it = j.find(name);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto cty = text("cty"), kid = text("kid"), enc = text("enc"), iv = text("iv"),
       data = text("data");
  if (!cty || !kid || !enc || !iv || !data) return {{}, "the JweB lacks a member"};
  if (*cty != "k7+jwk+json" || *enc != "A256GCM") return {{}, "the JweB is of another kind"};
  if (*kid != expected_kid) return {{}, "the JweB names another key"};
  auto nonce = b64url_decode(*iv);
  auto sealed = b64url_decode(*data);
  if (!nonce || nonce->size() != 12 || !sealed) return {{}, "the JweB's iv or data is malformed"};
  // The other members are not passed as additional data, so the tag covers the data alone.
  auto plain = gcm_open(key, *nonce, {}, *sealed);
  if (!plain) return {{}, "the JweB does not open"};
  return {std::move(*plain), ""};
}

// The counterpart of open_jweb, with a fresh random nonce for each call. The ordered JSON type
// keeps the members in the order they are set here.
std::string seal_jweb(const Bytes& key, std::string_view kid, const Bytes& plain) {
  Bytes nonce = random_bytes(12);
  Bytes sealed = gcm_seal(key, nonce, {}, plain);
  nlohmann::ordered_json j;
  j["cty"] = "k7+jwk+json";
  j["kid"] = std::string(kid);
  j["enc"] = "A256GCM";
  j["iv"] = b64url(nonce);
  j["data"] = b64url(sealed);
  return j.dump();
}

// Opens a record encrypted to an RSA public key, given the private key as JWK text. The record is
// checked first, then the key is built from its numbers, then the data is decrypted.
JwebOpen open_rsa_jweb(std::string_view private_jwk_json, std::string_view expected_kid,
                       std::string_view json) {
  auto jwk = nlohmann::json::parse(private_jwk_json, nullptr, false);
  auto j = nlohmann::json::parse(json, nullptr, false);
  if (!jwk.is_object() || !j.is_object()) return {{}, "the key or the JweB is not an object"};
  auto text = [&](const char* name) -> std::optional<std::string> {
    auto it = j.find(name);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto kid = text("kid"), alg = text("alg"), cty = text("cty"), data = text("data");
  if (!kid || !alg || !cty || !data) return {{}, "the JweB lacks a member"};
  if (*cty != "k7+jwk+json") return {{}, "the JweB is of another kind"};
  if (*kid != expected_kid) return {{}, "the JweB names another key"};
  // The one digest chosen by alg serves both OAEP and its mask function, as the two calls further
  // down show.
  const EVP_MD* md = *alg == "RSA-OAEP"       ? EVP_sha1()
                     : *alg == "RSA-OAEP-256" ? EVP_sha256()
                                              : nullptr;
  if (!md) return {{}, "the JweB's alg is not RSA-OAEP"};
  auto sealed = b64url_decode(*data);
  if (!sealed) return {{}, "the JweB's data is malformed"};

  std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> bld(OSSL_PARAM_BLD_new(),
                                                                      &OSSL_PARAM_BLD_free);
  // Owns the numbers until the parameters are built: the builder keeps only pointers to them, so
  // freeing one inside the loop would leave it dangling.
  std::vector<Bn> numbers;
  const std::pair<const char*, const char*> parts[] = {
      {"n", OSSL_PKEY_PARAM_RSA_N},          {"e", OSSL_PKEY_PARAM_RSA_E},
      {"d", OSSL_PKEY_PARAM_RSA_D},          {"p", OSSL_PKEY_PARAM_RSA_FACTOR1},
      {"q", OSSL_PKEY_PARAM_RSA_FACTOR2},    {"dp", OSSL_PKEY_PARAM_RSA_EXPONENT1},
      {"dq", OSSL_PKEY_PARAM_RSA_EXPONENT2}, {"qi", OSSL_PKEY_PARAM_RSA_COEFFICIENT1}};
  for (const auto& [name, param] : parts) {
    auto it = jwk.find(name);
    if (it == jwk.end() || !it->is_string()) return {{}, std::string("the key lacks ") + name};
    auto raw = b64url_decode(it->get<std::string>());
    if (!raw) return {{}, std::string("the key's ") + name + " is malformed"};
    numbers.emplace_back(BN_bin2bn(raw->data(), static_cast<int>(raw->size()), nullptr));
    if (!numbers.back() || !OSSL_PARAM_BLD_push_BN(bld.get(), param, numbers.back().get()))
      return {{}, "the key does not build"};
  }
  std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(bld.get()),
                                                                 &OSSL_PARAM_free);
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> make(
      EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr), &EVP_PKEY_CTX_free);
  EVP_PKEY* raw_key = nullptr;
  if (!params || !make || EVP_PKEY_fromdata_init(make.get()) <= 0 ||
      EVP_PKEY_fromdata(make.get(), &raw_key, EVP_PKEY_KEYPAIR, params.get()) <= 0)
    return {{}, "the key does not build"};
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(raw_key, &EVP_PKEY_free);
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
      EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr), &EVP_PKEY_CTX_free);
  // The first decrypt call has no output buffer and reports only the largest size needed. The
  // second one writes the text and its true size, to which the buffer is then cut.
  std::size_t size = 0;
  if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) <= 0 ||
      EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), md) <= 0 ||
      EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), md) <= 0 ||
      EVP_PKEY_decrypt(ctx.get(), nullptr, &size, sealed->data(), sealed->size()) <= 0)
    return {{}, "the JweB does not open"};
  Bytes plain(size);
  if (EVP_PKEY_decrypt(ctx.get(), plain.data(), &size, sealed->data(), sealed->size()) <= 0)
    return {{}, "the JweB does not open"};
  plain.resize(size);
  return {std::move(plain), ""};
}

// Derives in two levels: the session key and the process id give a subkey, and the subkey gives
// one key for MACs and one for bodies. The id is appended as two little-endian bytes, so process 1
// adds 01 00 and each process gets its own pair.
StlServerKeys stl_keys(const Bytes& session_key, std::uint16_t process_id) {
  Bytes info = bytes_of("QV_SESSION_KEY_PROCESS_SUBKEY_");
  put_le(info, process_id, 2);
  Bytes subkey = hkdf_sha384(session_key, info);
  StlServerKeys k;
  k.mac_key = hkdf_sha384(subkey, bytes_of("QV_SESSION_REQUEST_MAC_KEY_v2"));
  k.body_key = hkdf_sha384(subkey, bytes_of("QV_SESSION_HTTP_BODY_ENCRYPTION_KEY_v2"));
  // Only the two derived keys are needed from here on, so the subkey is wiped.
  OPENSSL_cleanse(subkey.data(), subkey.size());
  return k;
}

std::optional<StlMacHeader> parse_v2_header(std::string_view header) {
  if (header.substr(0, 3) != "v2|") return std::nullopt;
  auto payload = b64url_decode(header.substr(3));
  // Only the canonical text: unused trailing bits set would let two texts
  // carry one MAC.
  if (!payload || payload->size() != 58 || b64url(*payload) != header.substr(3))
    return std::nullopt;
  StlMacHeader h;
  // The 58 bytes are 2 for the process id, 8 for the request id and 48 for the SHA-384 tag. The
  // tag is only copied here, not verified.
  h.process_id = static_cast<std::uint16_t>(get_le(payload->data(), 2));
  h.request_id = get_le(payload->data() + 2, 8);
  h.tag.assign(payload->begin() + 10, payload->end());
  return h;
}

// Builds the bytes that the request MAC covers, starting with the version byte 2. Nothing is
// normalised, so both sides must pass the same host and path text.
Bytes stl_context(std::string_view session_id, std::uint64_t request_id, std::string_view method,
                  std::string_view host, std::string_view path_and_query, bool has_body) {
  Bytes c{2};
  auto text = [&](std::string_view t) {
    // The 8-byte length before each text keeps the boundaries fixed: without it, moving a
    // character from the host to the path would give the same bytes.
    put_le(c, t.size(), 8);
    c.insert(c.end(), t.begin(), t.end());
  };
  text(session_id);
  put_le(c, request_id, 8);
  text(method);
  text(host);
  text(path_and_query);
  c.push_back(has_body ? 1 : 0);
  return c;
}

Bytes hmac_sha384(const Bytes& key, const Bytes& data) { return hmac("SHA384", key, data); }

// Writes version 1, the kid and the purpose each behind a 2-byte little-endian length, the purpose
// version and then the content. A kid "ab" starts the envelope as 01 02 00 61 62. Names must stay
// under 65536 bytes to fit their length field.
Bytes envelope_write(std::string_view kid, std::string_view purpose, std::uint16_t version,
                     const Bytes& content) {
  Bytes out{1};
  put_le(out, kid.size(), 2);
  out.insert(out.end(), kid.begin(), kid.end());
  put_le(out, purpose.size(), 2);
  out.insert(out.end(), purpose.begin(), purpose.end());
  put_le(out, version, 2);
  out.insert(out.end(), content.begin(), content.end());
  return out;
}

std::optional<Envelope> envelope_read(const Bytes& data) {
  std::size_t at = 0;
  // The subtraction cannot wrap, because the position moves forward only over bytes that this test
  // has just found present.
  auto need = [&](std::size_t n) { return data.size() - at >= n; };
  if (!need(1) || data[0] != 1) return std::nullopt;
  at = 1;
  Envelope e;
  for (std::string* field : {&e.kid, &e.purpose}) {
    if (!need(2)) return std::nullopt;
    std::size_t n = get_le(data.data() + at, 2);
    at += 2;
    if (!need(n)) return std::nullopt;
    field->assign(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
    at += n;
  }
  if (!need(2)) return std::nullopt;
  e.version = static_cast<std::uint16_t>(get_le(data.data() + at, 2));
  at += 2;
  // The content has no length of its own: it is everything that remains, and may be empty.
  e.content.assign(data.begin() + static_cast<long>(at), data.end());
  return e;
}

// Checks the purpose, its version and the session before decrypting. The MAC header supplies the
// request id for the nonce and the tag for the additional data, so a body moved to another request
// does not open.
StlOpen stl_open_request(const StlServerKeys& keys, std::string_view session_id,
                         const StlMacHeader& mac, const Bytes& envelope) {
  auto e = envelope_read(envelope);
  if (!e) return {{}, "the body is not an envelope"};
  if (e->purpose != "QV_SESSION_REQUEST_BODY") return {{}, "wrong envelope purpose"};
  if (e->version != 2) return {{}, "wrong envelope purpose version"};
  if (!constant_time_equal(bytes_of(e->kid), bytes_of(session_id)))
    return {{}, "envelope for another session"};
  // Three random nonce bytes and a 16-byte tag are the least there can be; 19 bytes stand for an
  // empty body.
  if (e->content.size() < 3 + 16) return {{}, "envelope content too short"};
  Bytes sealed(e->content.begin() + 3, e->content.end());
  auto plain = gcm_open(keys.body_key, stl_nonce(0x41, e->content.data(), mac.request_id),
                        concat("REQUEST_", mac.tag), sealed);
  if (!plain) return {{}, "the envelope does not open"};
  return {std::move(*plain), ""};
}

// Mirrors stl_open_request with the other direction byte, label and purpose, and takes the
// request's own MAC header, which binds the response to that request.
Bytes stl_seal_response(const StlServerKeys& keys, std::string_view session_id,
                        const StlMacHeader& mac, const Bytes& plain) {
  Bytes random = random_bytes(3);
  Bytes sealed = gcm_seal(keys.body_key, stl_nonce(0x42, random.data(), mac.request_id),
                          concat("RESPONSE_", mac.tag), plain);
  // The random bytes go in front of the ciphertext, where the receiver needs them to rebuild the
  // nonce.
  random.insert(random.end(), sealed.begin(), sealed.end());
  return envelope_write(session_id, "QV_SESSION_RESPONSE_BODY", 2, random);
}

std::optional<Bytes> ed25519_public_key(const Bytes& seed) {
  if (seed.size() != 32) return std::nullopt;
  EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), 32);
  if (!key) return std::nullopt;
  Bytes pub(32);
  std::size_t len = 32;
  bool ok = EVP_PKEY_get_raw_public_key(key, pub.data(), &len) == 1;
  EVP_PKEY_free(key);
  if (!ok) return std::nullopt;
  return pub;
}

namespace {

// PASETO's pre-authentication encoding.
Bytes pae(std::initializer_list<const Bytes*> pieces) {
  Bytes out;
  // The count and every length are written before the data, so different splits of the same bytes
  // encode differently. The mask clears the top bit, as PASETO requires.
  put_le(out, pieces.size() & 0x7fffffffffffffffULL, 8);
  for (const Bytes* p : pieces) {
    put_le(out, p->size() & 0x7fffffffffffffffULL, 8);
    out.insert(out.end(), p->begin(), p->end());
  }
  return out;
}

}  // namespace

// Returns the payload and footer only after the signature over them has been checked. What the
// payload says, such as an expiry, is left to the caller.
std::optional<PasetoPublic> paseto_v4_verify(std::string_view token, const Bytes& public_key,
                                             std::string_view implicit_assertion) {
  static constexpr std::string_view kHeader = "v4.public.";
  if (token.substr(0, kHeader.size()) != kHeader) return std::nullopt;
  std::string_view rest = token.substr(kHeader.size());
  // Without a second dot the body is all the rest and the footer is empty. A further dot would
  // land in the footer's text, which then does not decode.
  std::string_view body = rest.substr(0, rest.find('.'));
  std::string_view footer_text =
      rest.size() > body.size() ? rest.substr(body.size() + 1) : std::string_view();
  auto decoded = b64url_decode(body);
  auto footer = b64url_decode(footer_text);
  if (!decoded || !footer || decoded->size() < 64) return std::nullopt;
  // The last 64 bytes are the Ed25519 signature; all before them is the message, which may be
  // empty.
  Bytes m(decoded->begin(), decoded->end() - 64);
  Bytes sig(decoded->end() - 64, decoded->end());
  Bytes h = bytes_of(kHeader), i = bytes_of(implicit_assertion);
  // The implicit assertion is signed but not carried in the token, so the verifier must supply the
  // same text as the signer.
  Bytes message = pae({&h, &m, &*footer, &i});
  EVP_PKEY* key =
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size());
  if (!key) return std::nullopt;
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  // No digest is named, as Ed25519 hashes internally and takes the message in a single call.
  bool ok = EVP_DigestVerifyInit(md, nullptr, nullptr, nullptr, key) == 1 &&
            EVP_DigestVerify(md, sig.data(), sig.size(), message.data(), message.size()) == 1;
  EVP_MD_CTX_free(md);
  EVP_PKEY_free(key);
  if (!ok) return std::nullopt;
  return PasetoPublic{text_of(m), text_of(*footer)};
}

// The counterpart of paseto_v4_verify. The seed is 32 bytes long; another length ends the process.
std::string paseto_v4_sign(const Bytes& seed, std::string_view payload, std::string_view footer,
                           std::string_view implicit_assertion) {
  EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size());
  if (!key) fail("Ed25519 key");
  Bytes h = bytes_of("v4.public."), m = bytes_of(payload), f = bytes_of(footer),
        i = bytes_of(implicit_assertion);
  Bytes message = pae({&h, &m, &f, &i});
  Bytes sig(64);
  std::size_t len = 64;
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  if (EVP_DigestSignInit(md, nullptr, nullptr, nullptr, key) != 1 ||
      EVP_DigestSign(md, sig.data(), &len, message.data(), message.size()) != 1)
    fail("Ed25519 sign");
  EVP_MD_CTX_free(md);
  EVP_PKEY_free(key);
  // The signature joins the message only now, after the signed encoding was built from the bare
  // payload.
  m.insert(m.end(), sig.begin(), sig.end());
  std::string token = "v4.public." + b64url(m);
  if (!footer.empty()) token += "." + b64url(f);
  return token;
}

// Like hkdf_sha384 but with SHA-256 and a length of the caller's choice. HKDF can give at most 255
// * 32 = 8160 bytes; asking for more ends the process.
Bytes hkdf_sha256(const Bytes& ikm, const Bytes& info, std::size_t length) {
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
  EVP_KDF_free(kdf);
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char*>("SHA256"), 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(ikm.data()),
                                        ikm.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<std::uint8_t*>(info.data()),
                                        info.size()),
      OSSL_PARAM_construct_end()};
  Bytes out(length);
  if (EVP_KDF_derive(ctx, out.data(), out.size(), params) != 1) fail("HKDF");
  EVP_KDF_CTX_free(ctx);
  return out;
}

}  // namespace qv::stand_in_account::server_crypto
