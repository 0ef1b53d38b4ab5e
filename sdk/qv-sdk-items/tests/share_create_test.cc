/*
 * Tests how an item share is created: limits are picked from a policy, the item is sealed under
 * keys derived from a share secret, and one request is posted whose answer becomes the link. A
 * stub vault supplies a real keychain and a scripted sender records requests and plays back
 * answers, so the tests can decrypt what was sent. Refused input must stop before anything is
 * sent. The last test checks the choice of limits by itself, without vault or sender.
 */
#include "qv/k7_routes/share_create.h"

#include <gtest/gtest.h>

#include "qv/k7_scripted_sender/scripted_sender.h"
#include "qv/crypto_fixtures/key_hierarchy.h"
#include "qv/encoding/encoding.h"
#include "qv/json/json.h"
#include "qv/model_item/documents.h"

namespace qv::k7_routes {
namespace {

using item_api::ItemApiError;
using item_api::ItemApiErrorKind;
using sdk::ServerAllowedType;
using testing::body_of;
using testing::ScriptedSender;
using testing::url_of;

constexpr std::string_view kVault = "vvvvvvvvvvvvvvvvvvvvvvvvvv";

// Stands in for the vault lookup but uses real keys, so a test can open what the code under test
// sealed.
struct Vault : ShareVault {
  crypto_fixtures::KeyHierarchy h;
  // Must stay after h: its initialiser calls make_chain, which adds keys to h.
  crypto::Keychain chain = make_chain();
  int unlocks = 0;
  crypto::Keychain make_chain() {
    // The keyset has to be added before h.records() is read below, or the keychain would be built
    // without it. The vault key is then registered directly, with no unwrapping.
    std::string primary = h.add_keyset("mp");
    crypto::SymmetricKey vault = h.add_vault_key(kVault, primary);
    crypto::Keychain out = crypto::Keychain::from_keysets(h.unlock_key(), h.records()).value();
    out.register_vault_key(kVault, std::move(vault));
    return out;
  }
  Result<CombinedAccess, ItemApiError> vault_access(const SharedString& vault_id) override {
    CombinedAccess a;
    a.vault_uuid = vault_id;
    return a;
  }
  Result<const crypto::Keychain*, ItemApiError> unlock(const CombinedAccess& a) override {
    // Lets a test prove that a refusal came before the vault was unlocked.
    ++unlocks;
    EXPECT_EQ(a.vault_uuid.view(), kVault);
    // Points at the stub's own member, so it is valid only while this Vault lives.
    return &chain;
  }
};

model_item::ModelItem item() {
  model_item::ModelItem it;
  it.id = SharedString::copy_of("item-1");
  it.version = 3;
  it.category = model_item::parse_item_category_code("001");
  // The end-to-end test compares the decrypted overview and details with these exact texts, so a
  // change here must be repeated there.
  auto overview = model_item::parse_document(R"({"title":"T","ainfo":""})");
  it.overview = model_item::item_overview_from_json_map(*overview, "item-1");
  auto details = model_item::parse_document(R"({"notesPlain":"n"})");
  it.details = model_item::item_details_from_json_map(*details);
  return it;
}

// The limits for files get no allowed types or expiry here; a test that needs them sets them
// itself.
ShareItemPreflight policy(bool files_allowed) {
  ShareItemPreflight p;
  p.allowed_types = {ServerAllowedType::kAuthenticated, ServerAllowedType::kPublic};
  p.max_expiry = 604800;
  p.default_expiry = 86400;
  p.max_views = 5;
  p.files.allowed = files_allowed;
  p.files.max_size = 1000;
  return p;
}

TEST(CreateItemShare, PublicShareEndToEndWithTheSecretInTheLink) {
  Vault vault;
  ScriptedSender s;
  s.answer(R"({"url":"https://share.example/s/1"})");
  // The default share type is the public one: the body must carry type "P". The requested 2592000
  // seconds exceed the policy's 604800.
  auto link = item_api_create_item_share(s, vault, item(), SharedString::copy_of(kVault),
                                         policy(false), {}, 2592000, false);
  ASSERT_TRUE(link) << item_api::to_text(link.error());
  ASSERT_EQ(s.sent.size(), 1u);
  EXPECT_EQ(url_of(s.sent[0]), "https://h/api/v4/itemshare");

  const std::string prefix = "https://share.example/s/1#";
  ASSERT_EQ(link->substr(0, prefix.size()), prefix);
  const std::string fragment = link->substr(prefix.size());
  // 32 bytes are 256 bits, which at 6 bits a character take 43 characters of unpadded base64url.
  ASSERT_EQ(fragment.size(), 43u);

  // The recipient's side: everything follows from the fragment alone.
  auto secret = encoding::base64url_decode(fragment).value();
  // Deriving the keys again from the fragment and matching uuid and token shows that the link and
  // the request body come from the same secret.
  auto keys = crypto::ItemShareKeys::from_secret(SecretBuffer(secret)).value();
  const std::string text = body_of(s.sent[0]);
  auto body = json::Reader(text).read_document().value();
  EXPECT_EQ(body.find("uuid")->as_string(), keys.uuid.view());
  EXPECT_EQ(body.find("token")->as_string(), keys.token);
  EXPECT_EQ(body.find("vaultUuid")->as_string(), kVault);
  EXPECT_EQ(body.find("itemUuid")->as_string(), "item-1");
  EXPECT_EQ(body.find("itemVersion")->as_u64(), 3u);
  // With files not allowed the field is null; with files allowed but none attached it is an empty
  // list, as the next test's first row expects.
  EXPECT_TRUE(body.find("fileReferences")->is_null());
  EXPECT_EQ(body.find("type")->as_string(), "P");
  // A null pointer means the key is absent altogether, not present with an empty list.
  EXPECT_EQ(body.find("recipients"), nullptr);
  EXPECT_EQ(body.find("expiry")->as_u64(), 604800u);  // cut to the limit
  EXPECT_EQ(body.find("maxViews")->as_u64(), 5u);
  auto overview = json::from_value<crypto::JweB>(*body.find("encOverview")).value();
  EXPECT_EQ(std::string(keys.key.decrypt_jweb(overview).value().view()),
            R"({"title":"T","ainfo":""})");
  auto details = json::from_value<crypto::JweB>(*body.find("encDetails")).value();
  EXPECT_EQ(std::string(keys.key.decrypt_jweb(details).value().view()), R"({"notesPlain":"n"})");
  auto enc_secret = json::from_value<crypto::JweB>(*body.find("encShareSecret")).value();
  // The vault key opens this to the fragment's text, not to the decoded bytes, so whoever holds
  // the vault key can rebuild the link.
  EXPECT_EQ(std::string(vault.chain.decrypt_jweb(enc_secret, kVault).value().view()), fragment);
}

TEST(CreateItemShare, LimitsFilesAndRecipients) {
  struct Case {
    const char* name;
    bool files_allowed;
    ItemShareType type;
    bool one_time;
    std::vector<ServerAllowedType> file_types;  // empty: none of its own
    const char* expect;                         // a part of the body, or "!" + an error text
  };
  ItemShareType authenticated{ItemShareType::Kind::kAuthenticated,
                              {sdk::RecipientEmail{"a@b.cd"}, sdk::RecipientDomain{"b.cd"}}};
  // Each expected part is one contiguous piece of the body, so it fixes key order as well as
  // values; the closing brace after maxViews also makes that the last key.
  const Case kCases[] = {
      {"files allowed, no files: empty list, top-level limits",
       true,
       {},
       false,
       {},
       R"("fileReferences":[],"type":"P","expiry":3600,"maxViews":5})"},
      {"one-time", false, {}, true, {}, R"("expiry":3600,"maxViews":1})"},
      {"recipients in order",
       false,
       authenticated,
       false,
       {},
       R"("type":"A","recipients":[{"type":"E","email":"a@b.cd"},{"type":"D","domain":"b.cd"}],)"},
      {"unknown type",
       false,
       {ItemShareType::Kind::kUnknown, {}},
       false,
       {},
       "!bad input passed by the user: forbidden recipient type"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new vault and sender for each row start the unlock and request counts from zero.
    Vault vault;
    ScriptedSender s;
    s.answer(R"({"url":"u"})");
    auto link = item_api_create_item_share(s, vault, item(), SharedString::copy_of(kVault),
                                           policy(c.files_allowed), c.type, 3600, c.one_time);
    std::string_view expect = c.expect;
    if (expect[0] == '!') {
      ASSERT_FALSE(link);
      EXPECT_EQ(item_api::to_text(link.error()), expect.substr(1));
      // An unknown recipient type must be refused before the vault is unlocked or a request goes
      // out, even though an answer is waiting.
      EXPECT_TRUE(s.sent.empty());
      EXPECT_EQ(vault.unlocks, 0);
      continue;
    }
    ASSERT_TRUE(link) << item_api::to_text(link.error());
    ASSERT_EQ(s.sent.size(), 1u);
    EXPECT_NE(body_of(s.sent[0]).find(expect), std::string::npos) << body_of(s.sent[0]);
  }
}

TEST(CreateItemShare, PolicyRefusalAndServerErrors) {
  Vault vault;
  ScriptedSender s;
  ShareItemPreflight only_authenticated = policy(false);
  // The default type is public, so allowing only authenticated shares forces the refusal.
  only_authenticated.allowed_types = {ServerAllowedType::kAuthenticated};
  auto refused = item_api_create_item_share(s, vault, item(), SharedString::copy_of(kVault),
                                            only_authenticated, {}, 60, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ItemApiErrorKind::kBadInput);
  EXPECT_TRUE(s.sent.empty());

  // The refused call sent nothing, so this scripted failure meets the next call on the same
  // sender.
  s.fail(k7::K7ClientError::of(k7::HttpStatusKind::kRateLimited));
  auto limited = item_api_create_item_share(s, vault, item(), SharedString::copy_of(kVault),
                                            policy(false), {}, 60, false);
  ASSERT_FALSE(limited);
  EXPECT_EQ(item_api::to_text(limited.error()), "sharing an item: rate limit exceeded");

  // Valid JSON but not the expected object. The error text must carry a redaction marker in place
  // of details from the answer.
  s.answer("[]");
  auto unreadable = item_api_create_item_share(s, vault, item(), SharedString::copy_of(kVault),
                                               policy(false), {}, 60, false);
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(item_api::to_text(unreadable.error()),
            "when deserializing HTTP responses into the corresponding types in authenticated "
            "requests: <redacted json data error>");
}

TEST(ShareLimits, FilePolicyAppliesOnlyWithFiles) {
  ShareItemPreflight p = policy(true);
  p.files.allowed_types = std::vector<ServerAllowedType>{ServerAllowedType::kAuthenticated};
  p.files.max_expiry = 3600;
  auto with_files = share_limits(p, true, false);
  // Compares addresses: the result points into the policy instead of copying the list, so the
  // policy must outlive the limits.
  EXPECT_EQ(with_files.allowed_types, &*p.files.allowed_types);
  EXPECT_EQ(with_files.max_expiry, 3600u);
  EXPECT_FALSE(with_files.max_views);  // the file policy has none; the top-level 5 is not used
  auto without = share_limits(p, false, false);
  EXPECT_EQ(without.allowed_types, &p.allowed_types);
  EXPECT_EQ(without.max_views, 5u);
  // One-time sets a single view even where the file policy gives no view limit.
  EXPECT_EQ(share_limits(p, true, true).max_views, 1u);
}

}  // namespace
}  // namespace qv::k7_routes
