/*
 * Checks how a settings file on disk becomes a settings map and what is logged on the way. Each
 * test writes settings/settings.json under a fresh temporary directory, starts a log capture, then
 * reads from that directory. Bad input must give an empty map and one warning; a good object must
 * give its entries and no warning.
 */
#include "qv/browser_support/settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "qv/install_fixture/install_fixture.h"
#include "qv/log/redact.h"
#include "qv/testing/temp_dir.h"

namespace qv::browser_support {
namespace {

// A file that is not one JSON object logs the reader's error, redacted as
// every JSON error is, and reads as no settings.
TEST(SettingsTest, InvalidFileLogsTheReadersError) {
  // With unredacted logging set, the data errors below would be printed in full and not match.
  ASSERT_FALSE(log::unredact_logs_setting().has_value()) << "QV_UNREDACT_LOGS must be unset";
  struct Case {
    const char* text;
    const char* line;
  };
  // "[1," counts as a data error, not end of input: the array is refused at its bracket, before
  // the text runs out. Columns count characters consumed, so the x in "{} x" is column 4.
  static constexpr Case kCases[] = {
      {"[]", "WARN Settings file was invalid.: <redacted json data error>"},
      {"5", "WARN Settings file was invalid.: <redacted json data error>"},
      {" \"on\"", "WARN Settings file was invalid.: <redacted json data error>"},
      {"[1,", "WARN Settings file was invalid.: <redacted json data error>"},
      // Syntax and end-of-input errors carry no data: they are shown whole.
      {"{\"a\":",
       R"(WARN Settings file was invalid.: Error("EOF while parsing a value", line: 1, column: 5))"},
      {"",
       R"(WARN Settings file was invalid.: Error("EOF while parsing a value", line: 1, column: 0))"},
      {"{} x",
       R"(WARN Settings file was invalid.: Error("trailing characters", line: 1, column: 4))"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    testing::TempDir dir;
    std::filesystem::create_directories(dir.path() / "settings");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // read.
    std::ofstream(dir.path() / "settings" / "settings.json", std::ios::binary) << c.text;
    install_fixture::LogCapture log(log::Level::kWarn);
    EXPECT_EQ(read_minimal_settings(dir.path()).size(), 0u);
    EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
  }
}

TEST(SettingsTest, ObjectAfterWhitespaceIsRead) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir.path() / "settings");
  std::ofstream(dir.path() / "settings" / "settings.json", std::ios::binary)
      << " \n{\"security.authenticatedUnlock.enabled\":true,\"x\":[1]} ";
  install_fixture::LogCapture log(log::Level::kWarn);
  const MinimalSettings settings = read_minimal_settings(dir.path());
  // The unrelated key "x" is kept and counted, array value included.
  EXPECT_EQ(settings.size(), 2u);
  EXPECT_TRUE(authenticated_unlock_enabled(settings));
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace qv::browser_support
