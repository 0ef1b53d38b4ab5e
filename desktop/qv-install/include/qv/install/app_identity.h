// File: qv/install/app_identity.h
//
// The identity of an executable: its canonical path, a 32-byte identifier
// and the product name of its version resource. The identifier is a SHA-256
// digest either of the signer certificate (serial number "|" issuer; the same
// for every build signed with that certificate) or, with `path_based`, of the
// path, the file description and the owner SID ("path|description|sid").
//
//   auto id = qv::install::app_identity_of_executable("/usr/lib/browser/browser", false);
//   if (id) use(id->path, id->identifier, id->product_name);
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qv/result.h"

namespace qv::install {

struct AppIdentity {
  std::string path;
  std::array<std::uint8_t, 32> identifier{};
  std::optional<std::string> product_name;
};

enum class AppIdentityError { kUnsignedApp = 0, kMissingRequiredSigningInfo = 1 };
// "UnsignedApp", "MissingRequiredSigningInfo".
std::string_view debug_name(AppIdentityError e);

Result<AppIdentity, AppIdentityError> app_identity_of_executable(std::string_view path,
                                                                 bool path_based);
// The canonical absolute path (links resolved) of an existing file.
Result<std::string, AppIdentityError> full_app_path(std::string_view path);
Result<std::array<std::uint8_t, 32>, AppIdentityError> app_identifier(std::string_view path,
                                                                      bool path_based);

}  // namespace qv::install
