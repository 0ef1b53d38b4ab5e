// The credential broker's configuration records: both forms, the keys'
// rules and the messages that name these records.
#include "qv/cc_client/records.h"

#include <gtest/gtest.h>

namespace qv::cc_client {
namespace {

// One configuration in object form, wrapped in brackets by the tests because the reader takes a
// list. The key "description" is extra and must be skipped, the first grant leaves out its
// configuration_id, and updated_at carries a zone offset. The columns expected in Errors count
// from this exact text, so changing one character here shifts them.
constexpr std::string_view kConfig =
    R"({"description":"x","grants":[{"identity_id":"w1"},{"configuration_id":"c","identity_id":"w2"}],)"
    R"("id":"cfg","capability":"environment-variables","created_at":"2024-01-01T00:00:00Z",)"
    R"("updated_at":"2024-02-01T10:00:00+01:00","capability_data":{"environment_uuid":"env"}})";

// Reads the list, then calls finish so that text left after it is an error too. A failed read
// returns its own error and finish is not reached.
json::Result<std::vector<Configuration>> read(std::string_view text) {
  json::Reader r(text);
  auto out = read_configurations(r);
  if (out) QV_TRY(r.finish());
  return out;
}

TEST(Records, ConfigurationInBothForms) {
  auto list = read("[" + std::string(kConfig) + "]");
  ASSERT_TRUE(list.has_value()) << list.error().to_string();
  ASSERT_EQ(list->size(), 1u);
  const Configuration& c = (*list)[0];
  EXPECT_EQ(c.id.view(), "cfg");
  EXPECT_EQ(c.capability_data.environment_uuid.view(), "env");
  ASSERT_EQ(c.grants.size(), 2u);
  EXPECT_FALSE(c.grants[0].configuration_id.has_value());
  EXPECT_EQ(c.grants[1].configuration_id->view(), "c");
  EXPECT_EQ(c.grants[1].identity_id.view(), "w2");

  // The array form gives the fields by position: id, capability, the two times, capability data,
  // grants. The capability may be written as a one-key map holding null, and the null that opens a
  // grant stands for an absent configuration_id.
  auto array = read(R"([["cfg",{"environment-variables":null},"2024-01-01T00:00:00Z",)"
                    R"("2024-01-01T00:00:00Z",["env"],[[null,"w1"]]]])");
  ASSERT_TRUE(array.has_value()) << array.error().to_string();
  EXPECT_EQ((*array)[0].grants[0].identity_id.view(), "w1");
  EXPECT_TRUE(read("[]")->empty());
  auto whole = json::from_json<ListConfigurationsResponse>(R"({"configurations":[]})");
  ASSERT_TRUE(whole.has_value());
}

TEST(Records, Errors) {
  // Replaces the first occurrence of a fragment in the bracketed kConfig. A fragment that is not
  // there makes std::string::replace throw, so a stale case cannot pass unnoticed.
  auto with = [](std::string_view from, std::string_view to) {
    std::string s = "[" + std::string(kConfig) + "]";
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  // Columns count from 1 and point at the last character read when the error is found. Without its
  // 76 characters of grants the object closes at 266 - 76 = 190, so the missing field is reported
  // there, while a duplicate is reported at the closing quote of the second key, column 115.
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{}", "invalid type: map, expected a sequence at line 1 column 0"},
      {with(R"("grants":[{"identity_id":"w1"},{"configuration_id":"c","identity_id":"w2"}],)", ""),
       "missing field `grants` at line 1 column 190"},
      {with(R"("id":"cfg",)", R"("id":"cfg","grants":[],)"),
       "duplicate field `grants` at line 1 column 115"},
      {with("\"environment-variables\"", "\"secrets\""),
       "unknown variant `secrets`, expected `environment-variables` at line 1 column 129"},
      {with(R"({"environment_uuid":"env"})", "{}"),
       "missing field `environment_uuid` at line 1 column 241"},
      {with(R"({"identity_id":"w1"})", R"({"configuration_id":"c"})"),
       "missing field `identity_id` at line 1 column 54"},
      {with("2024-01-01T00:00:00Z", "2024-01-01"),
       "the 'separator' component could not be parsed at line 1 column 169"},
      {R"([["cfg","environment-variables","2024-01-01T00:00:00Z","2024-01-01T00:00:00Z",["env"]]])",
       "invalid length 5, expected struct Configuration with 6 elements at line 1 column 86"},
      {"[7]", "invalid type: integer `7`, expected struct Configuration at line 1 column 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = read(c.text);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().to_string(), c.message);
  }
}

}  // namespace
}  // namespace qv::cc_client
