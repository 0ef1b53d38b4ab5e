// File: qv/platform/consent_verifier.h
//
// The platform's user-consent verifier (Windows Hello): its availability and
// a verification request, each an asynchronous operation as the runtime gives
// them, and the probe for the window-aware interop interface.
//
//   auto op = qv::platform::consent_request_verification("Unlock Quorvane");
//   if (op && op->status() == qv::platform::AsyncStatus::kStarted)
//     (void)op->set_completed([] { /* wake the waiter */ });
//   auto result = op->get_results();   // a ConsentResult value or the failure
//
// The POSIX back end answers from the emulated verifier of the machine state
// (qv/platform/desktop_emulation.h): a pending request shows an emulated Hello
// dialog window on the emulated desktop until it completes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "qv/platform/desktop.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::platform {

// UserConsentVerifierAvailability.
enum class ConsentAvailability : std::uint32_t {
  kAvailable = 0,
  kDeviceNotPresent = 1,
  kNotConfiguredForUser = 2,
  kDisabledByPolicy = 3,
  kDeviceBusy = 4,
};

// UserConsentVerificationResult; a value outside the names is kept as it came.
enum class ConsentResult : std::uint32_t {
  kVerified = 0,
  kDeviceNotPresent = 1,
  kNotConfiguredForUser = 2,
  kDisabledByPolicy = 3,
  kDeviceBusy = 4,
  kRetriesExhausted = 5,
  kCanceled = 6,
};

// AsyncStatus of an asynchronous operation.
enum class AsyncStatus : std::int32_t { kStarted = 0, kCompleted = 1, kCanceled = 2, kError = 3 };

namespace hresult {
inline constexpr std::uint32_t kCanceled = 0x800704C7;           // the operation was canceled
inline constexpr std::uint32_t kIllegalMethodCall = 0x8000000E;  // results asked for too early
inline constexpr std::uint32_t kIllegalDelegateAssignment =
    0x80000018;  // a second completion handler
inline constexpr std::uint32_t kClassNotRegistered = 0x80040154;
inline constexpr std::uint32_t kInvalidWindowHandle = 0x80070578;
}  // namespace hresult

// One asynchronous operation whose result is a 32-bit value (an availability
// or a verification result). Shared: copies refer to the same operation.
class ConsentOperation {
 public:
  struct State;
  explicit ConsentOperation(std::shared_ptr<State> state) : state_(std::move(state)) {}

  // IAsyncInfo.Status.
  Result<AsyncStatus, WindowsError> status() const;
  // Completed: `handler` runs once when the operation ends, at once when it
  // already has. Only one handler may be set.
  Status<WindowsError> set_completed(std::function<void()> handler);
  // GetResults: the value, or the failure of a canceled or failed operation.
  Result<std::uint32_t, WindowsError> get_results() const;
  // IAsyncInfo.Cancel: a pending operation ends as canceled.
  void cancel();

 private:
  std::shared_ptr<State> state_;
};

// Whether the activation factory of the verifier can be had for the
// window-aware interop interface; the failure when it cannot.
Status<WindowsError> probe_window_aware_verifier();

// UserConsentVerifier.CheckAvailabilityAsync.
Result<ConsentOperation, WindowsError> consent_check_availability();
// UserConsentVerifier.RequestVerificationAsync(message).
Result<ConsentOperation, WindowsError> consent_request_verification(std::string_view message);
// IUserConsentVerifierInterop::RequestVerificationForWindowAsync(owner, message).
Result<ConsentOperation, WindowsError> consent_request_verification_for_window(
    WindowHandle owner, std::string_view message);

}  // namespace qv::platform
