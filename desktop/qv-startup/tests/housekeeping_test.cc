#include "qv/startup/housekeeping.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qv/install/packages.h"
#include "qv/platform/registry.h"
#include "qv/install_fixture/install_fixture.h"

namespace qv::startup {
namespace {

using install::PackageOrigin;
using platform::RegistryHive;
using platform::RegistryValue;
using ::testing::ElementsAre;
using ::testing::Optional;

constexpr auto kHkcu = RegistryHive::kCurrentUser;
constexpr const char* kLegacy = R"(Software\Quorvane)";
constexpr const char* kCurrent = R"(Software\Marrowind Inc.\Quorvane)";

TEST(Housekeeping, UnknownInstallationAndNoLegacyTree) {
  qv::install_fixture::InstallMachine machine;  // the test program runs from no install folder
  qv::install_fixture::LogCapture log;
  run_startup(kBrowserHostStartup, std::nullopt);
  // Nothing from the registry move.
  EXPECT_THAT(log.lines(), ElementsAre("ERROR Installer=Unknown (UnknownInstallerType)"));
  EXPECT_FALSE(machine.key_exists(kHkcu, kCurrent));
}

TEST(Housekeeping, LegacyTreeMovesOverTheCurrentOne) {
  qv::install_fixture::InstallMachine machine;
  machine.set_sz(kHkcu, kLegacy, "Channel", "beta");
  machine.set_dword(kHkcu, std::string(kLegacy) + R"(\Sub\Deeper)", "N", 7);
  machine.set_sz(kHkcu, kCurrent, "Channel", "stable");
  machine.set_sz(kHkcu, kCurrent, "Own", "kept");
  qv::install_fixture::LogCapture log;
  run_startup(kBrowserHostStartup, std::nullopt);

  EXPECT_FALSE(machine.key_exists(kHkcu, kLegacy));
  EXPECT_THAT(machine.value(kHkcu, kCurrent, "Channel"), Optional(RegistryValue::sz("beta")));
  EXPECT_THAT(machine.value(kHkcu, kCurrent, "Own"), Optional(RegistryValue::sz("kept")));
  EXPECT_THAT(machine.value(kHkcu, std::string(kCurrent) + R"(\Sub\Deeper)", "N"),
              Optional(RegistryValue::dword(7)));
  EXPECT_THAT(log.lines(), ElementsAre("ERROR Installer=Unknown (UnknownInstallerType)"));

  // The next start finds nothing to move.
  run_startup(kBrowserHostStartup, std::nullopt);
  EXPECT_THAT(machine.value(kHkcu, kCurrent, "Channel"), Optional(RegistryValue::sz("beta")));
}

TEST(Housekeeping, RefusesToMoveATreeWithoutSubKey) {
  struct Case {
    const char* from;
    const char* to;
  };
  constexpr Case kCases[] = {{"", kCurrent}, {R"(\\)", kCurrent}, {kLegacy, R"(\)"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    qv::install_fixture::InstallMachine machine;
    machine.set_sz(kHkcu, R"(Software\Other)", "Keep", "me");
    machine.set_sz(kHkcu, kLegacy, "Channel", "beta");
    qv::install_fixture::LogCapture log;
    move_legacy_registry_tree(c.from, c.to);
    EXPECT_THAT(log.lines(),
                ElementsAre("ERROR refusing to move a registry tree without a sub-key"));
    EXPECT_THAT(machine.value(kHkcu, R"(Software\Other)", "Keep"),
                Optional(RegistryValue::sz("me")));
    EXPECT_TRUE(machine.key_exists(kHkcu, kLegacy));
  }
}

TEST(Housekeeping, PackagedInstallerLine) {
  struct Case {
    const char* name;
    std::uint32_t origin;
    bool app_installer;
    log::Level level;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"store",
       3,
       false,
       log::Level::kInfo,
       {"INFO Installer=MSIX (x64), Origin=STORE, Deployment=false"}},
      {"line of business via App Installer",
       6,
       true,
       log::Level::kInfo,
       {"INFO Installer=AppInstaller (x64), Origin=LOB, Deployment=true"}},
      {"origin unreadable",
       9,
       false,
       log::Level::kInfo,
       {"ERROR Win32(Error Win32(0x00000490))",
        "WARN Failed to check MSIX origin status: Error Win32(0x00000490)",
        "INFO Installer=MSIX (x64), Origin=Undetermined, Deployment=false"}},
      // Below info nothing of the line is read, so the unreadable origin stays silent.
      {"origin unreadable, warn level", 9, false, log::Level::kWarn, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qv::install_fixture::InstallMachine machine;
    auto p = machine.install_running_package(static_cast<PackageOrigin>(c.origin));
    if (c.app_installer) machine.mark_app_installer(p);
    qv::install_fixture::LogCapture log(c.level);
    run_startup(kBrowserHostStartup, std::nullopt);
    EXPECT_EQ(log.lines(), c.lines);
  }
}

}  // namespace
}  // namespace qv::startup
