#include "qv/test_signing/test_signing.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace qv::test_signing {

namespace {

EVP_PKEY* new_key() { return EVP_EC_gen("P-256"); }

void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return;
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

X509* make_cert(const std::string& cn, const std::string& org, EVP_PKEY* key, X509* issuer,
                EVP_PKEY* issuer_key, long from_days, long to_days, bool ca, bool code_signing) {
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  serial[0] &= 0x7F;
  serial[0] |= 0x01;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
  BN_free(bn);
  X509_gmtime_adj(X509_getm_notBefore(cert), from_days * 86400L);
  X509_gmtime_adj(X509_getm_notAfter(cert), to_days * 86400L);
  X509_NAME* name = X509_get_subject_name(cert);
  if (!org.empty()) {
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(org.c_str()), -1, -1, 0);
  }
  if (!cn.empty()) {
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  }
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
  X509_set_pubkey(cert, key);
  X509* ext_issuer = issuer ? issuer : cert;
  if (ca) {
    add_ext(cert, ext_issuer, NID_basic_constraints, "critical,CA:TRUE");
    add_ext(cert, ext_issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_ext(cert, ext_issuer, NID_basic_constraints, "critical,CA:FALSE");
    add_ext(cert, ext_issuer, NID_key_usage, "critical,digitalSignature");
    add_ext(cert, ext_issuer, NID_ext_key_usage, code_signing ? "codeSigning" : "serverAuth");
  }
  add_ext(cert, ext_issuer, NID_subject_key_identifier, "hash");
  X509_sign(cert, issuer_key ? issuer_key : key, EVP_sha256());
  return cert;
}

std::string pem_of(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  return out;
}

}  // namespace

struct TestSigner::Impl {
  X509* cert = nullptr;
  EVP_PKEY* key = nullptr;
  X509* ca_cert = nullptr;  // not owned beyond an extra reference
  ~Impl() {
    X509_free(cert);
    EVP_PKEY_free(key);
    X509_free(ca_cert);
  }
};

