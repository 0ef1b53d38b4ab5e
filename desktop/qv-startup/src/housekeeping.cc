#include "qv/startup/housekeeping.h"

#include <string>

#include "qv/install/discovery.h"
#include "qv/install/packages.h"
#include "qv/install/policy.h"
#include "qv/log/log.h"
#include "qv/platform/machine.h"
#include "qv/platform/registry.h"
#include "qv/platform/process.h"

namespace qv::startup {
namespace {

using platform::RegistryHive;
using platform::WindowsError;

constexpr std::string_view kLegacyKey = "Software\\Quorvane";
constexpr std::string_view kCurrentKey = "Software\\Marrowind Inc.\\Quorvane\\";

std::string_view flag(bool b) { return b ? "true" : "false"; }

std::string_view trim_backslashes(std::string_view s) {
  while (!s.empty() && s.back() == '\\') s.remove_suffix(1);
  while (!s.empty() && s.front() == '\\') s.remove_prefix(1);
  return s;
}

void exclude_from_error_reporting() {
  auto path = platform::current_process_image_path();
  if (!path) {
    QV_LOG_ERROR("failed to get current process file path: {}",
                 platform::fmt_windows_error(path.error()));
    return;
  }
  std::uint32_t hr = platform::add_error_report_exclusion(*path, /*all_users=*/false);
  if (static_cast<std::int32_t>(hr) < 0)
    QV_LOG_ERROR("failed to exclude app from Windows Error Reporting: {}",
                 platform::fmt_windows_error(platform::WindowsError::from_hresult(hr)));
}

void log_installer_line(const StartupOptions& options) {
  auto kind = install::installer_kind();
  if (!kind) {
    QV_LOG_ERROR("Installer=Unknown ({})", install::debug_text(kind.error()));
    return;
  }
  const bool info = log::level_enabled(log::Level::kInfo);
  switch (*kind) {
    case install::InstallKind::kExe: {
      auto installation = install::make_exe_installation(install::exe_install_candidates());
      if (options.look_up_install_location) (void)installation->install_location();
      QV_LOG_INFO("Installer=EXE ({})", kArchitectureLabel);
      return;
    }
    case install::InstallKind::kMsi: {
      auto installation = install::make_msi_installation(install::msi_install_candidates());
      if (options.look_up_install_location) (void)installation->install_location();
      if (!info && options.msi_answers_only_when_logged) return;
      bool managed_install = installation->is_managed();
      bool managed_update = install::msi_update_managed();
      QV_LOG_INFO("Installer=MSI ({}), ManagedInstall={}, ManagedUpdate={}", kArchitectureLabel,
                  flag(managed_install), flag(managed_update));
      return;
    }
    case install::InstallKind::kMsix:
      break;
  }
  std::string_view name = install::is_app_installer_package() ? "AppInstaller" : "MSIX";
  auto installation = install::make_msix_installation(install::msix_install_candidates());
  if (options.look_up_install_location) (void)installation->install_location();
  if (!info) return;
  std::string origin;
  if (auto code = install::package_origin_code()) {
    origin = std::move(*code);
  } else {
    QV_LOG_ERROR("{}", install::debug_text(code.error()));
    origin = "Undetermined";
  }
  bool deployment = installation->is_managed();
  QV_LOG_INFO("Installer={} ({}), Origin={}, Deployment={}", name, kArchitectureLabel, origin,
              flag(deployment));
}

// The legacy tree counts as absent when the copy finds no source key.
bool is_absent(const IoError& e) { return e.kind() == IoErrorKind::kNotFound || e.os_code() == 2; }

// The error as the text of the Windows error made from its system error code.
void log_registry_failure(const IoError& e) {
  QV_LOG_ERROR("{}", platform::fmt_windows_error(WindowsError::from_io_error(e)));
}

}  // namespace

void move_legacy_registry_tree(std::string_view from, std::string_view to) {
  from = trim_backslashes(from);
  to = trim_backslashes(to);
  if (from.empty() || to.empty()) {
    // Deleting the tree of an empty sub-key would wipe the whole hive.
    QV_LOG_ERROR("refusing to move a registry tree without a sub-key");
    return;
  }
  auto copied = platform::copy_registry_tree(RegistryHive::kCurrentUser, from, to);
  if (!copied) {
    if (!is_absent(copied.error())) log_registry_failure(copied.error());
    return;
  }
  if (auto deleted = platform::delete_registry_tree(RegistryHive::kCurrentUser, from); !deleted)
    log_registry_failure(deleted.error());
}

void run_startup(const StartupOptions& options,
                 const std::optional<std::filesystem::path>& /*data_directory*/) {
  // Its steps ask the machine's state many times: one look at each file.
  const platform::MachineSnapshot snapshot;
  exclude_from_error_reporting();
  log_installer_line(options);
  move_legacy_registry_tree(kLegacyKey, kCurrentKey);
}

}  // namespace qv::startup
