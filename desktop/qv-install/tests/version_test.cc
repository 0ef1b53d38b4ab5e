/*
 * Checks how version texts are parsed, rewritten and ordered. A four-number text is not valid
 * semver, so it is either rewritten with a hyphen before its last number or cut to its first
 * three. The two readings rank differently: 8.10.40-14 is a pre-release and sorts below 8.10.40.
 */
#include "qv/install/version.h"

#include <gtest/gtest.h>

#include <string_view>

namespace qv::install {
namespace {

// An accepted text must print back unchanged. Leading zeros are kept in build metadata but refused
// in the version numbers and in numeric pre-release parts.
TEST(Semver, ParsesStrictTextAndRejectsTheRest) {
  struct Case {
    std::string_view text;
    bool ok;
    std::string_view canonical;
  };
  constexpr Case kCases[] = {
      {"8.10.40", true, "8.10.40"},
      {"8.10.40-14", true, "8.10.40-14"},
      {"1.0.0-rc.1+build.007", true, "1.0.0-rc.1+build.007"},
      {"1.0.0+-x", true, "1.0.0+-x"},
      {"18446744073709551615.0.0", true, "18446744073709551615.0.0"},
      {"18446744073709551616.0.0", false, ""},  // over 64 bits
      {"01.2.3", false, ""},
      {"1.2.3-01", false, ""},  // numeric pre-release with leading zero
      {"1.2", false, ""},
      {"1.2.3.4", false, ""},
      {"1.2.3-", false, ""},
      {"1.2.3-a..b", false, ""},
      {"1.2.3+", false, ""},
      {"1.2.3-a_b", false, ""},
      {"v1.2.3", false, ""},
      {" 1.2.3", false, ""},
      {"1.2.-3", false, ""},
      {"", false, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    auto v = parse_semver(c.text);
    // Fatal on a mismatch, so the dereference below does not run on an empty result.
    ASSERT_EQ(v.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(to_string(*v), c.canonical);
    }
  }
}

TEST(Semver, InstallerAndPackageReadingsOfAFourNumberVersion) {
  struct Case {
    std::string_view text;
    std::string_view normalized;
    std::string_view as_package;  // empty: does not parse
  };
  constexpr Case kCases[] = {
      {"8.10.40.14", "8.10.40-14", "8.10.40"},     {"8.10.40", "8.10.40", "8.10.40"},
      {"8.10.40.14.2", "8.10.40.14-2", "8.10.40"}, {"8.10", "8.10", ""},
      {"8.10.40.014", "8.10.40-014", "8.10.40"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(normalize_version_text(c.text), c.normalized);
    auto p = parse_package_version_text(c.text);
    EXPECT_EQ(p.has_value(), !c.as_package.empty());
    if (p) {
      EXPECT_EQ(to_string(*p), c.as_package);
    }
  }
  // A leading zero in the fourth number is not a valid pre-release number.
  EXPECT_FALSE(parse_semver(normalize_version_text("8.10.40.014")).has_value());
}

// Numeric parts compare by value, even beyond 64 bits, so beta.2 sorts below beta.11. In build
// metadata numbers sort below letters, fewer parts below more, and 1 below 01.
TEST(Semver, PrecedenceWithBuildMetadataAsTieBreak) {
  struct Case {
    std::string_view lower, higher;
  };
  constexpr Case kCases[] = {
      {"8.10.40-14", "8.10.40"},
      {"8.9.99", "8.10.0"},
      {"1.0.0-alpha", "1.0.0-alpha.1"},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta"},
      {"1.0.0-alpha.beta", "1.0.0-beta"},
      {"1.0.0-beta.2", "1.0.0-beta.11"},
      {"1.0.0-beta.11", "1.0.0-rc.1"},
      {"1.0.0-99999999999999999999999", "1.0.0-100000000000000000000000"},
      {"1.0.0", "1.0.0+1"},
      {"1.0.0+2", "1.0.0+10"},
      {"1.0.0+10", "1.0.0+a"},
      {"1.0.0+a", "1.0.0+a.1"},
      {"1.0.0+1", "1.0.0+01"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.lower) + " < " + std::string(c.higher));
    auto lo = parse_semver(c.lower), hi = parse_semver(c.higher);
    ASSERT_TRUE(lo && hi);
    // Swapping the arguments must flip the sign, and a version must equal itself.
    EXPECT_LT(compare_versions(*lo, *hi), 0);
    EXPECT_GT(compare_versions(*hi, *lo), 0);
    EXPECT_EQ(compare_versions(*lo, *lo), 0);
  }
}

}  // namespace
}  // namespace qv::install
