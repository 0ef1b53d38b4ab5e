#include "qv/item_conversion/field_rules.h"
#include "qv/testing/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace qv::item_conversion {
namespace {

TEST(ObjectId, FormIs26LowerCaseLettersOrDigits) {
  const std::string ok = "abcdefghijklmnopqrstuvwxyz";
  EXPECT_TRUE(is_valid_object_id(ok));
  EXPECT_TRUE(is_valid_object_id("0123456789abcdefghij012345"));
  EXPECT_FALSE(is_valid_object_id("abcdefghijklmnopqrstuvwxyZ"));
  EXPECT_FALSE(is_valid_object_id(ok.substr(1)));
  EXPECT_FALSE(is_valid_object_id(ok + "a"));
  EXPECT_FALSE(is_valid_object_id("abcdefghijklmnopqrstuvwxy-"));
  EXPECT_FALSE(is_valid_object_id("abcdefghijklmnopqrstuvwx\xC3\xA9"));
  EXPECT_EQ(parse_object_id(ok)->view(), ok);
  EXPECT_EQ(parse_object_id("x").error(), "the provided ID is not in a valid format");
}

constexpr std::int64_t kDay = 86'400;
constexpr std::int64_t kNoon = 12 * 3600 + 60;

TEST(DateValue, RulesInOrder) {
  EXPECT_EQ(*parse_date_value(""), std::nullopt);
  EXPECT_EQ(*parse_date_value("1970-01-01"), kNoon);
  EXPECT_EQ(*parse_date_value("2024-02-29"), 19'782 * kDay + kNoon);
  EXPECT_EQ(*parse_date_value("1969-12-31"), -kDay + kNoon);
  EXPECT_EQ(*parse_date_value("2024-02-+5"), *parse_date_value("2024-02-05"));
  EXPECT_EQ(*parse_date_value("2024-+1-+1"), *parse_date_value("2024-01-01"));
  const struct {
    const char* text;
    const char* message;
  } refused[] = {
      {"2023-02-29", "invalid day"},
      {"2024-04-31", "invalid day"},
      {"2024-01-00", "invalid day"},
      {"2024-13-01", "invalid month"},
      {"2024-00-01", "invalid month"},
      {"0999-01-01", "invalid year: must be between 1000 and 2999, inclusive"},
      {"3000-01-01", "invalid year: must be between 1000 and 2999, inclusive"},
      {"2024-1-01", "invalid date format. must be YYYY-MM-DD"},
      {"24-01-15", "invalid date format. must be YYYY-MM-DD"},
      {"+2024-01-15", "invalid date format. must be YYYY-MM-DD"},
      {"2024-01-15-1", "invalid date format. must be YYYY-MM-DD"},
      {"2024/01/15", "invalid date format. must be YYYY-MM-DD"},
      {"2024-01-5x", "invalid day: InvalidDigit"},
      {"2024-x1-5x", "invalid day: InvalidDigit"},  // the day is checked first
      {"2024-x1-15", "invalid month: InvalidDigit"},
      {"20a4-01-15", "invalid year: InvalidDigit"},
  };
  for (const auto& c : refused) {
    auto r = parse_date_value(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.message) << c.text;
  }
}

TEST(MonthYearValue, RulesInOrder) {
  EXPECT_EQ(*parse_month_year_value(""), std::nullopt);
  EXPECT_EQ(parse_month_year_value("03/2025")->value().value, 202503u);
  EXPECT_EQ(parse_month_year_value("03/0025")->value().value, 202503u);
  EXPECT_EQ(parse_month_year_value("+3/+025")->value().value, 202503u);
  EXPECT_EQ(parse_month_year_value("12/1000")->value().value, 100012u);
  const struct {
    const char* text;
    const char* message;
  } refused[] = {
      {"13/2025", " error parsing month-year field: OutOfRangeError"},
      {"00/2025", " error parsing month-year field: OutOfRangeError"},
      {"03/3000", " error parsing month-year field: OutOfRangeError"},
      {"03/0999", " error parsing month-year field: OutOfRangeError"},
      {"03/-025", " error parsing month-year field: OutOfRangeError"},
      {"3/2025", "invalid month-year format. must be MM/YYYY"},
      {"03/25", "invalid month-year format. must be MM/YYYY"},
      {"03-2025", "invalid month-year format. must be MM/YYYY"},
      {"x3/2025", "invalid month: InvalidDigit"},
      {"03/20x5", "invalid year: InvalidDigit"},
      {"03/+-25", "invalid year: InvalidDigit"},
  };
  for (const auto& c : refused) {
    auto r = parse_month_year_value(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), c.message) << c.text;
  }
}

TEST(AddressValue, OnlyFromAddressDetails) {
  const std::string refused =
      "Address fields are constructed from the Address field's details. Provide valid "
      "AddressFieldDetails";
  sdk::AddressFieldDetails a{"1 Main St", "Springfield", "us", "12345", "IL"};
  auto r = address_from_field_details(false, sdk::ItemFieldDetails(std::optional(a)));
  ASSERT_TRUE(r && *r);
  EXPECT_EQ(**r, (model_item::AddressValue{"1 Main St", "Springfield", "us", "12345", "IL"}));

  EXPECT_EQ(*address_from_field_details(true, std::nullopt), std::nullopt);
  EXPECT_EQ(*address_from_field_details(
                true, sdk::ItemFieldDetails(std::optional<sdk::AddressFieldDetails>())),
            std::nullopt);
  EXPECT_EQ(address_from_field_details(false, std::nullopt).error(), refused);
  EXPECT_EQ(address_from_field_details(
                false, sdk::ItemFieldDetails(std::optional<sdk::AddressFieldDetails>()))
                .error(),
            refused);
  EXPECT_EQ(address_from_field_details(true, sdk::ItemFieldDetails(sdk::OtpFieldDetails{})).error(),
            refused);
  EXPECT_EQ(address_from_field_details(
                true, sdk::ItemFieldDetails(std::optional<sdk::SshKeyAttributes>()))
                .error(),
            refused);
}

TEST(UniqueItemIds, FirstRepeatIsNamed) {
  auto s = [](const char* t) { return SharedString::copy_of(t); };
  EXPECT_TRUE(check_unique_item_ids({}));
  EXPECT_TRUE(check_unique_item_ids({s("x"), s("y")}));
  auto r = check_unique_item_ids({s("x"), s("y"), s("y"), s("x")});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), sdk::SdkErrorKind::kInvalidConfiguration);
  EXPECT_EQ(
      r.error().message(),
      "invalid user input: encountered the following errors: a duplicate item ID was provided: y");
}

