// The overview document: its small keys, websites, app ids, passkey summary,
// custom icon, exclusions, shortcut and autosubmit.
#include <gtest/gtest.h>

#include "item_test_util.h"

namespace qv::model_item {
namespace {

using testing::CapturedLog;
using testing::compact;
using testing::parse;

ItemOverview read(std::string_view text) {
  return item_overview_from_json_map(parse(text), "item-1");
}

// Reads `before` and writes the record into a new document.
std::string fresh(std::string_view before) {
  ItemOverview o = read(before);
  json::Value doc = json::Value::object();
  write_item_overview(doc, o, "info");
  return compact(doc);
}

TEST(Overview, SmallKeys) {
  struct Case {
    const char* before;
    const char* after;
  };
  const Case kCases[] = {
      {R"({"title":5})", R"({"title":"","ainfo":"info"})"},
      {R"({"url":""})", R"({"title":"","ainfo":"info"})"},
      {R"({"ps":57.5})", R"({"title":"","ainfo":"info","ps":58})"},
      {R"({"ps":-3})", R"({"title":"","ainfo":"info","ps":0})"},
      {R"({"ps":250})", R"({"title":"","ainfo":"info","ps":100})"},
      {R"({"ps":"57"})", R"({"title":"","ainfo":"info"})"},
      {R"({"pbe":0.1})", R"({"title":"","ainfo":"info","pbe":0.10000000149011612})"},
      {R"({"pbe":1e300})", R"({"title":"","ainfo":"info","pbe":null})"},
      {R"({"pgrng":false})", R"({"title":"","ainfo":"info","pgrng":false})"},
      {R"({"tags":["a\\b",7,"c/d"]})", R"({"title":"","ainfo":"info","tags":["a/b","c/d"]})"},
      {R"({"tags":[]})", R"({"title":"","ainfo":"info"})"},
      {R"({"scope":"never"})", R"({"title":"","ainfo":"info"})"},
      {R"({"scope":"Never"})", R"({"title":"","ainfo":"info","scope":"Never"})"},
      {R"({"autosubmit":"Always"})", R"({"title":"","ainfo":"info"})"},
      {R"({"autosubmit":"never"})", R"({"title":"","ainfo":"info","autosubmit":"never"})"},
      {R"({"k7UserUUID":""})", R"({"title":"","ainfo":"info","k7UserUUID":""})"},
      {R"({"shortcut":"x"})", R"({"title":"","ainfo":"info"})"},
      {R"({"shortcut":{"value":"s","caseSensitive":"yes","x":1}})",
       R"({"title":"","ainfo":"info","shortcut":{"value":"s","caseSensitive":false}})"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.before);
    EXPECT_EQ(fresh(c.before), c.after);
  }
}

TEST(Overview, InPlaceScopeAndShortcut) {
  // scope false removes only a "Never"; another value stays.
  json::Value doc = parse(R"({"scope":"Always","shortcut":"x","z":1})");
  ItemOverview o = item_overview_from_json_map(doc, "i");
  o.shortcut = Shortcut{"s", true};
  write_item_overview(doc, o, "");
  EXPECT_EQ(
      compact(doc),
      R"({"scope":"Always","shortcut":{"value":"s","caseSensitive":true},"z":1,"title":"","ainfo":""})");
}

TEST(Overview, Websites) {
  CapturedLog log;
  json::Value doc =
      parse(R"({"URLs":[{"u":"https://a.example","m":"host","x":1},"bad",{"m":"HOST"},{}]})");
  ItemOverview o = item_overview_from_json_map(doc, "item-1");
  ASSERT_EQ(o.urls.size(), 3u);
  EXPECT_EQ(o.urls[0].mode, UrlMatchMode::kHost);
  EXPECT_EQ(o.urls[1].mode, UrlMatchMode::kDefault);
  EXPECT_EQ(o.urls_preserved.size(), 1u);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"WARN [QV:model\\qv-model-item\\src\\json:573] "
                                                 "ItemUrl is not an object in item item-1"}));
  json::Value out = json::Value::object();
  write_item_urls(out, o.urls, o.urls_preserved);
  EXPECT_EQ(
      compact(out),
      R"({"URLs":[{"u":"https://a.example","m":"host","x":1,"l":""},"bad",{"m":"default","u":"","l":""},)"
      R"({"u":"","l":"","m":"default"}]})");
}

