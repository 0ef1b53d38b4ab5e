/*
 * Wraps OpenSSL to make keys, sign with them, and build signed certificates and revocation lists.
 * Key::generate supplies the keys. issue() takes a subject key, the signing key and optionally a
 * parent Cert, and returns DER, PEM and the serial, which make_crl accepts as a revoked entry. A
 * parent Cert holds only encoded bytes, so issue() and make_crl both parse it again to get its
 * name and key identifier. A failure caught by check() surfaces as std::runtime_error.
 */
#include "qv/test_pki/test_pki.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <stdexcept>

namespace qv::test_pki {

namespace {

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test pki: ") + what);
}

// Picks the digest from the signing key. Ed25519 gets null because the algorithm hashes internally
// and OpenSSL takes no separate digest for it.
const EVP_MD* md_for(const Key& k) {
  switch (k.kind()) {
    case KeyKind::kP256:
      return EVP_sha256();
    case KeyKind::kP384:
      return EVP_sha384();
    case KeyKind::kRsa2048:
      return EVP_sha256();
    case KeyKind::kEd25519:
      return nullptr;
  }
  return nullptr;
}

// The caller owns the result and must X509_free it. d2i_X509 advances the pointer it is given,
// hence the local copy.
X509* parse(const Cert& c) {
  const unsigned char* p = c.der.data();
  X509* x = d2i_X509(nullptr, &p, static_cast<long>(c.der.size()));
  check(x != nullptr, "parse certificate");
  return x;
}

// `value` uses OpenSSL's configuration syntax, such as "critical,CA:TRUE". The context matters for
// the key identifiers: the subject one is hashed from `cert`, the authority one is read from
// `issuer`.
void add_ext(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  check(ext != nullptr, "extension");
  // X509_add_ext stores a copy, so the extension is still ours to free; -1 appends it.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

}  // namespace

std::int64_t now_secs() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

Key Key::generate(KeyKind kind) {
  Key k;
  k.kind_ = kind;
  EVP_PKEY* p = nullptr;
  switch (kind) {
    case KeyKind::kP256:
      p = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
      break;
    case KeyKind::kP384:
      p = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-384");
      break;
    case KeyKind::kRsa2048:
      // The bit count travels through variadic arguments, where OpenSSL reads a size_t; a plain
      // int would have the wrong width.
      p = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048));
      break;
    case KeyKind::kEd25519:
      p = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
      break;
  }
  check(p != nullptr, "keygen");
  // Copies of a Key share this one EVP_PKEY, which is freed with the last of them.
  k.key_ = std::shared_ptr<EVP_PKEY>(p, EVP_PKEY_free);
  return k;
}

Bytes Key::sign_digest_der(std::span<const std::uint8_t> digest) const {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key_.get(), nullptr);
  std::size_t len = 0;
  check(ctx && EVP_PKEY_sign_init(ctx) == 1 &&
            EVP_PKEY_sign(ctx, nullptr, &len, digest.data(), digest.size()) == 1,
        "sign digest");
  // The first call gives only an upper bound. DER integers vary in length, so the second call
  // updates `len` and the buffer is cut to it.
  Bytes out(len);
  check(EVP_PKEY_sign(ctx, out.data(), &len, digest.data(), digest.size()) == 1, "sign digest");
  EVP_PKEY_CTX_free(ctx);
  out.resize(len);
  return out;
}

