// File: qv/windows/app_installer.h
//
// Whether a package was installed from an App Installer file, as
// IPackage6::GetAppInstallerInfo answers (an information object or null).
//
//   auto from_file = qv::windows::package_app_installer_info(*package);  // true, false
#pragma once

#include "qv/platform/windows_error.h"
#include "qv/result.h"
#include "qv/windows/packages.h"

namespace qv::windows {

Result<bool, WindowsError> package_app_installer_info(const Package& package);

}  // namespace qv::windows
