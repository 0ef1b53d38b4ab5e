#include "qv/install/app_identity.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "qv/platform/code_signing.h"
#include "qv/platform/emulation.h"
#include "qv/platform/version_info.h"
#include "qv/testing/matchers.h"
#include "qv/test_signing/test_signing.h"
#include "qv/testing/temp_dir.h"

namespace qv::install {
namespace {

namespace fs = std::filesystem;
using ::qv::testing::ErrorIs;
using ::qv::testing::IsOk;

class AppIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::canonical(temp_.path());
    platform::set_state_directory(root_ / "machine");
    ASSERT_THAT(platform::add_trust_anchor(ca_.certificate_pem()), IsOk());
  }

  std::string make_exe(const std::string& name, const char* description) {
    fs::path p = root_ / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "browser bytes";
    if (description != nullptr) {
      platform::VersionBlock b;
      b.translations = std::vector<platform::Translation>{{0x0409, 0x04B0}};
      b.strings["040904b0\\FileDescription"] = description;
      b.strings["040904b0\\ProductName"] = "Browser";
      EXPECT_TRUE(platform::write_file_version_info(p.string(), b).has_value());
    }
    return p.string();
  }

  qv::testing::TempDir temp_;

  fs::path root_;
  qv::test_signing::TestCa ca_{"Test Root"};
};

TEST_F(AppIdentityTest, CertificateFormFollowsTheSignerNotThePlace) {
  auto signer = ca_.issue("Browser Maker");
  std::string a = make_exe("a/browser", "Browser");
  ASSERT_TRUE(signer.sign_file(a));
  std::string b = make_exe("b/browser", nullptr);
  ASSERT_TRUE(signer.sign_file(b));
  auto ida = app_identity_of_executable(a, false);
  auto idb = app_identity_of_executable(b, false);
  ASSERT_THAT(ida, IsOk());
  ASSERT_THAT(idb, IsOk());
  EXPECT_EQ(ida->identifier, idb->identifier);
  EXPECT_EQ(ida->path, a);
  EXPECT_EQ(ida->product_name, "Browser");
  EXPECT_EQ(idb->product_name, std::nullopt);  // no version resource, still an identity

  std::string c = make_exe("c/browser", "Browser");
  ASSERT_TRUE(ca_.issue("Browser Maker").sign_file(c));
  EXPECT_NE(app_identity_of_executable(c, false)->identifier, ida->identifier);

  qv::test_signing::TestCa stranger("Stranger");
  std::string untrusted = make_exe("d/browser", "Browser");
  ASSERT_TRUE(stranger.issue("Browser Maker").sign_file(untrusted));
  EXPECT_THAT(app_identity_of_executable(untrusted, false),
              ErrorIs(AppIdentityError::kMissingRequiredSigningInfo));
  EXPECT_THAT(app_identity_of_executable(make_exe("e/browser", "Browser"), false),
              ErrorIs(AppIdentityError::kUnsignedApp));
  EXPECT_THAT(app_identity_of_executable((root_ / "absent").string(), false),
              ErrorIs(AppIdentityError::kUnsignedApp));
}

TEST_F(AppIdentityTest, PathFormFollowsPathDescriptionAndOwner) {
  std::string a = make_exe("a/browser", "Browser");
  auto base = app_identifier(a, true);
  ASSERT_THAT(base, IsOk());
  EXPECT_EQ(*app_identifier(a, true), *base);
  EXPECT_NE(*app_identifier(make_exe("b/browser", "Browser"), true), *base);
  make_exe("a/browser", "Other description");
  EXPECT_NE(*app_identifier(a, true), *base);
  EXPECT_THAT(app_identifier(make_exe("c/browser", nullptr), true),
              ErrorIs(AppIdentityError::kMissingRequiredSigningInfo));
  if (::geteuid() == 0) {
    make_exe("a/browser", "Browser");
    ASSERT_EQ(::chown(a.c_str(), 65534, 65534), 0);
    EXPECT_NE(*app_identifier(a, true), *base);
  }
}

}  // namespace
}  // namespace qv::install
