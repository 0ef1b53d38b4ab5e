// The Win32 back end's processes, run under wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qv/platform/known_folders.h"
#include "qv/platform/process.h"
#include "qv/platform/security.h"
#include "internal_win.h"
#include "process_internal.h"
#include "qv/testing/matchers.h"
#include "qv/testing/temp_dir.h"

namespace qv::platform {
namespace {

using qv::testing::IsOk;
using qv::testing::IsOkAndHolds;

TEST(ProcessWinTest, CurrentProcessIsThePseudoHandle) {
  auto self = ProcessHandle::open(current_process_id(), kProcessQueryLimitedInformation);
  ASSERT_THAT(self, IsOk());
  EXPECT_TRUE(self->is_current());
  EXPECT_FALSE(self->holds_system_handle());
  EXPECT_TRUE(self->is_alive());
  auto path = process_image_path(*self);
  ASSERT_THAT(path, IsOk());
  EXPECT_NE(path->find("qv-platform-tests"), std::string::npos) << *path;
  EXPECT_THAT(process_image_identity(*self), IsOk());
  auto a = process_identity(*self);
  auto b = process_identity(ProcessHandle::current());
  ASSERT_THAT(a, IsOk());
  EXPECT_EQ(*a, *b);
  EXPECT_THAT(process_session_id(current_process_id()), IsOk());
  EXPECT_NE(current_process_start_name().find("qv-platform-tests"), std::string::npos);
}

TEST(ProcessWinTest, ListHoldsThisProcessAndItsParent) {
  auto list = process_list();
  ASSERT_THAT(list, IsOk());
  EXPECT_TRUE(std::is_sorted(list->begin(), list->end(),
                             [](auto& x, auto& y) { return x.process_id < y.process_id; }));
  auto self = std::find_if(list->begin(), list->end(),
                           [](auto& e) { return e.process_id == current_process_id(); });
  ASSERT_NE(self, list->end());
  EXPECT_NE(self->exe_name.find("qv-platform-tests"), std::string::npos) << self->exe_name;
  auto one = process_entry(current_process_id());
  ASSERT_THAT(one, IsOk());
  ASSERT_TRUE(*one);
  EXPECT_EQ((*one)->exe_name, self->exe_name);
  EXPECT_EQ((*one)->parent_process_id, self->parent_process_id);
  auto none = process_entry(0xFFFFFFF1);
  ASSERT_THAT(none, IsOk());
  EXPECT_FALSE(*none);
  auto named = process_list_named("QV-PLATFORM-TESTS.EXE");
  ASSERT_THAT(named, IsOk());
  EXPECT_TRUE(std::any_of(named->begin(), named->end(),
                          [](auto& e) { return e.process_id == current_process_id(); }));
}

TEST(ProcessWinTest, MissingProcessesFail) {
  // Ids are multiples of four; this one is never handed out.
  constexpr std::uint32_t kNoSuchPid = 0xFFFFFFF1;
  auto open = ProcessHandle::open(kNoSuchPid, kProcessQueryLimitedInformation);
  ASSERT_FALSE(open);
  EXPECT_EQ(open.error(), WindowsError::from_win32(win32::kInvalidParameter));
  EXPECT_FALSE(process_session_id(kNoSuchPid));
}

TEST(ProcessWinTest, StartedProcessRunsDetachedAndReportsItsExit) {
  auto system = known_folder(kFolderSystem);
  ASSERT_THAT(system, IsOk());
  const std::string cmd = *system + "\\cmd.exe";
  struct Case {
    std::vector<std::string> args;
    int exit_code;
  };
  const Case cases[] = {
      {{"/c", "exit", "7"}, 7},
      // Quoting survives the command line: the argument with spaces is one.
      {{"/c", "if \"a b\"==\"a b\" (exit 3) else (exit 4)"}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exit_code);
    auto started = StartedProcess::start_detached(cmd, c.args);
    ASSERT_TRUE(started) << started.error().message;
    EXPECT_TRUE(started->handle().holds_system_handle());
    HANDLE waiter = OpenProcess(SYNCHRONIZE, FALSE, started->handle().pid());
    ASSERT_NE(waiter, nullptr);
    WaitForSingleObject(waiter, INFINITE);
    CloseHandle(waiter);
    auto st = started->status_now();
    EXPECT_EQ(st.state, StartedProcess::State::kExited);
    EXPECT_EQ(st.exit_code, c.exit_code);
    EXPECT_FALSE(started->handle().is_alive());
  }
  auto missing = StartedProcess::start_detached("C:\\qv-no-such\\program.exe", {});
  EXPECT_FALSE(missing);
}

// A name outside every ANSI code page survives the process walk.
TEST(ProcessWinTest, ListNamesProcessesInFullUnicode) {
  const std::string name = "qv-\xC3\xA9t\xC3\xA9-\xE2\x82\xAC-\xF0\x9F\x94\x91.exe";
  const qv::testing::TempDir dir;
  const std::wstring copy = (dir.path() / internal::widen(name)).wstring();
  const std::wstring sample = internal::widen(std::string(QV_SIGNED_DIR) + "/unsigned.exe");
  ASSERT_TRUE(CopyFileW(sample.c_str(), copy.c_str(), FALSE)) << GetLastError();
  STARTUPINFOW si{sizeof si};
  PROCESS_INFORMATION pi{};
  std::wstring line = L"\"" + copy + L"\"";
  ASSERT_TRUE(CreateProcessW(copy.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                             nullptr, nullptr, &si, &pi))
      << GetLastError();
  auto entry = process_entry(pi.dwProcessId);
  auto named = process_list_named(name);
  TerminateProcess(pi.hProcess, 0);
  WaitForSingleObject(pi.hProcess, INFINITE);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  ASSERT_THAT(entry, IsOk());
  ASSERT_TRUE(*entry);
  EXPECT_EQ((*entry)->exe_name, name);
  ASSERT_THAT(named, IsOk());
  ASSERT_EQ(named->size(), 1u);
  EXPECT_EQ(named->front().process_id, pi.dwProcessId);
}

// Inside a job that forbids breakaway the detached start still starts the
// program, in the job. The job stays this process's for the rest of its
// life; later starts then run inside it too, which they are built to do.
TEST(ProcessWinTest, DetachedStartInsideJobThatForbidsBreakaway) {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  ASSERT_NE(job, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  ASSERT_TRUE(
      SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits));
  ASSERT_TRUE(AssignProcessToJobObject(job, GetCurrentProcess())) << GetLastError();
  auto system = known_folder(kFolderSystem);
  ASSERT_THAT(system, IsOk());
  auto started = StartedProcess::start_detached(*system + "\\cmd.exe", {"/c", "exit", "5"});
  ASSERT_TRUE(started) << started.error().message;
  // Wine answers the job question only for a handle with the full query right.
  HANDLE waiter =
      OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, started->handle().pid());
  ASSERT_NE(waiter, nullptr);
  BOOL in_job = FALSE;
  EXPECT_TRUE(IsProcessInJob(waiter, job, &in_job));
  EXPECT_TRUE(in_job);
  WaitForSingleObject(waiter, INFINITE);
  CloseHandle(waiter);
  EXPECT_EQ(started->status_now().exit_code, 5);
}

}  // namespace
}  // namespace qv::platform

