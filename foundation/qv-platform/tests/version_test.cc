#include "version_resource.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qv/platform/emulation.h"
#include "qv/testing/matchers.h"
#include "qv/testing/temp_dir.h"

namespace qv::platform {
namespace {

using ::qv::testing::ErrorIs;
using ::qv::testing::IsOkAndHolds;
using ::testing::ElementsAre;

constexpr std::uint16_t kUnicode = 0x04B0;

TEST(VersionTest, TranslationsAndFallbacks) {
  struct Case {
    const char* what;
    VersionBlock block;
    std::optional<std::string> product_name;
  };
  const Case cases[] = {
      {"first translation",
       {std::nullopt,
        std::vector<Translation>{{0x0409, kUnicode}},
        {{"040904b0\\ProductName", "Quorvane"}}},
       "Quorvane"},
      {"fallback to English",
       {std::nullopt,
        std::vector<Translation>{{0x0407, kUnicode}},
        {{"040904b0\\ProductName", "Browser"}}},
       "Browser"},
      {"neutral language first",
       {std::nullopt,
        std::vector<Translation>{{0x0407, kUnicode}},
        {{"000004b0\\ProductName", "Neutral"}, {"040904b0\\ProductName", "English"}}},
       "Neutral"},
      {"empty translation table",
       {std::nullopt, std::vector<Translation>{}, {{"040904b0\\ProductName", "X"}}},
       std::nullopt},
      {"no language has it",
       {std::nullopt,
        std::vector<Translation>{{0x0409, kUnicode}},
        {{"040904b0\\FileDescription", "D"}}},
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THAT(version_string(c.block, VersionField::kProductName), IsOkAndHolds(c.product_name));
  }
  EXPECT_THAT(version_string(VersionBlock{}, VersionField::kProductName),
              ErrorIs(WindowsError::from_win32(1813)));
}

TEST(VersionTest, EachQueryThatFoundNothingIsHandedBack) {
  // 0x0407 misses, the neutral language has it.
  const VersionBlock block{std::nullopt,
                           std::vector<Translation>{{0x0407, kUnicode}},
                           {{"000004b0\\ProductName", "Neutral"}}};
  std::vector<WindowsError> misses;
  EXPECT_THAT(version_string(block, VersionField::kProductName, &misses),
              IsOkAndHolds(std::optional<std::string>("Neutral")));
  EXPECT_THAT(misses, ElementsAre(WindowsError::from_win32(1813)));
  misses.clear();
  EXPECT_THAT(version_string(block, VersionField::kFileDescription, &misses),
              IsOkAndHolds(std::optional<std::string>()));
  EXPECT_FALSE(misses.empty());
}

TEST(VersionTest, FixedVersionsAndFiles) {
  VersionBlock b;
  b.fixed = platform::FixedFileInfo{1u << 16 | 2, 3u << 16 | 4, 8u << 16 | 10, 40u << 16 | 14};
  b.translations = std::vector<Translation>{{0x0409, kUnicode}};
  b.strings["040904b0\\FileDescription"] = "Quorvane Browser Support";
  EXPECT_THAT(fixed_version_string(b, VersionField::kFileVersion),
              IsOkAndHolds(std::string("1.2.3.4")));
  EXPECT_THAT(fixed_version_string(b, VersionField::kProductName),
              IsOkAndHolds(std::string("1.2.3.4")));
  EXPECT_THAT(fixed_version_string(b, VersionField::kProductVersion),
              IsOkAndHolds(std::string("8.10.40.14")));
  EXPECT_THAT(fixed_version_string(VersionBlock{}, VersionField::kFileVersion),
              ErrorIs(WindowsError::from_win32(1813)));

  qv::testing::TempDir temp;
  std::string exe = (temp.path() / "app").string();
  std::ofstream(exe) << "x";
  // A file without resources: the system says so rather than "no version
  // resource" (1813).
  EXPECT_THAT(file_version_text(exe, VersionField::kProductName),
              ErrorIs(WindowsError::from_win32(1812)));
  EXPECT_THAT(file_fixed_version_string(exe, VersionField::kFileVersion),
              ErrorIs(WindowsError::from_win32(1812)));
  ASSERT_TRUE(platform::write_file_version_info(exe, b).has_value());
  EXPECT_THAT(platform::read_file_version_info(exe), IsOkAndHolds(b));
  EXPECT_THAT(file_fixed_version_string(exe, VersionField::kFileVersion),
              IsOkAndHolds(std::string("1.2.3.4")));
  EXPECT_THAT(file_fixed_version_string(exe, VersionField::kProductVersion),
              IsOkAndHolds(std::string("8.10.40.14")));
  EXPECT_THAT(file_version_text(exe, VersionField::kFileDescription),
              IsOkAndHolds(std::optional<std::string>("Quorvane Browser Support")));
  EXPECT_THAT(file_version_text("bad\xFF", VersionField::kProductName),
              ErrorIs(WindowsError::from_win32(87)));
}

}  // namespace
}  // namespace qv::platform
