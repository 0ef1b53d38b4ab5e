#include "qv/platform/consent_verifier.h"

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "desktop_state.h"
#include "qv/platform/desktop_emulation.h"
#include "qv/platform/emulation.h"
#include "record_file.h"

namespace qv::platform {

struct ConsentOperation::State {
  std::mutex mu;
  std::condition_variable cv;
  AsyncStatus status = AsyncStatus::kStarted;
  std::uint32_t value = 0;
  std::optional<WindowsError> error;
  std::function<void()> handler;
  bool handler_set = false;
  WindowHandle dialog = 0;  // the emulated Hello dialog while the prompt is pending
};

namespace {

using State = ConsentOperation::State;

std::filesystem::path verifier_file() { return state_directory() / "verifier.tsv"; }

std::string opt(const std::optional<std::uint32_t>& v) { return v ? std::to_string(*v) : "-"; }
std::optional<std::uint32_t> opt(const std::string& s) {
  if (s == "-") return std::nullopt;
  std::uint32_t v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}
std::uint32_t u32(const std::string& s) { return opt(s).value_or(0); }
std::int32_t i32(const std::string& s) {
  std::int32_t v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

// Ends a pending operation once; the completion handler runs outside the lock.
void complete(const std::shared_ptr<State>& s, AsyncStatus status, std::uint32_t value,
              std::optional<WindowsError> error) {
  std::function<void()> handler;
  WindowHandle dialog = 0;
  {
    std::lock_guard lock(s->mu);
    if (s->status != AsyncStatus::kStarted) return;
    s->status = status;
    s->value = value;
    s->error = std::move(error);
    dialog = s->dialog;
    handler = std::move(s->handler);
    s->cv.notify_all();
  }
  if (dialog != 0) {
    (void)emulation::remove_window(dialog);
    internal::journal_line("prompt ended " + std::to_string(static_cast<int>(status)));
  }
  if (handler) handler();
}

std::shared_ptr<State> completed(std::uint32_t value) {
  auto s = std::make_shared<State>();
  s->status = AsyncStatus::kCompleted;
  s->value = value;
  return s;
}

std::shared_ptr<State> failed(std::uint32_t hr) {
  auto s = std::make_shared<State>();
  s->status = AsyncStatus::kError;
  s->error = WindowsError::from_hresult(hr);
  return s;
}

bool hello_dialog_on_screen() {
  auto d = internal::read_desktop();
  if (!d) return false;
  for (const auto& w : d->windows)
    if (w.class_name == emulation::kHelloDialogClass) return true;
  return false;
}

Result<ConsentOperation, WindowsError> start_prompt(WindowHandle owner, std::string_view message) {
  QV_ASSIGN_OR_RETURN(auto v, emulation::verifier());
  if (v.start_error) return Err(WindowsError::from_hresult(*v.start_error));
  if (owner != 0) {
    QV_ASSIGN_OR_RETURN(auto w, emulation::window(owner));
    if (!w) return Err(WindowsError::from_hresult(hresult::kInvalidWindowHandle));
  }
  internal::journal_line("prompt " + std::to_string(owner) + " " + std::string(message));
  auto finish = [v](const std::shared_ptr<State>& s) {
    if (v.error) {
      complete(s, AsyncStatus::kError, 0, WindowsError::from_hresult(*v.error));
    } else {
      complete(s, AsyncStatus::kCompleted, v.result, std::nullopt);
    }
  };
  auto s = std::make_shared<State>();
  if (v.delay_ms && *v.delay_ms == 0) {
    finish(s);
    return ConsentOperation(s);
  }
  emulation::EmulatedWindow dialog;
  dialog.class_name = std::string(emulation::kHelloDialogClass);
  dialog.title = "Windows Security";
  dialog.process_id = v.dialog_process_id;
  dialog.rect = v.dialog_rect;
  QV_ASSIGN_OR_RETURN(s->dialog, emulation::add_window(dialog));
  // A dialog owned by a window opens in front of it.
  if (v.dialog_takes_foreground || owner != 0) (void)emulation::set_foreground(s->dialog);
  if (v.delay_ms) {
    std::thread([s, finish, delay = std::chrono::milliseconds(*v.delay_ms)] {
      {
        std::unique_lock lock(s->mu);
        s->cv.wait_for(lock, delay, [&] { return s->status != AsyncStatus::kStarted; });
      }
      finish(s);
    }).detach();
  }
  return ConsentOperation(s);
}

}  // namespace

Result<AsyncStatus, WindowsError> ConsentOperation::status() const {
  std::lock_guard lock(state_->mu);
  return state_->status;
}

Status<WindowsError> ConsentOperation::set_completed(std::function<void()> handler) {
  {
    std::lock_guard lock(state_->mu);
    if (state_->handler_set)
      return Err(WindowsError::from_hresult(hresult::kIllegalDelegateAssignment));
    state_->handler_set = true;
    if (state_->status == AsyncStatus::kStarted) {
      state_->handler = std::move(handler);
      return {};
    }
  }
  handler();
  return {};
}

Result<std::uint32_t, WindowsError> ConsentOperation::get_results() const {
  std::lock_guard lock(state_->mu);
  switch (state_->status) {
    case AsyncStatus::kStarted:
      return Err(WindowsError::from_hresult(hresult::kIllegalMethodCall));
    case AsyncStatus::kCompleted:
      return state_->value;
    case AsyncStatus::kCanceled:
    case AsyncStatus::kError:
      return Err(*state_->error);
  }
  return Err(WindowsError::from_hresult(hresult::kIllegalMethodCall));
}

void ConsentOperation::cancel() {
  complete(state_, AsyncStatus::kCanceled, 0, WindowsError::from_hresult(hresult::kCanceled));
}

Status<WindowsError> probe_window_aware_verifier() {
  QV_ASSIGN_OR_RETURN(auto v, emulation::verifier());
  if (!v.window_aware) return Err(WindowsError::from_hresult(hresult::kClassNotRegistered));
  return {};
}

Result<ConsentOperation, WindowsError> consent_check_availability() {
  QV_ASSIGN_OR_RETURN(auto v, emulation::verifier());
  if (v.availability_error) return ConsentOperation(failed(*v.availability_error));
  // Another prompt on screen keeps the verifier busy.
  if (hello_dialog_on_screen())
    return ConsentOperation(
        completed(static_cast<std::uint32_t>(ConsentAvailability::kDeviceBusy)));
  return ConsentOperation(completed(static_cast<std::uint32_t>(v.availability)));
}

Result<ConsentOperation, WindowsError> consent_request_verification(std::string_view message) {
  return start_prompt(0, message);
}

Result<ConsentOperation, WindowsError> consent_request_verification_for_window(
    WindowHandle owner, std::string_view message) {
  if (owner <= 0) return Err(WindowsError::from_hresult(hresult::kInvalidWindowHandle));
  return start_prompt(owner, message);
}

namespace emulation {

Status<WindowsError> set_verifier(const EmulatedVerifier& v) {
  return internal::update_records(verifier_file(), [&](std::vector<internal::Record>& recs) {
    recs = {{"verifier", v.window_aware ? "1" : "0",
             std::to_string(static_cast<std::uint32_t>(v.availability)), opt(v.availability_error),
             std::to_string(v.result), opt(v.error), opt(v.start_error), opt(v.delay_ms),
             v.dialog_takes_foreground ? "1" : "0", std::to_string(v.dialog_rect.left),
             std::to_string(v.dialog_rect.top), std::to_string(v.dialog_rect.right),
             std::to_string(v.dialog_rect.bottom), std::to_string(v.dialog_process_id)}};
    return true;
  });
}

Result<EmulatedVerifier, WindowsError> verifier() {
  EmulatedVerifier v;
#if !QV_TEST_MACHINE
  // The verifier decides a security check: only machines built for tests
  // take its answers from the state store. Elsewhere there is no device.
  return v;
#endif
  QV_ASSIGN_OR_RETURN(auto recs, internal::read_shared_records(verifier_file()));
  for (const auto& r : *recs) {
    if (r.size() != 14 || r[0] != "verifier") continue;
    v.window_aware = r[1] == "1";
    v.availability = static_cast<ConsentAvailability>(u32(r[2]));
    v.availability_error = opt(r[3]);
    v.result = u32(r[4]);
    v.error = opt(r[5]);
    v.start_error = opt(r[6]);
    v.delay_ms = opt(r[7]);
    v.dialog_takes_foreground = r[8] == "1";
    v.dialog_rect = {i32(r[9]), i32(r[10]), i32(r[11]), i32(r[12])};
    v.dialog_process_id = u32(r[13]);
  }
  return v;
}

}  // namespace emulation

}  // namespace qv::platform
