// File: qv/k7/session_refresher.h
//
// The session provider of a service-account client: it hands out the
// session of the last sign-in and, when asked to renew it, signs in again
// with the inputs kept from the first sign-in.
//
//   auto refresher = std::make_unique<SessionRefresher>(std::move(first), device, throttle, stl);
//   auto s = refresher->session();   // a new reference, never fails
//   refresher->refresh();            // one sign-in, however many callers ask
//
// Locks: the refresh lock (over the sign-in inputs) is taken before the
// session lock, never the other way. A refresh that finds another running
// waits for it and succeeds without signing in; session() waits while a
// sign-in runs and then yields the session current at its end. A failed
// sign-in keeps the old session.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "qv/k7/session.h"
#include "qv/k7/sign_in.h"
#include "qv/throttle_token/throttle_token.h"

namespace qv::k7 {

class SessionRefresher final : public SessionProvider {
 public:
  // The sign-in that a refresh runs (sign_in_flow unless a test gives its own).
  using SignIn = std::function<Result<SignInResult, K7ClientError>(
      K7Connection, const SignInCredentials&, const SecretBuffer&,
      const std::optional<SharedString>&, const DeviceRegistration&,
      std::shared_ptr<throttle_token::ThrottleToken>, bool)>;

  SessionRefresher(SignInResult first, DeviceRegistration device,
                   std::shared_ptr<throttle_token::ThrottleToken> throttle, bool stl_v2,
                   SignIn sign_in = {});

  Result<SharedSession, K7ClientError> session() override;
  Status<K7ClientError> refresh() override;

  // Refreshes now waiting for a running one to end.
  int refreshes_waiting() const noexcept { return waiting_.load(); }

 private:
  std::atomic<int> waiting_{0};
  DeviceRegistration device_;
  std::mutex session_mu_;
  SharedSession current_;
  std::mutex inputs_mu_;  // the refresh lock
  SignInInputs inputs_;
  std::shared_ptr<throttle_token::ThrottleToken> throttle_;
  bool stl_v2_;
  SignIn sign_in_;
};

}  // namespace qv::k7
