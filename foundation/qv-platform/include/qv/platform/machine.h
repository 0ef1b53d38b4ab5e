// File: qv/platform/machine.h
//
// Installer and system data of the emulated machine, kept in the state
// directory next to the registry: package volumes and installed packages
// (packages.tsv), MSI component registrations (msi.tsv) and system facts such
// as the product type and domain membership (system.tsv). Tests fill them
// (qv/platform/emulation.h); the services read them as the Windows package
// manager, the installer and the system information calls would answer.
//
//   qv::platform::InstalledPackage p;
//   p.full_name = "Maker.App_8.10.0.0_x64__abc"; p.name = "Maker.App"; ...
//   p.installed_path = "/opt/WindowsApps/Maker.App_8.10.0.0_x64__abc";
//   (void)qv::platform::install_package(p);
//   auto pkg = qv::platform::package_of_image(image_path);   // p
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// System facts, text by name. Names used by the services: "product_type"
// (decimal), "dns_domain", "primary_domain_sid", "user_sid".
Status<WindowsError> set_system_value(std::string_view name, std::string_view value);
Result<std::optional<std::string>, WindowsError> system_value(std::string_view name);

}  // namespace qv::platform
