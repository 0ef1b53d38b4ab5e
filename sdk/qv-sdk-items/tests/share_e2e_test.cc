// The share routes against the stand-in account server: a real
// account-server client on an injected session, over HTTPS on loopback.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "qv/k7_scripted_sender/scripted_sender.h"
#include "qv/crypto_fixtures/key_hierarchy.h"
#include "qv/http_fetcher/http_fetcher.h"
#include "qv/k7_routes/routes.h"
#include "qv/k7_routes/share_create.h"
#include "qv/model_item/documents.h"
#include "qv/sdk/clients.h"
#include "qv/sdk/host_callbacks.h"
#include "qv/stand_in_account/account_server.h"
#include "qv/stand_in_account/item_shares.h"

namespace qv::k7_routes {
namespace {

using item_api::ItemApiError;
using stand_in_account::AccountServer;
using stand_in_account::ItemShares;

constexpr std::string_view kVault = "vvvvvvvvvvvvvvvvvvvvvvvvvv";
constexpr std::string_view kItem = "iiiiiiiiiiiiiiiiiiiiiiiiii";
constexpr const char* kAccount = "plain-robot@example.com";
// The assertions in the tests below repeat these figures: 604800 for the longest expiry and 86400
// for the default, which also ends up in the create request. Change them together. The null
// maxViews has to reach the client as an absent limit.
constexpr std::string_view kPolicy =
    R"({"allowedTypes":["A","P"],"allowedRecipientTypes":["E","D"],"maxExpiry":604800,)"
    R"("defaultExpiry":86400,"maxViews":null,"files":{"allowed":false,"maxSize":0}})";

// The path comes from a macro that the build has to define. The whole file goes into one string,
// line breaks included.
std::string fixture() {
  std::ifstream in(QV_STAND_IN_ACCOUNT_FIXTURE);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Vault : ShareVault {
  // Must stay declared before the keychain: members are initialised in declaration order, and
  // make_chain() already uses the hierarchy.
  crypto_fixtures::KeyHierarchy h;
  crypto::Keychain chain = make_chain();
  // The order matters: the keyset comes first because its id is needed to add the vault key, and
  // the records are read once both are in. The vault key is then registered by hand, under the
  // same id that the test passes as the vault to share from.
  crypto::Keychain make_chain() {
    std::string primary = h.add_keyset("mp");
    crypto::SymmetricKey vault = h.add_vault_key(kVault, primary);
    crypto::Keychain out = crypto::Keychain::from_keysets(h.unlock_key(), h.records()).value();
    out.register_vault_key(kVault, std::move(vault));
    return out;
  }
  // Echoes the requested id and leaves the other fields at their defaults, which is enough here
  // because unlock() ignores the access it is given.
  Result<CombinedAccess, ItemApiError> vault_access(const SharedString& vault_id) override {
    CombinedAccess a;
    a.vault_uuid = vault_id;
    return a;
  }
  // Lends out a pointer to the member, so the Vault object has to outlive the share call that uses
  // it.
  Result<const crypto::Keychain*, ItemApiError> unlock(const CombinedAccess&) override {
    return &chain;
  }
};

class ShareEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server comes first, since the share routes take a reference to it and the session
    // callback keeps a pointer to it.
    server_ = std::make_unique<AccountServer>(AccountServer::Options{.fixture_json = fixture()});
    shares_ = std::make_unique<ItemShares>(*server_, std::string(kPolicy),
                                           std::vector<std::string>{"blocked.example"});
    http_fetcher::FetcherOptions f;
    // The client connects over HTTPS, so it is given the test server's own CA file to check the
    // certificate against.
    f.ca_file = AccountServer::ca_file();
    auto fetcher = http_fetcher::ClientHttpFetcher::build(f);
    AccountServer* server = server_.get();
    // Asks the server for session JSON on every call instead of keeping one answer. The expiry
    // test depends on this to get a usable session the second time.
    sdk::GetSession get = [server]() -> Result<sdk::InjectedSession, std::string> {
      auto s = sdk::read_injected_session(server->injected_session_json(kAccount));
      if (!s) return Err(s.error().to_string());
      return std::move(*s);
    };
    auto source =
        std::make_unique<sdk::InjectedSessionSource>("qvua", "ua", "Quorvane SDK/1", get, fetcher);
    auto client =
        k7::K7AuthenticatedClient::create(std::move(source), server_->base_url(), nullptr,
                                          [] { return Result<bool, K7ClientError>(false); });
    // A fatal failure in SetUp keeps the test body from running, so the tests can dereference
    // sender_ without a check.
    ASSERT_TRUE(client);
    sender_ = std::make_unique<ClientSender>(std::move(*client));
  }

