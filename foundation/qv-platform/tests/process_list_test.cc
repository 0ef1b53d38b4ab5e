#include "qv/windows/process.h"

#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>

#include "qv/test_child/child_process.h"
#include "qv/testing/matchers.h"
#include "qv/platform/pipe.h"
#include "qv/windows/text.h"
#include "qv/text.h"
#include "qv/testing/temp_dir.h"

namespace qv::windows {
namespace {

using ::qv::test_child::ChildProcess;
using ::qv::testing::ErrorIs;
using ::qv::testing::IsOk;
using ::qv::testing::IsOkAndHolds;

TEST(WinProcessTest, OpenCurrentAndOtherProcesses) {
  auto self = WinProcess::open(platform::current_process_id(), 0);
  ASSERT_THAT(self, IsOk());
  EXPECT_TRUE(self->is_current());
  EXPECT_FALSE(self->handle().holds_system_handle());

  auto child = ChildProcess::spawn("/bin/cat", {});
  ASSERT_TRUE(child);
  auto other = WinProcess::open_with_rights(limited_query_rights(child->pid()));
  ASSERT_THAT(other, IsOk());
  EXPECT_EQ(other->access(), 0x1000u);
  EXPECT_FALSE(other->is_current());
  EXPECT_THAT(other->image_path(), IsOkAndHolds(std::filesystem::canonical("/bin/cat").string()));
  EXPECT_THAT(other->session_id(), IsOkAndHolds(*self->session_id()));

  EXPECT_THAT(WinProcess::open(0x7FFFFFF0, 0x1000),
              ErrorIs(WindowsError::from_win32(platform::win32::kInvalidParameter)));
}

TEST(WinProcessTest, ImagePathThatDoesNotFitFailsInsteadOfTruncating) {
  qv::testing::TempDir temp;
  std::filesystem::path root = temp.path();
  std::filesystem::path dir = root;
  while (dir.string().size() < 1100) dir /= std::string(100, 'd');
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file("/bin/cat", dir / "cat");
  {
    auto child = ChildProcess::spawn((dir / "cat").string(), {});
    ASSERT_TRUE(child);
    auto p = WinProcess::open(child->pid(), 0x1000);
    ASSERT_THAT(p, IsOk());
    EXPECT_THAT(p->image_path(), ErrorIs(WindowsError::from_win32(122)));
  }
}

TEST(WinProcessTest, ProcessListYieldsEntriesAndExeNames) {
  ProcessListCursor cursor;
  bool found_self = false;
  while (auto e = process_snapshot_next(cursor)) {
    if (e->process_id == platform::current_process_id()) {
      found_self = true;
      EXPECT_EQ(e->parent_process_id, static_cast<std::uint32_t>(::getppid()));
      EXPECT_EQ(process_entry_exe_name(*e),
                std::filesystem::read_symlink("/proc/self/exe").filename().string());
    }
  }
  EXPECT_TRUE(cursor.started());
  EXPECT_FALSE(cursor.failure());
  EXPECT_TRUE(found_self);
  EXPECT_FALSE(process_snapshot_next(cursor));

  // The walk for one name and the lookup of one id yield the same entry.
  const std::string self_name = std::filesystem::read_symlink("/proc/self/exe").filename().string();
  auto alone = process_snapshot_entry(platform::current_process_id());
  ASSERT_TRUE(alone && *alone);
  EXPECT_EQ((*alone)->parent_process_id, static_cast<std::uint32_t>(::getppid()));
  EXPECT_EQ(process_entry_exe_name(**alone), self_name);
  ProcessListCursor named(self_name);
  found_self = false;
  while (auto e = process_snapshot_next(named)) {
    EXPECT_EQ(process_entry_exe_name(*e), self_name);
    found_self = found_self || e->process_id == platform::current_process_id();
  }
  EXPECT_TRUE(found_self);

  ProcessEntry full;
  full.exe_file.fill('a');
  EXPECT_EQ(process_entry_exe_name(full), std::string(260, 'a'));
  ProcessEntry bad;
  bad.exe_file[0] = 'x';
  bad.exe_file[1] = '\xff';
  EXPECT_EQ(process_entry_exe_name(bad), "x\xEF\xBF\xBD");
}

TEST(WinProcessTest, PathEquality) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  constexpr Case cases[] = {
      {"/opt/app/Quorvane.exe", "/opt/app/Quorvane.exe", true},
      {"/opt//app/./Quorvane.exe", "/opt/app/Quorvane.exe", true},
      {"/opt/app/", "/opt/app", true},
      {"/opt/App", "/opt/app", false},
      {"opt/app", "/opt/app", false},
      {"/opt/app/..", "/opt", false},
      {"Quorvane.exe", "QUORVANE.EXE", false},
      {R"(C:\Program Files\Quorvane)", R"(c:\Program Files\Quorvane)", true},
      {"C:/Program Files/Quorvane", "c:/Program Files/Quorvane", true},
      {R"(c:\Program Files\Quorvane)", R"(C:\program files\Quorvane)", false},
      {R"(C:\Program Files\Quorvane)", R"(D:\Program Files\Quorvane)", false},
      {R"(C:\Program Files\Quorvane)", R"(\Program Files\Quorvane)", false},
      {"z:", "Z:", true},
      {"C:x", "c:/x", false},
      {"@:/x", "`:/x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(path_equal(c.a, c.b), c.equal);
  }
}

TEST(WinProcessTest, SessionPipeName) {
  auto session = session_id_of_pid(platform::current_process_id());
  ASSERT_THAT(session, IsOk());
  EXPECT_THAT(platform::session_pipe_name("Quorvane-BrowserSupport"),
              IsOkAndHolds(R"(\\.\pipe\Quorvane-)" + std::to_string(*session) +
                           "-Quorvane-BrowserSupport"));
}

TEST(TextTest, WideText) {
  EXPECT_EQ(str_to_wide_nul("a\xC3\xA9\xF0\x9F\x98\x80\xFF"),
            std::u16string(u"a\u00E9\U0001F600\uFFFD") + u'\0');
  EXPECT_EQ(str_to_wide_nul(""), std::u16string(1, u'\0'));
}

TEST(TextTest, LossyUtf8AndUtf16Length) {
  struct Case {
    std::string_view in;
    std::string_view lossy;
    std::size_t units;
  };
  const Case cases[] = {
      {"abc", "abc", 3},
      {"\xC3\xA9", "\xC3\xA9", 1},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", 2},
      {"a\xFF", "a\xEF\xBF\xBD", 2},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 3},  // encoded surrogate
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", 2},                  // overlong
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.in));
    EXPECT_EQ(lossy_utf8(c.in), c.lossy);
    EXPECT_EQ(utf16_length(c.lossy), c.units);
    EXPECT_EQ(qv::is_valid_utf8(c.in), c.in == c.lossy);
  }
}

}  // namespace
}  // namespace qv::windows
