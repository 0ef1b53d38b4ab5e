/*
 * Checks process handles, lookups, identities and started programs against real Linux processes,
 * with /proc, getppid() and waitpid() as the independent witnesses. Most children are /bin/cat,
 * which lives until its standard input is closed, so a test can query it alive, end it and query
 * it again through the same handle. Programs started through StartedProcess are instead polled
 * with status_now() until they no longer run. Errors are Windows codes throughout, 87 being the
 * invalid parameter that stands for a process that is gone. Assigned sessions are kept by the
 * layer between calls and have to be cleared by the test that sets them.
 */
#include "qv/platform/process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "qv/platform/emulation.h"
#include "qv/platform/security.h"
#include "qv/test_child/child_process.h"
#include "qv/testing/matchers.h"

namespace qv::platform {
namespace {

using ::qv::test_child::ChildProcess;
using ::qv::testing::ErrorIs;
using ::qv::testing::IsOk;
using ::qv::testing::IsOkAndHolds;

// Reads the number straight from the kernel, so the layer is not checked against itself. It stays
// 0 if the file cannot be read, and is 4294967295 when the process has no session set.
std::uint32_t real_session_of_self() {
  std::ifstream in("/proc/self/sessionid");
  std::uint32_t v = 0;
  in >> v;
  return v;
}

TEST(ProcessTest, CurrentProcessNeedsNoSystemHandle) {
  auto self = ProcessHandle::open(current_process_id(), kProcessQueryLimitedInformation);
  ASSERT_THAT(self, IsOk());
  EXPECT_TRUE(self->is_current());
  EXPECT_FALSE(self->holds_system_handle());
  EXPECT_THAT(process_image_path(*self),
              IsOkAndHolds(std::filesystem::read_symlink("/proc/self/exe").string()));
  EXPECT_THAT(process_session_id(current_process_id()), IsOkAndHolds(real_session_of_self()));
  // The outer result tells whether the lookup worked and the inner one whether the process was
  // found; both are needed before the entry is read.
  auto entry = process_entry(current_process_id());
  ASSERT_TRUE(entry && *entry);
  EXPECT_EQ((*entry)->parent_process_id, static_cast<std::uint32_t>(::getppid()));
}

TEST(ProcessTest, AnotherProcessIsSeenThroughItsHandle) {
  auto child = ChildProcess::spawn("/bin/cat", {});
  ASSERT_TRUE(child);
  auto pid = static_cast<std::uint32_t>(child->pid());
  auto handle = ProcessHandle::open(pid, kProcessQueryLimitedInformation);
  ASSERT_THAT(handle, IsOk());
  EXPECT_FALSE(handle->is_current());
  EXPECT_THAT(process_image_path(*handle),
              IsOkAndHolds(std::filesystem::canonical("/bin/cat").string()));
  EXPECT_THAT(process_session_id(pid), IsOkAndHolds(real_session_of_self()));
  EXPECT_THAT(process_session_id(*handle), IsOkAndHolds(real_session_of_self()));
  // Identity and path read together agree with each read alone.
  auto image = process_image(*handle);
  ASSERT_THAT(image, IsOk());
  EXPECT_THAT(process_identity(*handle), IsOkAndHolds(image->identity));
  EXPECT_EQ(image->path, std::filesystem::canonical("/bin/cat").string());
  // The child runs as the user that started it, so this process's own user is the expected answer.
  auto own_user = process_user(ProcessHandle::current());
  ASSERT_THAT(own_user, IsOk());
  EXPECT_THAT(process_user(*handle), IsOkAndHolds(*own_user));

  auto list = process_list();
  ASSERT_THAT(list, IsOk());
  auto it = std::find_if(list->begin(), list->end(),
                         [&](const ProcessEntry& e) { return e.process_id == pid; });
  // Stops the test here, since the lines below read through `it`.
  ASSERT_NE(it, list->end());
  EXPECT_EQ(it->parent_process_id, current_process_id());
  EXPECT_EQ(it->exe_name, "cat");
  // One process looked up alone, and a walk for one name, see what the list saw.
  auto alone = process_entry(pid);
  ASSERT_THAT(alone, IsOk());
  ASSERT_TRUE(*alone);
  EXPECT_EQ((*alone)->parent_process_id, current_process_id());
  EXPECT_EQ((*alone)->exe_name, "cat");
  // The capitals show that the search ignores case, while the entries keep the name as it is,
  // "cat".
  auto named = process_list_named("CAT");
  ASSERT_THAT(named, IsOk());
  // Other cats may be running on the machine, so the test asks that this child is among the
  // results and that no other name is, not how many there are.
  EXPECT_TRUE(std::any_of(named->begin(), named->end(),
                          [&](const ProcessEntry& e) { return e.process_id == pid; }));
  EXPECT_TRUE(std::all_of(named->begin(), named->end(),
                          [](const ProcessEntry& e) { return e.exe_name == "cat"; }));

  // The end of its input makes cat exit with 0. The wait then reaps it, and from here on the
  // kernel may give the id to a new process.
  child->close_stdin();
  EXPECT_EQ(child->wait(), 0);
  // The handle outlives the process; its queries fail rather than name
  // whatever process takes the id next.
  EXPECT_FALSE(handle->is_alive());
  EXPECT_THAT(process_image_path(*handle), ErrorIs(WindowsError::from_win32(87)));
  EXPECT_THAT(process_image(*handle), ErrorIs(WindowsError::from_win32(87)));
  EXPECT_THAT(process_identity(*handle), ErrorIs(WindowsError::from_win32(87)));
  EXPECT_THAT(process_image_identity(*handle), ErrorIs(WindowsError::from_win32(87)));
  EXPECT_THAT(process_session_id(*handle), ErrorIs(WindowsError::from_win32(87)));
  EXPECT_THAT(process_user(*handle), ErrorIs(WindowsError::from_win32(87)));
  // A lookup by id differs from the handle's queries above: a missing process is no error but an
  // empty entry. Id 0 is no listed process either and gets the same answer.
  for (std::uint32_t gone : {pid, 0u}) {
    auto entry = process_entry(gone);
    ASSERT_THAT(entry, IsOk());
    EXPECT_FALSE(*entry) << gone;
  }
}

// A process that has ended but is not yet reaped is in no list and has no
// entry: nothing of it can be checked any more.
TEST(ProcessTest, AnEndedProcessNotYetReapedIsNotListed) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // _exit leaves the copy of the test program at once, without running its exit handlers or
  // flushing output buffered before the fork a second time.
  if (pid == 0) ::_exit(0);
  const auto id = static_cast<std::uint32_t>(pid);
  // Until the kernel shows it ended (a few milliseconds).
  bool ended = false;
  // At most 500 rounds of 10 ms, about 5 seconds, so a child that never ends fails the test and
  // does not hang it.
  for (int i = 0; i < 500 && !ended; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The program name stands in brackets and may itself contain one, so the last ')' is the end
    // of it. The state letter follows, as in "123 (name) Z 1", where Z is an ended process not yet
    // reaped. An unreadable file gives empty text, and the npos check keeps compare() from
    // throwing on it.
    const auto close = text.rfind(')');
    ended = close != std::string::npos && text.compare(close, 3, ") Z") == 0;
    if (!ended) ::usleep(10'000);
  }
  ASSERT_TRUE(ended);
  auto entry = process_entry(id);
  ASSERT_THAT(entry, IsOk());
  EXPECT_FALSE(*entry);
  auto list = process_list();
  ASSERT_THAT(list, IsOk());
  EXPECT_TRUE(std::none_of(list->begin(), list->end(),
                           [&](const ProcessEntry& e) { return e.process_id == id; }));
  int status = 0;
  // Reaped only after the checks: until then the kernel keeps the id taken, so no new process
  // could appear under it in the entry or the list.
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
}

std::size_t open_descriptors() {
  // Listing the directory opens a descriptor that is counted as well. Every call counts it, so two
  // results can still be compared.
  return static_cast<std::size_t>(std::distance(
      std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

// What a handle keeps open for its reads moves with it, also over another
// handle, and goes with the last of them.
TEST(ProcessTest, WhatAHandleKeepsMovesWithItAndIsReleased) {
  auto child = ChildProcess::spawn("/bin/cat", {});
  ASSERT_TRUE(child);
  const auto pid = static_cast<std::uint32_t>(child->pid());
  // Taken after the spawn, so the descriptors that serve the child are in both counts and only
  // those of the handles can make a difference.
  const std::size_t before = open_descriptors();
  {
    auto first = ProcessHandle::open(pid, kProcessQueryLimitedInformation);
    auto second = ProcessHandle::open(pid, kProcessQueryLimitedInformation);
    ASSERT_THAT(first, IsOk());
    ASSERT_THAT(second, IsOk());
    // Both handles are read before any move, so whatever a read leaves open is there to be moved
    // from one and replaced in the other.
    ASSERT_THAT(process_session_id(*first), IsOkAndHolds(real_session_of_self()));
    auto identity = process_identity(*first);
    ASSERT_THAT(identity, IsOk());
    ASSERT_THAT(process_session_id(*second), IsOkAndHolds(real_session_of_self()));
    ProcessHandle moved = std::move(*first);
    EXPECT_THAT(process_session_id(moved), IsOkAndHolds(real_session_of_self()));
    EXPECT_THAT(process_identity(moved), IsOkAndHolds(*identity));
    *second = std::move(moved);
    // `second` now has to answer with what came from `first`, and what it held before must have
    // been released by the assignment. The count below shows whether it was.
    EXPECT_THAT(process_session_id(*second), IsOkAndHolds(real_session_of_self()));
    EXPECT_THAT(process_identity(*second), IsOkAndHolds(*identity));
  }
  // All three handles are gone here, two of them moved from. The child still runs, so its end
  // cannot be what brought the count back.
  EXPECT_EQ(open_descriptors(), before);
  child->close_stdin();
  EXPECT_EQ(child->wait(), 0);
}

// An identity names one process: the same through every handle and on every
// call, and another process's differs even setting the ids aside.
TEST(ProcessTest, IdentityTellsOneProcessFromEveryOther) {
  auto first = ChildProcess::spawn("/bin/cat", {});
  auto second = ChildProcess::spawn("/bin/cat", {});
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  // Opens a new handle on every call, so equal results for one process also hold across handles.
  // The checks inside are EXPECT because ASSERT cannot be used in a function that returns a value.
  auto identity_of = [](int pid) {
    auto handle =
        ProcessHandle::open(static_cast<std::uint32_t>(pid), kProcessQueryLimitedInformation);
    EXPECT_THAT(handle, IsOk());
    auto identity = process_identity(*handle);
    EXPECT_THAT(identity, IsOk());
    return *identity;
  };
  const ProcessIdentity a = identity_of(first->pid());
  EXPECT_EQ(identity_of(first->pid()), a);
  const ProcessIdentity b = identity_of(second->pid());
  EXPECT_NE(b.start_time, a.start_time);
  EXPECT_EQ(b.image, a.image);  // the same program
  auto own = process_identity(ProcessHandle::current());
  ASSERT_THAT(own, IsOk());
  EXPECT_THAT(process_identity(ProcessHandle::current()), IsOkAndHolds(*own));
  first->close_stdin();
  second->close_stdin();
  EXPECT_EQ(first->wait(), 0);
  EXPECT_EQ(second->wait(), 0);
}

// How a started process ended, polled as the launchers poll it.
StartedProcess::Status wait_for_end(StartedProcess& p) {
  // Up to 1000 rounds of 5 ms, about 5 seconds. A process that still runs then is returned as
  // kRunning, which fails the caller's check of the state.
  for (int i = 0; i < 1000; ++i) {
    auto s = p.status_now();
    if (s.state != StartedProcess::State::kRunning) return s;
    ::usleep(5000);
  }
  return p.status_now();
}

TEST(ProcessTest, AStartedProcessTellsHowItEndedAndKeepsTelling) {
  struct Case {
    const char* script;
    // A process ended by a signal has no exit code of its own and is told as 128 plus the signal,
    // as shells do: signal 9 gives 137.
    int exit_code;
  } cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"kill -9 $$", 128 + 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto p = StartedProcess::start_detached("/bin/sh", {"-c", c.script});
    ASSERT_THAT(p, IsOk());
    // Unlike the handle of the current process, that of a started one holds a system handle.
    EXPECT_TRUE(p->handle().holds_system_handle());
    auto s = wait_for_end(*p);
    EXPECT_EQ(s.state, StartedProcess::State::kExited);
    EXPECT_EQ(s.exit_code, c.exit_code);
    // Reaped once; asked again, the answer stays.
    EXPECT_EQ(p->status_now().exit_code, c.exit_code);
    EXPECT_FALSE(p->handle().is_alive());
  }
}

// A process reaped behind the layer's back cannot be told; the status says why.
TEST(ProcessTest, AStartedProcessReapedElsewhereIsUnknownWithTheReason) {
  auto p = StartedProcess::start_detached("/bin/sh", {"-c", "exit 0"});
  ASSERT_THAT(p, IsOk());
  const auto pid = static_cast<pid_t>(p->handle().pid());
  int status = 0;
  // The kernel hands out an exit status once, and this call takes it. It works because the started
  // program, though detached, is still a direct child of this process, and it blocks until that
  // child has ended.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  auto s = p->status_now();
  EXPECT_EQ(s.state, StartedProcess::State::kUnknown);
  EXPECT_EQ(s.error.kind, WindowsErrorKind::kWin32);
  // The code carries the reason the status could not be read, so it must not be 0, which means
  // success.
  EXPECT_NE(s.error.code, 0u);
}

TEST(ProcessTest, AStartedProcessIsDetachedAndInheritsNothing) {
  // A descriptor of ours without close-on-exec must not reach the child.
  int leaked[2];
  ASSERT_EQ(::pipe(leaked), 0);
  // The exit code tells which check failed: 10 if the pipe's read end is open in the child, 11 if
  // the child does not lead its own session, 12 if its input is a terminal. The sixth field of its
  // stat file is the session id, which equals the process id only in a session's leader.
  const std::string check =
      "test -e /proc/self/fd/" + std::to_string(leaked[0]) +
      " && exit 10; set -- $(cat /proc/$$/stat); test \"$6\" = \"$$\" || exit 11;"
      " test -t 0 && exit 12; exit 0";
  // The pipe has to be open while the child is started; closed any earlier, it could not leak and
  // the first check would prove nothing.
  auto p = StartedProcess::start_detached("/bin/sh", {"-c", check});
  ::close(leaked[0]);
  ::close(leaked[1]);
  ASSERT_THAT(p, IsOk());
  auto s = wait_for_end(*p);
  EXPECT_EQ(s.state, StartedProcess::State::kExited);
  EXPECT_EQ(s.exit_code, 0);
}

TEST(ProcessTest, AProgramThatCannotStartIsAnError) {
  // The failure comes back from the start itself, so a caller need not wait and tell it from a
  // program's own exit code.
  auto p = StartedProcess::start_detached("/nonexistent/program", {});
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().kind(), IoErrorKind::kNotFound);
}

TEST(ProcessTest, MissingProcessIsAnInvalidParameter) {
  EXPECT_THAT(ProcessHandle::open(0x7FFFFFF0, kProcessQueryLimitedInformation),
              ErrorIs(WindowsError::from_win32(87)));
  // Asking by id alone fails in the same way as opening a handle does, and does not fall back to
  // the caller's session.
  EXPECT_THAT(process_session_id(0x7FFFFFF0), ErrorIs(WindowsError::from_win32(87)));
}

TEST(ProcessTest, ForeignSessionCanBeAssignedButOwnSessionCannotBeFaked) {
  auto child = ChildProcess::spawn("/bin/cat", {});
  ASSERT_TRUE(child);
  auto pid = static_cast<std::uint32_t>(child->pid());
  const std::uint32_t own = real_session_of_self();
  // A process really in this session cannot be assigned it, so an assignment can only make a
  // process look foreign.
  EXPECT_FALSE(assign_foreign_session(pid, own));
  // Always another number than `own`: even from 4294967295 the unsigned sum wraps to 0.
  EXPECT_TRUE(assign_foreign_session(pid, own + 1));
  EXPECT_THAT(process_session_id(pid), IsOkAndHolds(own + 1));
  // Without this the assignment would stay for later tests in this program. After it the child's
  // session is read from the system again, as the next line shows.
  clear_session_assignments();
  EXPECT_THAT(process_session_id(pid), IsOkAndHolds(own));
}

}  // namespace
}  // namespace qv::platform
