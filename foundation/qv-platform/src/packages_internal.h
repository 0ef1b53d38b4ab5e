// Private to the package back ends: the package manager's calls on a
// package, shaped as the system's. Each back end also defines the finds and
// the App Installer test of qv/platform/packages.h; a system without the
// runtime's package manager (wine) has no package installed, so they answer
// as for a missing one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qv/platform/packages.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::platform {

// One text of a package's identity. Reading the identity itself fails the
// call; a failed read of the field alone is `read_error` (the text is empty).
struct PackageIdText {
  std::string text;
  std::optional<WindowsError> read_error;
};
Result<PackageIdText, WindowsError> package_id_text(const Package& package, PackageIdField field);
// Major, minor, build, revision.
Result<std::array<std::uint16_t, 4>, WindowsError> package_id_version(const Package& package);
// The installed folder (IPackage8); E_NOINTERFACE where the system lacks it.
Result<std::string, WindowsError> package_installed_path(const Package& package);
// GetStagedPackageOrigin: the raw origin value of the package of that full
// name, or the call's error as an HRESULT-ruled WindowsError.
Result<std::uint32_t, WindowsError> staged_package_origin(std::string_view package_full_name);

}  // namespace qv::platform
