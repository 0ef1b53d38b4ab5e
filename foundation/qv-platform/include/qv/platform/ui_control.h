// File: qv/platform/ui_control.h
//
// UiControl: the system's handle on one top-level window, a shared cell with
// the window handle plus what the control may own: its window, a message
// dispatcher (the far end of a message loop) and a count of its window class
// in the process's registry of classes. Every control this system makes is a
// borrowed wrapper around a window it did not create (the Windows Hello
// dialog, found by class), so releasing one only drops references.
// Releasing an owned control asks its window to close; releasing one that
// counts its class gives the count back (the last one unregisters the
// class); the last reference to a dispatcher ends its loop.
//
//   if (auto dialog = qv::platform::find_window_by_class(/*xaml=*/true, /*borrowed=*/true)) {
//     (void)qv::platform::send_notify_message(*dialog, qv::platform::wm::kSysCommand,
//                                             qv::platform::wm::kScMinimize);
//   }   // released: a borrowed control leaves the window alone
//
// Controls and dispatchers may be moved to and released on any thread, and
// any thread may post. One mutex guards the class registry, held across the
// look-up, the count and the unregistration.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "qv/platform/desktop.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::platform {

// A hook procedure's handle (SetWindowsHookExW); 0 and all-ones mean none.
using HookHandle = std::int64_t;
// The module instance a window class was registered with.
using ModuleInstance = std::int64_t;

// Window messages and system commands sent to controls and dispatchers.
namespace wm {
inline constexpr std::uint32_t kClose = 0x10;
inline constexpr std::uint32_t kQuit = 0x12;
inline constexpr std::uint32_t kSysCommand = 0x112;
inline constexpr std::uint64_t kScMinimize = 0xF020;
inline constexpr std::uint64_t kScRestore = 0xF120;
}  // namespace wm

// --- Dispatchers ---------------------------------------------------------------

// What a dispatcher and its loop share; read and exchanged atomically.
struct DispatcherState {
  std::atomic<bool> alive{true};
  // <= 0: no window (messages go to the thread).
  std::atomic<WindowHandle> window{0};
  // 0 or all-ones: no hook.
  std::atomic<HookHandle> hook{0};
};

// A failure met while a dispatcher or a control is released, where no caller
// is left to return it to: the step that failed and, but for kNoMessageCode,
// its error.
struct ReleaseFailure {
  enum class Step { kReadClass, kNoMessageCode, kCloseMessage, kUnregisterClass };
  Step step = Step::kCloseMessage;
  WindowsError error;
};
// Told of each such failure; nothing is told when it is empty.
using ReleaseFailureHandler = std::function<void(const ReleaseFailure&)>;

// The failure of a message for a dispatcher whose loop has ended: Win32
// error 2250 (not connected) as an HRESULT.
inline constexpr std::uint32_t kDispatcherGoneHresult = 0x800708CA;

// The far end of a message loop that an owning UiControl talks to: a window
// (or, without one, the loop's thread) that messages are posted to. When the
// last reference goes, the loop is asked to end (WM_CLOSE to its window, or
// WM_QUIT when it quits on close or has no window), then its window is
// destroyed and its hook removed. Nothing in this system makes one: its
// controls all borrow windows of other programs.
//
//   auto state = std::make_shared<qv::platform::DispatcherState>();
//   state->window = hwnd;                     // set by the loop's thread
//   auto d = std::make_shared<qv::platform::MessageDispatcher>(state, false, loop_thread_id);
//   (void)qv::platform::post_dispatcher_message(*d, WM_APP);
class MessageDispatcher {
 public:
  MessageDispatcher(std::shared_ptr<DispatcherState> state, bool quit_on_close,
                    std::uint32_t thread_id, ReleaseFailureHandler on_failure = {});
  MessageDispatcher(const MessageDispatcher&) = delete;
  MessageDispatcher& operator=(const MessageDispatcher&) = delete;
  ~MessageDispatcher();  // the release, once, with the last reference

  bool alive() const { return state_->alive.load(); }
  WindowHandle window() const { return state_->window.load(); }
  bool quit_on_close() const { return quit_on_close_; }
  std::uint32_t thread_id() const { return thread_id_; }

 private:
  std::shared_ptr<DispatcherState> state_;
  bool quit_on_close_ = false;
  std::uint32_t thread_id_ = 0;
  ReleaseFailureHandler on_failure_;
};

// PostMessageW to the dispatcher's window, or PostThreadMessageW to its
// thread when it has none; kDispatcherGoneHresult once it is not alive.
Status<WindowsError> post_dispatcher_message(const MessageDispatcher& dispatcher,
                                             std::uint32_t message,
                                             std::optional<std::uint64_t> wparam = std::nullopt,
                                             std::optional<std::int64_t> lparam = std::nullopt);

// --- Window classes ------------------------------------------------------------

// Per class name, how many live controls use it and, when this process
// registered it, the registration.
//
//   qv::platform::count_window_class_user("QvOverlay", {{u"QvOverlay", instance}});
//   qv::platform::UiControl control(hwnd, std::nullopt, false, nullptr, "QvOverlay");
//   // ...dropping the last such control unregisters "QvOverlay"
struct WindowClassRegistration {
  std::u16string class_name;
  ModuleInstance instance = 0;
};

// One more control uses class `name`. A registration given here is kept with
// the entry when it has none yet.
void count_window_class_user(const std::string& name,
                             std::optional<WindowClassRegistration> registration);
// One control of class `name` fewer (the release of a control that counts
// itself); at 0 the entry goes and its registration is undone (its failure
// returned). An unknown name is ignored.
Status<WindowsError> release_window_class_user(std::string_view name);
// The live controls counted for `name`; 0 when it has no entry.
std::int32_t window_class_users(std::string_view name);

// UnregisterClassW, retried while the class still has windows (40 tries
// 2 ms apart), then one last try whose failure is returned.
Status<WindowsError> unregister_window_class(std::u16string_view class_name,
                                             ModuleInstance instance);

// --- Controls ------------------------------------------------------------------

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

// The topmost window of the Hello dialog's class when `xaml`, else of the
// standard dialog class, as a control; nullopt when there is none.
std::optional<UiControl> find_window_by_class(bool xaml, bool borrowed);
// nullopt for a handle <= 0.
std::optional<UiControl> wrap_window(WindowHandle window, std::optional<std::uint64_t> companion,
                                     bool borrowed);

// SendNotifyMessageW to the control's window, or with a dispatcher to the
// dispatcher's window (nothing when it has none, kDispatcherGoneHresult once
// it has ended); does not wait for the message to be handled.
Status<WindowsError> send_notify_message(const UiControl& control, std::uint32_t message,
                                         std::optional<std::uint64_t> wparam = std::nullopt,
                                         std::optional<std::int64_t> lparam = std::nullopt);

}  // namespace qv::platform
