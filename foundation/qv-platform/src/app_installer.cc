#include "qv/windows/app_installer.h"

#include "qv/platform/machine.h"

namespace qv::windows {

Result<bool, WindowsError> package_app_installer_info(const Package& package) {
  return platform::package_from_app_installer(package.object());
}

}  // namespace qv::windows
