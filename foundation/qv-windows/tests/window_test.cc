/*
 * Checks finding, wrapping, releasing and raising windows on an emulated desktop, where single
 * calls can be made to fail and a lock decides which ways of taking the foreground work. Results
 * are checked with the journal of calls and the captured log, both started after the setup so that
 * they show only the step under test. The ladder tests rely on the log to tell which strategy
 * succeeded, since the returned bool does not say.
 */
#include "qv/windows/window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qv/desktop_fixture/desktop_fixture.h"
#include "qv/install_fixture/install_fixture.h"
#include "qv/testing/matchers.h"
#include "qv/testing/scoped_env.h"

namespace qv::windows {
namespace {

using ::qv::desktop_fixture::DesktopTest;
using ::qv::desktop_fixture::kOtherProcess;
using ::qv::testing::IsOk;
using ::qv::testing::IsOkAndHolds;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace emu = ::qv::platform::emulation;

class WindowTest : public DesktopTest {};

// Nothing is found before the dialog exists, and a found window comes back borrowed, without a
// companion. The handles 0 and -1 are refused by wrap_window, so no control is made for them.
TEST_F(WindowTest, FindsAndWrapsWindows) {
  EXPECT_FALSE(find_window_by_class(true, true));
  const auto dialog = hello_dialog();
  auto found = find_window_by_class(true, true);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->window(), dialog);
  EXPECT_EQ(found->raw_window(), dialog);
  EXPECT_TRUE(found->borrowed());
  EXPECT_FALSE(found->companion());
  EXPECT_FALSE(find_window_by_class(false, true));
  EXPECT_FALSE(wrap_window(0, std::nullopt, true));
  EXPECT_FALSE(wrap_window(-1, std::nullopt, true));
}

TEST_F(WindowTest, ProcessWindowsKeepsTheOrderAndCountsUnreadableOwnersAsProcessZero) {
  const auto a = our_window();
  const auto other = foreign_window();
  const auto b = our_window();
  const auto broken = foreign_window();
  // Just this window's owner lookup fails. It must stay out of both real processes' lists and turn
  // up under process 0, without failing the whole listing.
  ASSERT_THAT(emu::fail_call("GetWindowThreadProcessId", broken), IsOk());
  EXPECT_THAT(top_level_windows(), IsOkAndHolds(ElementsAre(a, other, b, broken)));
  EXPECT_THAT(process_windows(platform::current_process_id()), IsOkAndHolds(ElementsAre(a, b)));
  EXPECT_THAT(process_windows(kOtherProcess), IsOkAndHolds(ElementsAre(other)));
  EXPECT_THAT(process_windows(0), IsOkAndHolds(ElementsAre(broken)));
  ASSERT_THAT(emu::fail_call("EnumWindows"), IsOk());
  // A failed enumeration is an error, not an empty list, so a caller can tell it from a process
  // without windows.
  EXPECT_FALSE(process_windows(0));
}

TEST_F(WindowTest, ReleasingABorrowedControlLeavesTheWindowAlone) {
  const auto w = foreign_window();
  clear_journal();
  { auto control = wrap_window(w, std::nullopt, true); }
  EXPECT_THAT(journal(), IsEmpty());
}

// The message sent depends on the window's class: #32770 gets 18, another class 32768. When the
// class cannot be read, the failure is logged and 32768 is sent as well.
TEST_F(WindowTest, ReleasingAnOwnedControlAsksItsWindowToClose) {
  emu::EmulatedWindow dialog;
  dialog.class_name = "#32770";
  const auto d = add(dialog);
  const auto w = our_window();
  const auto unreadable = our_window();
  ASSERT_THAT(emu::fail_call("RealGetWindowClassW", unreadable), IsOk());
  clear_journal();
  install_fixture::LogCapture log(log::Level::kWarn);
  {
    auto a = wrap_window(d, std::nullopt, false);
    auto b = wrap_window(w, std::nullopt, false);
    auto c = wrap_window(unreadable, std::nullopt, false);
    // This wraps the same window as the control b, so the single message to w in the journal comes
    // from b alone.
    auto with_companion = wrap_window(w, 7, false);
  }
  // Released in reverse order; a control with a companion sends nothing.
  EXPECT_THAT(journal(),
              ElementsAre("SendNotifyMessage " + std::to_string(unreadable) + " 32768 0 0",
                          "SendNotifyMessage " + std::to_string(w) + " 32768 0 0",
                          "SendNotifyMessage " + std::to_string(d) + " 18 0 0"));
  EXPECT_THAT(log.lines(), ElementsAre("WARN Error Win32(0x00000578)"));
}

struct LadderCase {
  const char* name;
  emu::ForegroundLock lock;
  bool minimized;
  bool foreign_foreground;  // another thread's window holds the foreground
  bool raised;
  const char* line;
};

// Each lock lets only some strategies work, and the attempt number in the log shows where the
// ladder stopped. With kAttachedInput and a window that is not minimized, attempts 1 to 3 fail and
// 4 succeeds; take away the foreign foreground and 4 fails too, leaving 5.
TEST_F(WindowTest, StrategiesRunInOrderUntilOneSucceeds) {
  const LadderCase cases[] = {
      {"restore", emu::ForegroundLock::kNone, true, true, true,
       "DEBUG Window activation attempt 1 succeeded"},
      {"bring to top", emu::ForegroundLock::kNone, false, true, true,
       "DEBUG Window activation attempt 2 succeeded"},
      {"attach", emu::ForegroundLock::kAttachedInput, false, true, true,
       "DEBUG Window activation attempt 4 succeeded"},
      // Without a foreground window there is nothing to attach to.
      {"attach without foreground", emu::ForegroundLock::kAttachedInput, false, false, true,
       "DEBUG Window activation attempt 5 succeeded"},
      {"input", emu::ForegroundLock::kInjectedInput, true, true, true,
       "DEBUG Window activation attempt 5 succeeded"},
      {"none works", emu::ForegroundLock::kAll, true, true, false,
       "WARN Unable to focus window after 5 attempts"},
  };
  for (const LadderCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilds the desktop for each case, so that no lock, window or foreground carries over. The
    // order keeps the calls paired with the SetUp before the body and the TearDown after it.
    TearDown();
    SetUp();
    ASSERT_THAT(emu::set_foreground_lock(c.lock), IsOk());
    const auto w = our_window({0, 0, 10, 10}, c.minimized);
    if (c.foreign_foreground) {
      // Set directly in the emulation, which the lock does not hold back: this succeeds under kAll
      // too.
      ASSERT_THAT(emu::set_foreground(foreign_window()), IsOk());
    }
    install_fixture::LogCapture log(log::Level::kDebug);
    EXPECT_EQ(bring_window_to_foreground(w, kAllFocusStrategies), c.raised);
    // Asks the desktop itself, so that a returned true cannot hide a window that was never raised.
    EXPECT_EQ(is_foreground(w), c.raised);
    EXPECT_THAT(log.lines(), Contains(c.line));
  }
}

TEST_F(WindowTest, AWindowAlreadyInFrontRunsNoStrategy) {
  const auto w = our_window();
  ASSERT_THAT(emu::set_foreground(w), IsOk());
  clear_journal();
  install_fixture::LogCapture log(log::Level::kDebug);
  EXPECT_TRUE(bring_window_to_foreground(w, kAllFocusStrategies));
  EXPECT_THAT(log.lines(), ElementsAre("DEBUG Window already in the foreground"));
  EXPECT_THAT(journal(), IsEmpty());
}

TEST_F(WindowTest, OnlyTheListedStrategiesRun) {
  ASSERT_THAT(emu::set_foreground_lock(emu::ForegroundLock::kInjectedInput), IsOk());
  const auto w = our_window();
  // The reverse of the order in the full ladder. Attempts are counted by place in the given list,
  // so input injection, attempt 5 there, is attempt 1 here.
  const FocusStrategy two[] = {FocusStrategy::kInputInjection, FocusStrategy::kBringToTop};
  install_fixture::LogCapture log(log::Level::kDebug);
  EXPECT_TRUE(bring_window_to_foreground(w, two));
  EXPECT_THAT(log.lines(), Contains("DEBUG Window activation attempt 1 succeeded"));
  ASSERT_THAT(emu::set_foreground_lock(emu::ForegroundLock::kAll), IsOk());
  // A new window is needed: w is already in front and would return true before any strategy ran.
  const auto v = our_window();
  EXPECT_FALSE(bring_window_to_foreground(v, std::span<const FocusStrategy>(two, 1)));
  EXPECT_THAT(log.lines(), Contains("WARN Unable to focus window after 1 attempts"));
}

TEST_F(WindowTest, MonitorUnderThePointer) {
  ASSERT_THAT(emu::add_monitor({"\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1}),
              IsOk());
  ASSERT_THAT(emu::add_monitor({"\\\\.\\DISPLAY2", {-1920, 0, 0, 1080}, {-1920, 0, 0, 1050}, 0}),
              IsOk());
  // The pointer is 3080 pixels left of DISPLAY2's edge at -1920 and 5000 left of DISPLAY1's edge
  // at 0, so DISPLAY2 is chosen.
  ASSERT_THAT(emu::set_cursor({-5000, 10}), IsOk());  // off every screen: the nearest
  auto m = monitor_at_cursor();
  ASSERT_TRUE(m);
  // Only the leading backslashes go.
  EXPECT_EQ(m->name, ".\\DISPLAY2");
  // The device field keeps the full name, leading backslashes included; only name is shortened.
  EXPECT_EQ(m->device[0], u'\\');
  EXPECT_EQ(m->work_rect, (platform::WindowRect{-1920, 0, 0, 1050}));
  EXPECT_EQ(m->flags, 0u);
  ASSERT_THAT(emu::fail_call("GetCursorPos"), IsOk());
  // Without a pointer position there is no monitor, rather than a default one.
  EXPECT_FALSE(monitor_at_cursor());
}

}  // namespace
}  // namespace qv::windows
