// File: qv/windows/dispatcher.h
//
// MessageDispatcher: the far end of a message loop that an owning UiControl
// talks to, a window (or, without one, the loop's thread) that messages are
// posted to. The loop shares its state with the dispatcher: whether it is
// still alive, its window and its hook. When the last reference to a
// dispatcher goes, the loop is asked to end (WM_CLOSE to its window, or
// WM_QUIT when it quits on close or has no window), then its window is
// destroyed and its hook removed.
//
//   auto state = std::make_shared<qv::windows::DispatcherState>();
//   state->window = hwnd;                     // set by the loop's thread
//   auto d = std::make_shared<qv::windows::MessageDispatcher>(state, false, loop_thread_id);
//   (void)qv::windows::post_dispatcher_message(*d, WM_APP);
//
// Nothing in this system makes one: its controls all borrow windows of other
// programs. Any thread may post and release.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "qv/platform/desktop.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::windows {

// What the dispatcher and its loop share; read and exchanged atomically.
struct DispatcherState {
  std::atomic<bool> alive{true};
  // <= 0: no window (messages go to the thread).
  std::atomic<platform::WindowHandle> window{0};
  // 0 or all-ones: no hook.
  std::atomic<platform::HookHandle> hook{0};
};

// A failure met while a dispatcher or a control is released, where no caller
// is left to return it to: the step that failed and, but for kNoMessageCode,
// its error.
struct ReleaseFailure {
  enum class Step { kReadClass, kNoMessageCode, kCloseMessage, kUnregisterClass };
  Step step = Step::kCloseMessage;
  platform::WindowsError error;
};
// Told of each such failure; nothing is told when it is empty.
using ReleaseFailureHandler = std::function<void(const ReleaseFailure&)>;

// The failure of a message for a dispatcher whose loop has ended: Win32
// error 2250 (not connected) as an HRESULT.
inline constexpr std::uint32_t kDispatcherGoneHresult = 0x800708CA;

class MessageDispatcher {
 public:
  MessageDispatcher(std::shared_ptr<DispatcherState> state, bool quit_on_close,
                    std::uint32_t thread_id, ReleaseFailureHandler on_failure = {});
  MessageDispatcher(const MessageDispatcher&) = delete;
  MessageDispatcher& operator=(const MessageDispatcher&) = delete;
  ~MessageDispatcher();  // the release, once, with the last reference

  bool alive() const { return state_->alive.load(); }
  platform::WindowHandle window() const { return state_->window.load(); }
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
Status<platform::WindowsError> post_dispatcher_message(
    const MessageDispatcher& dispatcher, std::uint32_t message,
    std::optional<std::uint64_t> wparam = std::nullopt,
    std::optional<std::int64_t> lparam = std::nullopt);

}  // namespace qv::windows
