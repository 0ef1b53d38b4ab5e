#include "qv/windows/registry.h"

#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>

#include "qv/platform/emulation.h"
#include "qv/install_fixture/install_fixture.h"
#include "qv/testing/matchers.h"
#include "qv/log/windows_error.h"
#include "qv/testing/temp_dir.h"

namespace qv::windows {
namespace {

using platform::RegistryHive;
using platform::RegistryKey;
using platform::RegistryValue;
using ::qv::testing::ErrorIs;
using ::qv::testing::IsOk;

TEST(RegistryTreeTest, OpenCopyDelete) {
  qv::testing::TempDir temp;
  platform::set_state_directory(temp.path());
  const auto hkcu = RegistryKey::root(RegistryHive::kCurrentUser);

  auto missing = open_registry_key(hkcu, R"(Software\Legacy)");
  ASSERT_THAT(missing, IsOk());
  EXPECT_FALSE(missing->has_value());
  EXPECT_THAT(copy_registry_tree(hkcu, R"(Software\Legacy)", std::nullopt, hkcu, R"(Software\New)"),
              ErrorIs(IoError::with_message(IoErrorKind::kNotFound, "registry key not found")));
  EXPECT_THAT(delete_registry_tree(hkcu, R"(Software\Legacy)"), IsOk());

  auto legacy = platform::reg_create_key(hkcu, R"(Software\Legacy\Sub)");
  ASSERT_THAT(legacy, IsOk());
  ASSERT_THAT(platform::reg_set_value(*legacy, "V", RegistryValue::dword(7)), IsOk());
  ASSERT_THAT(copy_registry_tree(hkcu, R"(Software\Legacy)", "Sub", hkcu, R"(Software\New)"),
              IsOk());
  auto copied = open_registry_key(hkcu, R"(Software\New)");
  ASSERT_THAT(copied, IsOk());
  ASSERT_TRUE(copied->has_value());
  EXPECT_EQ(*platform::reg_query_value(**copied, "V"), RegistryValue::dword(7));
  EXPECT_THAT(delete_registry_tree(hkcu, R"(Software\Legacy)"), IsOk());
  auto gone = open_registry_key(hkcu, R"(Software\Legacy)");
  ASSERT_THAT(gone, IsOk());
  EXPECT_FALSE(gone->has_value());
}

TEST(RegistryTreeTest, IoErrorsCarryWindowsCodes) {
  auto io = platform::io_error_from(platform::WindowsError::from_win32(222));
  EXPECT_EQ(io.os_code(), 222);
  EXPECT_EQ(platform::WindowsError::from_io_error(io), platform::WindowsError::from_win32(222));
  EXPECT_EQ(platform::WindowsError::from_io_error(IoError::from_kind(IoErrorKind::kNotFound)),
            platform::WindowsError::from_hresult(0));
}

TEST(RegistryTreeTest, WindowsErrorLogLines) {
  qv::install_fixture::LogCapture capture(log::Level::kInfo);
  log::log_windows_error(log::Level::kError, platform::WindowsError::from_win32(5),
                         "unable to make file lock");
  log::log_windows_error(log::Level::kWarn, platform::WindowsError::from_win32(0));
  log::log_windows_error(log::Level::kDebug, platform::WindowsError::from_win32(5),
                         "below the level");
  // A failure that may be either kind; the I/O error in its redacted form.
  using Failure = std::variant<platform::WindowsError, IoError>;
  log::log_windows_error(log::Level::kError, Failure(platform::WindowsError::from_win32(2)));
  log::log_windows_error(log::Level::kError,
                         Failure(IoError::custom(IoErrorKind::kNotFound, "C:\\Users\\x")));
  log::log_windows_error(log::Level::kDebug, Failure(IoError::from_kind(IoErrorKind::kNotFound)));
  EXPECT_THAT(
      capture.lines(),
      ::testing::ElementsAre("ERROR unable to make file lock: Error Win32(0x00000005)",
                             "WARN Error HRESULT(0x00000000)", "ERROR Error Win32(0x00000002)",
                             "ERROR Io { kind: NotFound, inner: \"<redacted>\" }"));
}

}  // namespace
}  // namespace qv::windows
