#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "qv/platform/registry.h"
#include "qv/testing/matchers.h"
#include "registry_internal.h"

namespace qv::platform {
namespace {

using ::qv::testing::ErrorIs;
using ::qv::testing::IsOkAndHolds;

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

std::vector<std::uint8_t> utf16le(std::u16string_view s) {
  std::vector<std::uint8_t> out;
  for (char16_t u : s) {
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return out;
}

TEST(RegistryValueData, DwordByTypeAndLength) {
  struct Case {
    const char* name;
    std::uint32_t type;
    std::vector<std::uint8_t> data;
    std::uint32_t value;  // when error == 0
    std::uint32_t error;
  };
  const Case kCases[] = {
      {"little endian", reg_type::kDword, {0x01, 0x00, 0x00, 0x00}, 1, 0},
      {"big endian", reg_type::kDwordBigEndian, {0x00, 0x00, 0x00, 0x01}, 1, 0},
      {"all bits", reg_type::kDword, {0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF, 0},
      {"truncated", reg_type::kDword, {0x01, 0x00, 0x00}, 0, win32::kInvalidData},
      {"too long", reg_type::kDwordBigEndian, {0, 0, 0, 1, 0}, 0, win32::kInvalidData},
      {"empty", reg_type::kDword, {}, 0, win32::kInvalidData},
      {"text", reg_type::kSz, utf16le(u"1"), 0, win32::kBadFileType},
      {"qword", reg_type::kQword, {1, 0, 0, 0, 0, 0, 0, 0}, 0, win32::kBadFileType},
      {"unknown type", 0xFFFFFFFF, {1, 0, 0, 0}, 0, win32::kBadFileType},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.error == 0) {
      EXPECT_THAT(internal::decode_registry_dword(c.type, c.data), IsOkAndHolds(c.value));
    } else {
      EXPECT_THAT(internal::decode_registry_dword(c.type, c.data), ErrorIs(c.error));
    }
  }
}

TEST(RegistryValueData, TextTypesNulsAndInvalidUnits) {
  struct Case {
    const char* name;
    std::uint32_t type;
    std::vector<std::uint8_t> data;
    std::string value;
    std::uint32_t error;
  };
  auto odd = utf16le(u"ab");
  odd.push_back('c');
  const Case kCases[] = {
      {"plain", reg_type::kSz, utf16le(std::u16string(u"S\0", 2)), "S", 0},
      {"multi single string", reg_type::kMultiSz, utf16le(std::u16string(u"S\0\0", 3)), "S", 0},
      {"multi two strings", reg_type::kMultiSz, utf16le(std::u16string(u"a\0b\0\0", 5)), "a\nb", 0},
      {"inner NUL kept in REG_SZ", reg_type::kSz, utf16le(std::u16string(u"a\0b\0", 4)),
       std::string("a\0b", 3), 0},
      {"expand not expanded", reg_type::kExpandSz, utf16le(u"%ProgramFiles%\\x"),
       "%ProgramFiles%\\x", 0},
      {"no terminator", reg_type::kSz, utf16le(u"1"), "1", 0},
      {"odd last byte dropped", reg_type::kSz, odd, "ab", 0},
      {"empty", reg_type::kSz, {}, "", 0},
      {"non-ASCII", reg_type::kSz, utf16le(u"\u00e9\U0001F600"), "\xC3\xA9\xF0\x9F\x98\x80", 0},
      {"lone high surrogate", reg_type::kSz, utf16le(u"a\xD800"), "a\xEF\xBF\xBD", 0},
      {"lone low surrogate", reg_type::kSz, utf16le(u"\xDC00z"), "\xEF\xBF\xBDz", 0},
      {"number", reg_type::kDword, {1, 0, 0, 0}, "", win32::kBadFileType},
      {"binary", reg_type::kBinary, utf16le(u"S"), "", win32::kBadFileType},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.error == 0) {
      EXPECT_THAT(internal::decode_registry_string(c.type, c.data), IsOkAndHolds(c.value));
    } else {
      EXPECT_THAT(internal::decode_registry_string(c.type, c.data), ErrorIs(c.error));
    }
  }
}

}  // namespace
}  // namespace qv::platform
