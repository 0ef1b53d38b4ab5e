#include <gtest/gtest.h>

#include "item_test_util.h"

namespace qv::model_item {
namespace {

using testing::CapturedLog;
using testing::compact;
using testing::parse;

std::string rewrite(std::string_view before) {
  json::Value doc = parse(before);
  std::vector<ItemLocation> locations;
  std::vector<PreservedElement> preserved;
  read_item_locations(get(doc, "locations"), "it", locations, preserved);
  write_item_locations(doc, locations, preserved);
  write_location_history(doc, read_location_history(get(doc, "lh")));
  return compact(doc);
}

TEST(Locations, ReadAndWrittenBack) {
  struct Case {
    const char* before;
    const char* after;
  };
  const Case kCases[] = {
      {R"({"locations":[{"k":"latlong","n":"Home","v":{"lat":52,"lon":4.9}}]})",
       R"({"locations":[{"k":"latlong","n":"Home","v":{"lat":52.0,"lon":4.9}}]})"},
      {R"({"locations":[{"k":"latlong","n":"Home"}]})",
       R"({"locations":[{"k":"latlong","n":"Home"}]})"},
      {R"({"locations":[{"n":"A","x":1,"k":"latlong","v":[1,2]}]})",
       R"({"locations":[{"n":"A","x":1,"k":"latlong","v":{"lat":1.0,"lon":2.0}}]})"},
      {R"({"locations":[{"k":"latlong","n":"A","v":{"lat":1}},{"k":"point","n":"B"},{"n":5},"s"]})",
       R"({"locations":[{"k":"latlong","n":"A","v":{"lat":1}},{"k":"point","n":"B"},{"n":5},"s"]})"},
      {R"({"locations":[]})", R"({})"},
      {R"({"lh":{"v":1,"h":[{"i":"a","v":"b"}]}})", R"({"lh":{"v":1,"h":[{"i":"a","v":"b"}]}})"},
      {R"({"lh":{"v":1,"h":[]}})", R"({})"},
      {R"({"lh":{"v":2,"h":[]}})", R"({"lh":{"v":2,"h":[]}})"},
      {R"({"lh":{"v":1.0,"h":[]}})", R"({"lh":{"v":1.0,"h":[]}})"},
      {R"({"lh":null})", R"({"lh":null})"},
      {R"({"lh":"x"})", R"({"lh":"x"})"},
      {R"({"lh":[1,[["a","b"]]]})", R"({"lh":{"v":1,"h":[{"i":"a","v":"b"}]}})"},
      {R"({"lh":{"h":[{"i":"a","v":"b","x":0},{"i":"c","v":"d"},{"i":"a","v":"b"}],"v":1}})",
       R"({"lh":{"v":1,"h":[{"i":"a","v":"b"},{"i":"c","v":"d"}]}})"},
      // Reading drops repeats only: a history longer than ten links stays whole.
      {R"({"lh":{"v":1,"h":[["0","v"],["1","v"],["2","v"],["3","v"],["4","v"],["5","v"],)"
       R"(["6","v"],["7","v"],["8","v"],["9","v"],["10","v"],["11","v"]]}})",
       R"({"lh":{"v":1,"h":[{"i":"0","v":"v"},{"i":"1","v":"v"},{"i":"2","v":"v"},{"i":"3","v":"v"},)"
       R"({"i":"4","v":"v"},{"i":"5","v":"v"},{"i":"6","v":"v"},{"i":"7","v":"v"},{"i":"8","v":"v"},)"
       R"({"i":"9","v":"v"},{"i":"10","v":"v"},{"i":"11","v":"v"}]}})"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.before);
    EXPECT_EQ(rewrite(c.before), c.after);
  }
}

TEST(Locations, Messages) {
  CapturedLog log;
  rewrite(
      R"({"locations":[{"k":"latlong","n":"A","v":{"lat":1}},{"k":"point","n":"B"},{"k":"latlong"}]})");
  EXPECT_EQ(
      log.lines,
      (std::vector<std::string>{
          "ERROR [QV:model\\qv-model-item\\src\\json:709] Failed to parse lat/long location for "
          "item it",
          "WARN [QV:model\\qv-model-item\\src\\json:690] ItemLocation is not an object in item it",
          "ERROR [QV:model\\qv-model-item\\src\\json:724] Failed to parse lat/long location for "
          "item it, no "
          "location type",
          "WARN [QV:model\\qv-model-item\\src\\json:690] ItemLocation is not an object in item it",
          "WARN [QV:model\\qv-model-item\\src\\json:690] ItemLocation is not an object in item "
          "it"}));
}

TEST(Locations, ClearingCoordinatesMovesTheLastKeyIntoThePlaceOfV) {
  json::Value doc =
      parse(R"({"locations":[{"k":"latlong","v":{"lat":1,"lon":2},"n":"A","z":true}]})");
  std::vector<ItemLocation> locations;
  std::vector<PreservedElement> preserved;
  read_item_locations(get(doc, "locations"), "it", locations, preserved);
  locations[0].coordinates.reset();
  write_item_locations(doc, locations, preserved);
  EXPECT_EQ(compact(doc), R"({"locations":[{"k":"latlong","z":true,"n":"A"}]})");
}

TEST(Locations, HistoryLinksKeepTheFirstOfEachAndTheLastTen) {
  std::vector<HistoryItemLink> links;
  for (int i = 0; i < 12; ++i) {
    links.push_back(
        HistoryItemLink{shared_str_from_str(std::to_string(i)), shared_str_from_str("v")});
    links.push_back(HistoryItemLink{shared_str_from_str("0"), shared_str_from_str("v")});
  }
  std::vector<HistoryItemLink> out = normalise_history_links(links);
  ASSERT_EQ(out.size(), 10u);
  EXPECT_EQ(out.front().i.view(), "2");
  EXPECT_EQ(out.back().i.view(), "11");
}

}  // namespace
}  // namespace qv::model_item
