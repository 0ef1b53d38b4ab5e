// File: qv/desktop_fixture/desktop_fixture.h
//
// A test fixture on a fresh emulated machine (its own state directory) with
// helpers for the windows of this process and of others (test-only).
//
//   class MyTest : public qv::desktop_fixture::DesktopTest {};
//   TEST_F(MyTest, Raises) {
//     auto w = our_window();
//     auto other = foreign_window();
//     ASSERT_TRUE(emu::set_foreground(other));
//     ...
//     EXPECT_THAT(journal(), Contains("SetForegroundWindow ..."));
//   }
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "qv/platform/desktop_emulation.h"
#include "qv/platform/process.h"
#include "qv/platform/emulation.h"
#include "qv/testing/temp_dir.h"

namespace qv::desktop_fixture {

namespace emu = ::qv::platform::emulation;
using ::qv::platform::WindowHandle;

// A process id that is not this one, and a thread of it.
inline constexpr std::uint32_t kOtherProcess = 777777;

class DesktopTest : public ::testing::Test {
 protected:
  // A fresh machine each time: tests of several cases tear down and set up
  // again between them.
  void SetUp() override {
    temp_.emplace();
    root_ = temp_->path();
    platform::set_state_directory(root_ / "machine");
  }
  void TearDown() override { temp_.reset(); }

  WindowHandle add(emu::EmulatedWindow w) {
    auto h = emu::add_window(w);
    EXPECT_TRUE(h.has_value());
    return h.value_or(0);
  }
  // A top-level window of this process, on a thread other than the caller's
  // (the emulation gives it the process id as thread id).
  WindowHandle our_window(platform::WindowRect rect = {100, 100, 900, 700},
                          bool minimized = false) {
    emu::EmulatedWindow w;
    w.class_name = "QuorvaneMain";
    w.process_id = platform::current_process_id();
    w.rect = rect;
    w.minimized = minimized;
    return add(w);
  }
  WindowHandle foreign_window(platform::WindowRect rect = {0, 0, 800, 600}) {
    emu::EmulatedWindow w;
    w.class_name = "Chrome_WidgetWin_1";
    w.process_id = kOtherProcess;
    w.rect = rect;
    return add(w);
  }
  WindowHandle hello_dialog(platform::WindowRect rect = {0, 0, 400, 300}) {
    emu::EmulatedWindow w;
    w.class_name = std::string(emu::kHelloDialogClass);
    w.process_id = 4;
    w.rect = rect;
    return add(w);
  }
  std::vector<std::string> journal() { return emu::journal().value_or(std::vector<std::string>{}); }
  void clear_journal() { ASSERT_TRUE(emu::clear_journal()); }
  platform::WindowRect rect_of(WindowHandle h) {
    auto w = emu::window(h);
    if (!w || !*w) return {};
    return (*w)->rect;
  }
  bool minimized(WindowHandle h) {
    auto w = emu::window(h);
    return w && *w && (*w)->minimized;
  }

  std::optional<qv::testing::TempDir> temp_;

  std::filesystem::path root_;
};

}  // namespace qv::desktop_fixture
