#include "qv/browser_support/setup.h"

#include <chrono>

#include "qv/browser_support/settings.h"
#include "qv/browser_support/verification.h"
#include "qv/log/log.h"
#include "qv/timer/performance_timer.h"

namespace qv::browser_support {

CustomBrowserTable custom_browser_table() {
  auto dir = app_data_dir();
  if (!dir) return {};
  const MinimalSettings settings = read_minimal_settings(*dir);
  const json::Value* value = settings.get(kOtherTrustedAppsKey);
  if (value == nullptr || !value->is_string()) return {};
  // A malformed value means no custom browsers.
  auto table = read_custom_browser_table(value->as_string());
  if (!table) return {};
  return std::move(*table);
}

namespace {

Status<HostError> verify_caller(OriginKind kind, const CustomBrowserTable& table) {
  auto parent = open_parent_process(platform::ProcessHandle::current());
  if (!parent)
    return Err(
        wrap_error_with_backtrace_small(platform::CertificateError::win_api(parent.error())));
  if (!*parent)
    return Err(host_error(BrowserSupportError::browser_verification_fail(),
                          "Failed to get process parent"));
  auto verified = verify_browser(**parent, table);
  if (verified) return {};
  QV_LOG_WARN("Failed to verify process parent. {}", verified.error().kind().text());
  if (kind == OriginKind::kFirefox) return verified;
  // A Chromium browser may start the host through the system's command interpreter.
  if (!verify_cmd_parent(**parent)) return verified;
  auto grand_parent = open_parent_process(**parent);
  if (!grand_parent)
    return Err(
        wrap_error_with_backtrace_small(platform::CertificateError::win_api(grand_parent.error())));
  if (!*grand_parent)
    return Err(host_error(BrowserSupportError::browser_verification_fail(),
                          "Failed to get process's parent parent"));
  return verify_browser(**grand_parent, table);
}

}  // namespace

Result<SetupResult, HostError> set_up_browser_connection(const SetupEnv& env) {
  QV_ASSIGN_OR_RETURN(OriginKind kind, check_extension_origin());
  CustomBrowserTable table = custom_browser_table();
  BrowserWriter writer = env.make_writer();
  Status<HostError> verified;
  {
    auto timer =
        timer::PerformanceTimer::start(QV_LOG_TARGET(), "verify", std::chrono::milliseconds(300));
    verified = verify_caller(kind, table);
  }
  table.clear();
  if (verified) return SetupResult{std::move(writer), CallbackContext()};

  const HostError& error = verified.error();
  auto reason = nm::BrowserVerificationFailureReason::kBrowserSignatureInvalid;
  nm::NmBrowserState state = unknown_browser_state();
  switch (error.kind().kind()) {
    case BrowserSupportError::Kind::kUnsupportedBrowser:
      reason = nm::BrowserVerificationFailureReason::kUnknownBrowser;
      break;
    case BrowserSupportError::Kind::kUnknownBrowser:
      reason = nm::BrowserVerificationFailureReason::kUnknownBrowser;
      state = untrusted_browser_state(error.kind().publisher());
      break;
    default:
      break;
  }
  send_nmh_response_to_browser(std::move(state), nm::NmNotification(reason), writer);
  if (error.kind().kind() != BrowserSupportError::Kind::kUnknownBrowser)
    return Err(std::move(verified).error());

  QV_LOG_INFO("waiting for potential partner browser authorization from K7X");
  // The browser message task ends the process after an authorization; should
  // the browser go away instead, nothing is left to wait for.
  env.wait_for_browser_task_end();
  return SetupResult{std::nullopt, CallbackContext()};
}

}  // namespace qv::browser_support
