// Install discovery's package view on a Windows whose runtime has no
// package manager (wine): the same answers as a machine without packages.
#include <gtest/gtest.h>

#include "qv/install/error.h"
#include "qv/install/packages.h"
#include "qv/platform/packages.h"
#include "qv/testing/matchers.h"

namespace qv::install {
namespace {

using ::qv::testing::IsOk;
using ::qv::testing::IsOkAndHolds;

TEST(PackagesWinTest, NoPackageManagerReadsAsNoPackage) {
  for (const auto& id : maker_package_identities()) {
    SCOPED_TRACE(id.name);
    auto found = platform::first_package_by_name_and_publisher(id.name, id.publisher);
    ASSERT_THAT(found, IsOk());
    EXPECT_FALSE(found->has_value());
  }
  // This test program has no package identity.
  auto own = platform::current_process_package();
  ASSERT_FALSE(own);
  EXPECT_EQ(own.error(), platform::WindowsError::from_win32(15700));
  EXPECT_THAT(current_package_location(), IsOkAndHolds(std::nullopt));
  EXPECT_TRUE(msix_install_candidates().empty());
  EXPECT_FALSE(is_app_installer_package());
  EXPECT_FALSE(is_running_package_managed());
  auto code = package_origin_code();
  ASSERT_FALSE(code);
  EXPECT_EQ(debug_text(code.error()), "Win32(Error Win32(0x00003D54))");
}

}  // namespace
}  // namespace qv::install