struct TestCa::Impl {
  X509* cert = nullptr;
  EVP_PKEY* key = nullptr;
  ~Impl() {
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

TestCa::TestCa(const std::string& common_name) : impl_(std::make_unique<Impl>()) {
  impl_->key = new_key();
  impl_->cert = make_cert(common_name, "", impl_->key, nullptr, nullptr, -1, 365, true, false);
}

TestCa::TestCa() : impl_(std::make_unique<Impl>()) {}

TestCa::~TestCa() = default;

std::unique_ptr<TestCa> TestCa::load_or_create(const std::string& dir,
                                               const std::string& common_name) {
  const std::string key_path = dir + "/ca.key.pem";
  const std::string cert_path = dir + "/ca.cert.pem";
  std::unique_ptr<TestCa> ca(new TestCa());
  BIO* key_in = BIO_new_file(key_path.c_str(), "r");
  BIO* cert_in = BIO_new_file(cert_path.c_str(), "r");
  if (key_in != nullptr && cert_in != nullptr) {
    ca->impl_->key = PEM_read_bio_PrivateKey(key_in, nullptr, nullptr, nullptr);
    ca->impl_->cert = PEM_read_bio_X509(cert_in, nullptr, nullptr, nullptr);
  }
  BIO_free(key_in);
  BIO_free(cert_in);
  if (ca->impl_->key != nullptr && ca->impl_->cert != nullptr) return ca;
  ca = std::make_unique<TestCa>(common_name);
  BIO* key_out = BIO_new_file(key_path.c_str(), "w");
  BIO* cert_out = BIO_new_file(cert_path.c_str(), "w");
  bool ok = key_out != nullptr && cert_out != nullptr &&
            PEM_write_bio_PrivateKey(key_out, ca->impl_->key, nullptr, nullptr, 0, nullptr,
                                     nullptr) == 1 &&
            PEM_write_bio_X509(cert_out, ca->impl_->cert) == 1;
  BIO_free(key_out);
  BIO_free(cert_out);
  if (!ok) return nullptr;
  return ca;
}

std::string TestCa::certificate_pem() const { return pem_of(impl_->cert); }

TestSigner TestCa::issue(const std::string& common_name, const IssueOptions& options) const {
  TestSigner s;
  s.impl_ = std::make_shared<TestSigner::Impl>();
  s.impl_->key = new_key();
  s.impl_->cert =
      make_cert(common_name, options.organization, s.impl_->key, impl_->cert, impl_->key,
                options.valid_from_days, options.valid_to_days, false, options.code_signing_usage);
  X509_up_ref(impl_->cert);
  s.impl_->ca_cert = impl_->cert;
  return s;
}

std::string TestCa::revocation_list_pem(const std::vector<const TestSigner*>& revoked) const {
  X509_CRL* crl = X509_CRL_new();
  X509_CRL_set_version(crl, 1);
  X509_CRL_set_issuer_name(crl, X509_get_subject_name(impl_->cert));
  ASN1_TIME* now = ASN1_TIME_adj(nullptr, time(nullptr), -1, 0);
  ASN1_TIME* next = ASN1_TIME_adj(nullptr, time(nullptr), 30, 0);
  X509_CRL_set1_lastUpdate(crl, now);
  X509_CRL_set1_nextUpdate(crl, next);
  for (const auto* s : revoked) {
    X509_REVOKED* r = X509_REVOKED_new();
    X509_REVOKED_set_serialNumber(r, X509_get_serialNumber(s->impl_->cert));
    X509_REVOKED_set_revocationDate(r, now);
    X509_CRL_add0_revoked(crl, r);
  }
  X509_CRL_sort(crl);
  X509_CRL_sign(crl, impl_->key, EVP_sha256());
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509_CRL(bio, crl);
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<std::size_t>(n));
  BIO_free(bio);
  X509_CRL_free(crl);
  ASN1_TIME_free(now);
  ASN1_TIME_free(next);
  return out;
}

bool TestSigner::sign_file(const std::string& path) const { return sign_file_with(path, {}); }

namespace {

// One detached CMS signature by `signer` over the file, appended to `out`.
bool append_signature(const std::string& path, const TestSigner::Impl& signer, BIO* out,
                      const SignOptions& options = {}) {
  BIO* in = BIO_new_file(path.c_str(), "rb");
  if (in == nullptr) return false;
  unsigned flags = CMS_DETACHED | CMS_BINARY;
  if (!options.signed_attributes) flags |= CMS_NOATTR;
  if (!options.signer_certificate) flags |= CMS_NOCERTS;
  CMS_ContentInfo* cms = nullptr;
  if (options.digest.empty()) {
    cms = CMS_sign(signer.cert, signer.key, nullptr, in, flags);
  } else {
    const EVP_MD* md = EVP_get_digestbyname(options.digest.c_str());
    cms = CMS_sign(nullptr, nullptr, nullptr, nullptr, flags | CMS_PARTIAL);
    if (cms != nullptr &&
        (md == nullptr || CMS_add1_signer(cms, signer.cert, signer.key, md, flags) == nullptr ||
         CMS_final(cms, in, nullptr, flags) != 1)) {
      CMS_ContentInfo_free(cms);
      cms = nullptr;
    }
  }
  BIO_free(in);
  bool ok = cms != nullptr && i2d_CMS_bio(out, cms) == 1;
  CMS_ContentInfo_free(cms);
  return ok;
}

}  // namespace

bool TestSigner::sign_file(const std::string& path, const SignOptions& options) const {
  BIO* out = BIO_new_file((path + ".sig").c_str(), "wb");
  if (out == nullptr) return false;
  const bool ok = append_signature(path, *impl_, out, options);
  BIO_free(out);
  return ok;
}

bool TestSigner::sign_file_with(const std::string& path,
                                const std::vector<const TestSigner*>& extra) const {
  // The primary signature first, then each secondary one.
  BIO* out = BIO_new_file((path + ".sig").c_str(), "wb");
  if (out == nullptr) return false;
  bool ok = append_signature(path, *impl_, out);
  for (const auto* s : extra) ok = ok && append_signature(path, *s->impl_, out);
  BIO_free(out);
  return ok;
}

std::vector<unsigned char> TestSigner::signature_of(const std::string& path) const {
  BIO* out = BIO_new(BIO_s_mem());
  if (out == nullptr) return {};
  std::vector<unsigned char> der;
  if (append_signature(path, *impl_, out)) {
    char* data = nullptr;
    const long n = BIO_get_mem_data(out, &data);
    if (n > 0) der.assign(data, data + n);
  }
  BIO_free(out);
  return der;
}

std::string TestSigner::certificate_pem() const { return pem_of(impl_->cert); }

std::vector<unsigned char> TestSigner::serial_number() const {
  const ASN1_INTEGER* serial = X509_get0_serialNumber(impl_->cert);
  const unsigned char* d = ASN1_STRING_get0_data(serial);
  return std::vector<unsigned char>(d, d + ASN1_STRING_length(serial));
}

}  // namespace qv::test_signing
