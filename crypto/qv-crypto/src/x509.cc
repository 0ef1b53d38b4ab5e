/*
 * Wraps OpenSSL to parse certificates, public keys and revocation lists, to read selected
 * certificate fields, and to verify a path up to one given anchor at a given time. Each parsed
 * object is owned through a shared pointer, so copies refer to the same OpenSSL object and the
 * last one frees it. Failures go through one helper that also empties OpenSSL's error queue. Path
 * verification lends the raw pointers to short-lived stacks, lets OpenSSL build and check the
 * chain, and then applies its own test of the extended key usage.
 */
#include "qv/x509/x509.h"

#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <climits>
#include <ctime>
#include <utility>

namespace qv::x509 {

// Owns the X509 alone. X509_free accepts null, so an Impl may be destroyed before cert is set.
struct Certificate::Impl {
  X509* cert = nullptr;
  ~Impl() { X509_free(cert); }
};

struct RevocationList::Impl {
  X509_CRL* crl = nullptr;
  ~Impl() { X509_CRL_free(crl); }
};

namespace {

// The error queue belongs to the thread, and entries left in it could be mistaken for the outcome
// of a later, unrelated OpenSSL call.
tl::unexpected<X509Error> fail(std::string text) {
  ERR_clear_error();
  return tl::make_unexpected(X509Error{std::move(text)});
}

// Turns an OpenSSL free function into a stateless deleter, so these unique_ptr types need no
// stored function pointer.
template <class T, void (*F)(T*)>
struct Free {
  void operator()(T* p) const noexcept { F(p); }
};
using StorePtr = std::unique_ptr<X509_STORE, Free<X509_STORE, X509_STORE_free>>;
using CtxPtr = std::unique_ptr<X509_STORE_CTX, Free<X509_STORE_CTX, X509_STORE_CTX_free>>;
using BioPtr = std::unique_ptr<BIO, Free<BIO, BIO_free_all>>;

// The sk_ calls are macros and cannot be template arguments, so these wrappers give Free real
// functions to name.
void free_stack(STACK_OF(X509) * s) { sk_X509_free(s); }  // the certificates stay owned
// Frees the stack alone; the lists still belong to their RevocationList objects.
void free_crl_stack(STACK_OF(X509_CRL) * s) { sk_X509_CRL_free(s); }
void free_dist_points(CRL_DIST_POINTS* d) { CRL_DIST_POINTS_free(d); }

// The extended key usage allows `purpose` (an absent extension allows all).
bool allows(X509* cert, KeyPurpose purpose) {
  // The flag has to be tested first: for an absent extension OpenSSL reports a usage value with
  // all bits set.
  if ((X509_get_extension_flags(cert) & EXFLAG_XKUSAGE) == 0) return true;
  const std::uint32_t xku = X509_get_extended_key_usage(cert);
  if (xku & XKU_ANYEKU) return true;
  // Every purpose other than kServerAuth is judged as code signing, so a new KeyPurpose value
  // needs its own case here.
  return purpose == KeyPurpose::kServerAuth ? (xku & XKU_SSL_SERVER) != 0
                                            : (xku & XKU_CODE_SIGN) != 0;
}

}  // namespace

Certificate::Certificate(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
Certificate::Certificate(const Certificate&) = default;
Certificate& Certificate::operator=(const Certificate&) = default;
Certificate::Certificate(Certificate&&) noexcept = default;
Certificate& Certificate::operator=(Certificate&&) noexcept = default;
Certificate::~Certificate() = default;

Result<Certificate, X509Error> Certificate::from_der(std::span<const std::uint8_t> der) {
  // d2i_X509 takes its length as a long, hence the upper bound.
  if (der.empty() || der.size() > LONG_MAX) return fail("empty certificate");
  // d2i_X509 moves this pointer past what it consumed, which is how the comparison below detects
  // trailing bytes.
  const unsigned char* p = der.data();
  X509* cert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (cert == nullptr) return fail("certificate is not valid DER");
  auto impl = std::make_shared<Impl>();
  // Ownership passes to impl before the remaining checks, so their early returns free the
  // certificate.
  impl->cert = cert;
  if (p != der.data() + der.size()) return fail("trailing data after the certificate");
  // Caches the extensions; a certificate whose extensions do not parse is refused.
  if ((X509_get_extension_flags(cert) & EXFLAG_INVALID) != 0)
    return fail("invalid certificate extensions");
  return Certificate(std::move(impl));
}

// Reads the first certificate in the text; anything after it is ignored.
Result<Certificate, X509Error> Certificate::from_pem(std::string_view pem) {
  // The BIO reads the caller's memory without copying it, which works because it does not outlive
  // this call.
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  X509* cert = bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr;
  if (cert == nullptr) return fail("no PEM certificate");
  auto impl = std::make_shared<Impl>();
  impl->cert = cert;
  return Certificate(std::move(impl));
}

Bytes Certificate::der() const {
  // Starting from null makes i2d_X509 allocate the buffer, which then has to be released with
  // OPENSSL_free.
  unsigned char* out = nullptr;
  const int n = i2d_X509(impl_->cert, &out);
  if (n <= 0) return {};
  Bytes b(out, out + n);
  OPENSSL_free(out);
  return b;
}

EVP_PKEY* Certificate::public_key() const {
  // A borrowed pointer, valid only while this certificate's Impl lives, and null if the key could
  // not be decoded. Callers must not free it.
  EVP_PKEY* key = X509_get0_pubkey(impl_->cert);
  ERR_clear_error();
  return key;
}

std::string Certificate::public_key_type() const {
  EVP_PKEY* key = public_key();
  if (key == nullptr) return "unknown";
  const char* name = EVP_PKEY_get0_type_name(key);
  return name ? name : "unknown";
}

// Gives OpenSSL's group name, such as prime256v1 for P-256. A key that is not EC, or one whose
// group has no name, gives an empty string.
std::string Certificate::ec_curve() const {
  EVP_PKEY* key = public_key();
  char name[64] = {0};
  std::size_t len = 0;
  if (key == nullptr || !EVP_PKEY_is_a(key, "EC") ||
      EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, name, sizeof name, &len) != 1)
    return {};
  return std::string(name, len);
}

// Looks only in the first RDN of the subject: "CN=x, O=y" gives x, but "O=y, CN=x" gives nothing,
// since the name sits in the second.
std::optional<std::string> Certificate::first_rdn_common_name() const {
  const X509_NAME* subject = X509_get_subject_name(impl_->cert);
  const int count = X509_NAME_entry_count(subject);
  if (count <= 0) return std::nullopt;
  // Entries of a multi-valued RDN share one set number, so the loop ends at the first entry with a
  // different one.
  const int first_set = X509_NAME_ENTRY_set(X509_NAME_get_entry(subject, 0));
  for (int i = 0; i < count; ++i) {
    const X509_NAME_ENTRY* e = X509_NAME_get_entry(subject, i);
    if (X509_NAME_ENTRY_set(e) != first_set) break;
    if (OBJ_obj2nid(X509_NAME_ENTRY_get_object(e)) != NID_commonName) continue;
    const ASN1_STRING* value = X509_NAME_ENTRY_get_data(e);
    // A common name in any other string type, IA5String for instance, ends the search with no
    // result instead of being converted.
    switch (ASN1_STRING_type(value)) {
      case V_ASN1_UTF8STRING:
      case V_ASN1_PRINTABLESTRING:
      case V_ASN1_T61STRING:
      case V_ASN1_UNIVERSALSTRING:
      case V_ASN1_BMPSTRING:
        break;
      default:
        return std::nullopt;
    }
    unsigned char* utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, value);
    if (n < 0) return std::nullopt;
    // Built from the returned length, so a NUL inside the name is kept and does not cut it short.
    std::string out(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(n));
    OPENSSL_free(utf8);
    return out;
  }
  return std::nullopt;
}

