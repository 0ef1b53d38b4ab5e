#include <unistd.h>

#include <filesystem>
#include <gtest/gtest.h>

#include "qv/install_fixture/install_fixture.h"
#include "qv/log/log.h"
#include "qv/platform/machine.h"
#include "qv/platform/packages.h"
#include "qv/platform/registry.h"
#include "qv/platform/emulation.h"
#include "qv/test_child/child_process.h"
#include "qv/testing/matchers.h"
#include "qv/testing/temp_dir.h"
#include "machine_internal.h"
#include "registry_internal.h"

namespace qv::windows {
namespace {

namespace fs = std::filesystem;
using platform::current_process_package;
using platform::edition_of_product_type;
using platform::find_user_package;
using platform::first_package_by_name_and_publisher;
using platform::msix_package_installed_path;
using platform::msix_package_origin;
using platform::Package;
using platform::package_id_full_name;
using platform::package_id_name;
using platform::package_id_publisher;
using platform::package_id_publisher_id;
using platform::package_id_resource_id;
using platform::package_name_and_publisher;
using platform::package_version_string;
using platform::PackageOrigin;
using platform::process_alternate_image_locations;
using platform::process_package;
using platform::process_package_full_name;
using platform::ProcessHandle;
using platform::SkippedLocation;
using platform::windows_edition;
using platform::WindowsEdition;
using platform::WindowsError;
using ::qv::test_child::ChildProcess;
using ::qv::testing::ErrorIs;
using ::qv::testing::IsOk;
using ::qv::testing::IsOkAndHolds;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class StateServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.path();
    platform::set_state_directory(root_ / "machine");
  }

  platform::InstalledPackage package(std::uint32_t origin = 3) {
    platform::InstalledPackage p;
    p.full_name = "Maker.App_8.1.2.0_x64__pub";
    p.name = "Maker.App";
    p.publisher = "CN=Maker";
    p.publisher_id = "pub";
    p.version = {8, 1, 2, 0};
    p.origin = origin;
    p.installed_path = (root_ / "WindowsApps" / p.full_name).string();
    return p;
  }
  qv::testing::TempDir temp_;
  fs::path root_;
};

TEST_F(StateServicesTest, PackagedProcessAndItsAlternateLocations) {
  auto p = package();
  ASSERT_THAT(platform::install_package(p), IsOk());
  fs::path image = fs::path(p.installed_path) / "app" / "cat";
  fs::create_directories(image.parent_path());
  fs::copy_file("/bin/cat", image);
  fs::path second = root_ / "D" / "WindowsApps" / p.full_name / "app" / "cat";
  fs::create_directories(second.parent_path());
  fs::copy_file("/bin/cat", second);
  fs::path offline = root_ / "E" / "WindowsApps" / p.full_name / "app" / "cat";
  fs::create_directories(offline.parent_path());
  fs::copy_file("/bin/cat", offline);
  ASSERT_THAT(platform::add_package_volume({(root_ / "WindowsApps").string(), false}), IsOk());
  ASSERT_THAT(platform::add_package_volume({(root_ / "E" / "WindowsApps").string(), true}), IsOk());
  ASSERT_THAT(platform::add_package_volume({(root_ / "D" / "WindowsApps/").string(), false}),
              IsOk());
  ASSERT_THAT(platform::add_package_volume({(root_ / "F" / "WindowsApps").string(), false}),
              IsOk());

  auto child = ChildProcess::spawn(image.string(), {});
  ASSERT_TRUE(child);
  auto proc = ProcessHandle::open(child->pid(), platform::kProcessQueryLimitedInformation);
  ASSERT_THAT(proc, IsOk());
  EXPECT_THAT(process_package_full_name(*proc),
              IsOkAndHolds(std::optional<std::string>(p.full_name)));
  auto pkg = process_package(*proc);
  ASSERT_THAT(pkg, IsOk());
  ASSERT_TRUE(pkg->has_value());
  EXPECT_THAT(package_version_string(**pkg), IsOkAndHolds(std::string("8.1.2.0")));
  EXPECT_THAT(msix_package_installed_path(**pkg), IsOkAndHolds(p.installed_path));

  EXPECT_THAT(process_alternate_image_locations(*proc, false),
              IsOkAndHolds(ElementsAre(second.string())));
  EXPECT_THAT(process_alternate_image_locations(*proc, true),
              IsOkAndHolds(ElementsAre(image.string(), second.string())));

  // The test process itself is not packaged.
  EXPECT_THAT(current_process_package(), ErrorIs(WindowsError::from_win32(15700)));
  EXPECT_THAT(process_alternate_image_locations(ProcessHandle::current(), true),
              IsOkAndHolds(IsEmpty()));
}

