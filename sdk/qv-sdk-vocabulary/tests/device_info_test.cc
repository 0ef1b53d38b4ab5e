#include "qv/sdk/device_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::sdk {
namespace {

ClientConfigAuth config() {
  ClientConfigAuth c;
  c.programming_language = "Go";
  c.sdk_version = "0.3.1";
  c.integration_name = "deploy-bot";
  c.integration_version = "v2";
  c.request_library_name = "net/http";
  c.request_library_version = "1.22";
  c.os = "linux";
  c.os_version = "6.1.0-18-amd64";
  c.architecture = "x86_64";
  return c;
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == sep) {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

TEST(DeviceInfo, RegistrationValuesAndTexts) {
  const DeviceInfo d("dev-uuid", config());
  EXPECT_EQ(d.uuid(), "dev-uuid");
  EXPECT_EQ(d.client_name(), "Quorvane SDK");
  EXPECT_EQ(d.client_version(), "81228025");
  EXPECT_EQ(d.name(), "SDK");
  EXPECT_EQ(d.model(), "x86_64");
  EXPECT_EQ(d.os_name().value(), "Linux");
  EXPECT_EQ(d.user_agent(), "Quorvane Go SDK/0.3.1 deploy-bot/v2");
  EXPECT_EQ(sdk_client_text(d), "Quorvane SDK/0.3.1");
  EXPECT_EQ(QvUserAgent(d).to_string(),
            "1|SDK|81228025|dev-uuid|||net/http|1.22|linux|6.1.0-18-amd64|x86_64");
  const auto fields = split(QvUserAgent(d).to_string(), '|');
  EXPECT_EQ(fields.size(), 11u);
}

TEST(DeviceInfo, OsNameIsAnExactLookup) {
  const std::pair<const char*, const char*> mapped[] = {
      {"darwin", "MacOS"}, {"linux", "Linux"}, {"windows", "Windows"}};
  for (auto [os, name] : mapped) {
    auto c = config();
    c.os = os;
    EXPECT_EQ(DeviceInfo("u", c).os_name().value(), name);
  }
  for (const char* os : {"Windows", "", "macos", "linux "}) {
    auto c = config();
    c.os = os;
    auto r = DeviceInfo("u", c).os_name();
    ASSERT_FALSE(r) << os;
    EXPECT_EQ(device::to_text(r.error()), std::string("The OS name is invalid: ") + os);
  }
}

TEST(DeviceInfo, OsVersionCutForRegistrationOnly) {
  struct Case {
    std::string version;
    std::string sent;
  };
  const Case cases[] = {
      {"10.0.19045", "10.0.19045"},
      {"1234567890.23456", "1234567890.23456"},  // exactly 16 bytes: whole
      {"1234567890.234567", "1234567890"},       // 17 bytes, first dot at 10
      {"12345.789012345678901", "12345"},
      {"1.3456789012345678901", "1"},
      {".2345678901234567", ""},
      {"12345678901234567890", "1234567890123456"},
      {"123456789012345678.0", "1234567890123456"},
      {"123456789012345\xc3\xa9xyz", "123456789012345"},  // no cut inside a character
  };
  for (const Case& c : cases) {
    auto cfg = config();
    cfg.os_version = c.version;
    const DeviceInfo d("u", cfg);
    EXPECT_EQ(d.os_version(), c.sent) << c.version;
    // The product text keeps the configured version uncut.
    EXPECT_EQ(split(QvUserAgent(d).to_string(), '|')[9], c.version);
  }
}

TEST(DeviceInfo, BarInAConfiguredValueAddsAField) {
  auto c = config();
  c.architecture = "x86|64";
  EXPECT_EQ(split(QvUserAgent(DeviceInfo("u", c)).to_string(), '|').size(), 12u);
}

}  // namespace
}  // namespace qv::sdk
