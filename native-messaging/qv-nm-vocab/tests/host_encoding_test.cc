#include "qv/nm/host_encoding.h"
#include "qv/encoding/encoding.h"

#include <gtest/gtest.h>

namespace qv::nm {
namespace {

TEST(HostEncodingTest, Base32Uuid) {
  struct Case {
    const char* text;
    bool ok;
    const char* error = "InvalidEncoding";
  };
  constexpr Case cases[] = {
      {"aaaaaaaaaaaaaaaaaaaaaaaaaa", false, "CannotBeZero"},  // 16 zero bytes
      {"AAAAAAAAAAAAAAAAAAAAAAAA", false, "CannotBeZero"},    // 15 zero bytes
      {"AAAAAAAAAAAAAAAAAAAAAAAE", true},                     // one bit set at the end
      {"JBSWY3DPEHPK3PXPJBSWY3DP", true},                     // 24 characters
      {"jbswy3dpehpk3pxpjbswy3dp", true},                     // lower case
      {"JBSWY3DPEHPK3PXPJBSWY3D", false},                     // 23 characters
      {"JBSWY3DPEHPK3PXPJBSWY3DP1", false},                   // '1' is not in the alphabet
      {"JBSWY3DPEHPK3PXPJBSWY3DP=", false},                   // no padding
      {"JBSWY3DP-EHPK3PXPJBSWY3DP", false},                   // no separators
      {"JBSWY3DPEHPK3PXPJBSWY3DPA", false},                   // length 25 has no unpadded form
      {"JBSWY3DPEHPK3PXPJBSWY3DPEA", true},                   // 26 characters
      {"JBSWY3DPEHPK3PXPJBSWY3DPEB", false},                  // non-zero trailing bits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = parse_base32_uuid(c.text);
    ASSERT_EQ(r.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*r, c.text);
    } else {
      EXPECT_EQ(debug_name(r.error()), c.error);
    }
  }
}

TEST(HostEncodingTest, HostBase64UrlHasOneSpellingPerBytes) {
  struct Case {
    const char* text;
    bool ok;
    encoding::Bytes bytes;
  };
  const Case cases[] = {
      {"AQID", true, {1, 2, 3}}, {"AQI", true, {1, 2}}, {"AQI==", true, {1, 2}},
      {"AQ", true, {1}},         {"", true, {}},        {"AR", false, {}},
      {"A", false, {}},          {"AQ+/", false, {}},   {"A=QI", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = host_base64url_decode(c.text);
    ASSERT_EQ(r.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*r, c.bytes);
    }
  }
}

}  // namespace
}  // namespace qv::nm