TEST_F(StateServicesTest, PackageQueries) {
  ASSERT_THAT(platform::install_package(package(3)), IsOk());
  EXPECT_THAT(find_user_package("Other_1.0.0.0_x64__pub"), ErrorIs(WindowsError::from_hresult(0)));
  auto none = first_package_by_name_and_publisher("Other", "CN=Maker");
  ASSERT_THAT(none, IsOk());
  EXPECT_FALSE(none->has_value());
  auto found = first_package_by_name_and_publisher("Maker.App", "CN=Maker");
  ASSERT_THAT(found, IsOk());
  ASSERT_TRUE(found->has_value());
  EXPECT_THAT(package_name_and_publisher(**found),
              IsOkAndHolds(std::make_pair(std::string("Maker.App"), std::string("CN=Maker"))));
  EXPECT_THAT(msix_package_origin(**found), IsOkAndHolds(PackageOrigin::kStore));

  ASSERT_THAT(platform::install_package(package(7)), IsOk());
  auto bad = find_user_package("Maker.App_8.1.2.0_x64__pub");
  ASSERT_THAT(bad, IsOk());
  EXPECT_THAT(msix_package_origin(*bad), ErrorIs(WindowsError::from_win32(1168)));
}

TEST_F(StateServicesTest, UnreadableVolumesAreSkippedAndHandedBack) {
  auto p = package();
  ASSERT_THAT(platform::install_package(p), IsOk());
  fs::path image = fs::path(p.installed_path) / "cat";
  fs::create_directories(image.parent_path());
  fs::copy_file("/bin/cat", image);
  for (const char* drive : {"D", "E", "F"}) {
    fs::path copy = root_ / drive / "WindowsApps" / p.full_name / "cat";
    fs::create_directories(copy.parent_path());
    fs::copy_file("/bin/cat", copy);
  }
  platform::PackageVolume no_state{(root_ / "D" / "WindowsApps").string(), false};
  no_state.offline_error = WindowsError::from_hresult(0x80004005);
  platform::PackageVolume no_path{(root_ / "E" / "WindowsApps").string(), false};
  no_path.store_path_error = WindowsError::from_win32(5);
  ASSERT_THAT(platform::add_package_volume(no_state), IsOk());
  ASSERT_THAT(platform::add_package_volume(no_path), IsOk());
  ASSERT_THAT(platform::add_package_volume({(root_ / "F" / "WindowsApps").string(), false}),
              IsOk());

  auto child = ChildProcess::spawn(image.string(), {});
  ASSERT_TRUE(child);
  auto proc = ProcessHandle::open(child->pid(), platform::kProcessQueryLimitedInformation);
  ASSERT_THAT(proc, IsOk());
  std::vector<SkippedLocation> skipped;
  EXPECT_THAT(
      platform::process_alternate_image_locations(*proc, false, &skipped),
      IsOkAndHolds(ElementsAre((root_ / "F" / "WindowsApps" / p.full_name / "cat").string())));
  EXPECT_THAT(skipped, ElementsAre(SkippedLocation(WindowsError::from_hresult(0x80004005)),
                                   SkippedLocation(WindowsError::from_win32(5))));
}

