#include "qv/platform/ui_control.h"

#include <atomic>

#include "desktop_internal.h"

namespace qv::platform {

namespace {

constexpr const char* kXamlDialogClass = "Credential Dialog Xaml Host";
constexpr const char* kDialogClass = "#32770";
constexpr std::uint32_t kDialogClassMessage = wm::kQuit;
constexpr std::uint32_t kAppRangeFirst = 0x8000;
constexpr std::uint32_t kAppRangeLast = 0xBFFF;

}  // namespace

std::optional<std::uint32_t> app_message_code() {
  // Codes come from one counter; this is its only taker, so the code is 0x8000.
  static std::atomic<std::uint32_t> counter{kAppRangeFirst};
  static const std::optional<std::uint32_t> code = []() -> std::optional<std::uint32_t> {
    const std::uint32_t c = counter.fetch_add(1);
    if (c < kAppRangeFirst || c > kAppRangeLast) return std::nullopt;
    return c;
  }();
  return code;
}

std::optional<UiControl> wrap_window(WindowHandle window, std::optional<std::uint64_t> companion,
                                     bool borrowed) {
  if (window <= 0) return std::nullopt;
  return UiControl(window, companion, borrowed);
}

std::optional<UiControl> find_window_by_class(bool xaml, bool borrowed) {
  return wrap_window(find_window(xaml ? kXamlDialogClass : kDialogClass), std::nullopt, borrowed);
}

UiControl::UiControl(WindowHandle window, std::optional<std::uint64_t> companion, bool borrowed,
                     std::shared_ptr<MessageDispatcher> dispatcher,
                     std::optional<std::string> class_name, ReleaseFailureHandler on_failure)
    : companion_(companion),
      window_(std::make_shared<WindowHandle>(window)),
      raw_window_(window),
      dispatcher_(std::move(dispatcher)),
      class_name_(std::move(class_name)),
      borrowed_(borrowed),
      on_failure_(std::move(on_failure)) {}

UiControl& UiControl::operator=(UiControl&& other) noexcept {
  if (this != &other) {
    release();
    companion_ = other.companion_;
    window_ = std::move(other.window_);
    raw_window_ = other.raw_window_;
    dispatcher_ = std::move(other.dispatcher_);
    class_name_ = std::move(other.class_name_);
    borrowed_ = other.borrowed_;
    on_failure_ = std::move(other.on_failure_);
  }
  return *this;
}

UiControl::~UiControl() { release(); }

void UiControl::release() {
  if (!window_) return;  // moved from
  auto fail = [this](ReleaseFailure::Step step, WindowsError error = {}) {
    if (on_failure_) on_failure_({step, std::move(error)});
  };
  if (!borrowed_ && !companion_) {
    // An owned window is asked to close: a dialog by quitting its loop, any
    // other window by the application's close message.
    bool dialog = false;
    if (auto cls = real_get_window_class(window())) {
      dialog = *cls == kDialogClass;
    } else {
      fail(ReleaseFailure::Step::kReadClass, cls.error());
    }
    std::optional<std::uint32_t> code =
        dialog ? std::optional<std::uint32_t>(kDialogClassMessage) : app_message_code();
    if (!code) {
      fail(ReleaseFailure::Step::kNoMessageCode);
    } else if (auto st = send_notify_message(*this, *code); !st) {
      fail(ReleaseFailure::Step::kCloseMessage, st.error());
    }
  }
  if (class_name_) {
    if (auto st = release_window_class_user(*class_name_); !st) {
      fail(ReleaseFailure::Step::kUnregisterClass, st.error());
    }
  }
  window_.reset();
  dispatcher_.reset();  // the last reference ends the dispatcher
  class_name_.reset();
}

Status<WindowsError> send_notify_message(const UiControl& control, std::uint32_t message,
                                         std::optional<std::uint64_t> wparam,
                                         std::optional<std::int64_t> lparam) {
  if (!control.dispatcher()) {
    return send_notify_message(control.window(), message, wparam.value_or(0), lparam.value_or(0));
  }
  const MessageDispatcher& dispatcher = *control.dispatcher();
  if (!dispatcher.alive()) return Err(WindowsError::from_hresult(kDispatcherGoneHresult));
  const WindowHandle w = dispatcher.window();
  if (w <= 0) return {};
  return send_notify_message(w, message, wparam.value_or(0), lparam.value_or(0));
}

}  // namespace qv::platform
