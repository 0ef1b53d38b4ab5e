// File: qv/windows/app_installer.h
//
// Whether a package was installed from an App Installer file, as
// IPackage6::GetAppInstallerInfo answers (an information object or null).
// On this machine the answer is a per-package fact of the state store.
//
//   auto from_file = qv::windows::package_app_installer_info(*package);  // true, false
//   (void)qv::windows::set_package_app_installer(full_name, true);    // test set-up
#pragma once

#include <string_view>

#include "qv/platform/windows_error.h"
#include "qv/result.h"
#include "qv/windows/packages.h"

namespace qv::windows {

Result<bool, WindowsError> package_app_installer_info(const Package& package);

Status<WindowsError> set_package_app_installer(std::string_view full_name, bool from_app_installer);

}  // namespace qv::windows
