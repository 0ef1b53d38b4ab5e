#include "qv/user_verification/hello_dialog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qv/desktop_fixture/desktop_fixture.h"
#include "qv/install_fixture/install_fixture.h"
#include "qv/testing/matchers.h"
#include "qv/testing/scoped_env.h"
#include "qv/platform/desktop.h"

namespace qv::user_verification {
namespace {

using platform::ConsentAvailability;
using platform::is_foreground;
using platform::WindowRect;
using ::qv::desktop_fixture::DesktopTest;
using ::qv::testing::IsOk;
using ::qv::testing::IsOkAndHolds;
using ::qv::testing::ScopedEnv;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
namespace emu = ::qv::platform::emulation;

class WindowsHelloTest : public DesktopTest {
 protected:
  void TearDown() override {
    clear_hello_dialog_state();
    DesktopTest::TearDown();
  }
  void set_availability(ConsentAvailability a) {
    emu::EmulatedVerifier v;
    v.availability = a;
    ASSERT_THAT(emu::set_verifier(v), IsOk());
  }
};

TEST_F(WindowsHelloTest, RaisingAWindowLogsHowItWent) {
  ScopedEnv stream("QV_CLASSIC_INPUT", "1");
  const std::string method = "DEBUG sending input using method Stream";
  const std::string none_sent = "WARN could not send all input events: 0.0% sent successfully";
  struct Case {
    const char* name;
    emu::ForegroundLock lock;
    bool in_front;
    std::optional<std::uint32_t> input_limit;
    bool raised;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"in front",
       emu::ForegroundLock::kNone,
       true,
       std::nullopt,
       true,
       {"DEBUG Window already in the foreground"}},
      {"restored",
       emu::ForegroundLock::kNone,
       false,
       std::nullopt,
       true,
       {"DEBUG Window activation attempt 1 succeeded"}},
      {"by input",
       emu::ForegroundLock::kInjectedInput,
       false,
       std::nullopt,
       true,
       {method, method, method, "DEBUG Window activation attempt 5 succeeded"}},
      {"nothing works",
       emu::ForegroundLock::kAll,
       false,
       0,
       false,
       {method, none_sent, method, none_sent, method, none_sent,
        "WARN Unable to focus window after 5 attempts"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_THAT(emu::set_foreground_lock(c.lock), IsOk());
    ASSERT_THAT(emu::set_input_limit(c.input_limit), IsOk());
    const auto w = our_window({0, 0, 10, 10}, /*minimized=*/!c.in_front);
    ASSERT_THAT(emu::set_foreground(c.in_front ? w : foreign_window()), IsOk());
    install_fixture::LogCapture log(log::Level::kDebug);
    EXPECT_EQ(raise_window(w), c.raised);
    EXPECT_EQ(log.lines(), c.lines);
  }
}

TEST_F(WindowsHelloTest, CentringOnOddSizes) {
  struct Case {
    const char* name;
    WindowRect reference;  // a work area, or a reference window
    bool reference_window;
    WindowRect dialog;
    std::int32_t x, y;
  };
  const Case cases[] = {
      {"work area", {0, 0, 1920, 1040}, false, {5, 5, 405, 305}, 760, 370},
      {"odd work area", {0, 0, 1921, 1041}, false, {0, 0, 400, 300}, 760, 370},
      {"odd dialog", {0, 0, 1920, 1040}, false, {0, 0, 401, 301}, 760, 370},
      {"left monitor", {-1920, 0, 0, 1040}, false, {0, 0, 401, 300}, -1160, 370},
      {"reference window", {100, 200, 901, 801}, true, {0, 0, 300, 200}, 350, 400},
      {"reference left of zero", {-1001, -11, 0, 0}, true, {0, 0, 3, 3}, -502, -7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    std::optional<WindowHandle> reference;
    if (c.reference_window) {
      reference = our_window(c.reference);
    } else {
      ASSERT_THAT(emu::add_monitor({"\\\\.\\DISPLAY1", c.reference, c.reference, 1}), IsOk());
      ASSERT_THAT(emu::set_cursor({c.reference.left, c.reference.top}), IsOk());
    }
    const auto d = hello_dialog(c.dialog);
    center_window(UiControl(d, std::nullopt, true), reference);
    const WindowRect r = rect_of(d);
    EXPECT_EQ(r.left, c.x);
    EXPECT_EQ(r.top, c.y);
    EXPECT_EQ(r.right - r.left, c.dialog.right - c.dialog.left);
    EXPECT_TRUE(is_foreground(d));
  }
}

TEST_F(WindowsHelloTest, CentringStopsWhenTheReferenceCannotBeRead) {
  const auto owner = our_window();
  const auto d = hello_dialog({1, 2, 401, 302});
  ASSERT_THAT(emu::fail_call("GetWindowRect", owner), IsOk());
  clear_journal();
  install_fixture::LogCapture log(log::Level::kDebug);
  center_window(UiControl(d, std::nullopt, true), owner);
  EXPECT_THAT(journal(), IsEmpty());
  EXPECT_THAT(log.lines(), ElementsAre("DEBUG Error Win32(0x00000578)"));
}

TEST_F(WindowsHelloTest, ADialogThatCannotBeMeasuredIsStillRaised) {
  const auto d = hello_dialog({1, 2, 401, 302});
  ASSERT_THAT(emu::fail_call("GetWindowRect", d), IsOk());
  install_fixture::LogCapture log(log::Level::kError);
  center_window(UiControl(d, std::nullopt, true), std::nullopt);
  EXPECT_EQ(rect_of(d), (WindowRect{1, 2, 401, 302}));
  EXPECT_TRUE(is_foreground(d));
  EXPECT_THAT(log.lines(), ElementsAre("ERROR Error Win32(0x00000578)"));
}

TEST_F(WindowsHelloTest, TheDialogFollowsItsOwnersMinimizedState) {
  const auto owner = our_window();
  const auto d = hello_dialog();
  UiControl dialog(d, std::nullopt, true);
  ASSERT_THAT(emu::set_minimized(owner, true), IsOk());
  EXPECT_FALSE(sync_minimized_state(true, owner, dialog));
  EXPECT_TRUE(minimized(d));
  // Still minimized together: nothing changes.
  EXPECT_FALSE(sync_minimized_state(false, owner, dialog));
  ASSERT_THAT(emu::set_minimized(owner, false), IsOk());
  EXPECT_TRUE(sync_minimized_state(false, owner, dialog));
  EXPECT_FALSE(minimized(d));
  EXPECT_TRUE(sync_minimized_state(true, owner, dialog));
  // Not following, owner minimized, dialog shown: the owner comes back.
  ASSERT_THAT(emu::set_minimized(owner, true), IsOk());
  clear_journal();
  EXPECT_TRUE(sync_minimized_state(false, owner, dialog));
  EXPECT_FALSE(minimized(owner));
  EXPECT_THAT(journal(), Contains("SwitchToThisWindow " + std::to_string(d) + " 1"));
}

TEST_F(WindowsHelloTest, AvailabilityAndTheAlreadyActiveCheck) {
  const ConsentAvailability all[] = {
      ConsentAvailability::kAvailable, ConsentAvailability::kDeviceNotPresent,
      ConsentAvailability::kNotConfiguredForUser, ConsentAvailability::kDisabledByPolicy,
      ConsentAvailability::kDeviceBusy};
  for (auto a : all) {
    SCOPED_TRACE(static_cast<int>(a));
    set_availability(a);
    EXPECT_THAT(check_hello_availability(), IsOkAndHolds(a));
    clear_journal();
    // Busy with nothing tracked: true, and nothing is raised.
    EXPECT_EQ(hello_prompt_already_active(), a == ConsentAvailability::kDeviceBusy);
    EXPECT_THAT(journal(), IsEmpty());
  }
  emu::EmulatedVerifier failing;
  failing.availability_error = 0x80004005;
  ASSERT_THAT(emu::set_verifier(failing), IsOk());
  EXPECT_FALSE(check_hello_availability());
  install_fixture::LogCapture log(log::Level::kError);
  EXPECT_FALSE(hello_prompt_already_active());
  EXPECT_THAT(log.lines(), ElementsAre("ERROR Error HRESULT(0x80004005)"));
}

TEST_F(WindowsHelloTest, AnOpenDialogKeepsTheVerifierBusyAndIsRaisedOnASecondAsk) {
  set_availability(ConsentAvailability::kAvailable);
  const auto owner = our_window();
  ASSERT_THAT(emu::set_foreground(owner), IsOk());
  const auto d = hello_dialog();
  HelloWatcherState state;
  hello_dialog_watcher_pass(state);
  ASSERT_THAT(tracked_hello_dialog(),
              ::testing::Optional(::testing::Field(&TrackedHelloDialogInfo::dialog, d)));
  clear_journal();
  EXPECT_TRUE(hello_prompt_already_active());
  const auto lines = journal();
  // The owner first, then the dialog.
  ASSERT_THAT(lines, Contains("SwitchToThisWindow " + std::to_string(owner) + " 1"));
  auto at = [&](const std::string& s) {
    return std::find(lines.begin(), lines.end(), s) - lines.begin();
  };
  EXPECT_LT(at("SwitchToThisWindow " + std::to_string(owner) + " 1"),
            at("SwitchToThisWindow " + std::to_string(d) + " 1"));
  clear_hello_dialog_state();
  EXPECT_FALSE(tracked_hello_dialog());
}

TEST_F(WindowsHelloTest, WatcherPasses) {
  HelloWatcherState state;
  // No dialog: nothing tracked.
  hello_dialog_watcher_pass(state);
  EXPECT_FALSE(tracked_hello_dialog());

  // A dialog while a foreign window is in front: tracked, centred on the
  // work area under the pointer and raised.
  const auto browser = foreign_window();
  ASSERT_THAT(emu::set_foreground(browser), IsOk());
  const auto first = hello_dialog({0, 0, 400, 300});
  hello_dialog_watcher_pass(state);
  auto t = tracked_hello_dialog();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->dialog, first);
  EXPECT_FALSE(t->owner_is_ours);
  EXPECT_EQ(t->owner, browser);
  EXPECT_EQ(rect_of(first), (WindowRect{760, 370, 1160, 670}));
  EXPECT_TRUE(is_foreground(first));

  // The same dialog again: nothing to do.
  clear_journal();
  hello_dialog_watcher_pass(state);
  EXPECT_THAT(journal(), IsEmpty());

  // The dialog reappears with a new handle: replaced and centred again.
  ASSERT_THAT(emu::remove_window(first), IsOk());
  const auto second = hello_dialog({0, 0, 200, 100});
  hello_dialog_watcher_pass(state);
  ASSERT_TRUE(tracked_hello_dialog());
  EXPECT_EQ(tracked_hello_dialog()->dialog, second);
  EXPECT_EQ(rect_of(second), (WindowRect{860, 470, 1060, 570}));
}

TEST_F(WindowsHelloTest, WatcherOverOurOwnWindow) {
  const auto owner = our_window({100, 100, 901, 701});
  ASSERT_THAT(emu::set_foreground(owner), IsOk());
  const auto d = hello_dialog({0, 0, 400, 300});
  HelloWatcherState state;
  // New, owner in front: centred over the owner.
  hello_dialog_watcher_pass(state);
  EXPECT_EQ(rect_of(d), (WindowRect{300, 250, 700, 550}));
  EXPECT_EQ(state.last_raised, owner);
  EXPECT_TRUE(tracked_hello_dialog()->owner_is_ours);

  // Owner (back in front) minimized: the dialog follows it down.
  EXPECT_TRUE(is_foreground(d));
  ASSERT_THAT(emu::set_foreground(owner), IsOk());
  ASSERT_THAT(emu::set_minimized(owner, true), IsOk());
  hello_dialog_watcher_pass(state);
  EXPECT_TRUE(minimized(d));
  EXPECT_FALSE(state.follow);
  // Restored: the dialog comes back.
  ASSERT_THAT(emu::set_minimized(owner, false), IsOk());
  hello_dialog_watcher_pass(state);
  EXPECT_FALSE(minimized(d));
  EXPECT_TRUE(state.follow);

  // The owner back in front after another window: the dialog is raised.
  state.last_raised.reset();
  ASSERT_THAT(emu::set_foreground(owner), IsOk());
  hello_dialog_watcher_pass(state);
  EXPECT_TRUE(is_foreground(d));
  EXPECT_EQ(state.last_raised, owner);
}

}  // namespace
}  // namespace qv::user_verification
