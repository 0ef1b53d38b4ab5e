#include <gtest/gtest.h>

#include "qv/platform/registry.h"
#include "registry_internal.h"

namespace qv::platform {
namespace {

TEST(RegistryPath, SubkeyPartsJoinedWithOneBackslash) {
  struct Case {
    std::string_view parent;
    std::string_view subkey;
    std::string_view joined;
  };
  const Case kCases[] = {
      {"", "", ""},
      {"Software", "", "Software"},
      {"", "Software", "Software"},
      {"Software", "Vendor\\App", "Software\\Vendor\\App"},
      {"Software", "\\\\Vendor\\\\App\\", "Software\\Vendor\\App"},
      {"", "\\Vendor\\", "Vendor"},
      {"Software", "\\\\\\", "Software"},
      {"Software", "a b\\c.d", "Software\\a b\\c.d"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.parent) + " + " + std::string(c.subkey));
    EXPECT_EQ(internal::join_registry_path(c.parent, c.subkey), c.joined);
  }
}

// Text values are stored as the system stores them: UTF-16LE with a NUL,
// every invalid byte as U+FFFD.
TEST(RegistryValueText, StoredAsUtf16WithInvalidBytesReplaced) {
  struct Case {
    std::string_view utf8;
    std::vector<std::uint8_t> data;
  };
  const Case kCases[] = {
      {"", {0, 0}},
      {"A\xC3\xA9", {'A', 0, 0xE9, 0, 0, 0}},
      {"\xF0\x9F\x98\x80", {0x3D, 0xD8, 0x00, 0xDE, 0, 0}},
      {"\xC3\x28", {0xFD, 0xFF, '(', 0, 0, 0}},
      {"\xC0\xAF", {0xFD, 0xFF, 0xFD, 0xFF, 0, 0}},
      {"\xED\xA0\x80", {0xFD, 0xFF, 0xFD, 0xFF, 0xFD, 0xFF, 0, 0}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.utf8));
    const RegistryValue v = RegistryValue::sz(c.utf8);
    EXPECT_EQ(v.type, reg_type::kSz);
    EXPECT_EQ(v.data, c.data);
  }
  EXPECT_EQ(RegistryValue::multi_sz({"a", "\xC3\x28"}).data,
            (std::vector<std::uint8_t>{'a', 0, 0, 0, 0xFD, 0xFF, '(', 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace qv::platform
