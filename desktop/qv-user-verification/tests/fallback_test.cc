// The fallback road: this process never has the window-aware interface.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "qv/desktop_fixture/desktop_fixture.h"
#include "qv/user_verification/windows_hello.h"
#include "qv/install_fixture/install_fixture.h"
#include "qv/testing/matchers.h"
#include "qv/user_verification/hello_dialog.h"

namespace qv::user_verification {
namespace {

using platform::ConsentResult;
using platform::WindowsError;
using ::qv::desktop_fixture::DesktopTest;
using ::qv::testing::IsOk;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
namespace emu = ::qv::platform::emulation;
using namespace std::chrono_literals;

class FallbackTest : public DesktopTest {
 protected:
  void TearDown() override {
    wait_for_hello_watchers();
    clear_hello_dialog_state();
    DesktopTest::TearDown();
  }
  void set(std::uint32_t result, std::optional<std::uint32_t> error,
           std::optional<std::uint32_t> delay_ms, bool window_aware = false) {
    emu::EmulatedVerifier v;
    v.window_aware = window_aware;
    v.availability = platform::ConsentAvailability::kAvailable;
    v.result = result;
    v.error = error;
    v.delay_ms = delay_ms;
    ASSERT_THAT(emu::set_verifier(v), IsOk());
  }
  bool dialog_was_moved() {
    for (const auto& line : journal())
      if (line.rfind("SetWindowPos", 0) == 0) return true;
    return false;
  }
};

// First in this binary: the probe fails once and for all.
TEST_F(FallbackTest, AFailedProbeKeepsEveryRequestOnTheFallbackRoad) {
  set(0, std::nullopt, 0);
  install_fixture::LogCapture log(log::Level::kDebug);
  ASSERT_TRUE(request_user_consent_verification("a"));
  set(0, std::nullopt, 0, /*window_aware=*/true);
  ASSERT_THAT(emu::set_foreground(foreign_window()), IsOk());
  ASSERT_TRUE(request_user_consent_verification("b"));
  EXPECT_FALSE(window_aware_api_available());
  EXPECT_THAT(log.lines(), ::testing::ElementsAre("DEBUG Using fallback UserConsentVerifier API",
                                                  "DEBUG Using fallback UserConsentVerifier API"));
}

TEST_F(FallbackTest, EachOutcomeWithAndWithoutTheWatcher) {
  struct Case {
    const char* name;
    std::uint32_t result;
    std::optional<std::uint32_t> error;
  };
  const Case cases[] = {{"verified", 0, std::nullopt},
                        {"canceled", 6, std::nullopt},
                        {"retries exhausted", 5, std::nullopt},
                        {"failed", 0, 0x80004005}};
  for (std::uint32_t delay : {0u, 700u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", delay " + std::to_string(delay));
      TearDown();
      SetUp();
      set(c.result, c.error, delay);
      auto r = request_user_consent_verification("Unlock");
      if (c.error) {
        ASSERT_FALSE(r);
        EXPECT_EQ(*r.error().windows_error(), WindowsError::from_hresult(*c.error));
      } else {
        ASSERT_TRUE(r);
        EXPECT_EQ(static_cast<std::uint32_t>(*r), c.result);
        // A prompt that ended well forgets its dialog.
        EXPECT_FALSE(tracked_hello_dialog());
      }
      wait_for_hello_watchers();
      // Only a prompt still open after 20 ms gets a watcher, which centres the dialog.
      EXPECT_EQ(dialog_was_moved(), delay > 0);
    }
  }
}

TEST_F(FallbackTest, AFailedPromptKeepsItsTrackedDialog) {
  set(0, 0x80004005, 700);
  EXPECT_FALSE(request_user_consent_verification("Unlock"));
  wait_for_hello_watchers();
  EXPECT_TRUE(tracked_hello_dialog());
}

TEST_F(FallbackTest, ASecondPromptIsRefusedWhileOneIsOnScreen) {
  set(0, std::nullopt, std::nullopt);
  std::stop_source stop;
  auto first = std::async(std::launch::async, [&] {
    return request_user_consent_verification("one", stop.get_token());
  });
  // Wait for the watcher to pick up the first prompt's dialog.
  for (int i = 0; i < 2000 && !tracked_hello_dialog(); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(tracked_hello_dialog());
  auto second = request_user_consent_verification("two");
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind(), HelloError::Kind::kWindowsHelloAlreadyPrompted);
  EXPECT_THAT(journal(), Not(Contains("prompt 0 two")));
  stop.request_stop();
  auto r = first.get();
  ASSERT_FALSE(r);
  EXPECT_EQ(*r.error().windows_error(), WindowsError::from_win32(1223));
}

TEST_F(FallbackTest, OurWindowInFrontIsRaisedAgainAfterThePrompt) {
  set(0, std::nullopt, 400);
  const auto owner = our_window();
  ASSERT_THAT(emu::set_foreground(owner), IsOk());
  install_fixture::LogCapture log(log::Level::kDebug);
  ASSERT_TRUE(request_user_consent_verification("Unlock"));
  wait_for_hello_watchers();
  // The watcher centred the dialog over our window and raised it; once it
  // went, our window is in front again.
  EXPECT_EQ(rect_of(owner), (platform::WindowRect{100, 100, 900, 700}));
  EXPECT_THAT(journal(), Contains(HasSubstr(" 0 300 250 0 0 0x15")));
  EXPECT_EQ(platform::foreground_window(), owner);
  EXPECT_THAT(log.lines(), Contains("DEBUG Window already in the foreground"));
}

}  // namespace
}  // namespace qv::user_verification