TEST(Overview, AppIds) {
  CapturedLog log;
  ItemOverview o = read(
      R"({"uuid":"u1","appIds":[{"name":"n"},{"id":5},{"id":"a"},{"id":"b","ctx":"c","k":1}]})");
  ASSERT_EQ(o.app_ids.size(), 2u);
  EXPECT_EQ(o.app_ids[0].name, "");
  EXPECT_EQ(o.app_ids[0].ctx, std::nullopt);
  EXPECT_EQ(o.app_ids_preserved.size(), 2u);
  EXPECT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0],
            "WARN [QV:model\\qv-model-item\\src\\json:592] failed to load AppId for item u1");
  json::Value out = json::Value::object();
  write_app_ids(out, o.app_ids, o.app_ids_preserved);
  EXPECT_EQ(
      compact(out),
      R"({"appIds":[{"name":"n"},{"id":5},{"id":"a","name":"","type":""},{"id":"b","ctx":"c","k":1,"name":"","type":""}]})");
}

TEST(Overview, PasskeySummary) {
  // A numCreds of 300 gives no prf, and the writer removes "prf".
  EXPECT_EQ(
      fresh(R"({"passkey":{"credentialId":"AQ","rpId":"example.org","prf":{"numCreds":300}}})"),
      R"({"title":"","ainfo":"info","passkey":{"credentialId":"AQ","rpId":"example.org"}})");
  // The older form takes the relying party from the url's domain name.
  EXPECT_EQ(
      fresh(R"({"url":"https://login.example.org/x","passkeyId":"AQ"})"),
      R"({"title":"","ainfo":"info","url":"https://login.example.org/x","passkey":{"credentialId":"AQ","rpId":"login.example.org"}})");
  EXPECT_EQ(read(R"({"url":"https://192.168.0.1/","passkeyId":"AQ"})").passkey, std::nullopt);
  EXPECT_EQ(read(R"({"passkeyId":"AQ"})").passkey, std::nullopt);
  // "userHandle" that does not decode falls back to the older "user_handle", standard base64 only.
  EXPECT_EQ(
      read(R"({"passkey":{"credentialId":"AQ","rpId":"r","userHandle":"!","user_handle":"+/8="}})")
          .passkey->user_handle,
      (Bytes{0xfb, 0xff}));
  EXPECT_EQ(read(R"({"passkey":{"credentialId":"AQ","rpId":"r","user_handle":"-_8"}})")
                .passkey->user_handle,
            std::nullopt);
  // Without "rpId" the modern form does not read.
  EXPECT_EQ(read(R"({"passkey":{"credentialId":"AQ"}})").passkey, std::nullopt);
}

TEST(Overview, CustomIcon) {
  CapturedLog log;
  const std::string key =
      R"({"kty":"oct","kid":"k1","alg":"A256GCM","k":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA","ext":true,"key_ops":["encrypt","decrypt"]})";
  std::string doc =
      R"({"icons":{"detail":{"fileId":"","nonce":"AAAAAAAAAAAAAAAAAAAAAA","encryptionKey":)" + key +
      R"(,"signingKey":)" + key + "}}}";
  ItemOverview o = read(doc);
  ASSERT_TRUE(o.custom_icon.has_value());
  EXPECT_EQ(o.custom_icon->nonce.size(), 16u);
  EXPECT_EQ(o.custom_icon->file_id, SharedString());
  ASSERT_TRUE(o.custom_icon->encryption_key.has_value());
  EXPECT_EQ(o.custom_icon->encryption_key->kid.as_str(), "k1");
  EXPECT_EQ(fresh(doc), R"({"title":"","ainfo":"info",)" + doc.substr(1));

  EXPECT_EQ(read(R"({"icons":{"detail":{"nonce":"AAAAAAAAAAAAAAAAAAAA"}}})").custom_icon,
            std::nullopt);
  EXPECT_EQ(read(R"({"icons":{"detail":{}}})").custom_icon, std::nullopt);
  EXPECT_EQ(read(R"({"icons":{"details":{"nonce":"AAAAAAAAAAAAAAAA"}}})").custom_icon,
            std::nullopt);
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{
                "WARN [QV:model\\qv-model-item\\src\\json:631] icons.details.nonce has wrong len",
                "WARN [QV:model\\qv-model-item\\src\\json:627] missing icons.details.nonce"}));
  // Keys that are not A256GCM keys of 32 bytes make no encryption key.
  ItemOverview short_key = read(
      R"({"icons":{"detail":{"nonce":"AAAAAAAAAAAAAAAA","encryptionKey":{"alg":"A256GCM","kid":"k","k":"AQ"},"signingKey":{"alg":"A256GCM","kid":"k","k":"AQ"}}}})");
  ASSERT_TRUE(short_key.custom_icon.has_value());
  EXPECT_EQ(short_key.custom_icon->encryption_key, std::nullopt);
  EXPECT_TRUE(short_key.custom_icon->signing_key.has_value());
  log.lines.clear();
  EXPECT_EQ(
      read(
          R"({"icons":{"detail":{"nonce":"AAAAAAAAAAAAAAAA","signingKey":{"alg":"HS256","kid":"k","k":"AQ"}}}})")
          .custom_icon->signing_key,
      std::nullopt);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"WARN [QV:model\\qv-model-item\\src\\json:1709] "
                                                 "invalid alg value for json key: signingKey"}));
}

