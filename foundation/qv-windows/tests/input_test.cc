/*
 * Checks how keyboard input is sent, on an emulated desktop whose journal records the calls made
 * and their effects in order. The environment picks between one call for a whole batch (Stream)
 * and one call per event with a pause (Delay). The tests pin the exact journal of both, then limit
 * or refuse the calls to see what is returned and logged. The journal is cleared after the windows
 * are made, so that it holds just the calls under test.
 */
#include "qv/windows/input.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "qv/desktop_fixture/desktop_fixture.h"
#include "qv/install_fixture/install_fixture.h"
#include "qv/testing/matchers.h"
#include "qv/testing/scoped_env.h"

namespace qv::windows {
namespace {

using ::qv::desktop_fixture::DesktopTest;
using ::qv::testing::ErrorIs;
using ::qv::testing::IsOk;
using ::qv::testing::ScopedEnv;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace emu = ::qv::platform::emulation;

// Only the exact value "1" selects Stream; a space on either side, an extra byte, an empty value
// or no variable gives Delay(5).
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
    // The trace needs a real string, so the null of the unset case is replaced here.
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
    // The last number is the call's result: 1 when the window came to the front, 0 when it was
    // refused. A "foreground" line follows in the first case only.
    const std::string set_fg = "SetForegroundWindow " + std::to_string(w) + " 1";
    const std::string fg = "foreground " + std::to_string(w);
    // In both modes Shift (key 16) is held while the foreground changes, then released, then
    // tapped once more. The modes differ just in that last tap: "SendInput 2 2" against two calls
    // of "1 1".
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
      // A lower bound only, since a sleep may last longer than asked on a busy machine.
      EXPECT_GE(elapsed, std::chrono::milliseconds(5));
    }
  }
}

// The Shift already pressed must come up even when the window is refused, or the key would stay
// down. The expected calls have the Delay shape, one event each.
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
    // Events the desktop accepts in total, not per call: with 2, the third single-event call sends
    // 0.
    std::uint32_t limit;
    std::size_t events;
    const char* warn;  // nullptr: success
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"stream half",
       InputMethod::stream(),
       1,
       2,
       "WARN could not send all input events: 50.0% sent successfully",
       {"SendInput 2 1"}},
      {"delay first",
       InputMethod::delay(5),
       0,
       2,
       "WARN could not send all input events: 0.0% sent successfully",
       {"SendInput 1 0"}},
      {"delay two of three",
       InputMethod::delay(1),
       2,
       3,
       "WARN could not send all input events: 66.7% sent successfully",
       {"SendInput 1 1", "SendInput 1 1", "SendInput 1 0"}},
      {"stream empty", InputMethod::stream(), 0, 0, nullptr, {"SendInput 0 0"}},
      {"delay empty", InputMethod::delay(5), 0, 0, nullptr, {}},
  };
  // Delay stops at the first refused event, so "delay first" makes one call for its two events.
  // The percentage is accepted over requested: 2 of 3 gives 66.7%. An empty batch succeeds even at
  // limit 0; Stream still makes its call, Delay makes none.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_THAT(emu::set_input_limit(c.limit), IsOk());
    clear_journal();
    std::vector<platform::KeyboardInput> batch(c.events, shift_down());
    // Capturing from warnings up keeps out the debug line that names the method.
    install_fixture::LogCapture log(log::Level::kWarn);
    auto st = send_input_events(std::move(batch), c.method);
    std::vector<std::string> calls;
    // The journal also has a "key" line for each accepted event; these are dropped so that the
    // calls alone are compared.
    for (auto& line : journal())
      if (line.rfind("SendInput", 0) == 0) calls.push_back(line);
    EXPECT_EQ(calls, c.calls);
    if (c.warn) {
      EXPECT_THAT(st, ErrorIs(platform::WindowsError::from_win32(5)));
      EXPECT_THAT(log.lines(), ElementsAre(c.warn));
    } else {
      EXPECT_THAT(st, IsOk());
      EXPECT_THAT(log.lines(), IsEmpty());
    }
  }
}

TEST_F(InputTest, TheMethodIsLoggedAtDebug) {
  install_fixture::LogCapture log(log::Level::kDebug);
  ASSERT_THAT(send_input_events({shift_down(), shift_up()}, InputMethod::stream()), IsOk());
  ASSERT_THAT(send_input_events({shift_down()}, InputMethod::delay(5)), IsOk());
  EXPECT_THAT(log.lines(), ElementsAre("DEBUG sending input using method Stream",
                                       "DEBUG sending input using method Delay(5)"));
}

}  // namespace
}  // namespace qv::windows