std::vector<std::string> Certificate::crl_distribution_points() const {
  std::vector<std::string> out;
  std::unique_ptr<CRL_DIST_POINTS, Free<CRL_DIST_POINTS, free_dist_points>> points(
      static_cast<CRL_DIST_POINTS*>(
          X509_get_ext_d2i(impl_->cert, NID_crl_distribution_points, nullptr, nullptr)));
  // A null result covers both a missing extension and one that does not parse; the latter may
  // leave errors queued.
  ERR_clear_error();
  if (!points) return out;
  for (int i = 0; i < sk_DIST_POINT_num(points.get()); ++i) {
    const DIST_POINT* dp = sk_DIST_POINT_value(points.get(), i);
    // Type 0 is a full name. The other form, relative to the CRL issuer, holds no URI and is
    // skipped.
    if (dp->distpoint == nullptr || dp->distpoint->type != 0) continue;
    const GENERAL_NAMES* names = dp->distpoint->name.fullname;
    for (int j = 0; j < sk_GENERAL_NAME_num(names); ++j) {
      const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, j);
      if (name->type != GEN_URI) continue;
      const ASN1_IA5STRING* uri = name->d.uniformResourceIdentifier;
      // ASN.1 strings carry an explicit length and may contain NUL, so the length is passed along.
      out.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(uri)),
                       static_cast<std::size_t>(ASN1_STRING_length(uri)));
    }
  }
  return out;
}

