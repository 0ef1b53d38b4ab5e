#include "qv/user_verification/windows_hello.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "qv/desktop_fixture/desktop_fixture.h"
#include "qv/install_fixture/install_fixture.h"
#include "qv/platform/ui_control.h"
#include "qv/testing/matchers.h"

namespace qv::user_verification {
namespace {

using platform::ConsentResult;
using platform::WindowsError;
using ::qv::desktop_fixture::DesktopTest;
using ::qv::testing::IsOk;
using ::testing::Contains;
using ::testing::ElementsAre;
namespace emu = ::qv::platform::emulation;
using namespace std::chrono_literals;

// Whether the emulated Hello dialog is on the desktop.
bool hello_dialog_shown() { return platform::find_window_by_class(true, true).has_value(); }

// How a prompt ends, for the verifier's set-up.
struct Outcome {
  const char* name;
  std::uint32_t result = 0;
  std::optional<std::uint32_t> error;
  std::optional<std::uint32_t> start_error;
};

const Outcome kOutcomes[] = {
    {"verified", 0},
    {"canceled", 6},
    {"retries exhausted", 5},
    {"device not present", 1},
    {"device busy", 4},
    {"failed", 0, 0x80004005},
    {"not started", 0, std::nullopt, 0x80070005},
};

class HelloPromptTest : public DesktopTest {
 protected:
  void set(const Outcome& o, std::optional<std::uint32_t> delay_ms) {
    emu::EmulatedVerifier v;
    v.availability = platform::ConsentAvailability::kAvailable;
    v.result = o.result;
    v.error = o.error;
    v.start_error = o.start_error;
    v.delay_ms = delay_ms;
    ASSERT_THAT(emu::set_verifier(v), IsOk());
  }
  void check(const Outcome& o, const Result<ConsentResult, HelloError>& r) {
    if (o.error || o.start_error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().kind(), HelloError::Kind::kError);
      EXPECT_EQ(*r.error().windows_error(),
                WindowsError::from_hresult(o.error ? *o.error : *o.start_error));
    } else {
      ASSERT_TRUE(r);
      EXPECT_EQ(static_cast<std::uint32_t>(*r), o.result);
    }
  }
};

TEST_F(HelloPromptTest, EachRoadWithEachOutcome) {
  for (bool with_foreground : {true, false}) {
    for (std::uint32_t delay : {0u, 60u}) {
      for (const Outcome& o : kOutcomes) {
        SCOPED_TRACE(std::string(o.name) + (with_foreground ? ", window-aware" : ", plain") +
                     ", delay " + std::to_string(delay));
        TearDown();
        SetUp();
        set(o, delay);
        const auto owner = with_foreground ? foreign_window() : 0;
        if (owner) {
          ASSERT_THAT(emu::set_foreground(owner), IsOk());
        }
        install_fixture::LogCapture log(log::Level::kDebug);
        check(o, request_user_consent_verification("Unlock Quorvane"));
        EXPECT_THAT(log.lines(),
                    Contains(with_foreground ? "DEBUG Using window-aware UserConsentVerifier API"
                                             : "DEBUG Using UserConsentVerifier API"));
        if (!o.start_error) {
          // The message goes out unchanged, owned by the foreground window on the window-aware
          // road.
          EXPECT_THAT(journal(), Contains("prompt " + std::to_string(owner) + " Unlock Quorvane"));
        }
        // Nothing of the prompt is left on the desktop.
        EXPECT_FALSE(hello_dialog_shown());
      }
    }
  }
  EXPECT_TRUE(window_aware_api_available());
}

TEST_F(HelloPromptTest, AnEmptyMessageIsPassedOn) {
  set(kOutcomes[0], 0);
  ASSERT_TRUE(request_user_consent_verification(""));
  EXPECT_THAT(journal(), ElementsAre("prompt 0 "));
}

TEST_F(HelloPromptTest, TheCallerCanCancelAPromptNobodyAnswers) {
  for (bool with_foreground : {true, false}) {
    SCOPED_TRACE(with_foreground);
    TearDown();
    SetUp();
    set(kOutcomes[0], std::nullopt);
    if (with_foreground) {
      ASSERT_THAT(emu::set_foreground(foreign_window()), IsOk());
    }
    std::stop_source stop;
    auto prompt = std::async(std::launch::async, [&] {
      return request_user_consent_verification("Unlock", stop.get_token());
    });
    // The dialog on the desktop says the prompt is waiting for the user.
    for (int i = 0; i < 2000 && !hello_dialog_shown(); ++i) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(hello_dialog_shown());
    EXPECT_EQ(prompt.wait_for(50ms), std::future_status::timeout);
    stop.request_stop();
    auto r = prompt.get();
    ASSERT_FALSE(r);
    EXPECT_EQ(display_text(r.error()), "Error Win32(0x000004C7)");
    EXPECT_FALSE(hello_dialog_shown());
  }
}

}  // namespace
}  // namespace qv::user_verification
