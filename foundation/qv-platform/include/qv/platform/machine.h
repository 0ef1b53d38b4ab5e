// File: qv/platform/machine.h
//
// Installer and system data of the machine, as the Windows package manager,
// the installer and the system information calls answer: package volumes
// and installed packages, MSI component registrations, the edition and
// domain membership, and the error-reporting exclusions.
//
//   auto pkg = qv::platform::first_package_for_user(name, publisher);  // nullopt: none
//   auto type = qv::platform::product_type();                // 48: Professional
//   if (auto sid = qv::platform::primary_domain_sid(); sid && *sid) ...
//
// The POSIX back end answers from files of its state directory that tests
// fill (qv/platform/emulation.h). A system without the runtime's package
// manager (wine) has no package installed: the finds answer as for a package
// that is not there, while package_volumes fails with the activation's
// REGDB_E_CLASSNOTREG.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qv/platform/security.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::platform {

// A package volume as the package manager yields it. A volume whose state
// or store path could not be read carries the failure of that read and
// nothing after it.
struct PackageVolume {
  std::string package_store_path;
  bool offline = false;
  std::optional<WindowsError> offline_error;
  std::optional<WindowsError> store_path_error;
  friend bool operator==(const PackageVolume&, const PackageVolume&) = default;
};

// What the emulated machine holds of an installed package (emulation.h).
struct InstalledPackage {
  std::string full_name;
  std::string name;
  std::string publisher;
  std::string publisher_id;
  std::string resource_id;
  std::array<std::uint16_t, 4> version{};
  std::uint32_t origin = 0;  // the staged package origin value
  std::string installed_path;
  friend bool operator==(const InstalledPackage&, const InstalledPackage&) = default;
};

// In the order the package manager yields them.
Result<std::vector<PackageVolume>, WindowsError> package_volumes();

// A package object of the package manager; copies share it, the last one
// releases it.
class PackageObject {
 public:
  struct Impl;  // the back end's
  explicit PackageObject(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  const Impl& impl() const { return *impl_; }

 private:
  std::shared_ptr<const Impl> impl_;
};

// The current user's package of that full name. The package manager's
// answer without a package (not installed) is HRESULT 0.
Result<PackageObject, WindowsError> find_package_for_user(std::string_view full_name);
// The first of the current user's packages with that name and publisher;
// nullopt when there is none.
Result<std::optional<PackageObject>, WindowsError> first_package_for_user(
    std::string_view name, std::string_view publisher);

enum class PackageIdField { kName, kPublisher, kResourceId, kPublisherId, kFullName };
// One text of a package's identity. Reading the identity itself fails the
// call; a failed read of the field alone is `read_error` (the text is empty).
struct PackageIdText {
  std::string text;
  std::optional<WindowsError> read_error;
};
Result<PackageIdText, WindowsError> package_id_text(const PackageObject& package,
                                                    PackageIdField field);
// Major, minor, build, revision.
Result<std::array<std::uint16_t, 4>, WindowsError> package_id_version(const PackageObject& package);
// The installed folder (IPackage8); E_NOINTERFACE where the system lacks it.
Result<std::string, WindowsError> package_installed_path(const PackageObject& package);
// Whether it was installed from an App Installer file (its App Installer
// information is present).
Result<bool, WindowsError> package_from_app_installer(const PackageObject& package);
// GetStagedPackageOrigin: the raw origin value of the package of that full
// name, or the call's error as an HRESULT-ruled WindowsError.
Result<std::uint32_t, WindowsError> staged_package_origin(std::string_view package_full_name);

// The product that installed a component; Win32 1607 for an unknown component.
Result<std::string, WindowsError> msi_get_product_code(std::string_view component_code);

// The product type of the running edition, as GetProductInfo gives it
// (PRODUCT_PROFESSIONAL 48, ...); 0 (PRODUCT_UNDEFINED) when unknown.
Result<std::uint32_t, WindowsError> product_type();

// The DNS domain the machine belongs to; empty when it belongs to none.
Result<std::string, WindowsError> dns_domain_name();

// The SID of the machine's primary domain, as the local security policy
// names it; nullopt when it has none (a workgroup). Win32 1337 when the
// policy holds no valid SID.
Result<std::optional<Sid>, WindowsError> primary_domain_sid();

// WerAddExcludedApplication: leaves the executable at `path` out of error
// reporting, for this user or for all users; the call's HRESULT.
std::uint32_t add_error_report_exclusion(std::string_view path, bool all_users);

// One short operation's view of the machine's state: while one lives on a
// thread, that thread's reads of installer and system data and of the
// registry find each state file of the POSIX back end as they first read it
// under the snapshot, without looking at the file again; the thread's own
// writes are seen at once, other processes' once it ends, as if they
// had come after the operation. For one check or one step, never across a
// wait for another party. Snapshots nest: the outermost one ends it. The Win32
// back end asks the system each time, as it always does.
//
//   {
//     const qv::platform::MachineSnapshot snapshot;
//     auto found = qv::platform::first_package_for_user(name, publisher);  // looks at the file
//     auto volumes = qv::platform::package_volumes();  // the same file: no second look
//   }
class MachineSnapshot {
 public:
  MachineSnapshot();
  ~MachineSnapshot();
  MachineSnapshot(const MachineSnapshot&) = delete;
  MachineSnapshot& operator=(const MachineSnapshot&) = delete;
};

}  // namespace qv::platform
