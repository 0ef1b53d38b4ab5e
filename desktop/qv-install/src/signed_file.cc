#include "qv/install/signed_file.h"

#include <chrono>

#include "qv/log/log.h"
#include "qv/log/redact.h"
#include "qv/log/windows_error.h"
#include "qv/platform/code_signing.h"
#include "qv/timer/performance_timer.h"

namespace qv::install {

namespace {

using platform::CertificateError;
using platform::LockedFile;

constexpr auto kSlow = std::chrono::milliseconds(300);

void log_lock_failure(const CertificateError& e) {
  if (e.unopened) log::log_windows_error(log::Level::kError, e.error, "unable to make file lock");
}

}  // namespace

Result<LockedFile, CertificateError> lock_file(std::string_view path) {
  auto file = LockedFile::new_file(path);
  if (!file) log_lock_failure(file.error());
  return file;
}

Result<LockedFile, CertificateError> lock_process_image(const platform::ProcessHandle& process) {
  auto first = platform::process_image_path(process);
  if (!first) return Err(CertificateError::win_api(first.error()));
  return lock_process_image(process, std::move(*first));
}

Result<LockedFile, CertificateError> lock_process_image(const platform::ProcessHandle& process,
                                                        std::string image_path) {
  auto timer = QV_PERFORMANCE_TIMER("new_process", kSlow);
  auto file = LockedFile::new_process(process, std::move(image_path));
  if (!file) {
    const CertificateError& e = file.error();
    log_lock_failure(e);
    if (e.kind == CertificateError::Kind::kTampering) {
      QV_LOG_ERROR("process file was moved during verification");
    } else if (e.kind == CertificateError::Kind::kUnsupportedFileSystem) {
      QV_LOG_ERROR("unsupported file system ({}) was detected", debug_text(e.file_system));
    }
  }
  return file;
}

Result<LockedFile, CertificateError> verify_trusted_file_certificate(LockedFile file, bool online) {
  auto timer = QV_PERFORMANCE_TIMER("verify_trusted_file_certificate", kSlow);
  {
    auto primary_timer = QV_PERFORMANCE_TIMER("WinVerifyTrust: Verify primary signature", kSlow);
    auto primary = file.verify_signature(0, online);
    if (!primary) return Err(CertificateError::win_api(primary.error()));
  }
  const std::size_t total = file.signature_count();
  const std::size_t secondary = total > 0 ? total - 1 : 0;
  if (secondary > 0) {
    QV_LOG_DEBUG("{} secondary signatures found in {}", secondary,
                 log::redact_username_in_path(file.path()));
  }
  for (std::size_t i = 1; i <= secondary; ++i) {
    auto sig_timer =
        QV_PERFORMANCE_TIMER("WinVerifyTrust: Verify signature #" + std::to_string(i + 1), kSlow);
    auto checked = file.verify_signature(i, online);
    if (!checked) {
      QV_LOG_WARN("Invalid secondary signature {} found in {}", i,
                  log::redact_username_in_path(file.path()));
      return Err(CertificateError::win_api(checked.error()));
    }
  }
  return file;
}

}  // namespace qv::install