Bytes Key::sign_fixed(std::span<const std::uint8_t> message) const {
  // Bytes per integer: 32 for P-256 gives a 64-byte result, 48 for P-384 gives 96.
  const std::size_t half = kind_ == KeyKind::kP256 ? 32 : 48;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::size_t len = 0;
  check(EVP_DigestSignInit(ctx, nullptr, md_for(*this), nullptr, key_.get()) == 1 &&
            EVP_DigestSign(ctx, nullptr, &len, message.data(), message.size()) == 1,
        "sign");
  Bytes der(len);
  check(EVP_DigestSign(ctx, der.data(), &len, message.data(), message.size()) == 1, "sign");
  EVP_MD_CTX_free(ctx);
  const unsigned char* p = der.data();
  ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(len));
  check(sig != nullptr, "signature");
  Bytes out(2 * half);
  // Left-pads with zeros, so an r or s that happens to be short still fills its half and s always
  // starts at offset `half`.
  BN_bn2binpad(ECDSA_SIG_get0_r(sig), out.data(), static_cast<int>(half));
  BN_bn2binpad(ECDSA_SIG_get0_s(sig), out.data() + half, static_cast<int>(half));
  ECDSA_SIG_free(sig);
  return out;
}

std::string Key::public_pem() const {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(bio, key_.get());
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  // `data` points into the BIO's own memory, so it must be copied before BIO_free.
  std::string out(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return out;
}

Bytes Key::public_der() const {
  unsigned char* out = nullptr;
  const int n = i2d_PUBKEY(key_.get(), &out);
  check(n > 0, "public der");
  Bytes b(out, out + n);
  OPENSSL_free(out);
  return b;
}

Cert issue(const CertSpec& spec, const Key& subject_key, const Cert* issuer,
           const Key& issuer_key) {
  X509* cert = X509_new();
  // Versions are encoded from zero: 2 means X.509 v3, which extensions require.
  X509_set_version(cert, 2);
  std::uint64_t serial = spec.serial;
  if (serial == 0) {
    RAND_bytes(reinterpret_cast<unsigned char*>(&serial), sizeof serial);
    // Shifting leaves a value below 2^62, and setting the low bit keeps it from being 0, which
    // CertSpec reserves for "random".
    serial = (serial >> 2) | 1;
  }
  ASN1_INTEGER_set_uint64(X509_get_serialNumber(cert), serial);
  const std::int64_t now = now_secs();
  ASN1_TIME_set(X509_getm_notBefore(cert),
                static_cast<time_t>(spec.not_before ? spec.not_before : now - 3600));
  ASN1_TIME_set(X509_getm_notAfter(cert),
                static_cast<time_t>(spec.not_after ? spec.not_after : now + 365 * 86400));
  // This is the certificate's internal name, not a copy, so the entries added below land directly
  // in `cert`. Set 0 starts a new relative distinguished name for each entry, and position -1
  // keeps them in the given order.
  X509_NAME* name = X509_get_subject_name(cert);
  for (const auto& [type, value] : spec.subject)
    check(X509_NAME_add_entry_by_txt(name, type.c_str(), MBSTRING_UTF8,
                                     reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1,
                                     0) == 1,
          "name");
  X509* issuer_cert = issuer ? parse(*issuer) : nullptr;
  // The name is copied here, so a self-signed certificate needs its subject complete by this
  // point.
  X509_set_issuer_name(cert, issuer_cert ? X509_get_subject_name(issuer_cert) : name);
  // Must come before the subject key identifier, which is a hash of this key.
  X509_set_pubkey(cert, subject_key.get());
  X509* ext_issuer = issuer_cert ? issuer_cert : cert;
  add_ext(cert, ext_issuer, NID_basic_constraints,
          spec.ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
  add_ext(cert, ext_issuer, NID_subject_key_identifier, "hash");
  // "always" makes this fail, and so throw, when the parent has no subject key identifier.
  // Certificates from issue() carry one.
  if (issuer_cert) add_ext(cert, ext_issuer, NID_authority_key_identifier, "keyid:always");
  // An explicit key_usage replaces the CA default, so a CA without cRLSign can be made. A non-CA
  // with none given gets no such extension.
  if (!spec.key_usage.empty())
    add_ext(cert, ext_issuer, NID_key_usage, "critical," + spec.key_usage);
  else if (spec.ca)
    add_ext(cert, ext_issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
  if (!spec.eku.empty()) {
    std::string v;
    // Joins with commas: {"serverAuth", "codeSigning"} becomes "serverAuth,codeSigning".
    for (const auto& e : spec.eku) v += (v.empty() ? "" : ",") + e;
    add_ext(cert, ext_issuer, NID_ext_key_usage, v);
  }
  if (!spec.crl_urls.empty()) {
    std::string v;
    // Every address needs its own prefix: two entries a and b become "URI:a,URI:b".
    for (const auto& u : spec.crl_urls) v += (v.empty() ? "URI:" : ",URI:") + u;
    add_ext(cert, ext_issuer, NID_crl_distribution_points, v);
  }
  // Signing comes after all fields and extensions, since the signature covers them. The digest
  // follows the issuer's key: a P-384 root signs a P-256 leaf with SHA-384.
  check(X509_sign(cert, issuer_key.get(), md_for(issuer_key)) > 0, "sign certificate");
  Cert out;
  unsigned char* der = nullptr;
  const int n = i2d_X509(cert, &der);
  out.der.assign(der, der + n);
  OPENSSL_free(der);
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  const long len = BIO_get_mem_data(bio, &data);
  out.pem.assign(data, static_cast<std::size_t>(len));
  BIO_free(bio);
  out.serial = serial;
  X509_free(cert);
  // Null for a self-signed certificate, which X509_free ignores.
  X509_free(issuer_cert);
  return out;
}

// Both times are used as given; unlike in CertSpec, 0 is not replaced by a default. An empty
// `revoked` gives a list with no entries.
Bytes make_crl(const Cert& issuer, const Key& issuer_key, const std::vector<std::uint64_t>& revoked,
               std::int64_t this_update, std::int64_t next_update) {
  X509* issuer_cert = parse(issuer);
  X509_CRL* crl = X509_CRL_new();
  // Also counted from zero: 1 means a v2 list, the version that allows extensions.
  X509_CRL_set_version(crl, 1);
  X509_CRL_set_issuer_name(crl, X509_get_subject_name(issuer_cert));
  ASN1_TIME* t = ASN1_TIME_new();
  ASN1_TIME_set(t, static_cast<time_t>(this_update));
  // The set1 call copies the time, so `t` can be reused for the next field and for each entry.
  X509_CRL_set1_lastUpdate(crl, t);
  ASN1_TIME_set(t, static_cast<time_t>(next_update));
  X509_CRL_set1_nextUpdate(crl, t);
  for (std::uint64_t serial : revoked) {
    X509_REVOKED* r = X509_REVOKED_new();
    ASN1_INTEGER* s = ASN1_INTEGER_new();
    ASN1_INTEGER_set_uint64(s, serial);
    X509_REVOKED_set_serialNumber(r, s);
    ASN1_TIME_set(t, static_cast<time_t>(this_update));
    X509_REVOKED_set_revocationDate(r, t);
    // add0 hands `r` over to the list, so only the serial, which was copied into it, is freed
    // here.
    X509_CRL_add0_revoked(crl, r);
    ASN1_INTEGER_free(s);
  }
  ASN1_TIME_free(t);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer_cert, nullptr, nullptr, crl, 0);
  X509_EXTENSION* aki =
      X509V3_EXT_conf_nid(nullptr, &ctx, NID_authority_key_identifier, "keyid:always");
  // The identifier is optional here: an issuer without a key identifier still yields a list,
  // whereas issue() would throw.
  if (aki) {
    X509_CRL_add_ext(crl, aki, -1);
    X509_EXTENSION_free(aki);
  }
  // Orders the entries by serial number. It has to precede signing because it changes the encoded
  // bytes.
  X509_CRL_sort(crl);
  check(X509_CRL_sign(crl, issuer_key.get(), md_for(issuer_key)) > 0, "sign crl");
  unsigned char* der = nullptr;
  const int n = i2d_X509_CRL(crl, &der);
  Bytes out(der, der + n);
  OPENSSL_free(der);
  X509_CRL_free(crl);
  X509_free(issuer_cert);
  return out;
}

}  // namespace qv::test_pki
