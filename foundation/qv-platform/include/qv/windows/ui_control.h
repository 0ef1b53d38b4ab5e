// File: qv/windows/ui_control.h
//
// UiControl: the system's handle on one top-level window, a shared cell with
// the window handle plus what the control may own: its window, a message
// dispatcher (qv/windows/dispatcher.h) and a count of its window class
// (qv/windows/window_class.h). Every control this system makes is a borrowed
// wrapper around a window it did not create (the Windows Hello dialog, see
// qv/windows/window.h), so releasing one only drops references. Releasing an
// owned control asks its window to close; releasing one that counts its
// class gives the count back; the last reference to a dispatcher ends it.
//
//   if (auto dialog = qv::windows::find_window_by_class(true, true)) {
//     (void)qv::windows::send_notify_message(*dialog, qv::platform::wm::kSysCommand,
//                                            qv::platform::wm::kScMinimize);
//   }   // released: a borrowed control leaves the window alone
//
// Controls may be moved to and released on any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "qv/platform/desktop.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"
#include "qv/windows/dispatcher.h"

namespace qv::windows {

using platform::WindowHandle;

// The application message code that asks an owned window to close (0x8000,
// the first of the app-specific range).
std::optional<std::uint32_t> app_message_code();

class UiControl {
 public:
  // `class_name`: the class this control holds one count of, taken by its
  // maker with count_window_class_user() and given back on release.
  // `on_failure`: told of what fails in the release.
  UiControl(WindowHandle window, std::optional<std::uint64_t> companion, bool borrowed,
            std::shared_ptr<MessageDispatcher> dispatcher = nullptr,
            std::optional<std::string> class_name = std::nullopt,
            ReleaseFailureHandler on_failure = {});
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
  const std::shared_ptr<MessageDispatcher>& dispatcher() const { return dispatcher_; }
  const std::optional<std::string>& class_name() const { return class_name_; }

 private:
  void release();

  std::optional<std::uint64_t> companion_;
  std::shared_ptr<WindowHandle> window_;
  WindowHandle raw_window_ = 0;
  std::shared_ptr<MessageDispatcher> dispatcher_;
  std::optional<std::string> class_name_;
  bool borrowed_ = true;
  ReleaseFailureHandler on_failure_;
};

// SendNotifyMessageW to the control's window, or with a dispatcher to the
// dispatcher's window (nothing when it has none, kDispatcherGoneHresult once
// it has ended); does not wait for the message to be handled.
Status<platform::WindowsError> send_notify_message(
    const UiControl& control, std::uint32_t message,
    std::optional<std::uint64_t> wparam = std::nullopt,
    std::optional<std::int64_t> lparam = std::nullopt);

}  // namespace qv::windows
