#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <gtest/gtest.h>

#include "machine_internal.h"
#include "qv/platform/machine.h"
#include "qv/platform/registry.h"
#include "qv/platform/emulation.h"
#include "qv/testing/matchers.h"
#include "qv/testing/temp_dir.h"
#include "registry_internal.h"

namespace qv::platform {
namespace {

ino_t file_inode(const std::filesystem::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

using ::qv::testing::ErrorIs;
using ::qv::testing::IsOk;
using ::qv::testing::IsOkAndHolds;
using ::testing::ElementsAre;
using ::testing::Optional;

class StateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.path();
    set_state_directory(root_);
  }
  qv::testing::TempDir temp_;
  std::filesystem::path root_;
  const RegistryKey hklm_ = RegistryKey::root(RegistryHive::kLocalMachine);
  const RegistryKey hkcu_ = RegistryKey::root(RegistryHive::kCurrentUser);
};

TEST_F(StateTest, ValuesKeepTheirTypesAndMatchWithoutCase) {
  auto key = reg_create_key(hklm_, R"(SOFTWARE\Maker\App)");
  ASSERT_THAT(key, IsOk());
  ASSERT_THAT(reg_set_value(*key, "Text", RegistryValue::sz("S\xC3\xA9")), IsOk());
  ASSERT_THAT(reg_set_value(*key, "Number", RegistryValue::dword_big_endian(1)), IsOk());
  ASSERT_THAT(reg_set_value(*key, "Tab\tName", RegistryValue::binary({0, 0x25, 0xFF})), IsOk());

  auto again = reg_open_key(hklm_, R"(software\MAKER\app)");
  ASSERT_THAT(again, IsOk());
  EXPECT_EQ(again->path(), R"(SOFTWARE\Maker\App)");
  EXPECT_THAT(reg_query_value(*again, "text"),
              IsOkAndHolds(RegistryValue{reg_type::kSz, {'S', 0, 0xE9, 0, 0, 0}}));
  EXPECT_THAT(reg_query_value(*again, "NUMBER"),
              IsOkAndHolds(RegistryValue{reg_type::kDwordBigEndian, {0, 0, 0, 1}}));
  EXPECT_THAT(reg_query_value(*again, "Tab\tName"),
              IsOkAndHolds(RegistryValue{reg_type::kBinary, {0, 0x25, 0xFF}}));
  EXPECT_THAT(reg_value_names(*again), IsOkAndHolds(ElementsAre("Number", "Tab\tName", "Text")));

  EXPECT_THAT(reg_query_value(*again, "Missing"), ErrorIs(WindowsError::from_win32(2)));
  EXPECT_THAT(reg_open_key(hklm_, R"(SOFTWARE\Other)"), ErrorIs(WindowsError::from_win32(2)));
  // Hives are separate files.
  EXPECT_THAT(reg_open_key(hkcu_, R"(SOFTWARE\Maker)"), ErrorIs(WindowsError::from_win32(2)));
  EXPECT_TRUE(std::filesystem::exists(root_ / "registry" / "HKEY_LOCAL_MACHINE.hive"));
}

TEST_F(StateTest, ADamagedHiveRecordIsInvalidDataNotACrash) {
  const auto hive = root_ / "registry" / "HKEY_LOCAL_MACHINE.hive";
  const std::string kRecords[] = {
      "K\tSOFTWARE\nV\tSOFTWARE\tName\tnotanumber\t00\n",
      "K\tSOFTWARE\nV\tSOFTWARE\tName\t4294967296\t00\n",  // past 32 bits
      "K\tSOFTWARE\nV\tSOFTWARE\tName\t3\tzz\n",
      "K\tSOFTWARE\nV\tSOFTWARE\tName\t3\t0\n",  // odd length
  };
  for (const std::string& records : kRecords) {
    SCOPED_TRACE(records);
    std::filesystem::create_directories(hive.parent_path());
    { std::ofstream(hive, std::ios::binary) << records; }
    EXPECT_THAT(reg_open_key(hklm_, "SOFTWARE"), ErrorIs(WindowsError::from_win32(13)));
    // A change is refused too, and the file is left as it was.
    EXPECT_THAT(reg_create_key(hklm_, R"(SOFTWARE\New)"), ErrorIs(WindowsError::from_win32(13)));
    std::ifstream in(hive, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), records);
  }
}

