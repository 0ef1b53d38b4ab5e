#include "qv/windows/app_installer.h"

#include <string>

#include "qv/platform/machine.h"

namespace qv::windows {
namespace {

std::string fact_name(std::string_view full_name) {
  return "package.app_installer." + std::string(full_name);
}

}  // namespace

Result<bool, WindowsError> package_app_installer_info(const Package& package) {
  QV_ASSIGN_OR_RETURN(auto v, platform::system_value(fact_name(package.record().full_name)));
  return v && *v == "1";
}

Status<WindowsError> set_package_app_installer(std::string_view full_name,
                                               bool from_app_installer) {
  return platform::set_system_value(fact_name(full_name), from_app_installer ? "1" : "");
}

}  // namespace qv::windows
