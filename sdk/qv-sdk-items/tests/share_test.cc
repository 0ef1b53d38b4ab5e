/*
 * Pins the JSON of the share routes in both directions and the form of the finished link. Answers
 * are read from literal text, as objects or as positional arrays, and bad input is checked by its
 * exact error message. Requests are compared as text, so key order and the choice between null and
 * a missing key count too. The link test joins a URL and a secret, then decodes the fragment back
 * to the secret's bytes. Tests share constants and small builders but no changing state, so they
 * can run in any order.
 */
#include "qv/k7_routes/share.h"

#include <gtest/gtest.h>

#include "qv/encoding/encoding.h"
#include "read_helpers.h"

namespace qv::k7_routes {
namespace {

using sdk::ServerAllowedRecipientType;
using sdk::ServerAllowedType;
using testing::read_message;
using testing::read_ok;

constexpr std::string_view kFiles = R"({"allowed":true,"maxSize":100})";

// Splices text without parsing it, so a bad fragment reaches the reader unchanged. The extra part
// lands just before the closing brace and has to bring its own leading comma, as in ,"maxViews":5.
std::string preflight(std::string_view extra = "", std::string_view files = kFiles) {
  return R"({"allowedTypes":["A","P","Q"],"allowedRecipientTypes":["E","DD"],"maxExpiry":2592000,)"
         R"("defaultExpiry":86400,"files":)" +
         std::string(files) + std::string(extra) + "}";
}

TEST(ShareItemPreflight, ReadsCodesAndOptionalLimits) {
  // The codes Q and DD are not known to the reader. They become kUnknown in their place in the
  // list, so a new server code doesn't make the whole preflight unreadable.
  auto p = read_ok<ShareItemPreflight>(preflight());
  EXPECT_EQ(p.allowed_types, (std::vector<ServerAllowedType>{ServerAllowedType::kAuthenticated,
                                                             ServerAllowedType::kPublic,
                                                             ServerAllowedType::kUnknown}));
  EXPECT_EQ(p.allowed_recipient_types,
            (std::vector<ServerAllowedRecipientType>{ServerAllowedRecipientType::kEmail,
                                                     ServerAllowedRecipientType::kUnknown}));
  EXPECT_FALSE(p.max_views);
  EXPECT_FALSE(p.files.allowed_types);  // share creation falls back to the top-level list
  // An explicit null reads the same as a missing key: no limit.
  EXPECT_FALSE(read_ok<ShareItemPreflight>(preflight(R"(,"maxViews":null)")).max_views);
  EXPECT_EQ(read_ok<ShareItemPreflight>(preflight(R"(,"maxViews":5)")).max_views, 5u);

  struct Case {
    std::string text;
    const char* message;
  };
  // The numbers sit just outside u32: -1 below it, and 4294967296, which is 2^32, one above the
  // maximum. When several fields are missing, the first one is named. In array form a short list
  // reports its length, 6 of 7 or 5 of 6. A list that is too long fails differently: after the
  // seventh element the reader expects the end, so the eighth gives trailing characters.
  const Case kCases[] = {
      {preflight("", R"({"allowed":true})"), "missing field `maxSize`"},
      {preflight("", "{}"), "missing field `allowed`"},
      {preflight("", R"({"allowed":true,"maxSize":-1})"),
       "invalid value: integer `-1`, expected u32"},
      {preflight("", R"({"allowed":true,"maxSize":4294967296})"),
       "invalid value: integer `4294967296`, expected u32"},
      {preflight("", R"([true,1,null,null,null,null])"),
       "invalid length 6, expected struct Files with 7 elements"},
      {preflight("", R"([true,1,["P"],null,3600,null,1,2])"), "trailing characters"},
      {R"({"allowedTypes":[]})", "missing field `allowedRecipientTypes`"},
      {"[[],[],1,1,null]", "invalid length 5, expected struct ShareItemPreflight with 6 elements"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_message<ShareItemPreflight>(c.text), c.message);
  }
}

TEST(ValidateRecipientsResponse, RequiredList) {
  // The unknown key x is skipped, and an empty list is a valid answer meaning that nobody was
  // rejected.
  EXPECT_TRUE(read_ok<ValidateRecipientsResponse>(R"({"rejectedRecipients":[],"x":1})")
                  .rejected_recipients.empty());
  // The outer array is the response in positional form and the inner one is its single field. The
  // second recipient has its type after the domain, so the reader can't count on seeing the type
  // first.
  auto r = read_ok<ValidateRecipientsResponse>(
      R"([[{"type":"E","email":"a@b.cd"},{"domain":"b.cd","type":"D"}]])");
  ASSERT_EQ(r.rejected_recipients.size(), 2u);
  EXPECT_EQ(std::get<sdk::RecipientDomain>(r.rejected_recipients[1]).domain, "b.cd");
  EXPECT_EQ(read_message<ValidateRecipientsResponse>("{}"), "missing field `rejectedRecipients`");
  EXPECT_EQ(read_message<ValidateRecipientsResponse>("[]"),
            "invalid length 0, expected struct ValidateRecipientsResponse with 1 element");
}

TEST(CreateResponse, ObjectOrOneElementArray) {
  EXPECT_EQ(read_ok<CreateResponse>(R"({"url":"https://s.example/x","y":{}})").url,
            "https://s.example/x");
  EXPECT_EQ(read_ok<CreateResponse>(R"(["u"])").url, "u");
  EXPECT_EQ(read_message<CreateResponse>("[]"),
            "invalid length 0, expected struct CreateResponse with 1 element");
  EXPECT_EQ(read_message<CreateResponse>("{}"), "missing field `url`");
  // The second element is reported as trailing characters, not as a wrong length, because reading
  // stops after the one field.
  EXPECT_EQ(read_message<CreateResponse>(R"(["u","v"])"), "trailing characters");
}

// Bytes 1, 2, 3 encode to AQID and 4, 5, 6 to BAUG, which makes the expected text easy to check by
// hand. The enc field is left alone, so the A256GCM in the output is the default of JweB.
crypto::JweB jwe(std::string_view kid) {
  crypto::JweB j;
  j.cty = "k7+jwk+json";
  j.kid = crypto::Kid::from_str(kid);
  j.iv = std::vector<uint8_t>{1, 2, 3};
  j.data = std::vector<uint8_t>{4, 5, 6};
  return j;
}

TEST(CreateItemShareRequest, ExactBytes) {
  CreateItemShareRequest req;
  req.uuid = SharedString::copy_of("su");
  req.token = "tok";
  req.vault_uuid = SharedString::copy_of("vv");
  req.item_uuid = SharedString::copy_of("ii");
  // This is 2^64 - 1. It has to come out digit for digit, which would fail if the version passed
  // through a double.
  req.item_version = 18446744073709551615u;
  req.enc_overview = jwe("su");
  req.enc_details = jwe("su");
  // The key ids show who can open what: overview and details carry the share's id, while the share
  // secret carries the vault's.
  req.enc_share_secret = jwe("vv");
  req.type.kind = ItemShareType::Kind::kAuthenticated;
  req.type.recipients = {sdk::RecipientEmail{"a@b.cd"}, sdk::RecipientDomain{"b.cd"}};
  req.expiry = 3600;
  const std::string jwe_su =
      R"({"cty":"k7+jwk+json","kid":"su","enc":"A256GCM","iv":"AQID","data":"BAUG"})";
  const std::string jwe_vv =
      R"({"cty":"k7+jwk+json","kid":"vv","enc":"A256GCM","iv":"AQID","data":"BAUG"})";
  // Two absent optionals are written differently: missing file references appear as null, but a
  // missing view limit leaves out its key. The recipients come between type and expiry.
  EXPECT_EQ(
      write_create_item_share_request(req),
      R"({"uuid":"su","token":"tok","vaultUuid":"vv","itemUuid":"ii","itemVersion":18446744073709551615,)"
      R"("encOverview":)" +
          jwe_su + R"(,"encDetails":)" + jwe_su + R"(,"encShareSecret":)" + jwe_vv +
          R"(,"fileReferences":null,"type":"A","recipients":[{"type":"E","email":"a@b.cd"},)"
          R"({"type":"D","domain":"b.cd"}],"expiry":3600})");

  // A public share has no recipients key at all, not an empty list.
  req.type = {ItemShareType::Kind::kPublic, {}};
  req.file_references = std::vector<SharedString>{SharedString::copy_of("f1")};
  req.max_views = 1;
  std::string pub = write_create_item_share_request(req);
  EXPECT_NE(
      pub.find(R"("fileReferences":[{"fileUuid":"f1"}],"type":"P","expiry":3600,"maxViews":1})"),
      std::string::npos)
      << pub;
  // An empty list of files stays [] and is kept apart from the null written when there is no list.
  req.file_references = std::vector<SharedString>{};
  req.type.kind = ItemShareType::Kind::kUnknown;
  std::string unknown = write_create_item_share_request(req);
  EXPECT_NE(unknown.find(R"("fileReferences":[],"type":"Unknown","expiry")"), std::string::npos);
  EXPECT_EQ(unknown.find("recipients"), std::string::npos);
}

TEST(ShareLink, UrlHashAndTheSecretText) {
  SecretBuffer secret(std::string_view("0123456789abcdef0123456789abcdef"));
  auto keys = crypto::ItemShareKeys::from_secret(secret.clone());
  ASSERT_TRUE(keys);
  // The URL already has a query, which must survive unchanged with the secret added after a #
  // sign.
  std::string link = share_link("https://share.example/s/abc?x=1", keys->secret_text());
  const std::string prefix = "https://share.example/s/abc?x=1#";
  ASSERT_EQ(link.substr(0, prefix.size()), prefix);
  std::string fragment = link.substr(prefix.size());
  // 32 bytes are 256 bits. At 6 bits a character that takes 43 characters, written without
  // padding.
  EXPECT_EQ(fragment.size(), 43u);
  auto decoded = encoding::base64url_decode(fragment);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(std::string(decoded->begin(), decoded->end()), "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(write_validate_recipients_request({sdk::RecipientEmail{"a@b.cd"}}),
            R"({"recipients":[{"type":"E","email":"a@b.cd"}]})");
}

}  // namespace
}  // namespace qv::k7_routes