TEST_F(StateTest, CopyAndDeleteTrees) {
  auto src = reg_create_key(hkcu_, R"(Software\Legacy\App)");
  ASSERT_THAT(src, IsOk());
  ASSERT_THAT(reg_set_value(*src, "A", RegistryValue::dword(1)), IsOk());
  auto sub = reg_create_key(*src, "Sub");
  ASSERT_THAT(sub, IsOk());
  ASSERT_THAT(reg_set_value(*sub, "B", RegistryValue::dword(2)), IsOk());
  auto dst = reg_create_key(hkcu_, R"(Software\New)");
  ASSERT_THAT(dst, IsOk());
  ASSERT_THAT(reg_set_value(*dst, "Own", RegistryValue::dword(3)), IsOk());
  ASSERT_THAT(reg_set_value(*dst, "A", RegistryValue::dword(9)), IsOk());

  ASSERT_THAT(reg_copy_tree(hkcu_, R"(Software\Legacy\App)", *dst), IsOk());
  EXPECT_THAT(reg_query_value(*dst, "Own"), IsOkAndHolds(RegistryValue::dword(3)));
  EXPECT_THAT(reg_query_value(*dst, "A"), IsOkAndHolds(RegistryValue::dword(1)));
  auto copied_sub = reg_open_key(*dst, "sub");
  ASSERT_THAT(copied_sub, IsOk());
  EXPECT_THAT(reg_query_value(*copied_sub, "B"), IsOkAndHolds(RegistryValue::dword(2)));
  EXPECT_THAT(reg_subkey_names(*dst), IsOkAndHolds(ElementsAre("Sub")));

  EXPECT_THAT(reg_copy_tree(hkcu_, R"(Software\Absent)", *dst),
              ErrorIs(WindowsError::from_win32(2)));

  // Deleting with an empty subkey clears the key but keeps it.
  ASSERT_THAT(reg_delete_tree(*dst, ""), IsOk());
  EXPECT_THAT(reg_open_key(hkcu_, R"(Software\New)"), IsOk());
  EXPECT_THAT(reg_open_key(*dst, "Sub"), ErrorIs(WindowsError::from_win32(2)));
  EXPECT_THAT(reg_query_value(*dst, "Own"), ErrorIs(WindowsError::from_win32(2)));

  ASSERT_THAT(reg_delete_tree(hkcu_, R"(Software\Legacy)"), IsOk());
  EXPECT_THAT(reg_open_key(hkcu_, R"(Software\Legacy\App\Sub)"),
              ErrorIs(WindowsError::from_win32(2)));
  EXPECT_THAT(reg_delete_tree(hkcu_, R"(Software\Legacy)"), ErrorIs(WindowsError::from_win32(2)));
  // A key deleted under an open handle.
  EXPECT_THAT(reg_query_value(*src, "A"), ErrorIs(WindowsError::from_win32(1018)));
}

TEST_F(StateTest, PackagesMsiAndSystemValues) {
  InstalledPackage p;
  p.full_name = "Maker.App_8.1.0.0_x64__pubid";
  p.name = "Maker.App";
  p.publisher = "CN=Maker";
  p.publisher_id = "pubid";
  p.version = {8, 1, 0, 0};
  p.origin = 3;
  p.installed_path = "/opt/WindowsApps/Maker.App_8.1.0.0_x64__pubid/";
  ASSERT_THAT(install_package(p), IsOk());
  EXPECT_THAT(installed_packages(), IsOkAndHolds(ElementsAre(p)));
  EXPECT_THAT(package_of_image("/opt/WindowsApps/Maker.App_8.1.0.0_x64__pubid/app/Q.exe"),
              IsOkAndHolds(Optional(p)));
  EXPECT_THAT(package_of_image("/opt/WindowsApps/Maker.App_8.1.0.0_x64__pubidX/Q.exe"),
              IsOkAndHolds(std::optional<InstalledPackage>()));

  ASSERT_THAT(add_package_volume({"/mnt/d/WindowsApps", true}), IsOk());
  ASSERT_THAT(add_package_volume({"/opt/WindowsApps", false}), IsOk());
  EXPECT_THAT(package_volumes(),
              IsOkAndHolds(ElementsAre(PackageVolume{"/mnt/d/WindowsApps", true},
                                       PackageVolume{"/opt/WindowsApps", false})));

  ASSERT_THAT(msi_register_component("{AAAA}", "{BBBB}"), IsOk());
  EXPECT_THAT(msi_get_product_code("{aaaa}"), IsOkAndHolds(std::string("{BBBB}")));
  EXPECT_THAT(msi_get_product_code("{CCCC}"), ErrorIs(WindowsError::from_win32(1607)));

  EXPECT_THAT(product_type(), IsOkAndHolds(0u));
  ASSERT_THAT(set_product_type(48), IsOk());
  ASSERT_THAT(set_product_type(4), IsOk());
  EXPECT_THAT(product_type(), IsOkAndHolds(4u));
}

// Programs set some facts at every start; an unchanged one leaves the file
// as it was (a write replaces the file, so its inode tells).
TEST_F(StateTest, AFactThatAlreadyHoldsIsNotWrittenAgain) {
  const auto inode = [&] { return file_inode(root_ / "system.tsv"); };
  ASSERT_THAT(set_product_type(4), IsOk());
  const auto written = inode();
  ASSERT_NE(written, 0u);
  ASSERT_THAT(set_product_type(4), IsOk());
  EXPECT_EQ(inode(), written);
  EXPECT_THAT(product_type(), IsOkAndHolds(4u));

  ASSERT_THAT(set_product_type(8), IsOk());
  EXPECT_NE(inode(), written);
  EXPECT_THAT(product_type(), IsOkAndHolds(8u));
}

}  // namespace
}  // namespace qv::platform
