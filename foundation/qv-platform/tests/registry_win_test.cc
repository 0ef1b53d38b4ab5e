// The Win32 back end's registry, run under wine in a key of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "qv/platform/process.h"
#include "qv/platform/registry.h"
#include "qv/testing/matchers.h"
#include "registry_internal.h"

namespace qv::platform {
namespace {

using qv::testing::IsOk;
using qv::testing::IsOkAndHolds;

class RegistryWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = "Software\\QuorvaneTests\\registry-" + std::to_string(current_process_id());
    auto key = reg_create_key(RegistryKey::root(RegistryHive::kCurrentUser), path_);
    ASSERT_THAT(key, IsOk());
    key_.emplace(*key);
  }
  void TearDown() override {
    (void)reg_delete_tree(RegistryKey::root(RegistryHive::kCurrentUser), path_);
  }
  std::string path_;
  std::optional<RegistryKey> key_;
};

TEST_F(RegistryWinTest, ValuesKeepTheirTypeAndBytes) {
  const std::pair<const char*, RegistryValue> values[] = {
      {"Sz", RegistryValue::sz("Quorvane \xC3\xA9")},
      {"Expand", RegistryValue::sz("%ProgramFiles%\\Q", reg_type::kExpandSz)},
      {"Multi", RegistryValue::multi_sz({"a", "bc"})},
      {"Dword", RegistryValue::dword(0x01020304)},
      {"Qword", RegistryValue::qword(0x0102030405060708)},
      {"Binary", RegistryValue::binary({0, 1, 2, 255})},
      {"", RegistryValue::sz("default value")},
  };
  for (const auto& [name, value] : values) {
    SCOPED_TRACE(name);
    ASSERT_THAT(reg_set_value(*key_, name, value), IsOk());
    EXPECT_THAT(reg_query_value(*key_, name), IsOkAndHolds(value));
  }
  auto names = reg_value_names(*key_);
  ASSERT_THAT(names, IsOk());
  EXPECT_EQ(names->size(), std::size(values));

  ASSERT_THAT(reg_delete_value(*key_, "Dword"), IsOk());
  auto gone = reg_query_value(*key_, "Dword");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), WindowsError::from_win32(win32::kFileNotFound));
  EXPECT_FALSE(reg_delete_value(*key_, "Dword"));
}

TEST_F(RegistryWinTest, TreesAreCopiedAndDeleted) {
  ASSERT_THAT(reg_create_key(*key_, "src\\inner\\deep"), IsOk());
  auto inner = reg_open_key(*key_, "src\\inner");
  ASSERT_THAT(inner, IsOk());
  EXPECT_EQ(inner->path(), path_ + "\\src\\inner");
  ASSERT_THAT(reg_set_value(*inner, "v", RegistryValue::dword(5)), IsOk());
  auto dst = reg_create_key(*key_, "dst");
  ASSERT_THAT(dst, IsOk());
  ASSERT_THAT(reg_copy_tree(*key_, "src", *dst), IsOk());
  auto copied = reg_open_key(*dst, "inner");
  ASSERT_THAT(copied, IsOk());
  EXPECT_THAT(reg_query_value(*copied, "v"), IsOkAndHolds(RegistryValue::dword(5)));
  EXPECT_THAT(reg_subkey_names(*copied), IsOkAndHolds(std::vector<std::string>{"deep"}));

  auto subkeys = reg_subkey_names(*key_);
  ASSERT_THAT(subkeys, IsOk());
  std::sort(subkeys->begin(), subkeys->end());
  EXPECT_EQ(*subkeys, (std::vector<std::string>{"dst", "src"}));

  // "" empties the key but keeps it.
  ASSERT_THAT(reg_delete_tree(*key_, ""), IsOk());
  EXPECT_THAT(reg_subkey_names(*key_), IsOkAndHolds(std::vector<std::string>{}));
  EXPECT_THAT(reg_open_key(RegistryKey::root(RegistryHive::kCurrentUser), path_), IsOk());

  auto absent = reg_open_key(*key_, "src");
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error(), WindowsError::from_win32(win32::kFileNotFound));
  auto tree = reg_delete_tree(*key_, "src");
  ASSERT_FALSE(tree);
  EXPECT_EQ(tree.error(), WindowsError::from_win32(win32::kFileNotFound));
}

}  // namespace
}  // namespace qv::platform
