/*
 * Tells whether the genuine desktop application is running, works out where its executable lies,
 * and starts it. desktop_app_is_running checks a running process by its file's signature;
 * open_desktop_app chains the path lookup, the existence check and the launch. Nothing here
 * connects to the application: the relay does that afterwards, with its own retries.
 */
#include "qv/browser_support/desktop_app.h"

#include <chrono>
#include <system_error>

#include "qv/install/launch.h"
#include "qv/install/signed_file.h"
#include "qv/log/log.h"
#include "qv/log/redact.h"
#include "qv/log/windows_error.h"
#include "qv/timer/performance_timer.h"
#include "qv/platform/code_signing.h"
#include "qv/platform/process.h"

namespace qv::browser_support {
namespace {

// An exact, case-sensitive match on the whole name, so a longer name that merely contains one of
// these is refused.
bool signed_by_maker(const std::string& name) {
  return name == "Marrowind" || name == "Marrowind Inc.";
}

// The checks of one running candidate; errors are reported by the caller.
Result<bool, std::string> is_genuine_and_active(std::uint32_t pid) {
  auto process = platform::ProcessHandle::open(pid, platform::kProcessQueryLimitedInformation);
  if (!process) return Err(platform::fmt_windows_error(process.error()));
  // The image is locked before its signature is examined, and the lock moves into the check, so
  // the file verified is the one locked here.
  auto locked = install::lock_process_image(*process);
  if (!locked) return Err(platform::debug_text(locked.error()));
  auto checked = install::verify_trusted_file_certificate(std::move(*locked), /*online=*/false);
  if (!checked) return Err(platform::debug_text(checked.error()));
  {
    // The inner block ends this timer before the liveness check, so it covers only the signer and
    // name lookups.
    auto timer = timer::PerformanceTimer::start(QV_LOG_TARGET(), "is_file_trusted",
                                                std::chrono::milliseconds(300));
    auto cert = checked->signer();
    if (!cert) return Err(platform::fmt_windows_error(cert.error()));
    auto name = platform::certificate_simple_display_name(*cert);
    // A missing or different name is a plain "no", not an error, so the caller logs nothing for
    // it.
    if (!name || !signed_by_maker(*name)) return false;
  }
  // Asked last because the process may have exited during the checks. The handle opened at the
  // start still refers to that same process, even if it has ended.
  return process->is_alive();
}

}  // namespace

// Every failure, from listing processes to checking the signature, is logged and reported as "not
// running". The relay may then start the application, if the request is of a kind that does so.
bool desktop_app_is_running() {
  auto running = platform::process_list_named(install::kAppExecutableName);
  if (!running) {
    log::log_windows_error(log::Level::kError, running.error());
    return false;
  }
  if (running->empty()) return false;
  // The first match decides.
  auto genuine = is_genuine_and_active(running->front().process_id);
  if (!genuine) {
    QV_LOG_ERROR("{}", genuine.error());
    return false;
  }
  return *genuine;
}

Result<std::filesystem::path, AppError> desktop_app_path() {
  auto own = platform::current_process_image_path();
  if (!own)
    return Err(AppError("failed to get path to running BrowserSupport binary", own.error()));
  const std::filesystem::path self(*own);
  // A root directory is its own parent, so has_parent_path() alone would let it through.
  if (!self.has_parent_path() || self.parent_path() == self)
    return Err(AppError("failed to derive Quorvane binary path from BrowserSupport binary path"));
  // The application is expected beside this binary: a host in C:\Apps yields C:\Apps joined with
  // kAppExecutableName.
  return self.parent_path() / install::kAppExecutableName;
}

Status<AppError> spawn_desktop_app(const std::filesystem::path& path) {
  QV_LOG_DEBUG("Spawning Quorvane located at {}", log::redact_username_in_path(path.string()));
  auto started = install::start_desktop_app(path, {"--silent", "--silent"});
  if (!started) {
    const install::StartFailure& failure = started.error();
    // The kind decides which field is read; start_error is dereferenced only for kNotStarted.
    switch (failure.kind) {
      case install::StartFailure::Kind::kNotStarted:
        return Err(AppError("failed to spawn Quorvane", *failure.start_error));
      case install::StartFailure::Kind::kExited:
        // Shown as a signed number, so exit code 0xC0000005 reads -1073741819.
        return Err(AppError("spawning Quorvane failed, exit code: " +
                            std::to_string(static_cast<std::int32_t>(failure.exit_code))));
      case install::StartFailure::Kind::kStatusUnknown:
        return Err(AppError("failed to get status of spawned Quorvane", failure.status_error));
    }
  }
  QV_LOG_INFO("Quorvane spawned successfully (as far as we can tell)!");
  return {};
}

Status<AppError> open_desktop_app() {
  QV_LOG_INFO("Opening Quorvane desktop client");
  auto path = desktop_app_path();
  if (!path) return Err(AppError("failed to get path to Quorvane binary", std::move(path).error()));
  // With an error_code a file-system failure does not throw; it ends in the same AppError as a
  // missing file, with the path redacted.
  std::error_code ec;
  (void)std::filesystem::status(*path, ec);
  if (ec || !std::filesystem::exists(*path, ec))
    return Err(
        AppError("obtained Quorvane path did not point to an existing binary file on disk: " +
                 log::redact_username_in_path(path->string())));
  return spawn_desktop_app(*path);
}

}  // namespace qv::browser_support