TEST_F(StateServicesTest, AnUnreadableIdentityFieldReadsAsEmptyAndIsHandedBack) {
  const auto p = package();
  ASSERT_THAT(platform::install_package(p), IsOk());
  using Field = platform::PackageIdField;
  using Read = Result<std::string, WindowsError> (*)(const Package&, std::vector<WindowsError>*);
  struct Case {
    Field field;
    Read read;
    std::string text;
  };
  const Case cases[] = {{Field::kName, package_id_name, p.name},
                        {Field::kPublisher, package_id_publisher, p.publisher},
                        {Field::kResourceId, package_id_resource_id, p.resource_id},
                        {Field::kPublisherId, package_id_publisher_id, p.publisher_id},
                        {Field::kFullName, package_id_full_name, p.full_name}};
  auto found = find_user_package(p.full_name);
  ASSERT_THAT(found, IsOk());
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.field));
    std::vector<WindowsError> unreadable;
    EXPECT_THAT(c.read(*found, &unreadable), IsOkAndHolds(c.text));
    EXPECT_THAT(unreadable, IsEmpty());
    ASSERT_THAT(platform::fail_package_id_read(p.full_name, c.field, 0x80004005), IsOk());
    EXPECT_THAT(c.read(*found, &unreadable), IsOkAndHolds(std::string()));
    EXPECT_THAT(unreadable, ElementsAre(WindowsError::from_hresult(0x80004005)));
    ASSERT_THAT(platform::fail_package_id_read(p.full_name, c.field, 0), IsOk());
  }

  // Inside the pair the failing publisher is empty, not a failure.
  ASSERT_THAT(platform::fail_package_id_read(p.full_name, Field::kPublisher, 0x80070005), IsOk());
  std::vector<WindowsError> unreadable;
  EXPECT_THAT(package_name_and_publisher(*found, &unreadable),
              IsOkAndHolds(std::make_pair(p.name, std::string())));
  EXPECT_THAT(unreadable, ElementsAre(WindowsError::from_win32(5)));
}

TEST_F(StateServicesTest, WindowsEdition) {
  EXPECT_THAT(windows_edition(), ErrorIs(WindowsError::from_win32(2)));
  auto key =
      platform::reg_create_key(platform::RegistryKey::root(platform::RegistryHive::kLocalMachine),
                               R"(SOFTWARE\Microsoft\Windows NT\CurrentVersion)");
  ASSERT_THAT(key, IsOk());
  ASSERT_THAT(
      platform::reg_set_value(*key, "CurrentMajorVersionNumber", platform::RegistryValue::sz("10")),
      IsOk());
  EXPECT_THAT(windows_edition(), ErrorIs(WindowsError::from_win32(222)));
  ASSERT_THAT(platform::reg_set_value(
                  *key, "CurrentMajorVersionNumber",
                  platform::RegistryValue::binary({10, 0, 0}, platform::reg_type::kDword)),
              IsOk());
  EXPECT_THAT(windows_edition(), ErrorIs(WindowsError::from_win32(13)));
  ASSERT_THAT(platform::reg_set_value(*key, "CurrentMajorVersionNumber",
                                      platform::RegistryValue::dword_big_endian(10)),
              IsOk());
  EXPECT_THAT(windows_edition(), IsOkAndHolds(WindowsEdition{WindowsEdition::Kind::kOther, 0}));
  ASSERT_THAT(platform::set_product_type(48), IsOk());
  EXPECT_THAT(windows_edition(),
              IsOkAndHolds(WindowsEdition{WindowsEdition::Kind::kProfessional, 48}));

  struct Case {
    std::uint32_t type;
    const char* text;
  };
  constexpr Case cases[] = {{101, "Home"},    {69, "Professional"}, {165, "Education"},
                            {16, "Business"}, {130, "Enterprise"},  {161, "Workstation"},
                            {0, "Other(0)"},  {7, "Other(7)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(debug_text(edition_of_product_type(c.type)), c.text);
  }
}

TEST_F(StateServicesTest, KnownFolders) {
  ::setenv("XDG_DATA_HOME", "/data/home", 1);
  EXPECT_THAT(platform::known_folder(platform::kFolderLocalAppData), IsOkAndHolds("/data/home"));
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_THAT(platform::known_folder(platform::kFolderLocalAppData),
              IsOkAndHolds(std::string(std::getenv("HOME")) + "/.local/share"));
  EXPECT_THAT(platform::known_folder(platform::kFolderProfile),
              IsOkAndHolds(std::string(std::getenv("HOME"))));
  ASSERT_THAT(platform::place_known_folder(
                  platform::KnownFolderId{"905E63B6-C1BF-494E-B29C-65B732D3D21A"}, root_ / "pf"),
              IsOk());
  EXPECT_THAT(platform::known_folder(platform::kFolderProgramFiles),
              IsOkAndHolds((root_ / "pf").string()));
  EXPECT_FALSE(
      platform::known_folder(platform::KnownFolderId{"00000000-0000-0000-0000-000000000000"}));
}

}  // namespace
}  // namespace qv::windows
