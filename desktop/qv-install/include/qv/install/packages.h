// File: qv/install/packages.h
//
// The package view of install discovery: the package the running process
// belongs to (its folder, origin, managed state, App Installer origin), the
// provisioning test, and the maker's package identities that the install
// listing searches for. Everything here only reads.
//
//   auto code = qv::install::package_origin_code();   // "STORE", or Win32 when unpackaged
//   for (const auto& id : qv::install::maker_package_identities()) find(id.name, id.publisher);
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/install/error.h"
#include "qv/json/describe.h"
#include "qv/result.h"
#include "qv/platform/packages.h"

namespace qv::install {

using platform::PackageOrigin;

// A package's publisher distinguished name, attribute by attribute; each
// attribute holds its prefix ("CN=...", "O=...").
struct Publisher {
  std::string cn;
  std::optional<std::string> o, l, s, c;
  static const json::Record<Publisher>& json();
};

// A Publisher from JSON text: an object with "CN" (required) and "O", "L",
// "S", "C" (string or null), or an array of those five in that order.
json::Result<Publisher> read_publisher(std::string_view text);

// The present attributes in the order CN, O, L, S, C, joined with ", ".
std::string publisher_subject(const Publisher& p);

struct PackageIdentity {
  std::string name;
  std::string publisher;  // subject text
  friend bool operator==(const PackageIdentity&, const PackageIdentity&) = default;
};

// The maker's three package identities, in search order; built once.
const std::vector<PackageIdentity>& maker_package_identities();

// Installed folder of the running process's package; none without a package.
Result<std::optional<std::filesystem::path>, platform::WindowsError> current_package_location();

// The package folder, then further folders of the running executable on the
// machine's package volumes; never fails (failures are logged).
std::vector<std::filesystem::path> msix_install_candidates();

// "UNK", "DEV", "OS", "STORE", "PM"/"PU" (developer-signed, managed or not), "LOB".
Result<std::string, InstallError> package_origin_code();

bool is_running_package_managed();
bool is_package_managed(const platform::Package& package);
Result<bool, InstallError> is_provisioned_for_all_users(const platform::Package& package);

// Whether the running package was installed from an App Installer file.
bool is_app_installer_package();

}  // namespace qv::install
