#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "item_test_util.h"
#include "qv/json/reader.h"
#include "qv/model_item/json_object.h"

namespace qv::model_item {
namespace {

using testing::compact;
using testing::parse;

TEST(JsonObject, SetReplacesInPlaceAndRemoveMovesTheLastKeyIntoTheHole) {
  json::Value doc = parse(R"({"a":1,"b":2,"c":3})");
  set_text(doc, "b", "x");
  EXPECT_EQ(compact(doc), R"({"a":1,"b":"x","c":3})");
  set_text(doc, "d", "y");
  EXPECT_EQ(compact(doc), R"({"a":1,"b":"x","c":3,"d":"y"})");
  remove(doc, "a");
  EXPECT_EQ(compact(doc), R"({"d":"y","b":"x","c":3})");
  remove(doc, "c");  // the last key goes without moving anything
  EXPECT_EQ(compact(doc), R"({"d":"y","b":"x"})");
  remove(doc, "absent");
  EXPECT_EQ(compact(doc), R"({"d":"y","b":"x"})");
}

TEST(JsonObject, MakeObjectKeepsAnObjectAndReplacesOtherValuesWhereTheyStand) {
  json::Value doc = parse(R"({"a":"text","b":{"x":1},"c":0})");
  set_bool(make_object(doc, "a"), "k", true);
  set_bool(make_object(doc, "b"), "k", true);
  make_array(doc, "c").push_back(json::Value::u64(1));
  get_or_insert(doc, "d");
  EXPECT_EQ(compact(doc), R"({"a":{"k":true},"b":{"x":1,"k":true},"c":[1],"d":null})");
}

// get_each() finds what get() finds, key by key: keys of one length told
// apart, keys past the longest length mark, the first of a repeated key (the
// tree is read without merging), absent keys and values that are no object.
TEST(JsonObject, GetEachFindsWhatGetFinds) {
  constexpr KeySet kKeys({"ab", "ac", "b", "a_key_longer_than_thirty_one_bytes",
                          "a_key_longer_than_thirty_one_bytez", "missing"});
  constexpr std::string_view kDocuments[] = {
      R"({"ac":1,"ab":2,"b":3})",
      R"({"b":1,"b":2,"ab":3,"ab":4,"":5,"abc":6})",
      R"({"a_key_longer_than_thirty_one_bytez":1,"a_key_longer_than_thirty_one_bytes":2})",
      R"({"x":{"ab":1}})",
      R"({})",
      R"([{"ab":1}])",
      R"("ab")",
  };
  for (std::string_view text : kDocuments) {
    SCOPED_TRACE(text);
    json::Reader reader(text);
    auto doc = reader.read_document();
    ASSERT_TRUE(doc.has_value());
    const auto found = get_each(*doc, kKeys);
    for (std::size_t i = 0; i < kKeys.keys.size(); ++i)
      EXPECT_EQ(found[i], get(*doc, kKeys.keys[i])) << kKeys.keys[i];
  }
}

TEST(JsonObject, TypedWrites) {
  json::Value doc = json::Value::object();
  set_double(doc, "inf", std::numeric_limits<double>::infinity());
  set_double(doc, "nan", std::nan(""));
  set_double(doc, "d", 0.5);
  set_i64(doc, "neg", -3);
  set_i64(doc, "pos", 3);
  const std::uint8_t bytes[] = {0xfb, 0xff};
  set_optional_bytes(doc, "b", std::span<const std::uint8_t>(bytes));
  set_optional_text(doc, "t", "x");
  set_optional_text(doc, "t", std::nullopt);
  set_text_unless_empty(doc, "e", "");
  EXPECT_EQ(compact(doc), R"({"inf":null,"nan":null,"d":0.5,"neg":-3,"pos":3,"b":"-_8"})");
}

TEST(JsonObject, BytesReadAsBase64UrlElseStandardBase64) {
  EXPECT_EQ(decode_bytes("-_8"), (Bytes{0xfb, 0xff}));
  EXPECT_EQ(decode_bytes("+/8="), (Bytes{0xfb, 0xff}));
  EXPECT_EQ(decode_bytes("-_8="), (Bytes{0xfb, 0xff}));
  EXPECT_EQ(decode_bytes("!!"), std::nullopt);
}

TEST(JsonObject, ParsedDocumentsOwnTheirTextsAndMergeRepeatedKeys) {
  std::string text = R"({"a":"one","b":2,"a":"three"})";
  json::Value doc = parse(text);
  text.assign(text.size(), 'x');
  EXPECT_EQ(compact(doc), R"({"a":"three","b":2})");
}

// A record writer that puts the record's text into its slot.
void write_text(json::Value& slot, const std::string& record) {
  slot = json::Value::string(record);
}

TEST(ArrayMerge, PreservedElementsKeepTheirPositionsAsFarAsTheArrayAllows) {
  struct Case {
    const char* before;
    std::vector<std::string> records;
    std::vector<PreservedElement> preserved;
    const char* after;
  };
  const Case kCases[] = {
      {R"({"k":[0,0,0,0,0]})",
       {"m1", "m2"},
       {{1, json::Value::string("r")}},
       R"({"k":["m1","r","m2"]})"},
      {R"({"k":[0,0,0,0,0]})",
       {"m1", "m2"},
       {{4, json::Value::string("r")}},
       R"({"k":["m1","m2","r"]})"},
      {R"({"k":[0],"z":1})", {}, {}, R"({"z":1})"},
      {R"({"k":"not an array"})", {"m1"}, {}, R"({"k":["m1"]})"},
      {R"({})", {}, {{0, json::Value::u64(7)}}, R"({"k":[7]})"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.before);
    json::Value doc = parse(c.before);
    merge_json_array(doc, "k", c.records, c.preserved, write_text);
    EXPECT_EQ(compact(doc), c.after);
  }
}

}  // namespace
}  // namespace qv::model_item
