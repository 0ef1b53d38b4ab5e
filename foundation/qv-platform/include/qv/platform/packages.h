// File: qv/platform/packages.h
//
// Installed packages of the current user, as the package manager presents
// them: found by full name, by name and publisher, or as the package of a
// process; their identity fields, version, installed folder, origin, and
// whether they came from an App Installer file.
//
//   auto pkg = qv::platform::current_process_package();   // Win32 15700 if unpackaged
//   if (pkg) {
//     auto folder = qv::platform::msix_package_installed_path(*pkg);
//     auto origin = qv::platform::msix_package_origin(*pkg);  // PackageOrigin::kStore
//   }
//
// The POSIX back end answers from the packages tests install
// (qv/platform/emulation.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qv/platform/windows_error.h"
#include "qv/result.h"
#include "qv/platform/process.h"

namespace qv::platform {

// A package object of the package manager; copies share it, the last one
// releases it.
class Package {
 public:
  struct Impl;  // the back end's
  explicit Package(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  const Impl& impl() const { return *impl_; }

 private:
  std::shared_ptr<const Impl> impl_;
};

enum class PackageOrigin : std::uint32_t {
  kUnknown = 0,
  kUnsigned = 1,
  kInbox = 2,
  kStore = 3,
  kDeveloperUnsigned = 4,
  kDeveloperSigned = 5,
  kLineOfBusiness = 6,
};
std::string_view debug_name(PackageOrigin origin);

enum class PackageIdField { kName, kPublisher, kResourceId, kPublisherId, kFullName };

// A package that is not installed is the HRESULT 0 error, not nothing.
Result<Package, WindowsError> find_user_package(std::string_view full_name);
Result<std::optional<Package>, WindowsError> first_package_by_name_and_publisher(
    std::string_view name, std::string_view publisher);
Result<std::optional<Package>, WindowsError> process_package(
    const platform::ProcessHandle& process);
// Win32 15700 when the current process has no package identity.
Result<Package, WindowsError> current_process_package();

// A field that cannot be read (the identity itself can) reads as the empty
// text; its failure goes to `unreadable` when given.
Result<std::pair<std::string, std::string>, WindowsError> package_name_and_publisher(
    const Package& package, std::vector<WindowsError>* unreadable = nullptr);
Result<std::string, WindowsError> package_id_name(const Package& package,
                                                  std::vector<WindowsError>* unreadable = nullptr);
Result<std::string, WindowsError> package_id_publisher(
    const Package& package, std::vector<WindowsError>* unreadable = nullptr);
Result<std::string, WindowsError> package_id_resource_id(
    const Package& package, std::vector<WindowsError>* unreadable = nullptr);
Result<std::string, WindowsError> package_id_publisher_id(
    const Package& package, std::vector<WindowsError>* unreadable = nullptr);
Result<std::string, WindowsError> package_id_full_name(
    const Package& package, std::vector<WindowsError>* unreadable = nullptr);
// "major.minor.build.revision".
Result<std::string, WindowsError> package_version_string(const Package& package);
// E_NOINTERFACE where the system cannot tell the installed folder.
Result<std::string, WindowsError> msix_package_installed_path(const Package& package);
// The origin the system staged the package with; Win32 1168 for a value
// above 6.
Result<PackageOrigin, WindowsError> msix_package_origin(const Package& package);
// Whether it was installed from an App Installer file (its App Installer
// information is present).
Result<bool, WindowsError> package_app_installer_info(const Package& package);

}  // namespace qv::platform
