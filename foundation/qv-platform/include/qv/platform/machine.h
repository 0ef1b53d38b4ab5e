// File: qv/platform/machine.h
//
// Installer and system data of the machine, as the Windows package manager,
// the installer and the system information calls answer: package volumes
// and installed packages, MSI component registrations, the edition and
// domain membership, and the error-reporting exclusions.
//
//   auto pkg = qv::platform::package_of_image(image_path);   // nullopt: none
//   auto type = qv::platform::product_type();                // 48: Professional
//   if (auto sid = qv::platform::primary_domain_sid(); sid && *sid) ...
//
// The POSIX back end answers from files of its state directory that tests
// fill (qv/platform/emulation.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/platform/security.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::platform {

struct PackageVolume {
  std::string package_store_path;
  bool offline = false;
  friend bool operator==(const PackageVolume&, const PackageVolume&) = default;
};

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

// In the order they were added.
Result<std::vector<PackageVolume>, WindowsError> package_volumes();

Result<std::vector<InstalledPackage>, WindowsError> installed_packages();
// The package whose installed folder holds `image_path`; nullopt when none.
Result<std::optional<InstalledPackage>, WindowsError> package_of_image(std::string_view image_path);

// The product that installed a component; Win32 1607 for an unknown component.
Result<std::string, WindowsError> msi_get_product_code(std::string_view component_code);

// Whether the package of that full name was installed from an App
// Installer file (its App Installer information is present).
Result<bool, WindowsError> package_from_app_installer(std::string_view package_full_name);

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

}  // namespace qv::platform
