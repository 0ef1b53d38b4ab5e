#include "qv/k7/session_refresher.h"

namespace qv::k7 {

SessionRefresher::SessionRefresher(SignInResult first, DeviceRegistration device,
                                   std::shared_ptr<throttle_token::ThrottleToken> throttle,
                                   bool stl_v2, SignIn sign_in)
    : device_(std::move(device)),
      current_(std::move(first.session)),
      inputs_(std::move(first.inputs)),
      throttle_(std::move(throttle)),
      stl_v2_(stl_v2),
      sign_in_(sign_in ? std::move(sign_in) : SignIn(&sign_in_flow)) {}

Result<SharedSession, K7ClientError> SessionRefresher::session() {
  std::lock_guard lock(session_mu_);
  return current_;
}

Status<K7ClientError> SessionRefresher::refresh() {
  std::unique_lock inputs(inputs_mu_, std::try_to_lock);
  if (!inputs.owns_lock()) {
    // Another refresh runs: rely on it, whatever its outcome.
    ++waiting_;
    inputs.lock();
    --waiting_;
    return {};
  }
  if (throttle_) {
    auto signed_token = throttle_->sign();
    if (!signed_token) {
      const auto& e = signed_token.error();
      if (e.kind == throttle_token::ThrottleTokenErrorKind::kInternal)
        return Err(K7ClientError::message(e.message));
      return Err(K7ClientError::with_detail(K7ClientErrorKind::kBadServiceAccountToken, e.message));
    }
  }
  std::lock_guard session_lock(session_mu_);
  const std::optional<SharedString> user = inputs_.user_uuid;
  auto result = sign_in_(current_->client(), inputs_.credentials, inputs_.srp_x, user, device_,
                         throttle_, stl_v2_);
  if (!result) return Err(std::move(result.error()));
  current_ = std::move(result->session);
  return {};
}

}  // namespace qv::k7