std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[512];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  if (p) pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(SshKeyAttributes, FromKeysOfTheRealTool) {
  if (std::system("command -v ssh-keygen >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "ssh-keygen is not installed";
  const qv::testing::TempDir dir;
  const std::string d = dir.path().string();
  struct Case {
    const char* name;
    const char* args;
    model_item::SshKeyType type;
  } cases[] = {
      {"ed", "-t ed25519", model_item::SshKeyType::ed25519()},
      {"rsa_pkcs1", "-t rsa -b 2048 -m PEM", model_item::SshKeyType::rsa(2048)},
      {"rsa_pkcs8", "-t rsa -b 1024 -m PKCS8", model_item::SshKeyType::rsa(1024)},
  };
  for (const Case& c : cases) {
    const std::string file = d + "/" + c.name;
    ASSERT_EQ(std::system(("ssh-keygen -q " + std::string(c.args) + " -N '' -C '' -f " + file +
                           " >/dev/null 2>&1")
                              .c_str()),
              0);
    const std::string pem = slurp(file);
    auto r = ssh_key_attributes_from_text(pem);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->private_key.view(), pem);
    EXPECT_EQ(r->public_key, run("cut -d' ' -f1,2 " + file + ".pub"));
    EXPECT_EQ(r->fingerprint, run("ssh-keygen -l -E sha256 -f " + file + ".pub | cut -d' ' -f2"));
    EXPECT_EQ(r->key_type, c.type) << c.name;
  }

  auto bad = ssh_key_attributes_from_text("not a key");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind(), sdk::SdkErrorKind::kParsingPrivateKey);
  EXPECT_EQ(bad.error().message(), "error parsing private key");
}

}  // namespace
}  // namespace qv::item_conversion
