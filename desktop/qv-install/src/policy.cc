#include "qv/install/policy.h"

#include "qv/log/log.h"
#include "qv/log/redact.h"

namespace qv::install {
namespace {

using platform::RegistryHive;

constexpr std::string_view kPolicyKey = "Software\\Policies\\Marrowind Inc.\\Quorvane";
constexpr std::string_view kMakerKey = "Software\\Marrowind Inc.\\Quorvane";
constexpr std::string_view kAuthRootKey =
    "Software\\Policies\\Microsoft\\SystemCertificates\\AuthRoot";

}  // namespace

bool managed_install_policy(std::string_view kind_text, int expected_code) {
  struct Place {
    RegistryHive root;
    std::string_view path;
  };
  const Place places[] = {{RegistryHive::kCurrentUser, kPolicyKey},
                          {RegistryHive::kLocalMachine, kPolicyKey},
                          {RegistryHive::kLocalMachine, kMakerKey}};
  for (const auto& place : places) {
    // A per-user policy never makes the per-machine installation managed.
    if (expected_code == kManagedMsi && place.root == RegistryHive::kCurrentUser) continue;
    auto text = read_registry_string(place.root, place.path, "ManagedInstall");
    if (!text) {
      QV_LOG_WARN("Failed to check {} deployment status: {}", kind_text,
                  log::redacted_io_error(text.error()));
      return false;
    }
    if (*text) return managed_install_code(**text) == expected_code;
  }
  return false;
}

bool msi_update_managed() {
  auto number = read_registry_dword(RegistryHive::kCurrentUser, kPolicyKey, "updates.autoUpdate");
  if (number && !*number)
    number = read_registry_dword(RegistryHive::kLocalMachine, kPolicyKey, "updates.autoUpdate");
  if (!number) {
    QV_LOG_WARN("Failed to check MSI update management status: {}",
                log::redacted_io_error(number.error()));
    return false;
  }
  if (*number && managed_install_policy("MSI", kManagedMsi)) return **number == 0;
  auto text = read_registry_string(RegistryHive::kLocalMachine, kMakerKey, "ManagedUpdate");
  if (!text) {
    QV_LOG_WARN("Failed to check MSI update management status: {}",
                log::redacted_io_error(text.error()));
    return false;
  }
  return *text && **text == "1";
}

bool root_auto_update_enabled() {
  auto number =
      read_registry_dword(RegistryHive::kLocalMachine, kAuthRootKey, "DisableRootAutoUpdate");
  if (!number) {
    QV_LOG_ERROR("{}", log::redacted_io_error(number.error()));
    return true;
  }
  return !*number || **number == 0;
}

}  // namespace qv::install