// Requires the key usage extension to be present, so a certificate without it yields false.
bool Certificate::allows_digital_signature() const {
  const std::uint32_t flags = X509_get_extension_flags(impl_->cert);
  return (flags & EXFLAG_KUSAGE) != 0 &&
         (X509_get_key_usage(impl_->cert) & KU_DIGITAL_SIGNATURE) != 0;
}

// Stricter than allows(): an absent extension or anyExtendedKeyUsage alone does not count, because
// code signing has to be named.
bool Certificate::names_code_signing() const {
  const std::uint32_t flags = X509_get_extension_flags(impl_->cert);
  return (flags & EXFLAG_XKUSAGE) != 0 &&
         (X509_get_extended_key_usage(impl_->cert) & XKU_CODE_SIGN) != 0;
}

namespace {
std::int64_t seconds_of(const ASN1_TIME* t) {
  struct tm parts {};
  // A time that cannot be converted gives 0, the same value as the start of 1970.
  if (ASN1_TIME_to_tm(t, &parts) != 1) return 0;
  // The UTC calendar date to seconds, without the C library's timegm
  // (which not every system has).
  using namespace std::chrono;
  // struct tm counts years from 1900 and months from 0, while chrono expects calendar numbers: 100
  // and 0 stand for January 2000. That month's first day is day 10957, so midnight gives 10957 *
  // 86400 = 946684800.
  const sys_days date{year{parts.tm_year + 1900} / (parts.tm_mon + 1) / parts.tm_mday};
  return static_cast<std::int64_t>(date.time_since_epoch().count()) * 86400 + parts.tm_hour * 3600 +
         parts.tm_min * 60 + parts.tm_sec;
}
}  // namespace

std::int64_t Certificate::not_before() const {
  return seconds_of(X509_get0_notBefore(impl_->cert));
}
std::int64_t Certificate::not_after() const { return seconds_of(X509_get0_notAfter(impl_->cert)); }

Result<PublicKey, X509Error> PublicKey::from_pem(std::string_view pem) {
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  // Expects a SubjectPublicKeyInfo block, the same structure that der() writes.
  EVP_PKEY* key = bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr;
  if (key == nullptr) return fail("no PEM public key");
  PublicKey out;
  // EVP_PKEY_free is stored as the deleter, so the key is freed when its last holder goes away.
  out.key_ = std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
  return out;
}

EVP_PKEY* PublicKey::get() const { return key_.get(); }

Bytes PublicKey::der() const {
  unsigned char* out = nullptr;
  const int n = i2d_PUBKEY(key_.get(), &out);
  if (n <= 0) return {};
  Bytes b(out, out + n);
  OPENSSL_free(out);
  return b;
}

