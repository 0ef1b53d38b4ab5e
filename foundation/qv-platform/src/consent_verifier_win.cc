#include "qv/platform/consent_verifier.h"

#include <windows.h>

#include <mutex>
#include <optional>

#include "internal_win.h"

namespace qv::platform {

// This back end reaches the runtime's activation factory of the verifier
// only to learn whether it is there; the prompt itself is not driven from
// here, so every operation fails with the factory's own answer (on a system
// without the class: class not registered).
struct ConsentOperation::State {
  std::mutex mu;
  WindowsError error;
};

namespace {

constexpr wchar_t kVerifierClass[] = L"Windows.Security.Credentials.UI.UserConsentVerifier";

// The class is there but this back end does not drive it.
HRESULT probe_factory() {
  HRESULT hr = internal::probe_runtime_class(kVerifierClass);
  if (SUCCEEDED(hr)) hr = E_NOTIMPL;
  return hr;
}

Result<ConsentOperation, WindowsError> failed_operation() {
  return Err(WindowsError::from_hresult(static_cast<std::uint32_t>(probe_factory())));
}

}  // namespace

Result<AsyncStatus, WindowsError> ConsentOperation::status() const {
  std::lock_guard lock(state_->mu);
  return AsyncStatus::kError;
}

Status<WindowsError> ConsentOperation::set_completed(std::function<void()> handler) {
  if (handler) handler();
  return {};
}

Result<std::uint32_t, WindowsError> ConsentOperation::get_results() const {
  std::lock_guard lock(state_->mu);
  return Err(state_->error);
}

void ConsentOperation::cancel() {}

Status<WindowsError> probe_window_aware_verifier() {
  return Err(WindowsError::from_hresult(static_cast<std::uint32_t>(probe_factory())));
}

Result<ConsentOperation, WindowsError> consent_check_availability() { return failed_operation(); }

Result<ConsentOperation, WindowsError> consent_request_verification(std::string_view) {
  return failed_operation();
}

Result<ConsentOperation, WindowsError> consent_request_verification_for_window(WindowHandle,
                                                                               std::string_view) {
  return failed_operation();
}

}  // namespace qv::platform
