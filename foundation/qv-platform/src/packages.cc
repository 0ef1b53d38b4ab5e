#include "qv/windows/packages.h"

#include <fmt/format.h>

#include "qv/windows/text.h"

namespace qv::windows {

std::string_view debug_name(PackageOrigin origin) {
  switch (origin) {
    case PackageOrigin::kUnknown:
      return "Unknown";
    case PackageOrigin::kUnsigned:
      return "Unsigned";
    case PackageOrigin::kInbox:
      return "Inbox";
    case PackageOrigin::kStore:
      return "Store";
    case PackageOrigin::kDeveloperUnsigned:
      return "DeveloperUnsigned";
    case PackageOrigin::kDeveloperSigned:
      return "DeveloperSigned";
    case PackageOrigin::kLineOfBusiness:
      return "LineOfBusiness";
  }
  return "Unknown";
}

Result<Package, WindowsError> find_user_package(std::string_view full_name) {
  QV_ASSIGN_OR_RETURN(auto object, platform::find_package_for_user(full_name));
  return Package(std::move(object));
}

Result<std::optional<Package>, WindowsError> first_package_by_name_and_publisher(
    std::string_view name, std::string_view publisher) {
  QV_ASSIGN_OR_RETURN(auto object, platform::first_package_for_user(name, publisher));
  if (!object) return std::optional<Package>();
  return std::optional<Package>(Package(std::move(*object)));
}

Result<std::optional<Package>, WindowsError> process_package(const WinProcess& process) {
  QV_ASSIGN_OR_RETURN(auto full_name, process_package_full_name(process));
  if (!full_name) return std::optional<Package>();
  QV_ASSIGN_OR_RETURN(auto package, find_user_package(*full_name));
  return std::optional<Package>(std::move(package));
}

Result<Package, WindowsError> current_process_package() {
  QV_ASSIGN_OR_RETURN(auto package, process_package(WinProcess::current()));
  if (!package) return Err(WindowsError::from_hresult(platform::hresult::kNoPackage));
  return std::move(*package);
}

Result<std::pair<std::string, std::string>, WindowsError> package_name_and_publisher(
    const Package& package, std::vector<WindowsError>* unreadable) {
  QV_ASSIGN_OR_RETURN(auto name, package_id_name(package, unreadable));
  QV_ASSIGN_OR_RETURN(auto publisher, package_id_publisher(package, unreadable));
  return std::make_pair(std::move(name), std::move(publisher));
}

namespace {

// Only the identity object's own failure is returned; a field that cannot
// be read reads as empty, its failure handed to the caller's list.
Result<std::string, WindowsError> id_field(const Package& package, platform::PackageIdField field,
                                           std::vector<WindowsError>* unreadable) {
  QV_ASSIGN_OR_RETURN(auto read, platform::package_id_text(package.object(), field));
  if (read.read_error) {
    if (unreadable != nullptr) unreadable->push_back(*read.read_error);
    return std::string();
  }
  return lossy_utf8(read.text);
}

}  // namespace

Result<std::string, WindowsError> package_id_name(const Package& package,
                                                  std::vector<WindowsError>* unreadable) {
  return id_field(package, platform::PackageIdField::kName, unreadable);
}
Result<std::string, WindowsError> package_id_publisher(const Package& package,
                                                       std::vector<WindowsError>* unreadable) {
  return id_field(package, platform::PackageIdField::kPublisher, unreadable);
}
Result<std::string, WindowsError> package_id_resource_id(const Package& package,
                                                         std::vector<WindowsError>* unreadable) {
  return id_field(package, platform::PackageIdField::kResourceId, unreadable);
}
Result<std::string, WindowsError> package_id_publisher_id(const Package& package,
                                                          std::vector<WindowsError>* unreadable) {
  return id_field(package, platform::PackageIdField::kPublisherId, unreadable);
}
Result<std::string, WindowsError> package_id_full_name(const Package& package,
                                                       std::vector<WindowsError>* unreadable) {
  return id_field(package, platform::PackageIdField::kFullName, unreadable);
}

Result<std::string, WindowsError> package_version_string(const Package& package) {
  QV_ASSIGN_OR_RETURN(auto v, platform::package_id_version(package.object()));
  return fmt::format("{}.{}.{}.{}", v[0], v[1], v[2], v[3]);
}

Result<std::string, WindowsError> msix_package_installed_path(const Package& package) {
  QV_ASSIGN_OR_RETURN(auto path, platform::package_installed_path(package.object()));
  return lossy_utf8(path);
}

Result<PackageOrigin, WindowsError> msix_package_origin(const Package& package) {
  QV_ASSIGN_OR_RETURN(auto full_name, package_id_full_name(package));
  QV_ASSIGN_OR_RETURN(auto origin, platform::staged_package_origin(full_name));
  if (origin > 6) return Err(WindowsError::from_win32(platform::win32::kNotFound));
  return static_cast<PackageOrigin>(origin);
}

}  // namespace qv::windows
