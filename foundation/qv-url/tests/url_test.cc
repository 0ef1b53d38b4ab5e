#include "qv/url/url.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <cstdlib>
#include <set>
#include <sstream>

namespace qv::url {
namespace {

// Browsers hand the parser a scalar-value string: an unpaired surrogate in the
// test data arrives as U+FFFD. The JSON reader refuses unpaired surrogates, so
// they are rewritten before reading.
std::string replace_lone_surrogates(const std::string& text) {
  auto unit_at = [&](size_t i) -> long {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
    return std::strtol(text.substr(i + 2, 4).c_str(), nullptr, 16);
  };
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i++];
      continue;
    }
    long unit = unit_at(i);
    if (unit >= 0xd800 && unit <= 0xdbff) {
      long next = unit_at(i + 6);
      if (next >= 0xdc00 && next <= 0xdfff) {
        out += text.substr(i, 12);
        i += 12;
      } else {
        out += "\\uFFFD";
        i += 6;
      }
    } else if (unit >= 0xdc00 && unit <= 0xdfff) {
      out += "\\uFFFD";
      i += 6;
    } else {
      out += text.substr(i, 2);
      i += 2;
    }
  }
  return out;
}

nlohmann::json load_cases() {
  std::ifstream in(QV_URL_TESTDATA);
  std::stringstream ss;
  ss << in.rdbuf();
  return nlohmann::json::parse(replace_lone_surrogates(ss.str()));
}

TEST(UrlTestData, EveryCaseMatches) {
  const auto cases = load_cases();
  ASSERT_GT(cases.size(), 800u);
  int checked = 0;
  std::vector<std::string> failures;
  for (const auto& c : cases) {
    if (!c.is_object()) continue;
    const std::string input = c["input"];
    std::optional<Url> base;
    if (c["base"].is_string()) {
      auto b = parse(c["base"].get<std::string>());
      ASSERT_TRUE(b.has_value()) << "base " << c["base"];
      base = *b;
    }
    auto url = parse(input, base ? &*base : nullptr);
    ++checked;
    const std::string label = "input " + c["input"].dump() + " base " + c["base"].dump();
    if (c.value("failure", false)) {
      if (url.has_value()) failures.push_back(label + ": parsed as " + url->href());
      continue;
    }
    if (!url.has_value()) {
      failures.push_back(label + ": failed, expected " + c["href"].get<std::string>());
      continue;
    }
    const std::pair<const char*, std::string> fields[] = {
        {"href", url->href()},         {"protocol", url->protocol()}, {"username", url->username()},
        {"password", url->password()}, {"host", url->host()},         {"hostname", url->hostname()},
        {"port", url->port()},         {"pathname", url->pathname()}, {"search", url->search()},
        {"hash", url->hash()},
    };
    for (const auto& [key, got] : fields) {
      if (c[key].get<std::string>() != got)
        failures.push_back(label + ": " + key + " is " + got + ", expected " +
                           c[key].get<std::string>());
    }
    if (c.contains("origin") && c["origin"].get<std::string>() != url->origin())
      failures.push_back(label + ": origin is " + url->origin());
  }
  EXPECT_GT(checked, 800);
  for (const auto& f : failures) ADD_FAILURE() << f;
}

TEST(Url, SameOriginComparesSchemeHostAndEffectivePort) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  constexpr Case kCases[] = {
      {"https://a.example/x", "https://a.example:443/y?z", true},
      {"https://a.example/", "http://a.example/", false},
      {"https://a.example/", "https://a.example:8443/", false},
      {"https://a.example/", "https://b.a.example/", false},
      {"https://A.EXAMPLE/", "https://a.example/", true},
      {"data:text/plain,x", "data:text/plain,x", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    auto a = parse(c.a);
    auto b = parse(c.b);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->same_origin(*b), c.same);
  }
}

TEST(Url, PercentEncodeComponentKeepsOnlyUnreserved) {
  EXPECT_EQ(percent_encode_component("abcXYZ019-._~"), "abcXYZ019-._~");
  EXPECT_EQ(percent_encode_component("a b/c?d#e&f=g%"), "a%20b%2Fc%3Fd%23e%26f%3Dg%25");
  EXPECT_EQ(percent_encode_component("\xc3\xa9"), "%C3%A9");
  EXPECT_EQ(percent_encode_component(""), "");
}

}  // namespace
}  // namespace qv::url

TEST(Url, FormDataDecodesPlusBeforeEscapes) {
  using qv::url::FormPair;
  auto pairs = qv::url::parse_form_data("a=1&&b=x+y%2B&a=2&c&=v&d=%zz%41");
  std::vector<FormPair> expected = {{"a", "1"}, {"b", "x y+"}, {"a", "2"},
                                    {"c", ""},  {"", "v"},     {"d", "%zzA"}};
  EXPECT_EQ(pairs, expected);
  auto url = qv::url::parse("otpauth://totp/x?secret=AB");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->query(), std::optional<std::string>("secret=AB"));
  EXPECT_EQ(qv::url::parse("otpauth://totp/x")->query(), std::nullopt);
}
