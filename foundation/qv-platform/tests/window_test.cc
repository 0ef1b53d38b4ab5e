#include "qv/platform/desktop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qv/desktop_fixture/desktop_fixture.h"
#include "qv/install_fixture/install_fixture.h"
#include "qv/platform/ui_control.h"
#include "qv/testing/matchers.h"
#include "qv/testing/scoped_env.h"

namespace qv::platform {
namespace {

using ::qv::desktop_fixture::DesktopTest;
using ::qv::desktop_fixture::kOtherProcess;
using ::qv::testing::ErrorIs;
using ::qv::testing::IsOk;
using ::qv::testing::IsOkAndHolds;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace emu = ::qv::platform::emulation;

class WindowTest : public DesktopTest {};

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
  ASSERT_THAT(emu::fail_call("GetWindowThreadProcessId", broken), IsOk());
  EXPECT_THAT(top_level_windows(), IsOkAndHolds(ElementsAre(a, other, b, broken)));
  EXPECT_THAT(process_windows(platform::current_process_id()), IsOkAndHolds(ElementsAre(a, b)));
  EXPECT_THAT(process_windows(kOtherProcess), IsOkAndHolds(ElementsAre(other)));
  std::vector<platform::WindowsError> unreadable;
  EXPECT_THAT(process_windows(0, &unreadable), IsOkAndHolds(ElementsAre(broken)));
  EXPECT_EQ(unreadable.size(), 1u);
  ASSERT_THAT(emu::fail_call("EnumWindows"), IsOk());
  EXPECT_FALSE(process_windows(0));
}

TEST_F(WindowTest, PlacementTasksMakeTheCallsTheDialogReliesOn) {
  const auto w = our_window({10, 20, 110, 70}, /*minimized=*/true);
  const auto other = foreign_window();
  EXPECT_THAT(window_process_id(other), IsOkAndHolds(kOtherProcess));
  EXPECT_THAT(window_process_id(0x7777), ErrorIs(WindowsError::from_win32(1400)));
  EXPECT_TRUE(is_minimized(w));
  EXPECT_FALSE(is_minimized(other));
  EXPECT_FALSE(is_minimized(0x7777));
  clear_journal();
  restore_window(w);
  EXPECT_FALSE(is_minimized(w));
  // Only the corner moves: same size, same z-order, not activated.
  EXPECT_TRUE(move_window(w, 5, 6));
  EXPECT_THAT(window_rect(w), IsOkAndHolds(WindowRect{5, 6, 105, 56}));
  EXPECT_FALSE(move_window(0x7777, 5, 6));
  switch_to_window(other);
  const auto s = std::to_string(w);
  const auto o = std::to_string(other);
  EXPECT_THAT(journal(),
              ElementsAre("ShowWindow " + s + " 9", "foreground " + s,
                          "SetWindowPos " + s + " 0 5 6 0 0 0x15", "SwitchToThisWindow " + o + " 1",
                          "foreground " + o, "SetWindowPos " + o + " 0 0 0 0 0 0x43"));
  EXPECT_THAT(top_level_windows(), IsOkAndHolds(ElementsAre(other, w)));
  // A placement that cannot be read counts as not minimized.
  ASSERT_THAT(emu::set_minimized(w, true), IsOk());
  ASSERT_THAT(emu::fail_call("GetWindowPlacement", w), IsOk());
  EXPECT_FALSE(is_minimized(w));
}

TEST_F(WindowTest, ReleasingABorrowedControlLeavesTheWindowAlone) {
  const auto w = foreign_window();
  clear_journal();
  { auto control = wrap_window(w, std::nullopt, true); }
  EXPECT_THAT(journal(), IsEmpty());
}

TEST_F(WindowTest, ReleasingAnOwnedControlAsksItsWindowToClose) {
  emu::EmulatedWindow dialog;
  dialog.class_name = "#32770";
  const auto d = add(dialog);
  const auto w = our_window();
  const auto unreadable = our_window();
  ASSERT_THAT(emu::fail_call("RealGetWindowClassW", unreadable), IsOk());
  clear_journal();
  std::vector<ReleaseFailure> failures;
  auto record = [&failures](const ReleaseFailure& f) { failures.push_back(f); };
  {
    UiControl a(d, std::nullopt, false, nullptr, std::nullopt, record);
    UiControl b(w, std::nullopt, false, nullptr, std::nullopt, record);
    UiControl c(unreadable, std::nullopt, false, nullptr, std::nullopt, record);
    UiControl with_companion(w, 7, false, nullptr, std::nullopt, record);
  }
  // Released in reverse order; a control with a companion sends nothing.
  EXPECT_THAT(journal(),
              ElementsAre("SendNotifyMessage " + std::to_string(unreadable) + " 32768 0 0",
                          "SendNotifyMessage " + std::to_string(w) + " 32768 0 0",
                          "SendNotifyMessage " + std::to_string(d) + " 18 0 0"));
  ASSERT_THAT(failures, ::testing::SizeIs(1));
  EXPECT_EQ(failures[0].step, ReleaseFailure::Step::kReadClass);
  EXPECT_EQ(failures[0].error, platform::WindowsError::from_win32(0x578));
}

struct LadderCase {
  const char* name;
  emu::ForegroundLock lock;
  bool minimized;
  bool foreign_foreground;  // another thread's window holds the foreground
  bool raised;
  std::size_t attempts;
};

TEST_F(WindowTest, StrategiesRunInOrderUntilOneSucceeds) {
  const LadderCase cases[] = {
      {"restore", emu::ForegroundLock::kNone, true, true, true, 1},
      {"bring to top", emu::ForegroundLock::kNone, false, true, true, 2},
      {"attach", emu::ForegroundLock::kAttachedInput, false, true, true, 4},
      // Without a foreground window there is nothing to attach to.
      {"attach without foreground", emu::ForegroundLock::kAttachedInput, false, false, true, 5},
      {"input", emu::ForegroundLock::kInjectedInput, true, true, true, 5},
      {"none works", emu::ForegroundLock::kAll, true, true, false, 5},
  };
  for (const LadderCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_THAT(emu::set_foreground_lock(c.lock), IsOk());
    const auto w = our_window({0, 0, 10, 10}, c.minimized);
    if (c.foreign_foreground) {
      ASSERT_THAT(emu::set_foreground(foreign_window()), IsOk());
    }
    const FocusOutcome outcome = bring_window_to_foreground(w, kAllFocusStrategies);
    EXPECT_EQ(outcome.focused, c.raised);
    EXPECT_FALSE(outcome.already_foreground);
    EXPECT_EQ(outcome.attempts, c.attempts);
    // Only the last strategy sends input: three batches.
    EXPECT_EQ(outcome.sends.size(), c.attempts == 5 ? 3u : 0u);
    EXPECT_EQ(is_foreground(w), c.raised);
  }
}

TEST_F(WindowTest, AWindowAlreadyInFrontRunsNoStrategy) {
  const auto w = our_window();
  ASSERT_THAT(emu::set_foreground(w), IsOk());
  clear_journal();
  const FocusOutcome outcome = bring_window_to_foreground(w, kAllFocusStrategies);
  EXPECT_TRUE(outcome.focused);
  EXPECT_TRUE(outcome.already_foreground);
  EXPECT_EQ(outcome.attempts, 0u);
  EXPECT_THAT(journal(), IsEmpty());
}

TEST_F(WindowTest, OnlyTheListedStrategiesRun) {
  ASSERT_THAT(emu::set_foreground_lock(emu::ForegroundLock::kInjectedInput), IsOk());
  const auto w = our_window();
  const FocusStrategy two[] = {FocusStrategy::kInputInjection, FocusStrategy::kBringToTop};
  const FocusOutcome first = bring_window_to_foreground(w, two);
  EXPECT_TRUE(first.focused);
  EXPECT_EQ(first.attempts, 1u);
  ASSERT_THAT(emu::set_foreground_lock(emu::ForegroundLock::kAll), IsOk());
  const auto v = our_window();
  const FocusOutcome none = bring_window_to_foreground(v, std::span<const FocusStrategy>(two, 1));
  EXPECT_FALSE(none.focused);
  EXPECT_EQ(none.attempts, 1u);
}

TEST_F(WindowTest, MonitorUnderThePointer) {
  ASSERT_THAT(emu::add_monitor({"\\\\.\\DISPLAY1", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1}),
              IsOk());
  ASSERT_THAT(emu::add_monitor({"\\\\.\\DISPLAY2", {-1920, 0, 0, 1080}, {-1920, 0, 0, 1050}, 0}),
              IsOk());
  ASSERT_THAT(emu::set_cursor({-5000, 10}), IsOk());  // off every screen: the nearest
  auto m = monitor_at_cursor();
  ASSERT_TRUE(m);
  // Only the leading backslashes go.
  EXPECT_EQ(m->name, ".\\DISPLAY2");
  EXPECT_EQ(m->device[0], u'\\');
  EXPECT_EQ(m->work_rect, (platform::WindowRect{-1920, 0, 0, 1050}));
  EXPECT_EQ(m->flags, 0u);
  ASSERT_THAT(emu::fail_call("GetCursorPos"), IsOk());
  EXPECT_FALSE(monitor_at_cursor());
}

}  // namespace
}  // namespace qv::platform
