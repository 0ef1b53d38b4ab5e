#include "code_signing_internal.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "qv/platform/emulation.h"
#include "qv/testing/matchers.h"
#include "qv/test_signing/test_signing.h"
#include "qv/testing/temp_dir.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;
using ::qv::testing::ErrorIs;
using ::qv::testing::IsOk;

TEST(LockedFileTest, FileSystemKinds) {
  struct Case {
    const char* name;
    const char* debug;
  };
  constexpr Case cases[] = {
      {"NTFS", "NTFS"},
      {"ntfs", "NTFS"},
      {"FAT32", "FAT32"},
      {"ReFS", "Other(\"ReFS\")"},
      {"exFAT", "Other(\"exFAT\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(debug_text(parse_file_system_kind(c.name)), c.debug);
  }
}

TEST(LockedFileTest, LockedFileKeepsWhatWasSignedAtLockTime) {
  qv::testing::TempDir temp;
  fs::path root = temp.path();
  set_state_directory(root / "machine");
  qv::test_signing::TestCa ca("Test Root");
  ASSERT_THAT(add_trust_anchor(ca.certificate_pem()), IsOk());
  std::string file = (root / "tool").string();
  std::ofstream(file) << "tool bytes";
  ASSERT_TRUE(ca.issue("Marrowind").sign_file(file));

  auto locked = LockedFile::new_file(file);
  ASSERT_THAT(locked, IsOk());
  // Replacing the signature after locking does not change what is checked.
  ASSERT_TRUE(ca.issue("Someone Else").sign_file(file));
  EXPECT_EQ(locked->signature_count(), 1u);
  auto verified = locked->verify_signature(0, false);
  ASSERT_THAT(verified, IsOk());
  EXPECT_EQ(certificate_simple_display_name(*verified), "Marrowind");
  auto cert = locked->signer();
  ASSERT_THAT(cert, IsOk());
  EXPECT_EQ(certificate_simple_display_name(*cert), "Marrowind");
  auto by_path = file_signer_certificate(file);
  ASSERT_THAT(by_path, IsOk());
  EXPECT_EQ(certificate_simple_display_name(*by_path), "Someone Else");

  auto absent = LockedFile::new_file((root / "absent").string());
  EXPECT_THAT(absent, ErrorIs(CertificateError::win_api(WindowsError::from_win32(2))));
  ASSERT_FALSE(absent);
  EXPECT_TRUE(absent.error().unopened);
  EXPECT_EQ(debug_text(CertificateError::win_api(WindowsError::from_hresult(0x800B0100))),
            "WinApi(Error HRESULT(0x800B0100))");
}

}  // namespace
}  // namespace qv::platform
