// File: qv/install_fixture/install_fixture.h
//
// Test-only: an emulated machine for install discovery. A fresh state
// directory (registry, packages, MSI data, trust anchors) and folder tree
// under a temporary root, helpers that place the desktop application the way
// each installer does, a capture of the log lines, and a probe program that
// runs install discovery or the start-up chores from any folder.
//
//   qv::install_fixture::InstallMachine machine;            // selects its state directory
//   auto app = machine.install_exe("8.10.40.14", qv::install_fixture::kMakerSigner);
//   machine.install_package(0, "8.10.40.14", qv::install::PackageOrigin::kStore);
//   qv::install_fixture::LogCapture log(qv::log::Level::kTrace);
//   auto list = qv::install::app_install_locations();
//   auto run = machine.run_probe(machine.place_probe(app), "kind");   // run.out[0] == "EXE"
//
// One machine at a time per process: the state directory is process-wide.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/install/packages.h"
#include "qv/log/log.h"
#include "qv/log/logger.h"
#include "qv/platform/machine.h"
#include "qv/platform/registry.h"

namespace qv::test_signing {
class TestCa;
}  // namespace qv::test_signing

namespace qv::install_fixture {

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
  // Where the LocalAppData and Program Files known folders point.
  std::filesystem::path local_app_data() const {
    return root_ / "Users" / "ann" / "AppData" / "Local";
  }
  std::filesystem::path program_files() const { return root_ / "Program Files"; }
  std::filesystem::path package_store() const { return root_ / "WindowsApps"; }
  // Points a known folder (GUID without braces) elsewhere.
  void place_known_folder(std::string_view guid, const std::filesystem::path& folder);
  // Makes a state file unreadable: "system.tsv" (known folders, edition, ...),
  // "packages.tsv", "msi.tsv".
  void break_state_file(std::string_view name);
  void break_system_facts() { break_state_file("system.tsv"); }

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

  // `folder`/Quorvane.exe with a version resource (none for an empty text),
  // signed by a certificate with that common name (unsigned for nullopt).
  std::filesystem::path write_app(const std::filesystem::path& folder, std::string_view version,
                                  std::optional<std::string> signer);
  // The per-user installation: the app below LocalAppData and the uninstall key.
  std::filesystem::path install_exe(std::string_view version, std::string_view signer);
  // The per-machine installation: the app below Program Files and the MSI component.
  std::filesystem::path install_msi(std::string_view version, std::string_view signer);
  void register_msi_component(
      std::string_view component_code,
      std::string_view product_code = "{11111111-2222-3333-4444-555555555555}");
  // The maker's package of `identity_index` (maker_package_identities order),
  // with its Quorvane.exe in an installed folder below the package store
  // (or `folder` when given).
  std::filesystem::path install_package(std::size_t identity_index, std::string_view version,
                                        install::PackageOrigin origin,
                                        std::string_view resource_id = "", bool signed_app = true,
                                        std::optional<std::filesystem::path> folder = std::nullopt);
  // Makes the running test program a packaged one: a package whose installed
  // folder is the folder of the running executable.
  platform::InstalledPackage install_running_package(install::PackageOrigin origin,
                                                     std::string_view resource_id = "");
  void mark_app_installer(const platform::InstalledPackage& p);
  // Marks a package provisioned for all users under this architecture.
  void provision(const platform::InstalledPackage& p, std::string_view arch,
                 const platform::RegistryValue& path_value);

  // Copies the probe program into `folder` (as "probe") and runs it.
  std::filesystem::path place_probe(const std::filesystem::path& folder);
  struct ProbeRun {
    int exit_code = -1;
    std::vector<std::string> out;  // its standard output, line by line
    std::vector<std::string> log;  // its log lines, "LEVEL message"
  };
  // command: kind, locations, msix-candidates, host-startup, mcp-startup, protect.
  ProbeRun run_probe(const std::filesystem::path& probe, std::string_view command,
                     std::string_view level = "trace");

 private:
  std::filesystem::path root_;
  std::unique_ptr<test_signing::TestCa> ca_;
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

}  // namespace qv::install_fixture
