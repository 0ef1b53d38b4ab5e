#include "qv/install/app_identity.h"

#include <span>
#include <vector>

#include "qv/crypto/hash.h"
#include "qv/install/signed_file.h"
#include "qv/log/log.h"
#include "qv/log/redact.h"
#include "qv/log/windows_error.h"
#include "qv/platform/file.h"
#include "qv/platform/windows_error.h"
#include "qv/platform/security.h"
#include "qv/platform/code_signing.h"
#include "qv/platform/version_info.h"
#include "qv/text.h"

namespace qv::install {

namespace {

using Bytes = std::span<const std::uint8_t>;

Bytes bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The identifier's parts are joined with "|".
const Bytes kBar = bytes_of("|");

// A version text, with each language that did not have it logged at debug level.
Result<std::optional<std::string>, platform::WindowsError> version_text(
    std::string_view path, platform::VersionField field) {
  std::vector<platform::WindowsError> misses;
  auto text = platform::file_version_text(path, field, &misses);
  for (const auto& miss : misses) log::log_windows_error(log::Level::kDebug, miss);
  return text;
}

}  // namespace

std::string_view debug_name(AppIdentityError e) {
  switch (e) {
    case AppIdentityError::kUnsignedApp:
      return "UnsignedApp";
    case AppIdentityError::kMissingRequiredSigningInfo:
      return "MissingRequiredSigningInfo";
  }
  return "UnsignedApp";
}

Result<std::string, AppIdentityError> full_app_path(std::string_view path) {
  auto final_path = platform::final_path_name(path);
  if (!final_path) {
    QV_LOG_ERROR("failed to get full app path: {}",
                 log::redacted_io_error(platform::io_error_from(final_path.error())));
    return Err(AppIdentityError::kUnsignedApp);
  }
  std::string target = std::move(*final_path);
  if (!qv::is_valid_utf8(target)) {
    QV_LOG_WARN("failed to convert app path into identifier");
    return Err(AppIdentityError::kUnsignedApp);
  }
  return target;
}

Result<std::array<std::uint8_t, 32>, AppIdentityError> app_identifier(std::string_view path,
                                                                      bool path_based) {
  if (path_based) {
    QV_ASSIGN_OR_RETURN(auto full, full_app_path(path));
    auto description = version_text(path, platform::VersionField::kFileDescription);
    if (!description || !description->has_value()) {
      QV_LOG_ERROR("failed to get file info");
      return Err(AppIdentityError::kMissingRequiredSigningInfo);
    }
    auto sid = platform::file_owner_sid_string(path);
    if (!sid) {
      QV_LOG_ERROR("failed to get SID: {}", platform::fmt_windows_error(sid.error()));
      return Err(AppIdentityError::kMissingRequiredSigningInfo);
    }
    return crypto::sha256({bytes_of(full), kBar, bytes_of(**description), kBar, bytes_of(*sid)});
  }
  auto locked = lock_file(path);
  if (!locked) return Err(AppIdentityError::kMissingRequiredSigningInfo);
  auto cert = locked->signer();
  if (!cert) return Err(AppIdentityError::kUnsignedApp);
  auto serial = cert->serial_number();  // already most significant byte first
  auto issuer = cert->issuer_der();
  auto verified = verify_trusted_file_certificate(std::move(*locked), true);
  if (!verified) return Err(AppIdentityError::kMissingRequiredSigningInfo);
  return crypto::sha256({serial, kBar, issuer});
}

Result<AppIdentity, AppIdentityError> app_identity_of_executable(std::string_view path,
                                                                 bool path_based) {
  AppIdentity id;
  QV_ASSIGN_OR_RETURN(id.path, full_app_path(path));
  QV_ASSIGN_OR_RETURN(id.identifier, app_identifier(path, path_based));
  if (auto name = version_text(path, platform::VersionField::kProductName); name && *name) {
    id.product_name = **name;
  }
  return id;
}

}  // namespace qv::install
