// The Win32 back end of the log files, run under wine.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "qv/log/logger.h"
#include "qv/testing/matchers.h"
#include "qv/testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

using qv::testing::TempDir;

// Binary mode keeps the line ends as they were written. A file that cannot be opened reads as
// empty.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& p, const std::string& text) {
  // The temporary stream closes at the end of the statement, so the file is complete when the
  // caller goes on.
  std::ofstream(p, std::ios::binary) << text;
}

qv::log::LogConfig config_in(const fs::path& dir) {
  qv::log::LogConfig config;
  config.log_dir = dir;
  return config;
}

TEST(FileSinkWin, StartsNumbersAndRotates) {
  TempDir dir;
  // Numbering has to go on from 7: the second start below turns the first run's file into number
  // 8.
  write_file(dir.path() / "Quorvane_r00007.log", "older run\n");
  {
    auto handle = qv::log::start_logger(config_in(dir.path()));
    ASSERT_THAT(handle, qv::testing::IsOk());
    QV_LOG_ERROR("first run");
    // Each line is in the file when the call returns.
    EXPECT_THAT(read_file(dir.path() / "Quorvane_rCURRENT.log"), HasSubstr("first run"));
  }
  auto config = config_in(dir.path());
  // 300 bytes hold only a few lines, so the 40 lines rotate many times and push out numbers 7 and
  // 8. Two rotated files and the current one remain.
  config.rotate_after_bytes = 300;
  config.keep_rotated_files = 2;
  {
    auto handle = qv::log::start_logger(config);
    ASSERT_THAT(handle, qv::testing::IsOk());
    for (int i = 0; i < 40; ++i) QV_LOG_ERROR("line {:03}", i);
  }
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    names.push_back(e.path().filename().string());
  }
  // Digits sort before "C", so the current file comes last.
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[2], "Quorvane_rCURRENT.log");
  // The prefix "Quorvane_r" is 10 characters long, and the five digits follow it.
  EXPECT_GT(std::stoi(names[0].substr(10, 5)), 8);
  EXPECT_THAT(read_file(dir.path() / names[2]), HasSubstr("line 039"));
}

TEST(FileSinkWin, RemovesOnlyOldLogFiles) {
  TempDir dir;
  fs::create_directories(dir.path() / "sub");
  // In a subfolder and with an upper-case extension, so the removal must enter folders and ignore
  // the case of the extension.
  const fs::path old_log = dir.path() / "sub" / "old.LOG";
  const fs::path old_text = dir.path() / "old.txt";
  const fs::path new_log = dir.path() / "new.log";
  for (const auto& p : {old_log, old_text, new_log}) write_file(p, "x");
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 30);
  // Set after the write, which would otherwise leave the time at now. 30 days lies well before the
  // 14-day cutoff.
  fs::last_write_time(old_log, long_ago);
  fs::last_write_time(old_text, long_ago);
  auto removed = qv::log::remove_old_log_files(
      dir.path(), std::chrono::system_clock::now() - std::chrono::hours(24 * 14));
  // Only old_log meets both conditions: old_text has the wrong extension and new_log is too
  // recent.
  ASSERT_THAT(removed, qv::testing::IsOkAndHolds(1u));
  EXPECT_FALSE(fs::exists(old_log));
  EXPECT_TRUE(fs::exists(old_text));
  EXPECT_TRUE(fs::exists(new_log));
  // A missing folder is an error, not a count of zero.
  EXPECT_FALSE(
      qv::log::remove_old_log_files(dir.path() / "missing", std::chrono::system_clock::now()));
}

}  // namespace