RevocationList::RevocationList(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
RevocationList::RevocationList(const RevocationList&) = default;
RevocationList& RevocationList::operator=(const RevocationList&) = default;
RevocationList::RevocationList(RevocationList&&) noexcept = default;
RevocationList& RevocationList::operator=(RevocationList&&) noexcept = default;
RevocationList::~RevocationList() = default;

Result<RevocationList, X509Error> RevocationList::from_der(std::span<const std::uint8_t> der) {
  if (der.empty() || der.size() > LONG_MAX) return fail("empty revocation list");
  const unsigned char* p = der.data();
  X509_CRL* crl = d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size()));
  if (crl == nullptr) return fail("revocation list is not valid DER");
  auto impl = std::make_shared<Impl>();
  // As with certificates, impl owns the list before the trailing-data check, so that return does
  // not leak it.
  impl->crl = crl;
  if (p != der.data() + der.size()) return fail("trailing data after the revocation list");
  return RevocationList(std::move(impl));
}

// The anchor is the sole certificate in the store. Intermediates are mere candidates for building
// the chain and gain no trust from being passed in.
Status<X509Error> verify_path(const Certificate& end_entity,
                              std::span<const Certificate> intermediates, const Certificate& anchor,
                              std::uint64_t time, KeyPurpose purpose,
                              std::span<const RevocationList> revocation_lists,
                              bool check_revocation) {
  StorePtr store(X509_STORE_new());
  CtxPtr ctx(X509_STORE_CTX_new());
  std::unique_ptr<STACK_OF(X509), Free<STACK_OF(X509), free_stack>> untrusted(sk_X509_new_null());
  std::unique_ptr<STACK_OF(X509_CRL), Free<STACK_OF(X509_CRL), free_crl_stack>> crls(
      sk_X509_CRL_new_null());
  if (!store || !ctx || !untrusted || !crls ||
      X509_STORE_add_cert(store.get(), anchor.impl().cert) != 1)
    return fail("verifier unavailable");
  // Only pointers are pushed, without taking a reference, so the caller's certificates and lists
  // must live through the call.
  for (const Certificate& c : intermediates)
    if (sk_X509_push(untrusted.get(), c.impl().cert) <= 0) return fail("verifier unavailable");
  for (const RevocationList& l : revocation_lists)
    if (sk_X509_CRL_push(crls.get(), l.impl().crl) <= 0) return fail("verifier unavailable");
  if (X509_STORE_CTX_init(ctx.get(), store.get(), end_entity.impl().cert, untrusted.get()) != 1)
    return fail("verifier unavailable");
  X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
  // time_t is signed, so a larger value would turn negative in the cast below.
  if (time > static_cast<std::uint64_t>(INT64_MAX)) return fail("verification time out of range");
  // Validity is judged at the caller's time instead of the system clock.
  X509_VERIFY_PARAM_set_time(param, static_cast<time_t>(time));
  if (check_revocation) {
    // CRL_CHECK alone covers just the end entity; CRL_CHECK_ALL extends it to the whole chain. A
    // certificate with no matching list then fails, so an empty revocation_lists cannot pass with
    // this switched on.
    X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL);
    // The context borrows the stack, so crls has to stay alive until verification is done.
    X509_STORE_CTX_set0_crls(ctx.get(), crls.get());
  }
  if (X509_verify_cert(ctx.get()) != 1) {
    const int err = X509_STORE_CTX_get_error(ctx.get());
    return fail(X509_verify_cert_error_string(err));
  }
  // Owned by the context and running from the end entity up to the anchor, so an extended key
  // usage on an intermediate or on the anchor restricts the purpose as well.
  STACK_OF(X509)* chain = X509_STORE_CTX_get0_chain(ctx.get());
  for (int i = 0; i < sk_X509_num(chain); ++i)
    if (!allows(sk_X509_value(chain, i), purpose)) return fail("unsupported certificate purpose");
  // Building a chain can leave errors queued even when it succeeds.
  ERR_clear_error();
  return {};
}

}  // namespace qv::x509
