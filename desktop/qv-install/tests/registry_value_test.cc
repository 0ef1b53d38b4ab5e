#include "qv/install/internal/registry_value.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "qv/testing/matchers.h"

namespace qv::install::internal {
namespace {

using ::qv::testing::ErrorIs;
using ::qv::testing::IsOkAndHolds;

std::vector<std::uint8_t> utf16le(std::u16string_view s) {
  std::vector<std::uint8_t> out;
  for (char16_t u : s) {
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return out;
}

TEST(RegistryValue, DwordByTypeAndLength) {
  struct Case {
    const char* name;
    std::uint32_t type;
    std::vector<std::uint8_t> data;
    std::uint32_t value;  // when error == 0
    std::uint32_t error;
  };
  const Case kCases[] = {
      {"little endian", kRegDword, {0x01, 0x00, 0x00, 0x00}, 1, 0},
      {"big endian", kRegDwordBigEndian, {0x00, 0x00, 0x00, 0x01}, 1, 0},
      {"all bits", kRegDword, {0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF, 0},
      {"truncated", kRegDword, {0x01, 0x00, 0x00}, 0, kErrorInvalidData},
      {"too long", kRegDwordBigEndian, {0, 0, 0, 1, 0}, 0, kErrorInvalidData},
      {"empty", kRegDword, {}, 0, kErrorInvalidData},
      {"text", kRegSz, utf16le(u"1"), 0, kErrorBadFileType},
      {"qword", kRegQword, {1, 0, 0, 0, 0, 0, 0, 0}, 0, kErrorBadFileType},
      {"unknown type", 0xFFFFFFFF, {1, 0, 0, 0}, 0, kErrorBadFileType},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.error == 0) {
      EXPECT_THAT(decode_registry_dword(c.type, c.data), IsOkAndHolds(c.value));
    } else {
      EXPECT_THAT(decode_registry_dword(c.type, c.data), ErrorIs(c.error));
    }
  }
}

TEST(RegistryValue, TextTypesNulsAndInvalidUnits) {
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
      {"plain", kRegSz, utf16le(std::u16string(u"S\0", 2)), "S", 0},
      {"multi single string", kRegMultiSz, utf16le(std::u16string(u"S\0\0", 3)), "S", 0},
      {"multi two strings", kRegMultiSz, utf16le(std::u16string(u"a\0b\0\0", 5)), "a\nb", 0},
      {"inner NUL kept in REG_SZ", kRegSz, utf16le(std::u16string(u"a\0b\0", 4)),
       std::string("a\0b", 3), 0},
      {"expand not expanded", kRegExpandSz, utf16le(u"%ProgramFiles%\\x"), "%ProgramFiles%\\x", 0},
      {"no terminator", kRegSz, utf16le(u"1"), "1", 0},
      {"odd last byte dropped", kRegSz, odd, "ab", 0},
      {"empty", kRegSz, {}, "", 0},
      {"non-ASCII", kRegSz, utf16le(u"\u00e9\U0001F600"), "\xC3\xA9\xF0\x9F\x98\x80", 0},
      {"lone high surrogate", kRegSz, utf16le(u"a\xD800"), "a\xEF\xBF\xBD", 0},
      {"lone low surrogate", kRegSz, utf16le(u"\xDC00z"), "\xEF\xBF\xBDz", 0},
      {"number", kRegDword, {1, 0, 0, 0}, "", kErrorBadFileType},
      {"binary", kRegBinary, utf16le(u"S"), "", kErrorBadFileType},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.error == 0) {
      EXPECT_THAT(decode_registry_string(c.type, c.data), IsOkAndHolds(c.value));
    } else {
      EXPECT_THAT(decode_registry_string(c.type, c.data), ErrorIs(c.error));
    }
  }
}

TEST(RegistryValue, ManagedInstallCodeAfterUnicodeUpperCasing) {
  struct Case {
    std::string_view text;
    int code;
  };
  constexpr Case kCases[] = {
      {"1", kManagedMsi},
      {"S", kManagedStore},
      {"s", kManagedStore},
      {"X", kManagedSideloaded},
      {"x", kManagedSideloaded},
      {"\xC5\xBF", kManagedStore},  // long s upper-cases to S
      {"\xC3\x9F", 0},              // sharp s upper-cases to two letters
      {"11", 0},
      {"Yes", 0},
      {"", 0},
      {" 1", 0},
      {"S\n", 0},
      {"2", 0},
      {"\xFF", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(managed_install_code(c.text), c.code);
  }
}

}  // namespace
}  // namespace qv::install::internal
