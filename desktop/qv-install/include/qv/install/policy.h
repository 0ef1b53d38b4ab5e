// File: qv/install/policy.h
//
// Update and deployment policies that installers and administrators set in
// the registry, and the registry value readers of install discovery. Nothing
// here writes to the registry; every call reads afresh, so a changed policy
// counts at the next call.
//
//   if (qv::install::managed_install_policy("MSI", qv::install::kManagedMsi)) ...
//   bool managed_updates = qv::install::msi_update_managed();
//   auto v = qv::install::read_registry_string(qv::platform::RegistryHive::kCurrentUser,
//                                              R"(Software\Maker\App)", "Version");
//   // Ok(none) when the key or value is absent; IoError when unreadable or of another type
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qv/install/internal/registry_value.h"  // managed_install_code, kManaged*
#include "qv/io_error.h"
#include "qv/platform/registry.h"
#include "qv/platform/windows_error.h"
#include "qv/result.h"

namespace qv::install {

// The registry value readers of install discovery.
using platform::read_registry_dword;
using platform::read_registry_string;
using platform::registry_key_exists;

// Whether the first policy key holding `ManagedInstall` names `expected_code`.
// `kind_text` ("MSI", "MSIX") only appears in the warning of a failed read.
bool managed_install_policy(std::string_view kind_text, int expected_code);

// Whether MSI updates are managed by policy.
bool msi_update_managed();

// False only when the machine policy switches off root certificate updates.
bool root_auto_update_enabled();

}  // namespace qv::install
