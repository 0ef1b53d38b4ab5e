// The start-up chores and install discovery as an installed program sees
// them: the probe program runs from the folders the installers use.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include "qv/install/discovery.h"
#include "qv/platform/emulation.h"
#include "qv/platform/machine.h"
#include "qv/platform/registry.h"
#include "qv/install_fixture/install_fixture.h"

namespace qv::startup {
namespace {

namespace fs = std::filesystem;
using install::PackageOrigin;
using platform::RegistryHive;
using platform::RegistryValue;
using ::qv::install_fixture::InstallMachine;
using ::qv::install_fixture::kMakerSigner;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Optional;

constexpr const char* kPolicy = R"(Software\Policies\Marrowind Inc.\Quorvane)";

TEST(InstalledProgram, RunningInstallationKind) {
  struct Case {
    const char* name;
    std::function<fs::path(InstallMachine&)> place;  // the folder the probe runs from
    const char* kind;
  };
  const Case cases[] = {
      {"per-user folder", [](InstallMachine& m) { return m.install_exe("8.1.0.0", kMakerSigner); },
       "EXE"},
      {"per-machine folder",
       [](InstallMachine& m) { return m.install_msi("8.1.0.0", kMakerSigner); }, "MSI"},
      {"folder spelled in another ASCII case",
       [](InstallMachine& m) {
         auto folder = m.install_exe("8.1.0.0", kMakerSigner);
         m.place_known_folder("F1B32785-6FBA-4FCF-9D55-7B8E7F157091",
                              m.root() / "USERS" / "ANN" / "APPDATA" / "LOCAL");
         return folder;
       },
       "EXE"},
      {"package folder first",
       [](InstallMachine& m) {
         auto folder = m.install_exe("8.1.0.0", kMakerSigner);
         m.install_package(0, "8.1.0.0", PackageOrigin::kStore, "", true, folder);
         return folder;
       },
       "MSIX"},
      {"elsewhere", [](InstallMachine& m) { return m.root() / "dev" / "build"; },
       "UnknownInstallerType"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InstallMachine machine;
    auto run = machine.run_probe(machine.place_probe(c.place(machine)), "kind");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_THAT(run.out, ElementsAre(c.kind));
  }
}

TEST(InstalledProgram, PackageCandidatesOnEveryVolume) {
  InstallMachine machine;
  const fs::path store = machine.package_store();
  const fs::path other_store = machine.root() / "D" / "WindowsApps";
  auto folder = machine.install_package(0, "8.1.0.0", PackageOrigin::kStore, "", true,
                                        store / "Maker.App_8.1.0.0_x64__id");
  auto probe = machine.place_probe(folder);
  // The same package reachable through a second volume, and an offline one.
  machine.place_probe(other_store / "Maker.App_8.1.0.0_x64__id");
  ASSERT_TRUE(platform::add_package_volume({store.string(), false}).has_value());
  ASSERT_TRUE(platform::add_package_volume({other_store.string(), false}).has_value());
  ASSERT_TRUE(platform::add_package_volume({(machine.root() / "E").string(), true}).has_value());
  auto run = machine.run_probe(probe, "msix-candidates");
  // The package folder comes first and is not repeated for its own volume.
  EXPECT_THAT(run.out, ElementsAre(folder.string(),
                                   (other_store / "Maker.App_8.1.0.0_x64__id").string(), "end"));
}

TEST(InstalledProgram, InstallerLines) {
  struct Case {
    const char* name;
    std::function<fs::path(InstallMachine&)> setup;
    const char* command;
    const char* level;
    std::vector<std::string> step2_lines;  // every line but the registry move's
  };
  const Case cases[] = {
      {"EXE",
       [](InstallMachine& m) { return m.install_exe("8.1.0.0", kMakerSigner); },
       "host-startup",
       "info",
       {"INFO Installer=EXE (x64)"}},
      {"EXE, MCP",
       [](InstallMachine& m) { return m.install_exe("8.1.0.0", kMakerSigner); },
       "mcp-startup",
       "info",
       {"INFO Installer=EXE (x64)"}},
      {"managed MSI",
       [](InstallMachine& m) {
         m.set_sz(RegistryHive::kLocalMachine, kPolicy, "ManagedInstall", "1");
         m.set_dword(RegistryHive::kCurrentUser, kPolicy, "updates.autoUpdate", 0);
         return m.install_msi("8.1.0.0", kMakerSigner);
       },
       "host-startup",
       "info",
       {"INFO Installer=MSI (x64), ManagedInstall=true, ManagedUpdate=true"}},
      {"unmanaged MSI",
       [](InstallMachine& m) { return m.install_msi("8.1.0.0", kMakerSigner); },
       "mcp-startup",
       "info",
       {"INFO Installer=MSI (x64), ManagedInstall=false, ManagedUpdate=false"}},
      // Below info the browser host does not read the MSI answers; the MCP
      // server does, so an unreadable policy shows.
      {"MSI below info, browser host",
       [](InstallMachine& m) {
         m.set_value(RegistryHive::kLocalMachine, kPolicy, "ManagedInstall",
                     RegistryValue::dword(1));
         return m.install_msi("8.1.0.0", kMakerSigner);
       },
       "host-startup",
       "warn",
       {}},
      {"MSI below info, MCP server",
       [](InstallMachine& m) {
         m.set_value(RegistryHive::kLocalMachine, kPolicy, "ManagedInstall",
                     RegistryValue::dword(1));
         return m.install_msi("8.1.0.0", kMakerSigner);
       },
       "mcp-startup",
       "warn",
       {"WARN Failed to check MSI deployment status: Os { code: 222, kind: Uncategorized, "
        "message: \"Win32(0x000000DE)\" }"}},
      {"unknown",
       [](InstallMachine& m) { return m.root() / "elsewhere"; },
       "host-startup",
       "info",
       {"ERROR Installer=Unknown (UnknownInstallerType)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InstallMachine machine;
    auto probe = machine.place_probe(c.setup(machine));
    auto run = machine.run_probe(probe, c.command, c.level);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_THAT(run.out, ElementsAre("done"));
    EXPECT_EQ(run.log, c.step2_lines);
    EXPECT_THAT(platform::error_report_exclusion(fs::canonical(probe).string()),
                Optional(std::string("user")));
  }
}

TEST(InstalledProgram, FailedExclusionDoesNotStopTheRegistryMove) {
  InstallMachine machine;
  machine.set_sz(RegistryHive::kCurrentUser, R"(Software\Quorvane)", "Channel", "beta");
  ASSERT_TRUE(platform::set_error_report_exclusion_result(0x80070005).has_value());
  auto run = machine.run_probe(machine.place_probe(machine.install_exe("8.1.0.0", kMakerSigner)),
                               "host-startup", "info");
  EXPECT_THAT(
      run.log,
      ElementsAre(
          "ERROR failed to exclude app from Windows Error Reporting: Error Win32(0x00000005)",
          "INFO Installer=EXE (x64)"));
  EXPECT_FALSE(machine.key_exists(RegistryHive::kCurrentUser, R"(Software\Quorvane)"));
  EXPECT_THAT(
      machine.value(RegistryHive::kCurrentUser, R"(Software\Marrowind Inc.\Quorvane)", "Channel"),
      Optional(RegistryValue::sz("beta")));
}

TEST(InstalledProgram, ProcessMemoryProtection) {
  // Each call first asks whether the machine is in a domain (it is not).
  const std::vector<std::string> domain = {"DEBUG DNS domain not detected",
                                           "DEBUG domain SID not found"};
  auto twice = [&](std::vector<std::string> lines) {
    std::vector<std::string> out;
    for (int i = 0; i < 2; ++i) {
      out.insert(out.end(), domain.begin(), domain.end());
      out.insert(out.end(), lines.begin(), lines.end());
    }
    return out;
  };
  struct Case {
    const char* name;
    std::optional<std::uint32_t> major_version;  // CurrentMajorVersionNumber, none: absent
    std::uint32_t product_type;
    std::vector<std::string> lines;
  };
  std::vector<std::string> protect_then_check = {"DEBUG DNS domain not detected",
                                                 "DEBUG domain SID not found",
                                                 "TRACE checking protection level of core process",
                                                 "TRACE starting protection of core process",
                                                 "TRACE core process protected",
                                                 "TRACE process protection complete",
                                                 "DEBUG DNS domain not detected",
                                                 "DEBUG domain SID not found",
                                                 "TRACE checking protection level of core process",
                                                 "TRACE process protection complete"};
  const Case cases[] = {
      {"professional: protected once, then found protected", 10, 48, protect_then_check},
      {"business edition", 10, 6, twice({"INFO skipping memory access restrictions for Business"})},
      {"enterprise edition", 10, 4,
       twice({"INFO skipping memory access restrictions for Enterprise"})},
      {"edition unknown", std::nullopt, 48, twice({"ERROR Error Win32(0x00000002)"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InstallMachine machine;
    if (c.major_version) {
      machine.set_dword(RegistryHive::kLocalMachine,
                        R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion)",
                        "CurrentMajorVersionNumber", *c.major_version);
    }
    (void)platform::set_product_type(c.product_type);
    auto run = machine.run_probe(machine.place_probe(machine.root() / "host"), "protect");
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.log, c.lines);
  }
}

}  // namespace
}  // namespace qv::startup