TEST(Overview, Exclusions) {
  EXPECT_EQ(
      fresh(R"({"vigilonExclusions":{"weak":true,"reused":"yes"}})"),
      R"({"title":"","ainfo":"info","vigilonExclusions":{"compromised":false,"vulnerable":false,)"
      R"("reused":false,"weak":true,"unsecured":false,"inactiveMfa":false,"expiring":false,)"
      R"("lastpass":false,"wrongAccount":false,"passkeyAvailable":false,"duplicateItem":false,)"
      R"("conflictingShortcut":false}})");
}

TEST(Overview, FixedKeyOrderInANewDocument) {
  ModelItem item;
  ItemOverview& o = item.overview;
  o.location_history.history.push_back(
      HistoryItemLink{shared_str_from_str("i"), shared_str_from_str("v")});
  o.shortcut = Shortcut{"s", false};
  o.locations.push_back(ItemLocation{LatLon{1.5, 2}, "L", std::nullopt});
  o.vigilon_exclusions = VigilonExclusions{};
  o.custom_icon = CustomIcon{{}, {}, {}, Bytes(12, 0)};
  o.app_ids.push_back(AppId{"", "", "a", {}, {}});
  o.k7_user_uuid = shared_str_from_str("u");
  o.autosubmit = Autosubmit::kAlways;
  o.scope_never = true;
  o.tags = {"t"};
  o.pgrng = true;
  o.pbe = 2.5f;
  o.ps = 3;
  o.passkey = OverviewPasskey{Bytes{1}, "r", {}, {}};
  o.urls.push_back(ItemUrl{"u", "", UrlMatchMode::kDefault, {}});
  o.url = "https://x";
  o.title = "T";
  o.additional_info = "A";
  std::string out = compact(write_item_documents(item).overview);
  std::vector<std::string> keys;
  json::Value written = parse(out);
  for (const json::Member& m : written.members()) keys.emplace_back(m.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"title", "ainfo", "url", "URLs", "passkey", "ps", "pbe",
                                            "pgrng", "tags", "scope", "autosubmit", "k7UserUUID",
                                            "appIds", "icons", "vigilonExclusions", "locations",
                                            "shortcut", "lh"}));
  EXPECT_NE(out.find(R"("ainfo":"A")"), std::string::npos);
  EXPECT_NE(out.find(R"("v":{"lat":1.5,"lon":2.0})"), std::string::npos);
}

}  // namespace
}  // namespace qv::model_item
