#include "qv/platform/registry.h"

#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>

#include "qv/platform/emulation.h"
#include "qv/install_fixture/install_fixture.h"
#include "qv/testing/matchers.h"
#include "qv/log/windows_error.h"
#include "qv/testing/temp_dir.h"

namespace qv::platform {
namespace {

using ::qv::testing::ErrorIs;
using ::qv::testing::IsOk;
using ::qv::testing::IsOkAndHolds;

TEST(RegistryTreeTest, ReadWriteCopyDelete) {
  qv::testing::TempDir temp;
  platform::set_state_directory(temp.path());
  constexpr auto kHkcu = RegistryHive::kCurrentUser;

  EXPECT_THAT(registry_key_exists(kHkcu, R"(Software\Legacy)"), IsOkAndHolds(false));
  EXPECT_THAT(read_registry_value(kHkcu, R"(Software\Legacy)", "V"), IsOkAndHolds(std::nullopt));
  EXPECT_THAT(copy_registry_tree(kHkcu, R"(Software\Legacy)", R"(Software\New)"),
              ErrorIs(IoError::with_message(IoErrorKind::kNotFound, "registry key not found")));
  EXPECT_THAT(delete_registry_tree(kHkcu, R"(Software\Legacy)"), IsOk());

  ASSERT_THAT(create_registry_key(kHkcu, R"(Software\Legacy\Empty)"), IsOk());
  EXPECT_THAT(registry_key_exists(kHkcu, R"(Software\Legacy\Empty)"), IsOkAndHolds(true));
  EXPECT_THAT(read_registry_value(kHkcu, R"(Software\Legacy\Empty)", "V"),
              IsOkAndHolds(std::nullopt));
  ASSERT_THAT(write_registry_value(kHkcu, R"(Software\Legacy\Sub)", "V", RegistryValue::dword(7)),
              IsOk());
  ASSERT_THAT(copy_registry_tree(kHkcu, R"(Software\Legacy\Sub)", R"(Software\New)"), IsOk());
  EXPECT_THAT(read_registry_value(kHkcu, R"(Software\New)", "V"),
              IsOkAndHolds(std::optional(RegistryValue::dword(7))));
  EXPECT_THAT(read_registry_dword(kHkcu, R"(Software\New)", "V"), IsOkAndHolds(std::optional(7u)));
  EXPECT_THAT(delete_registry_tree(kHkcu, R"(Software\Legacy)"), IsOk());
  EXPECT_THAT(registry_key_exists(kHkcu, R"(Software\Legacy)"), IsOkAndHolds(false));
}

TEST(RegistryTreeTest, ReadersDecodeByTypeOrFailWithItsCode) {
  qv::testing::TempDir temp;
  platform::set_state_directory(temp.path());
  constexpr auto kHkcu = RegistryHive::kCurrentUser;
  constexpr std::string_view kKey = R"(Software\Values)";
  ASSERT_THAT(write_registry_value(kHkcu, kKey, "Text", RegistryValue::multi_sz({"a", "b"})),
              IsOk());
  ASSERT_THAT(write_registry_value(kHkcu, kKey, "Short", RegistryValue::binary({1, 0}, 4)), IsOk());
  EXPECT_THAT(read_registry_string(kHkcu, kKey, "Text"), IsOkAndHolds(std::optional("a\nb")));
  EXPECT_THAT(read_registry_string(kHkcu, kKey, "Missing"), IsOkAndHolds(std::nullopt));
  EXPECT_THAT(read_registry_dword(kHkcu, kKey, "Text"),
              ErrorIs(platform::io_error_from(platform::WindowsError::from_win32(222))));
  EXPECT_THAT(read_registry_dword(kHkcu, kKey, "Short"),
              ErrorIs(platform::io_error_from(platform::WindowsError::from_win32(13))));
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
}  // namespace qv::platform
