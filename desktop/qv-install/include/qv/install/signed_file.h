// File: qv/install/signed_file.h
//
// Locks an executable with its signature and verifies it, as the checks of
// an installation and of a peer do: what the checks meet is logged (a file
// that cannot be opened, a process image moved during the check, a volume
// that is not NTFS, the secondary signatures) and the slow steps are timed.
//
//   auto file = qv::install::lock_process_image(server);
//   auto checked = qv::install::verify_trusted_file_certificate(std::move(*file), true);
#pragma once

#include <string>
#include <string_view>

#include "qv/result.h"
#include "qv/platform/code_signing.h"
#include "qv/platform/process.h"

namespace qv::install {

// platform::LockedFile::new_file, logged.
Result<platform::LockedFile, platform::CertificateError> lock_file(std::string_view path);
// platform::LockedFile::new_process, logged and timed.
Result<platform::LockedFile, platform::CertificateError> lock_process_image(
    const platform::ProcessHandle& process);
Result<platform::LockedFile, platform::CertificateError> lock_process_image(
    const platform::ProcessHandle& process, std::string image_path);

// Verifies every signature of the file; gives the file back, or releases it
// and fails with `WinApi` carrying the trust provider's result.
Result<platform::LockedFile, platform::CertificateError> verify_trusted_file_certificate(
    platform::LockedFile file, bool online);

}  // namespace qv::install
