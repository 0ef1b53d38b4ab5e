// File: qv/test_signing/test_signing.h
//
// A throwaway certificate authority that signs files the way the platform
// layer checks them: a detached CMS signature `<file>.sig` (test-only).
//
//   qv::test_signing::TestCa ca("Test Root");
//   (void)qv::platform::add_trust_anchor(ca.certificate_pem());
//   auto signer = ca.issue("Marrowind Inc.");
//   ASSERT_TRUE(signer.sign_file(exe_path));
//
// Options cover the failures the checks must tell apart: an expired
// certificate, one without the code-signing usage, a second signer, a
// signature without signed attributes or without the signer's certificate.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace qv::test_signing {

struct IssueOptions {
  long valid_from_days = -1;  // relative to now
  long valid_to_days = 30;
  bool code_signing_usage = true;
  std::string organization;  // optional O= of the subject
};

// How a signature is made; the default is the usual one.
struct SignOptions {
  bool signed_attributes = true;   // else the signature is over the content's digest
  bool signer_certificate = true;  // else the signature carries no certificate
  std::string digest;              // the content's digest by name; empty: the key's default
};

class TestSigner {
 public:
  // Writes `<path>.sig` over the file's current bytes; false on failure.
  bool sign_file(const std::string& path) const;
  bool sign_file(const std::string& path, const SignOptions& options) const;
  // As sign_file, with `extra` as further signers of the same signature.
  bool sign_file_with(const std::string& path, const std::vector<const TestSigner*>& extra) const;
  // The detached signature (DER) over the file's current bytes, for a
  // signature kept elsewhere than `<path>.sig`; empty on failure.
  std::vector<unsigned char> signature_of(const std::string& path) const;
  std::string certificate_pem() const;
  // The certificate's serial number, most significant byte first.
  std::vector<unsigned char> serial_number() const;

  struct Impl;  // internal

 private:
  friend class TestCa;
  std::shared_ptr<Impl> impl_;
};

class TestCa {
 public:
  explicit TestCa(const std::string& common_name);
  // The CA kept in `dir` (ca.key.pem, ca.cert.pem), made there on first use,
  // so separate runs of a program sign with one CA; nullptr on failure.
  static std::unique_ptr<TestCa> load_or_create(const std::string& dir,
                                                const std::string& common_name);
  ~TestCa();
  TestCa(const TestCa&) = delete;
  TestCa& operator=(const TestCa&) = delete;

  std::string certificate_pem() const;
  TestSigner issue(const std::string& common_name, const IssueOptions& options = {}) const;
  // A CRL that revokes `revoked`.
  std::string revocation_list_pem(const std::vector<const TestSigner*>& revoked) const;

 private:
  struct Impl;
  TestCa();
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::test_signing
