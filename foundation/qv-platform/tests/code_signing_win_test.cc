// Authenticode checks of the Win32 back end, run under wine against samples
// signed with osslsigncode (cmake/sign_for_wine.sh). The test trusts its own
// root in the user's root store of the wine prefix; the second root is never
// trusted. A file without a signature of its own is looked up in the system's
// catalogs: wine 8.0 serves SHA-1 catalogs only (it has no
// CryptCATAdminCalcHashFromFileHandle2) and lists a file by the hash of the
// whole file; a SHA-256 catalog, and one listing a program by its image hash,
// are seen only on Windows.
#include <windows.h>
// windows.h first: the certificate declarations build on it.
#include <wincrypt.h>
#include <wintrust.h>
// wintrust.h first: the catalog declarations build on it.
#include <mscat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "code_signing_internal.h"
#include "qv/testing/matchers.h"

namespace qv::platform {
namespace {

using qv::testing::IsOk;

std::string sample(const char* name) { return std::string(QV_SIGNED_DIR) + "/" + name; }

std::vector<std::uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void trust_test_root() {
  const auto der = read_bytes(sample("trusted-ca.der"));
  ASSERT_FALSE(der.empty());
  HCERTSTORE root =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der.data(),
                                               static_cast<DWORD>(der.size()),
                                               CERT_STORE_ADD_USE_EXISTING, nullptr));
  CertCloseStore(root, 0);
}

Result<VerifiedSignature, WindowsError> verify(const char* name) {
  auto file = File::open_for_reading(sample(name));
  if (!file) return Err(file.error());
  auto sig = file_code_signature(*file);
  if (!sig) return Err(sig.error());
  return verify_file_signature(*file, *sig, /*online=*/false);
}

TEST(CodeSigningWinTest, SignedSampleVerifiesAndNamesItsSigner) {
  trust_test_root();
  auto checked = verify("signed.exe");
  ASSERT_THAT(checked, IsOk());
  EXPECT_EQ(certificate_simple_display_name(checked->signer), "Marrowind Inc.");
  EXPECT_EQ(checked->secondary_count, 0u);

  auto file = File::open_for_reading(sample("signed.exe"));
  ASSERT_THAT(file, IsOk());
  auto sig = file_code_signature(*file);
  ASSERT_THAT(sig, IsOk());
  EXPECT_TRUE(sig->der);
  EXPECT_EQ(signature_count(*sig), 1u);
  auto signer = signature_signer(*sig);
  ASSERT_THAT(signer, IsOk());
  EXPECT_EQ(signer->der(), checked->signer.der());
  // The serial in its encoded order, as the certificate parsed anew has it.
  auto again = Certificate::from_der(signer->der());
  ASSERT_THAT(again, IsOk());
  EXPECT_EQ(again->serial_number(), signer->serial_number());
  EXPECT_FALSE(signer->serial_number().empty());
  EXPECT_FALSE(signer->issuer_der().empty());
}

TEST(CodeSigningWinTest, RefusalsCarryTheTrustProvidersCodes) {
  trust_test_root();
  struct Case {
    const char* file;
    std::uint32_t hresult;
  };
  const Case cases[] = {
      {"unsigned.exe", hresult::kTrustNoSignature},
      {"untrusted.exe", hresult::kCertUntrustedRoot},
      {"tampered.exe", hresult::kTrustBadDigest},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto checked = verify(c.file);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().hresult(), c.hresult);
  }
  auto unsigned_file = File::open_for_reading(sample("unsigned.exe"));
  ASSERT_THAT(unsigned_file, IsOk());
  auto none = file_code_signature(*unsigned_file);
  ASSERT_THAT(none, IsOk());
  EXPECT_FALSE(none->der);
  EXPECT_EQ(signature_count(*none), 0u);
  EXPECT_FALSE(signature_signer(*none));
  EXPECT_FALSE(Certificate::from_der({1, 2, 3}));
}

// A catalog in the system's catalogs (wine's catalog folder of the default
// subsystem) for as long as it lives.
class AddedCatalog {
 public:
  explicit AddedCatalog(const char* name) {
    if (!CryptCATAdminAcquireContext(&admin_, nullptr, 0)) return;
    const std::string path = sample(name);
    std::wstring catalog(path.begin(), path.end());
    HCATINFO added = CryptCATAdminAddCatalog(admin_, catalog.data(), base_, 0);
    if (added == nullptr) return;
    CryptCATAdminReleaseCatalogContext(admin_, added, 0);
    added_ = true;
  }
  ~AddedCatalog() {
    if (added_) CryptCATAdminRemoveCatalog(admin_, base_, 0);
    if (admin_) CryptCATAdminReleaseContext(admin_, 0);
  }
  explicit operator bool() const { return added_; }

 private:
  HCATADMIN admin_ = nullptr;
  wchar_t base_[32] = L"qv-platform-test.cat";
  bool added_ = false;
};

// The sample listed in test.cat is signed by the catalog's signer while the
// catalog is there, and unsigned again once it is gone.
TEST(CodeSigningWinTest, FileListedInTheSystemCatalogIsSignedByTheCatalog) {
  trust_test_root();
  {
    AddedCatalog catalog("test.cat");
    ASSERT_TRUE(catalog) << GetLastError();
    auto file = File::open_for_reading(sample("catalogued.exe"));
    ASSERT_THAT(file, IsOk());
    auto sig = file_code_signature(*file);
    ASSERT_THAT(sig, IsOk());
    EXPECT_TRUE(sig->der);
    EXPECT_EQ(signature_count(*sig), 1u);
    auto signer = signature_signer(*sig);
    ASSERT_THAT(signer, IsOk());
    EXPECT_EQ(certificate_simple_display_name(*signer), "Marrowind Inc.");
    auto checked = verify_file_signature(*file, *sig, /*online=*/false);
    ASSERT_THAT(checked, IsOk());
    EXPECT_EQ(certificate_simple_display_name(checked->signer), "Marrowind Inc.");
    EXPECT_EQ(checked->secondary_count, 0u);
    // A file that the catalog does not list stays unsigned beside it.
    auto other = verify("unsigned.exe");
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().hresult(), hresult::kTrustNoSignature);
  }
  auto removed = verify("catalogued.exe");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().hresult(), hresult::kTrustNoSignature);
}

// A catalog whose signer chains to no trusted root signs nothing.
TEST(CodeSigningWinTest, CatalogOfAnUntrustedSignerIsRefused) {
  trust_test_root();
  AddedCatalog catalog("untrusted.cat");
  ASSERT_TRUE(catalog) << GetLastError();
  auto checked = verify("untrusted-catalogued.exe");
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().hresult(), hresult::kCertUntrustedRoot);
}

}  // namespace
}  // namespace qv::platform