namespace qv::platform {
namespace {

TEST(SecurityWinTest, ProcessAndFileDescriptorsNameTheUser) {
  auto self = ProcessHandle::current();
  auto me = process_user(self);
  ASSERT_THAT(me, IsOk());
  const Sid user = user_sid(*me);
  EXPECT_EQ(user.to_string().rfind("S-1-5-", 0), 0u) << user.to_string();
  EXPECT_EQ(me->text(), user.to_string());
  EXPECT_THAT(user_home_directory(*me), IsOk());
  EXPECT_FALSE(user_home_directory(UserIdAccess::of_text(std::string(kLocalSystemSid))));

  // Only this user and the system keep access to this process.
  const Acl mine{
      2,
      {Ace{ace_type::kAccessAllowed, 0, 0x1FFFFF, user.bytes()},
       Ace{ace_type::kAccessAllowed, 0, 0x1FFFFF, Sid::parse(kLocalSystemSid)->bytes()}}};
  ASSERT_THAT(set_process_dacl(self, mine), IsOk());
  auto sd = process_security_descriptor(self);
  ASSERT_THAT(sd, IsOk());
  ASSERT_TRUE(sd->dacl);
  EXPECT_EQ(*sd->dacl, mine);

  Acl broken = mine;
  broken.aces[0].sid = {1, 15};
  EXPECT_EQ(set_process_dacl(self, broken).error(), WindowsError::from_win32(win32::kInvalidAcl));

  auto image = process_image_path(self);
  ASSERT_THAT(image, IsOk());
  auto file = File::open_for_reading(*image);
  ASSERT_THAT(file, IsOk());
  auto fsd = file_security_descriptor(*file);
  ASSERT_THAT(fsd, IsOk());
  EXPECT_TRUE(fsd->owner);
}

}  // namespace
}  // namespace qv::platform
