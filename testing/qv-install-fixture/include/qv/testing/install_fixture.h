// File: qv/testing/install_fixture.h
//
// Test-only: an emulated machine for install discovery. A fresh state
// directory (registry, packages, MSI data) and folder tree under a temporary
// root, with helpers that place the desktop application the way each
// installer kind does, and a capture of the log lines written meanwhile.
//
//   qv::testing::InstallMachine machine;            // selects its state directory
//   machine.install_exe("8.10.40.14", qv::testing::kMakerSigner);
//   machine.install_package(0, "8.10.40.14", qv::install::PackageOrigin::kStore);
//   qv::testing::LogCapture log(qv::log::Level::kTrace);
//   auto list = qv::install::app_install_locations();
//   EXPECT_THAT(log.lines(), Contains("ERROR ..."));
//
// One machine at a time per process: the state directory is process-wide.
#pragma once

#include <cstdint>
#include <mutex>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/install/packages.h"
#include "qv/log/log.h"
#include "qv/log/logger.h"
#include "qv/platform/registry.h"

namespace qv::testing {

// Signer names as install discovery sees them.
inline constexpr std::string_view kMakerSigner = "Marrowind Inc.";
inline constexpr std::string_view kOtherSigner = "Someone Else Ltd";

class InstallMachine {
 public:
  InstallMachine();
  ~InstallMachine();
  InstallMachine(const InstallMachine&) = delete;
  InstallMachine& operator=(const InstallMachine&) = delete;

  const std::filesystem::path& root() const { return root_; }

  // Registry values, any type and bytes (hostile entries included).
  void set_value(platform::RegistryHive hive, std::string_view path, std::string_view name,
                 const platform::RegistryValue& value);
  void set_sz(platform::RegistryHive hive, std::string_view path, std::string_view name,
              std::string_view text);
  void set_dword(platform::RegistryHive hive, std::string_view path, std::string_view name,
                 std::uint32_t v);
  void create_key(platform::RegistryHive hive, std::string_view path);
  bool key_exists(platform::RegistryHive hive, std::string_view path) const;
  std::optional<platform::RegistryValue> value(platform::RegistryHive hive, std::string_view path,
                                               std::string_view name) const;

  // Registers the MSI package's component (a product for it means an MSI install).
  void register_msi_component(std::string_view component_code,
                              std::string_view product_code = "{11111111-2222-3333-4444-555555555555}");
  // The maker's package of `identity_index` (maker_package_identities order),
  // with Quorvane.exe in its installed folder below the package store.
  std::filesystem::path install_package(std::size_t identity_index, std::string_view version,
                                        install::PackageOrigin origin,
                                        std::string_view resource_id = "");
  std::filesystem::path package_store() const { return root_ / "WindowsApps"; }
  // Makes the running test program a packaged one: a package whose installed
  // folder is the folder of the running executable.
  platform::InstalledPackage install_running_package(install::PackageOrigin origin,
                                                     std::string_view resource_id = "");
  void mark_app_installer(const platform::InstalledPackage& p);
  // Marks a package provisioned for all users under this architecture.
  void provision(const platform::InstalledPackage& p, std::string_view arch,
                 const platform::RegistryValue& path_value);

 private:
  std::filesystem::path root_;
};

// Captures the log lines ("LEVEL message") written while it lives.
class LogCapture : public log::LineWriter {
 public:
  explicit LogCapture(log::Level level = log::Level::kTrace);
  ~LogCapture() override;
  // Every line logged so far.
  std::vector<std::string> lines();

  void write_line(std::string_view line) override;

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
  log::LogHandle handle_;
};

}  // namespace qv::testing
