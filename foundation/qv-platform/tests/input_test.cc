#include "input_internal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "qv/desktop_fixture/desktop_fixture.h"
#include "qv/install_fixture/install_fixture.h"
#include "qv/testing/matchers.h"
#include "qv/testing/scoped_env.h"

namespace qv::platform {
namespace {

using ::qv::desktop_fixture::DesktopTest;
using ::qv::testing::ErrorIs;
using ::qv::testing::IsOk;
using ::qv::testing::ScopedEnv;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace emu = ::qv::platform::emulation;

TEST(InputMethodTest, ChosenByTheEnvironment) {
  struct Case {
    const char* value;  // nullptr: unset
    const char* text;
  };
  const Case cases[] = {
      {"1", "Stream"},    {nullptr, "Delay(5)"}, {"0", "Delay(5)"},
      {"1 ", "Delay(5)"}, {" 1", "Delay(5)"},    {"", "Delay(5)"},
      {"2", "Delay(5)"},  {"yes", "Delay(5)"},   {"1\xff", "Delay(5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    ScopedEnv env("QV_CLASSIC_INPUT", c.value);
    EXPECT_EQ(input_method_from_environment().text(), c.text);
  }
}

class InputTest : public DesktopTest {};

TEST_F(InputTest, ShiftTapsInBothModes) {
  for (const char* mode : {"1", "0"}) {
    SCOPED_TRACE(mode);
    ScopedEnv env("QV_CLASSIC_INPUT", mode);
    const auto w = our_window();
    clear_journal();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(tap_shift_around_foreground(w));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const std::string set_fg = "SetForegroundWindow " + std::to_string(w) + " 1";
    const std::string fg = "foreground " + std::to_string(w);
    if (std::string(mode) == "1") {
      // The closing tap goes out in one call.
      EXPECT_THAT(journal(),
                  ElementsAre("SendInput 1 1", "key 16 down", set_fg, fg, "SendInput 1 1",
                              "key 16 up", "SendInput 2 2", "key 16 down", "key 16 up"));
    } else {
      // One call per event, paused between the two of the closing tap.
      EXPECT_THAT(journal(), ElementsAre("SendInput 1 1", "key 16 down", set_fg, fg,
                                         "SendInput 1 1", "key 16 up", "SendInput 1 1",
                                         "key 16 down", "SendInput 1 1", "key 16 up"));
      EXPECT_GE(elapsed, std::chrono::milliseconds(5));
    }
  }
}

TEST_F(InputTest, RefusedForegroundIsFalseAndTheSendsStillHappen) {
  ASSERT_TRUE(emu::set_foreground_lock(emu::ForegroundLock::kAll));
  const auto w = our_window();
  clear_journal();
  EXPECT_FALSE(tap_shift_around_foreground(w));
  EXPECT_THAT(journal(), ElementsAre("SendInput 1 1", "key 16 down",
                                     "SetForegroundWindow " + std::to_string(w) + " 0",
                                     "SendInput 1 1", "key 16 up", "SendInput 1 1", "key 16 down",
                                     "SendInput 1 1", "key 16 up"));
}

TEST_F(InputTest, PartlySentBatchesAreReported) {
  struct Case {
    const char* name;
    InputMethod method;
    std::uint32_t limit;
    std::size_t events;
    std::optional<std::size_t> sent;  // nullopt: success
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"stream half", InputMethod::stream(), 1, 2, 1, {"SendInput 2 1"}},
      {"delay first", InputMethod::delay(5), 0, 2, 0, {"SendInput 1 0"}},
      {"delay two of three",
       InputMethod::delay(1),
       2,
       3,
       2,
       {"SendInput 1 1", "SendInput 1 1", "SendInput 1 0"}},
      {"stream empty", InputMethod::stream(), 0, 0, std::nullopt, {"SendInput 0 0"}},
      {"delay empty", InputMethod::delay(5), 0, 0, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_THAT(emu::set_input_limit(c.limit), IsOk());
    clear_journal();
    std::vector<platform::KeyboardInput> batch(c.events, shift_down());
    InputSend report;
    auto st = send_input_events(std::move(batch), c.method, &report);
    std::vector<std::string> calls;
    for (auto& line : journal())
      if (line.rfind("SendInput", 0) == 0) calls.push_back(line);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(report.method, c.method);
    if (c.sent) {
      EXPECT_THAT(st, ErrorIs(platform::WindowsError::from_win32(5)));
      EXPECT_TRUE(report.partial);
      EXPECT_EQ(report.sent, *c.sent);
      EXPECT_EQ(report.total, c.events);
    } else {
      EXPECT_THAT(st, IsOk());
      EXPECT_FALSE(report.partial);
    }
  }
}

}  // namespace
}  // namespace qv::platform