  // Declared first and therefore destroyed last: the share routes and the client's session
  // callback both refer to the server.
  std::unique_ptr<AccountServer> server_;
  std::unique_ptr<ItemShares> shares_;
  std::unique_ptr<ClientSender> sender_;
};

model_item::ModelItem item() {
  model_item::ModelItem it;
  it.id = SharedString::copy_of(kItem);
  it.version = 4;
  it.category = model_item::parse_item_category_code("001");
  // The opened share is compared with this exact text, so the order of title and ainfo matters as
  // well as their values.
  it.overview = model_item::item_overview_from_json_map(
      *model_item::parse_document(R"({"title":"Shared login","ainfo":"ann"})"), kItem);
  it.details = model_item::item_details_from_json_map(*model_item::parse_document(
      R"({"fields":[{"value":"ann","id":"u","name":"u","type":"T","designation":"username"}]})"));
  return it;
}

TEST_F(ShareEndToEnd, PreflightRecipientsShareAndTheRecipientOpensIt) {
  auto policy = k7_get_share_preflight(*sender_, kVault, kItem);
  ASSERT_TRUE(policy) << k7::to_text(policy.error());
  EXPECT_EQ(policy->max_expiry, 604800u);
  EXPECT_FALSE(policy->max_views);

  std::vector<sdk::Recipient> recipients = {sdk::RecipientEmail{"ann@ok.example"},
                                            sdk::RecipientDomain{"blocked.example"}};
  auto checked = k7_validate_recipients(*sender_, recipients);
  ASSERT_TRUE(checked) << k7::to_text(checked.error());
  // Two recipients go in and one comes back: the domain is on the list given to ItemShares in
  // SetUp, the e-mail recipient is not.
  ASSERT_EQ(checked->rejected_recipients.size(), 1u);
  EXPECT_EQ(std::get<sdk::RecipientDomain>(checked->rejected_recipients[0]).domain,
            "blocked.example");

  Vault vault;
  ItemShareType type{ItemShareType::Kind::kAuthenticated, {sdk::RecipientEmail{"ann@ok.example"}}};
  // The preflight's answer feeds this call: its default expiry becomes 86400 in the body. The
  // policy sets no view limit, so the maxViews of 1 checked further down comes from the closing
  // true.
  auto link = item_api_create_item_share(*sender_, vault, item(), SharedString::copy_of(kVault),
                                         *policy, std::move(type), policy->default_expiry, true);
  ASSERT_TRUE(link) << item_api::to_text(link.error());
  // Searching backwards from position 0 can match at the very start alone, which makes this a
  // prefix test.
  EXPECT_EQ(link->rfind(server_->base_url() + "s/", 0), 0u) << *link;

  auto opened = shares_->open(*link);
  // Opening needs nothing but the link, so success shows that the fragment carries a secret that
  // fits the uploaded ciphertext.
  ASSERT_TRUE(opened.opened) << opened.error;
  EXPECT_EQ(opened.opened->overview, R"({"title":"Shared login","ainfo":"ann"})");
  EXPECT_NE(opened.opened->details.find(R"("value":"ann")"), std::string::npos);

  ASSERT_EQ(shares_->created().size(), 1u);
  const std::string body = shares_->created()[0];
  EXPECT_NE(body.find(R"("type":"A","recipients":[{"type":"E","email":"ann@ok.example"}])"),
            std::string::npos);
  EXPECT_NE(body.find(R"("expiry":86400,"maxViews":1})"), std::string::npos);

  // A changed fragment opens nothing. The last character of the secret's
  // 43 carries two unused bits, so a character before it is changed.
  std::string wrong = *link;
  char& c = wrong[wrong.size() - 2];
  // Picks a different letter whatever was there: A becomes B, and any other character becomes A.
  c = c == 'A' ? 'B' : 'A';
  EXPECT_FALSE(shares_->open(wrong).opened);
}

TEST_F(ShareEndToEnd, StatusesMapToErrors) {
  // No route for the group's vault access: the stand-in answers 404.
  auto missing = k7_get_vault_access(*sender_, kVault, {});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is(k7::HttpStatusKind::kNotFound));
  // The call above has already used a session. Expiring it makes the next request meet a 401,
  // which the client has to handle by taking another session and sending the request again.
  server_->expire_sessions();
  auto refused = k7_get_share_preflight(*sender_, kVault, kItem);
  ASSERT_TRUE(refused) << "a fresh injected session is taken after the 401";
}

}  // namespace
}  // namespace qv::k7_routes
