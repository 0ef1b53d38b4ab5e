// The Win32 back end's version resources, machine facts, windows and input,
// run under wine (which has a desktop but no user to type).
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "desktop_internal.h"
#include "machine_internal.h"
#include "qv/platform/machine.h"
#include "qv/platform/packages.h"
#include "qv/platform/process.h"
#include "qv/testing/matchers.h"
#include "qv/testing/temp_dir.h"
#include "version_resource.h"
#include "version_resource_win.h"

namespace qv::platform {
namespace {

using qv::testing::IsOk;
using qv::testing::IsOkAndHolds;

TEST(VersionInfoWinTest, WrittenResourceReadsBack) {
  auto self = process_image_path(ProcessHandle::current());
  ASSERT_THAT(self, IsOk());
  const qv::testing::TempDir dir;
  const auto copy = dir.path() / "version.exe";
  std::filesystem::copy_file(*self, copy, std::filesystem::copy_options::overwrite_existing);
  const std::string path = copy.string();

  auto none = read_file_version_info(path);
  ASSERT_FALSE(none);
  // The toolchain's image has no resource section at all.
  EXPECT_EQ(none.error(), WindowsError::from_win32(kResourceDataNotFound));

  VersionBlock block;
  block.fixed = FixedFileInfo{0x00080001, 0x00020003, 0x00080001, 0};
  block.translations = std::vector<Translation>{{0x0409, 0x04B0}};
  block.strings["040904b0\\ProductName"] = "Quorvane";
  block.strings["040904b0\\FileDescription"] =
      "Quorvane \xC3\xA9"
      "dition";
  ASSERT_THAT(test::write_version_resource(path, block), IsOk());
  EXPECT_THAT(read_file_version_info(path), IsOkAndHolds(block));
}

TEST(MachineWinTest, FactsComeFromTheSystem) {
  // The edition as GetProductInfo names it, not the workstation/server kind.
  auto type = product_type();
  ASSERT_THAT(type, IsOk());
  EXPECT_NE(*type, 0u);
  EXPECT_THAT(dns_domain_name(), IsOk());
  EXPECT_THAT(primary_domain_sid(), IsOk());
  // No installer knows this component.
  auto product = msi_get_product_code("{00000000-1111-2222-3333-444444444444}");
  ASSERT_FALSE(product);
  EXPECT_EQ(product.error().kind, WindowsErrorKind::kWin32);
  auto self = process_image_path(ProcessHandle::current());
  ASSERT_THAT(self, IsOk());
  EXPECT_EQ(add_error_report_exclusion(*self, /*all_users=*/false), 0u);
}

// Wine's runtime has no package manager class: its activation fails as not
// registered (an HRESULT, facility ITF), which the finds answer as a machine
// without packages. Where the class is there, the same finds ask it.
TEST(PackagesWinTest, QueriesAnswerAsTheSystemDoes) {
  const bool under_wine =
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  if (under_wine) {
    auto volumes = package_volumes();
    ASSERT_FALSE(volumes);
    EXPECT_EQ(volumes.error().kind, WindowsErrorKind::kHresult);
    EXPECT_EQ(volumes.error().code, 0x80040154u);
  }
  // Nothing of this name is installed either way.
  auto first = first_package_by_name_and_publisher("Qv.NoSuchPackage", "CN=Nobody");
  ASSERT_THAT(first, IsOk());
  EXPECT_FALSE(first->has_value());
  auto found = find_user_package("Qv.NoSuchPackage_1.0.0.0_x64__0000000000000");
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), WindowsError::from_hresult(0));
  // This test program has no package identity.
  EXPECT_THAT(process_package_full_name(ProcessHandle::current()),
              IsOkAndHolds(std::optional<std::string>()));
  // The same answers from a thread that never joined an apartment.
  std::optional<std::string> thread_failure;
  std::thread([&] {
    auto other = first_package_by_name_and_publisher("Qv.NoSuchPackage", "CN=Nobody");
    if (!other)
      thread_failure = fmt_windows_error(other.error());
    else if (other->has_value())
      thread_failure = "found a package";
  }).join();
  EXPECT_EQ(thread_failure, std::nullopt);
}

TEST(DesktopWinTest, WindowsAndInputAnswerAsTheSystemDoes) {
  auto windows = top_level_windows();
  ASSERT_THAT(windows, IsOk());
  EXPECT_EQ(find_window("QvNoSuchWindowClass"), 0);
  auto bad = get_window_thread_process_id(0x7FFF0);
  EXPECT_FALSE(bad);
  EXPECT_FALSE(window_rect(0x7FFF0));
  EXPECT_NE(current_thread_id(), 0u);
  auto pos = get_cursor_pos();
  if (pos) {
    auto monitor = monitor_from_point(*pos, kMonitorDefaultToNearest);
    EXPECT_THAT(get_monitor_info(monitor), IsOk());
  }
  // An empty input list inserts nothing.
  EXPECT_EQ(send_input({}).inserted, 0u);
}

}  // namespace
}  // namespace qv::platform
