// File: qv/windows/ui_control.h
//
// UiControl: the system's handle on one top-level window, a shared cell with
// the window handle plus whether the control owns the window. Every control
// this system makes is a borrowed wrapper around a window it did not create
// (the Windows Hello dialog, see qv/windows/window.h), so releasing one only
// drops references. Releasing an owned control asks its window to close.
//
//   if (auto dialog = qv::windows::find_window_by_class(true, true)) {
//     (void)qv::windows::send_notify_message(*dialog, qv::platform::wm::kSysCommand,
//                                            qv::platform::wm::kScMinimize);
//   }   // released: a borrowed control leaves the window alone
//
// Message dispatchers and registered window classes are not built: nothing
// in this system creates a window, so no control owns one of those.
// Controls may be moved to and released on any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "qv/platform/desktop.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::windows {

using platform::WindowHandle;

// The application message code that asks an owned window to close (0x8000,
// the first of the app-specific range).
std::optional<std::uint32_t> app_message_code();

class UiControl {
 public:
  UiControl(WindowHandle window, std::optional<std::uint64_t> companion, bool borrowed);
  UiControl(UiControl&&) noexcept = default;
  UiControl& operator=(UiControl&& other) noexcept;
  UiControl(const UiControl&) = delete;
  UiControl& operator=(const UiControl&) = delete;
  ~UiControl();  // release_ui_control

  // The handle in the shared cell, read at every use; <= 0 means no window.
  WindowHandle window() const { return window_ ? *window_ : 0; }
  WindowHandle raw_window() const { return raw_window_; }
  bool borrowed() const { return borrowed_; }
  const std::optional<std::uint64_t>& companion() const { return companion_; }

 private:
  void release();

  std::optional<std::uint64_t> companion_;
  std::shared_ptr<WindowHandle> window_;
  WindowHandle raw_window_ = 0;
  bool borrowed_ = true;
};

// SendNotifyMessageW to the control's window; does not wait for it to be handled.
Status<platform::WindowsError> send_notify_message(
    const UiControl& control, std::uint32_t message,
    std::optional<std::uint64_t> wparam = std::nullopt,
    std::optional<std::int64_t> lparam = std::nullopt);

}  // namespace qv::windows
