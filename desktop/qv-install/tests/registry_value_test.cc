/*
 * Checks the mapping from a ManagedInstall text to its code: the whole text must upper-case to
 * exactly 1, S or X, and the other texts give 0.
 */
#include "qv/install/internal/registry_value.h"

#include <gtest/gtest.h>

#include <string_view>

namespace qv::install::internal {
namespace {

// Nothing is trimmed, so a blank before 1 or a newline after S gives 0, as does a byte that is not
// valid UTF-8.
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
