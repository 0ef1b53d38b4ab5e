// Message dispatchers, owning controls and the window-class registry on the
// emulated desktop, whose journal shows every message, destruction, unhook
// and unregistration in order.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qv/desktop_fixture/desktop_fixture.h"
#include "qv/install_fixture/install_fixture.h"
#include "qv/testing/matchers.h"
#include "qv/platform/ui_control.h"

namespace qv::platform {
namespace {

using ::qv::desktop_fixture::DesktopTest;
using ::qv::testing::ErrorIs;
using ::qv::testing::IsOk;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
namespace emu = ::qv::platform::emulation;

constexpr std::uint32_t kLoopThread = 4242;
const auto kGone = platform::WindowsError::from_hresult(kDispatcherGoneHresult);

class DispatcherTest : public DesktopTest {
 protected:
  std::shared_ptr<DispatcherState> state(platform::WindowHandle window,
                                         platform::HookHandle hook = 0) {
    auto s = std::make_shared<DispatcherState>();
    s->window = window;
    s->hook = hook;
    return s;
  }
  static std::string line(const char* call, std::int64_t target, std::uint32_t message,
                          std::int64_t wparam = 0, std::int64_t lparam = 0) {
    return std::string(call) + " " + std::to_string(target) + " " + std::to_string(message) + " " +
           std::to_string(wparam) + " " + std::to_string(lparam);
  }
};

TEST_F(DispatcherTest, PostsGoToTheWindowOrElseToTheThread) {
  const auto w = our_window();
  auto with_window = state(w);
  auto without = state(0);
  auto d1 = std::make_shared<MessageDispatcher>(with_window, false, kLoopThread);
  auto d2 = std::make_shared<MessageDispatcher>(without, false, kLoopThread);
  clear_journal();
  EXPECT_THAT(post_dispatcher_message(*d1, 0x8001, 5, -6), IsOk());
  EXPECT_THAT(post_dispatcher_message(*d2, 0x8002), IsOk());
  with_window->alive = false;
  auto dead = post_dispatcher_message(*d1, 0x8003);
  ASSERT_FALSE(dead);
  EXPECT_EQ(dead.error(), kGone);
  EXPECT_EQ(dead.error().code, 2250u);
  EXPECT_THAT(journal(), ElementsAre(line("PostMessage", w, 0x8001, 5, -6),
                                     line("PostThreadMessage", kLoopThread, 0x8002)));
}

struct ReleaseCase {
  const char* name;
  bool window;
  bool quit_on_close;
  platform::HookHandle hook;
  bool alive;
};

TEST_F(DispatcherTest, TheLastReferenceEndsTheLoopThenDestroysAndUnhooks) {
  const ReleaseCase cases[] = {
      {"window: closed", true, false, 77, true},
      {"window that quits on close", true, true, 77, true},
      {"no window: the thread quits", false, false, 77, true},
      {"no hook (0)", true, false, 0, true},
      {"no hook (all ones)", true, false, -1, true},
      {"ended: nothing posted", true, false, 77, false},
  };
  for (const ReleaseCase& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    const auto w = c.window ? our_window() : 0;
    auto s = state(w, c.hook);
    s->alive = c.alive;
    auto d = std::make_shared<MessageDispatcher>(s, c.quit_on_close, kLoopThread);
    auto second = d;
    clear_journal();
    d.reset();
    EXPECT_THAT(journal(), IsEmpty());  // another reference is left
    second.reset();
    std::vector<std::string> expected;
    if (c.alive) {
      const std::uint32_t message =
          c.window && !c.quit_on_close ? platform::wm::kClose : platform::wm::kQuit;
      expected.push_back(c.window ? line("PostMessage", w, message)
                                  : line("PostThreadMessage", kLoopThread, message));
    }
    if (c.window) expected.push_back("DestroyWindow " + std::to_string(w));
    if (c.hook == 77) expected.push_back("UnhookWindowsHookEx 77");
    EXPECT_EQ(journal(), expected);
    EXPECT_FALSE(s->alive);
    EXPECT_EQ(s->window, 0);
    EXPECT_EQ(s->hook, 0);
  }
}

TEST_F(DispatcherTest, AFailedCloseMessageIsReportedAndTheReleaseGoesOn) {
  const auto w = our_window();
  ASSERT_THAT(emu::fail_call("PostMessageW", w), IsOk());
  std::vector<ReleaseFailure> failures;
  auto s = state(w, 9);
  {
    MessageDispatcher d(s, false, kLoopThread,
                        [&failures](const ReleaseFailure& f) { failures.push_back(f); });
  }
  ASSERT_THAT(failures, SizeIs(1));
  EXPECT_EQ(failures[0].step, ReleaseFailure::Step::kCloseMessage);
  EXPECT_EQ(failures[0].error, platform::WindowsError::from_win32(5));
  EXPECT_THAT(journal(),
              ElementsAre("DestroyWindow " + std::to_string(w), "UnhookWindowsHookEx 9"));
}

TEST_F(DispatcherTest, NotifyMessagesOfAControlWithADispatcherGoToItsWindow) {
  const auto own = our_window();
  const auto loop = our_window();
  auto s = state(loop);
  auto d = std::make_shared<MessageDispatcher>(s, false, kLoopThread);
  UiControl control(own, std::nullopt, true, d);
  clear_journal();
  EXPECT_THAT(send_notify_message(control, 0x8005, 1, 2), IsOk());
  s->window = 0;  // the loop has no window: nothing is sent
  EXPECT_THAT(send_notify_message(control, 0x8006), IsOk());
  s->alive = false;
  auto dead = send_notify_message(control, 0x8007);
  ASSERT_FALSE(dead);
  EXPECT_EQ(dead.error(), kGone);
  EXPECT_THAT(journal(), ElementsAre(line("SendNotifyMessage", loop, 0x8005, 1, 2)));
}

TEST_F(DispatcherTest, ReleasingAnOwnedControlClosesThroughItsDispatcherThenEndsIt) {
  const auto own = our_window();
  const auto loop = our_window();
  auto s = state(loop);
  {
    UiControl control(own, std::nullopt, false,
                      std::make_shared<MessageDispatcher>(s, false, kLoopThread));
    clear_journal();
  }
  EXPECT_THAT(journal(), ElementsAre(line("SendNotifyMessage", loop, 0x8000),
                                     line("PostMessage", loop, platform::wm::kClose),
                                     "DestroyWindow " + std::to_string(loop)));
}

TEST_F(DispatcherTest, TheLastControlOfAClassUnregistersIt) {
  count_window_class_user("QvCounted", WindowClassRegistration{u"QvCounted", 31});
  count_window_class_user("QvCounted", WindowClassRegistration{u"QvOther", 32});  // kept: first
  count_window_class_user("QvNotOurs", std::nullopt);
  EXPECT_EQ(window_class_users("QvCounted"), 2);
  clear_journal();
  {
    UiControl a(our_window(), std::nullopt, true, nullptr, "QvCounted");
    UiControl b(our_window(), std::nullopt, true, nullptr, "QvCounted");
    UiControl c(our_window(), std::nullopt, true, nullptr, "QvNotOurs");
    UiControl unknown(our_window(), std::nullopt, true, nullptr, "QvNeverCounted");
    { UiControl borrowed(our_window(), std::nullopt, true); }
    EXPECT_EQ(window_class_users("QvCounted"), 2);
    EXPECT_THAT(journal(), IsEmpty());
  }
  EXPECT_EQ(window_class_users("QvCounted"), 0);
  EXPECT_EQ(window_class_users("QvNotOurs"), 0);
  // Only the class this process registered is unregistered, once.
  EXPECT_THAT(journal(), ElementsAre("UnregisterClass QvCounted 31"));
}

TEST_F(DispatcherTest, UnregisteringRetriesWhileTheClassHasWindows) {
  emu::EmulatedWindow w;
  w.class_name = "QvBusy";
  const auto busy = add(w);
  clear_journal();
  // 40 tries, then the last one.
  EXPECT_THAT(unregister_window_class(u"QvBusy", 3),
              ErrorIs(platform::WindowsError::from_win32(0x584)));
  EXPECT_THAT(journal(), SizeIs(41));
  EXPECT_THAT(journal(), Each(std::string("UnregisterClass QvBusy 3")));
  ASSERT_THAT(emu::remove_window(busy), IsOk());
  clear_journal();
  EXPECT_THAT(unregister_window_class(u"QvBusy", 3), IsOk());
  EXPECT_THAT(journal(), ElementsAre("UnregisterClass QvBusy 3"));
  // Any other failure leaves the loop at once: one try and the last one.
  ASSERT_THAT(emu::fail_call("UnregisterClassW"), IsOk());
  clear_journal();
  EXPECT_THAT(unregister_window_class(u"QvBusy", 3),
              ErrorIs(platform::WindowsError::from_win32(0x583)));
  EXPECT_THAT(journal(), SizeIs(2));
}

}  // namespace
}  // namespace qv::platform
