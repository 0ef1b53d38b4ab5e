#include "qv/install/discovery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "qv/install_fixture/install_fixture.h"
#include "qv/testing/matchers.h"

namespace qv::install {
namespace {

namespace fs = std::filesystem;
using platform::RegistryHive;
using ::qv::install_fixture::InstallMachine;
using ::qv::install_fixture::kMakerSigner;
using ::qv::install_fixture::LogCapture;
using ::qv::testing::ErrorIs;
using ::qv::testing::IsOkAndHolds;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

auto KindIs(InstallErrorKind kind) { return ::testing::Property(&InstallError::kind, kind); }

// A compact view of a listing: "KIND version managed [package name]".
std::vector<std::string> summary(const std::vector<AppInstallLocation>& list) {
  std::vector<std::string> out;
  for (const auto& r : list) {
    std::string kind = r.kind == InstallKind::kMsix  ? "MSIX"
                       : r.kind == InstallKind::kMsi ? "MSI"
                                                     : "EXE";
    std::string line = kind + " " + to_string(r.version) + (r.managed ? " managed" : " unmanaged");
    if (r.package) line += " " + r.package->publisher.substr(0, 12);
    out.push_back(line);
  }
  return out;
}

TEST(Discovery, CandidateFoldersFromKnownFolders) {
  InstallMachine machine;
  EXPECT_THAT(exe_install_candidates(),
              ElementsAre(machine.local_app_data() / "Quorvane" / "app" / "8"));
  EXPECT_THAT(msi_install_candidates(),
              ElementsAre(machine.program_files() / "Quorvane" / "app" / "8"));
}

TEST(Discovery, CandidateFallbacksWhenKnownFoldersFail) {
  InstallMachine machine;
  machine.break_system_facts();  // known folder look-ups now fail
  ::setenv("ProgramW6432", (machine.root() / "PF64").c_str(), 1);
  {
    LogCapture log;
    auto exe = exe_install_candidates();
    ASSERT_EQ(exe.size(), 1u);
    EXPECT_EQ(exe[0].filename(), "8");
    EXPECT_EQ(exe[0].parent_path().parent_path().parent_path().filename(), "Local");
    EXPECT_THAT(msi_install_candidates(),
                ElementsAre(machine.root() / "PF64" / "Quorvane" / "app" / "8"));
    // (The failed known-folder look-ups log their own errors.)
    EXPECT_THAT(log.lines(),
                Contains("DEBUG %LOCALAPPDATA% not found, profile hive might not be fully loaded"));
  }
  for (const char* unset_or_empty : std::initializer_list<const char*>{"", nullptr}) {
    if (unset_or_empty) {
      ::setenv("ProgramW6432", unset_or_empty, 1);
    } else {
      ::unsetenv("ProgramW6432");
    }
    LogCapture log;
    EXPECT_THAT(msi_install_candidates(), IsEmpty());
    EXPECT_THAT(log.lines(), Contains("DEBUG App install path unavailable"));
  }
}

TEST(Discovery, VerifiedExecutable) {
  struct Case {
    const char* name;
    const char* signer;  // nullptr: unsigned
    enum { kFile, kMissing, kFolder, kDanglingLink, kTampered } shape;
    std::optional<InstallErrorKind> error;
    const char* logged;  // the one error line
  };
  const Case cases[] = {
      {"maker", "Marrowind Inc.", Case::kFile, std::nullopt, nullptr},
      {"short maker name", "Marrowind", Case::kFile, std::nullopt, nullptr},
      {"other publisher", "Someone Else Ltd", Case::kFile, InstallErrorKind::kUntrustedInstall,
       "ERROR InvalidPublisher"},
      {"case differs", "marrowind inc.", Case::kFile, InstallErrorKind::kUntrustedInstall,
       "ERROR InvalidPublisher"},
      {"unsigned", nullptr, Case::kFile, InstallErrorKind::kUntrustedInstall,
       "ERROR WinApi(Error HRESULT(0x800B0100))"},
      {"changed after signing", "Marrowind Inc.", Case::kTampered,
       InstallErrorKind::kUntrustedInstall, "ERROR WinApi(Error HRESULT(0x80096010))"},
      {"missing", "Marrowind Inc.", Case::kMissing, InstallErrorKind::kExecutableNotFound, nullptr},
      {"a folder", "Marrowind Inc.", Case::kFolder, InstallErrorKind::kExecutableNotFound, nullptr},
      {"dangling link", "Marrowind Inc.", Case::kDanglingLink,
       InstallErrorKind::kExecutableNotFound, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InstallMachine machine;
    fs::path folder = machine.root() / "app";
    fs::path exe = folder / "Quorvane.exe";
    switch (c.shape) {
      case Case::kFile:
      case Case::kTampered:
        machine.write_app(folder, "8.10.40.14",
                          c.signer ? std::optional<std::string>(c.signer) : std::nullopt);
        if (c.shape == Case::kTampered) std::ofstream(exe, std::ios::app) << "patched";
        break;
      case Case::kMissing:
        fs::create_directories(folder);
        break;
      case Case::kFolder:
        fs::create_directories(exe);
        break;
      case Case::kDanglingLink:
        fs::create_directories(folder);
        fs::create_symlink(folder / "gone.exe", exe);
        break;
    }
    LogCapture log(log::Level::kDebug);  // the signature check's timers log at trace
    auto verified = verified_app_executable(folder);
    if (c.error) {
      EXPECT_THAT(verified, ErrorIs(KindIs(*c.error)));
    } else {
      EXPECT_THAT(verified, IsOkAndHolds(exe));
    }
    if (c.logged) {
      EXPECT_THAT(log.lines(), ElementsAre(std::string(c.logged)));
    } else {
      EXPECT_THAT(log.lines(), IsEmpty());
    }
  }
}

TEST(Discovery, VerdictOnTheSameUnchangedFileIsTaken) {
  InstallMachine machine;
  fs::path folder = machine.root() / "app";
  fs::path exe = folder / "Quorvane.exe";
  machine.write_app(folder, "8.10.40.14", std::nullopt);  // unsigned: fails when verified
  auto stamp = [&] {
    auto file = platform::File::open_for_reading(exe.string());
    EXPECT_TRUE(file.has_value());
    return *file->stamp();
  };
  const platform::MakerSignedFile known{stamp()};
  // The verdict stands for this very file: no signature is verified, nor
  // read (one that cannot be read is no matter).
  EXPECT_THAT(verified_app_executable(folder, &known), IsOkAndHolds(exe));
  fs::create_directory(folder / "Quorvane.exe.sig");
  EXPECT_THAT(verified_app_executable(folder, &known), IsOkAndHolds(exe));
  EXPECT_THAT(verified_app_executable(folder),
              ErrorIs(KindIs(InstallErrorKind::kUntrustedInstall)));
  // Once the file changed, the verdict no longer names it.
  std::ofstream(exe, std::ios::app) << "patched";
  EXPECT_THAT(verified_app_executable(folder, &known),
              ErrorIs(KindIs(InstallErrorKind::kUntrustedInstall)));
}

TEST(Discovery, InstallLocationsInKindOrder) {
  InstallMachine machine;
  EXPECT_THAT(app_install_locations(), IsOkAndHolds(IsEmpty()));

  machine.install_exe("8.10.40.14", kMakerSigner);
  machine.install_msi("8.11.0.3", kMakerSigner);
  machine.install_package(1, "8.10.40.14", PackageOrigin::kStore);
  machine.install_package(0, "8.12.1.0", PackageOrigin::kLineOfBusiness);
  machine.set_sz(RegistryHive::kLocalMachine, R"(Software\Policies\Marrowind Inc.\Quorvane)",
                 "ManagedInstall", "1");
  auto list = app_install_locations();
  ASSERT_TRUE(list.has_value());
  // Packages in identity order, the fourth version number dropped; MSI and
  // EXE keep it as a pre-release identifier.
  EXPECT_THAT(summary(*list),
              ElementsAre("MSIX 8.12.1 managed CN=Marrowind", "MSIX 8.10.40 unmanaged CN=5C1F3B2A-",
                          "MSI 8.11.0-3 managed", "EXE 8.10.40-14 unmanaged"));
  EXPECT_EQ((*list)[2].location, machine.program_files() / "Quorvane" / "app" / "8");
  EXPECT_EQ((*list)[3].location, machine.local_app_data() / "Quorvane" / "app" / "8");
  EXPECT_EQ((*list)[0].location.filename(), (*list)[0].location.filename());
  EXPECT_FALSE((*list)[2].package.has_value());
}

TEST(Discovery, InstallLocationsFailures) {
  struct Case {
    const char* name;
    std::function<void(InstallMachine&)> setup;
    std::optional<InstallErrorKind> error;
    std::vector<std::string> listed;
    const char* logged;
  };
  const Case cases[] = {
      {"EXE signed by someone else",
       [](InstallMachine& m) {
         m.install_package(0, "8.10.40.14", PackageOrigin::kLineOfBusiness);
         m.install_exe("8.10.40.14", qv::install_fixture::kOtherSigner);
       },
       InstallErrorKind::kUntrustedInstall,
       {},
       "ERROR InvalidPublisher"},
      {"unsigned package is listed",
       [](InstallMachine& m) {
         m.install_package(0, "8.10.40.14", PackageOrigin::kLineOfBusiness, "", false);
       },
       std::nullopt,
       {"MSIX 8.10.40 managed CN=Marrowind"},
       nullptr},
      {"package without a version is left out",
       [](InstallMachine& m) {
         auto folder = m.install_package(0, "8.10.40.14", PackageOrigin::kLineOfBusiness);
         fs::remove(folder / "Quorvane.exe.verinfo");  // no version resource
         m.install_package(1, "8.10.40.14", PackageOrigin::kStore);
       },
       std::nullopt,
       {"MSIX 8.10.40 unmanaged CN=5C1F3B2A-"},
       "ERROR Could not get install location for package: Win32(Error Win32(0x00000714))"},
      {"uninstall key without folder",
       [](InstallMachine& m) {
         m.create_key(RegistryHive::kCurrentUser,
                      R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Quorvane)");
       },
       std::nullopt,
       {},
       nullptr},
      {"folder without uninstall key",
       [](InstallMachine& m) {
         m.write_app(m.local_app_data() / "Quorvane" / "app" / "8", "8.1.0.0",
                     std::string(kMakerSigner));
       },
       std::nullopt,
       {},
       nullptr},
      {"MSI product without folder",
       [](InstallMachine& m) { m.register_msi_component(kMsiComponentCode); },
       std::nullopt,
       {},
       nullptr},
      {"EXE folder without executable",
       [](InstallMachine& m) {
         m.install_exe("8.10.40.14", kMakerSigner);
         fs::remove(m.local_app_data() / "Quorvane" / "app" / "8" / "Quorvane.exe");
       },
       InstallErrorKind::kExecutableNotFound,
       {},
       nullptr},
      {"package store unreadable",
       [](InstallMachine& m) {
         m.install_exe("8.10.40.14", kMakerSigner);
         m.break_state_file("packages.tsv");
       },
       InstallErrorKind::kWin32,
       {},
       nullptr},
      {"installer store unreadable: no MSI installation",
       [](InstallMachine& m) {
         m.install_msi("8.10.40.14", kMakerSigner);
         m.break_state_file("msi.tsv");
       },
       std::nullopt,
       {},
       nullptr},
      {"EXE without version resource",
       [](InstallMachine& m) { m.install_exe("", kMakerSigner); },
       InstallErrorKind::kWin32,
       {},
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InstallMachine machine;
    c.setup(machine);
    LogCapture log(log::Level::kDebug);
    auto list = app_install_locations();
    if (c.error) {
      EXPECT_THAT(list, ErrorIs(KindIs(*c.error)));
    } else {
      ASSERT_TRUE(list.has_value()) << debug_text(list.error());
      EXPECT_EQ(summary(*list), c.listed);
    }
    if (c.logged) {
      EXPECT_THAT(log.lines(), Contains(std::string(c.logged)));
    }
  }
}

TEST(Discovery, LegacyInstallationsAndVersionComparison) {
  struct Case {
    const char* uninstall_version;
    bool legacy;
  };
  constexpr Case kCases[] = {{"7.9.1", true}, {"8.0.0", false}, {"", false}, {"17.0", false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.uninstall_version);
    InstallMachine machine;
    machine.set_sz(RegistryHive::kCurrentUser,
                   R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Quorvane)", "Version",
                   c.uninstall_version);
    EXPECT_EQ(make_exe_installation(exe_install_candidates())->has_legacy_installation(), c.legacy);
  }
  InstallMachine machine;
  auto msi = make_msi_installation(msi_install_candidates());
  EXPECT_FALSE(msi->has_legacy_installation());
  machine.register_msi_component(kLegacyMsiComponentCode);
  EXPECT_TRUE(msi->has_legacy_installation());
  EXPECT_FALSE(msi->is_installed());

  machine.install_exe("8.10.40.14", kMakerSigner);
  auto exe = make_exe_installation(exe_install_candidates());
  AppInstallLocation record;
  record.version = *parse_semver("8.10.40");
  EXPECT_THAT(exe->is_older_than(record), IsOkAndHolds(true));
  record.version = *parse_semver("8.10.40-13");
  EXPECT_THAT(exe->is_older_than(record), IsOkAndHolds(false));
  EXPECT_THAT(exe->package_origin(), IsOkAndHolds(PackageOrigin::kDeveloperSigned));
}

TEST(Discovery, TestProgramBelongsToNoInstallation) {
  InstallMachine machine;
  machine.install_exe("8.10.40.14", kMakerSigner);
  EXPECT_THAT(installer_kind(), ErrorIs(KindIs(InstallErrorKind::kUnknownInstallerType)));
}

}  // namespace
}  // namespace qv::install
