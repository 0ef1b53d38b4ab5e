/*
 * Checks process handles, image paths, the process list and path comparison on Linux, where the
 * answers still come as Windows error codes and within UTF-16 limits. The process tests mostly run
 * /bin/cat, or a copy of it under a chosen path, and compare what is reported with /proc,
 * getppid() or the path they built. A child has to be alive while it is queried, and cat is, for
 * as long as its standard input stays open. The record and path tables need no process at all.
 */
#include "process_internal.h"

#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>

#include "qv/test_child/child_process.h"
#include "qv/platform/path_text.h"
#include "qv/testing/matchers.h"
#include "qv/platform/pipe.h"
#include "qv/text.h"
#include "qv/testing/temp_dir.h"

namespace qv::windows {
namespace {

using platform::current_process_id;
using platform::exe_name_from_record;
using platform::kProcessQueryLimitedInformation;
using platform::path_equal;
using platform::process_entry;
using platform::process_image;
using platform::process_image_path;
using platform::process_list;
using platform::process_list_named;
using platform::process_session_id;
using platform::ProcessHandle;
using platform::WindowsError;
using ::qv::test_child::ChildProcess;
using ::qv::testing::ErrorIs;
using ::qv::testing::IsOk;
using ::qv::testing::IsOkAndHolds;
namespace win32 = platform::win32;

TEST(ProcessListTest, OpenCurrentAndOtherProcesses) {
  // An access of 0 is enough for the process itself, which is recognised by its id and needs no
  // system handle.
  auto self = ProcessHandle::open(current_process_id(), 0);
  ASSERT_THAT(self, IsOk());
  EXPECT_TRUE(self->is_current());
  EXPECT_FALSE(self->holds_system_handle());

  auto child = ChildProcess::spawn("/bin/cat", {});
  ASSERT_TRUE(child);
  auto other = ProcessHandle::open(child->pid(), kProcessQueryLimitedInformation);
  ASSERT_THAT(other, IsOk());
  EXPECT_EQ(other->access(), 0x1000u);
  EXPECT_FALSE(other->is_current());
  // The reported path has its links resolved, and /bin is itself a link on many systems, so the
  // expected path is made canonical too.
  EXPECT_THAT(process_image_path(*other),
              IsOkAndHolds(std::filesystem::canonical("/bin/cat").string()));
  // A child inherits its parent's session, so this process's own number is the one to expect.
  EXPECT_THAT(process_session_id(*other), IsOkAndHolds(*process_session_id(*self)));

  // This id is 2147483632, far above the highest process id Linux gives out (below 4194304), so no
  // process can hold it.
  EXPECT_THAT(ProcessHandle::open(0x7FFFFFF0, 0x1000),
              ErrorIs(WindowsError::from_win32(win32::kInvalidParameter)));
}

TEST(ProcessListTest, ImagePathThatDoesNotFitFailsInsteadOfTruncating) {
  qv::testing::TempDir temp;
  std::filesystem::path root = temp.path();
  std::filesystem::path dir = root;
  while (dir.string().size() < 1100) dir /= std::string(100, 'd');
  // The loop above stops at the first length of 1100 or more. That is past the 1023 units that
  // fit, yet well below the 4096 bytes Linux allows a path, so the file can still be made and run.
  std::filesystem::create_directories(dir);
  std::filesystem::copy_file("/bin/cat", dir / "cat");
  {
    auto child = ChildProcess::spawn((dir / "cat").string(), {});
    ASSERT_TRUE(child);
    auto p = ProcessHandle::open(child->pid(), 0x1000);
    ASSERT_THAT(p, IsOk());
    // 122 is ERROR_INSUFFICIENT_BUFFER. A shortened path could name another file, so the caller
    // gets an error and no text.
    EXPECT_THAT(process_image_path(*p), ErrorIs(WindowsError::from_win32(122)));
    EXPECT_THAT(process_image(*p), ErrorIs(WindowsError::from_win32(122)));
  }
}

// The buffer holds UTF-16 units, so its bound is neither bytes nor code
// points: a path of four-byte characters (two units each) fits up to 1023
// units, the terminator taking the last.
TEST(ProcessListTest, ImagePathBoundIsInUtf16Units) {
  qv::testing::TempDir temp;
  const std::string root = std::filesystem::canonical(temp.path()).string();
  const std::string emoji = "\xF0\x9F\x98\x80";
  std::string dirs = root;
  // Each round adds 1 + 60 * 2 = 121 units in a directory name of 240 bytes, under the usual limit
  // of 255. The loop therefore ends between 850 and 970 units and leaves room for a file name.
  while (qv::to_utf16(dirs).size() < 850) {
    dirs += "/";
    for (int i = 0; i < 60; ++i) dirs += emoji;
  }
  std::filesystem::create_directories(dirs);
  // The two lengths also rule out the wrong measures: a bound in bytes would refuse the path of
  // 1023 units, and one in code points would accept the path of 1024.
  for (std::size_t units : {1023u, 1024u}) {
    SCOPED_TRACE(units);
    // The 1 taken off is the slash. With 900 units of directories, 1023 leaves 122 letters and
    // 1024 leaves 123.
    const std::string path = dirs + "/" + std::string(units - qv::to_utf16(dirs).size() - 1, 'c');
    ASSERT_EQ(qv::to_utf16(path).size(), units);
    std::filesystem::copy_file("/bin/cat", path);
    auto child = ChildProcess::spawn(path, {});
    ASSERT_TRUE(child);
    auto p = ProcessHandle::open(child->pid(), 0x1000);
    ASSERT_THAT(p, IsOk());
    if (units < platform::kImagePathCapacity) {
      EXPECT_THAT(process_image_path(*p), IsOkAndHolds(path));
    } else {
      EXPECT_THAT(process_image_path(*p), ErrorIs(WindowsError::from_win32(122)));
    }
  }
}

TEST(ProcessListTest, ProcessListYieldsEntriesAndExeNames) {
  const std::string self_name = std::filesystem::read_symlink("/proc/self/exe").filename().string();
  auto list = process_list();
  ASSERT_THAT(list, IsOk());
  bool found_self = false;
  for (const auto& e : *list) {
    if (e.process_id == current_process_id()) {
      found_self = true;
      EXPECT_EQ(e.parent_process_id, static_cast<std::uint32_t>(::getppid()));
      EXPECT_EQ(e.exe_name, self_name);
    }
  }
  EXPECT_TRUE(found_self);

  // The list for one name and the lookup of one id yield the same entry.
  auto alone = process_entry(current_process_id());
  // Two questions: whether the lookup worked, and whether it found a process. An id that is not
  // there gives success with an empty entry.
  ASSERT_TRUE(alone && *alone);
  EXPECT_EQ((*alone)->parent_process_id, static_cast<std::uint32_t>(::getppid()));
  EXPECT_EQ((*alone)->exe_name, self_name);
  auto named = process_list_named(self_name);
  ASSERT_THAT(named, IsOk());
  // Without this reset the check after the loop would pass on what the first loop found.
  found_self = false;
  for (const auto& e : *named) {
    EXPECT_EQ(e.exe_name, self_name);
    found_self = found_self || e.process_id == current_process_id();
  }
  EXPECT_TRUE(found_self);
}

// A name is text: one that is not valid UTF-8 is listed, looked up and
// matched with the bad bytes replaced.
TEST(ProcessListTest, ExeNameOfInvalidUtf8IsReplaced) {
  qv::testing::TempDir temp;
  // The byte 0xFF occurs nowhere in valid UTF-8, but Linux accepts it in a file name.
  const std::filesystem::path image = temp.path() / "x\xff";
  std::filesystem::copy_file("/bin/cat", image);
  auto child = ChildProcess::spawn(image.string(), {});
  ASSERT_TRUE(child);
  const auto pid = static_cast<std::uint32_t>(child->pid());
  auto entry = process_entry(pid);
  ASSERT_TRUE(entry && *entry);
  EXPECT_EQ((*entry)->exe_name, "x\xEF\xBF\xBD");
  // EF BF BD is U+FFFD, the replacement character. The capital X shows that the match ignores case
  // and is made on the replaced text, not on the raw bytes.
  auto named = process_list_named("X\xEF\xBF\xBD");
  ASSERT_THAT(named, IsOk());
  ASSERT_EQ(named->size(), 1u);
  EXPECT_EQ(named->front().process_id, pid);
}

TEST(ProcessListTest, ExeNameFromRecord) {
  struct Case {
    std::string record;
    std::string name;
  };
  // The lengths 5 and 3 keep the NUL inside the record; without them the literal would end at it.
  // The name stops at the first NUL, so a record that starts with one gives an empty name.
  const Case cases[] = {
      {std::string(260, 'a'), std::string(260, 'a')},  // no NUL: every byte
      {std::string("ab\0cd", 5), "ab"},
      {std::string("\0ab", 3), ""},
      {"x\xff", "x\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    EXPECT_EQ(exe_name_from_record(c.record), c.name);
  }
}

TEST(ProcessListTest, PathEquality) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // Repeated slashes, "." parts and a slash at the end make no difference, but ".." is not
  // resolved. Case counts everywhere except in a drive letter. The last row guards that exception:
  // '@' and '`' differ by 0x20 just as 'A' and 'a' do, yet are no letters.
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

TEST(ProcessListTest, SessionPipeName) {
  auto session = process_session_id(current_process_id());
  ASSERT_THAT(session, IsOk());
  // The session number goes between the fixed prefix and the name passed in, so the same name
  // gives a different pipe in each session.
  EXPECT_THAT(platform::session_pipe_name("Quorvane-BrowserSupport"),
              IsOkAndHolds(R"(\\.\pipe\Quorvane-)" + std::to_string(*session) +
                           "-Quorvane-BrowserSupport"));
}

}  // namespace
}  // namespace qv::windows
