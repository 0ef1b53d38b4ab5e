#include "qv/install/packages.h"

#include <string_view>
#include <system_error>

#include "qv/install/internal/paths.h"
#include "qv/install/policy.h"
#include "qv/log/log.h"
#include "qv/log/windows_error.h"
#include "qv/platform/process.h"

namespace qv::install {
namespace {

using platform::Package;
using platform::WindowsError;

constexpr std::string_view kProvisionedKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Appx\\AppxAllUserStore\\Applications\\";

}  // namespace

Result<std::optional<std::filesystem::path>, WindowsError> current_package_location() {
  auto package = platform::current_process_package();
  if (!package) return std::optional<std::filesystem::path>();  // no package: not reported
  QV_ASSIGN_OR_RETURN(auto folder, platform::msix_package_installed_path(*package));
  return std::optional<std::filesystem::path>(std::move(folder));
}

std::vector<std::filesystem::path> msix_install_candidates() {
  std::vector<std::filesystem::path> out;
  if (auto folder = current_package_location(); !folder) {
    QV_LOG_ERROR("{}", platform::fmt_windows_error(folder.error()));
  } else if (*folder) {
    out.push_back(std::move(**folder));
  }
  std::vector<platform::SkippedLocation> skipped;
  auto alternates =
      platform::process_alternate_image_locations(platform::ProcessHandle::current(),
                                                  /*include_own_path=*/true, &skipped);
  for (const auto& why : skipped) log::log_windows_error(log::Level::kError, why);
  if (!alternates) {
    QV_LOG_ERROR("{}", platform::fmt_windows_error(alternates.error()));
    return out;
  }
  for (const auto& location : *alternates) {
    auto folder = internal::nearest_existing_folder(location);
    bool seen = false;
    for (const auto& p : out) seen = seen || p == folder;  // component-wise, with case
    if (!seen) out.push_back(std::move(folder));
  }
  return out;
}

Result<std::string, InstallError> package_origin_code() {
  QV_ASSIGN_OR_RETURN_MAP(auto package, platform::current_process_package(), InstallError::win32);
  QV_ASSIGN_OR_RETURN_MAP(auto origin, platform::msix_package_origin(package), InstallError::win32);
  switch (origin) {
    case PackageOrigin::kUnknown:
      return std::string("UNK");
    case PackageOrigin::kUnsigned:
      return std::string("DEV");
    case PackageOrigin::kInbox:
      return std::string("OS");
    case PackageOrigin::kStore:
      return std::string("STORE");
    case PackageOrigin::kDeveloperUnsigned:
      return std::string("DEV");
    case PackageOrigin::kDeveloperSigned:
      return std::string(is_running_package_managed() ? "PM" : "PU");
    case PackageOrigin::kLineOfBusiness:
      return std::string("LOB");
  }
  return std::string("DEV");
}

bool is_running_package_managed() {
  auto package = platform::current_process_package();
  if (!package) {
    QV_LOG_ERROR("{}", platform::fmt_windows_error(package.error()));
    return false;
  }
  return is_package_managed(*package);
}

bool is_package_managed(const Package& package) {
  auto origin = platform::msix_package_origin(package);
  if (!origin) {
    QV_LOG_WARN("Failed to check MSIX origin status: {}",
                platform::fmt_windows_error(origin.error()));
    return false;
  }
  switch (*origin) {
    case PackageOrigin::kInbox:
    case PackageOrigin::kLineOfBusiness:
      return true;
    case PackageOrigin::kStore:
      return managed_install_policy("MSIX", kManagedStore);
    default:
      break;
  }
  auto provisioned = is_provisioned_for_all_users(package);
  if (!provisioned) {
    QV_LOG_WARN("Failed to check MSIX deployment status: {}", debug_text(provisioned.error()));
  } else if (*provisioned) {
    return true;
  }
  return managed_install_policy("MSIX", kManagedSideloaded);
}

Result<bool, InstallError> is_provisioned_for_all_users(const Package& package) {
  // A field that cannot be read is logged and reads as empty.
  auto field = [&package](auto read) {
    std::vector<platform::WindowsError> unreadable;
    auto text = read(package, &unreadable);
    for (const auto& e : unreadable) log::log_windows_error(log::Level::kError, e);
    return text;
  };
  QV_ASSIGN_OR_RETURN_MAP(auto name, field(platform::package_id_name), InstallError::win32);
  QV_ASSIGN_OR_RETURN_MAP(auto version, platform::package_version_string(package),
                          InstallError::win32);
  QV_ASSIGN_OR_RETURN_MAP(auto resource, field(platform::package_id_resource_id),
                          InstallError::win32);
  QV_ASSIGN_OR_RETURN_MAP(auto publisher_id, field(platform::package_id_publisher_id),
                          InstallError::win32);
  if (resource.empty()) resource = "~";
  for (std::string_view arch : {"x64", "arm64", "neutral"}) {
    std::string key(kProvisionedKey);
    key += name + '_' + version + '_' + std::string(arch) + '_' + resource + '_' + publisher_id;
    auto path = read_registry_string(platform::RegistryHive::kLocalMachine, key, "Path");
    if (!path) return Err(InstallError::win32(WindowsError::from_io_error(path.error())));
    if (*path) return true;  // any text, the empty one included
  }
  return false;
}

bool is_app_installer_package() {
  auto package = platform::current_process_package();
  if (!package) {
    QV_LOG_ERROR("{}", debug_text(InstallError::win32(package.error())));
    return false;
  }
  auto info = platform::package_app_installer_info(*package);
  if (!info) {
    QV_LOG_ERROR("{}", debug_text(InstallError::win32(info.error())));
    return false;
  }
  return *info;
}

}  // namespace qv::install
