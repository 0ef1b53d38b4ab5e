// The item operations against the stand-in account server: a signed-in
// client on an injected session, over HTTPS on loopback, with a seeded
// account (vaults of several kinds, items of several categories, files).
#include <gtest/gtest.h>

#include <fstream>
#include <latch>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "qv/http_fetcher/http_fetcher.h"
#include "qv/item_ops/files.h"
#include "qv/item_ops/item_api_client.h"
#include "qv/item_ops/items.h"
#include "qv/item_ops/vaults.h"
#include "qv/sdk/clients.h"
#include "qv/sdk/host_callbacks.h"
#include "qv/stand_in_account/account_server.h"
#include "qv/stand_in_account/vault_store.h"
#include "seeded_account.h"

namespace qv::item_ops {
namespace {

using item_api::to_text;
using stand_in_account::AccountServer;
using stand_in_account::VaultStore;

// Picks one account out of the fixture. The unlock key, the seeded store and the injected session
// all use this address; they have to agree, or the client couldn't open what was seeded.
constexpr const char* kAccount = "plain-robot@example.com";
const std::string kPersonal = "ppppppppppppppppppppppppp1";
const std::string kShared = "uuuuuuuuuuuuuuuuuuuuuuuuu2";
const std::string kEveryone = "eeeeeeeeeeeeeeeeeeeeeeeee3";

// A file that can't be opened gives an empty string, so the failure shows only when the text is
// parsed as JSON.
std::string fixture() {
  std::ifstream in(QV_STAND_IN_ACCOUNT_FIXTURE);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The account's unlock key as the fixture (and so the injected session) has it.
crypto::SymmetricKey fixture_unlock_key() {
  auto all = nlohmann::json::parse(fixture());
  for (const auto& a : all["accounts"])
    if (a["email"] == kAccount) return crypto::SymmetricKey::from_jwk_json(a["muk"].dump()).value();
  throw std::runtime_error("no fixture account");
}

// Filled by position in items(), and the members are all strings, so two values swapped there
// would still compile.
struct Item {
  std::string vault, id, trashed, category, overview, details;
};

class ItemOpsEndToEnd : public ::testing::Test {
 protected:
  // The server exists before the store that refers to it, the vaults are added before items are
  // encrypted for them, and the client comes last, over a filled account. A new set is built for
  // each test, so request counts start from nothing.
  void SetUp() override {
    AccountServer::Options options{.fixture_json = fixture()};
    options.max_request_bytes = size_t{96} << 20;  // room for a file of the full size
    options.record_requests = record_requests();
    server_ = std::make_unique<AccountServer>(std::move(options));
    store_ = std::make_unique<VaultStore>(*server_);
    seeded_ = std::make_unique<testing::SeededAccount>(fixture_unlock_key());
    seeded_->add_vault(
        {.id = kPersonal, .type = "P", .attrs_json = R"({"name":"Private","type":"P"})"});
    seeded_->add_vault(
        {.id = kShared, .type = "U", .attrs_json = R"({"name":"Team","desc":"ops","type":"U"})"});
    seeded_->add_vault(
        {.id = kEveryone, .type = "E", .attrs_json = R"({"name":"Everyone","type":"E"})"});
    store_->set_keysets(kAccount, seeded_->keysets_json());
    for (const auto& v : seeded_->vaults())
      store_->put_vault(kAccount, v.id, seeded_->vault_json(v));
    for (const Item& i : items())
      store_->put_item(
          kAccount, i.vault, i.id,
          seeded_->item_json(i.vault, i.id, i.trashed, i.overview, i.details, i.category));
    api_ = fresh_client(stl_v2());
  }
  // Settings that a derived suite may override. They are called from SetUp, not from the
  // constructor, so the override is already in effect.
  virtual bool record_requests() const { return true; }
  virtual bool stl_v2() const { return false; }

  // The first three are active and the fourth is archived; the concurrency test relies on this by
  // picking only from the first three. The listing test reads the title back, so each overview
  // needs one.
  static std::vector<Item> items() {
    return {
        {kPersonal, "login1login1login1login1lo", "N", "001", R"({"title":"Mail"})",
         R"({"fields":[{"value":"ann","id":"u","name":"u","type":"T","designation":"username"}]})"},
        {kPersonal, "note1note1note1note1note1n", "N", "003", R"({"title":"Recipe"})",
         R"({"notesPlain":"flour"})"},
        {kShared, "pass1pass1pass1pass1pass1p", "N", "005", R"({"title":"Router"})",
         R"({"password":"hunter2"})"},
        {kShared, "arch1arch1arch1arch1arch1a", "Y", "001", R"({"title":"Old"})", "{}"},
        {kEveryone, "card1card1card1card1card1c", "N", "002", R"({"title":"Visa"})", "{}"},
    };
  }

  // A new signed-in client: its own account-server client on an injected
  // session, and the key source the session gives.
  std::shared_ptr<ItemApiClient> fresh_client(bool stl_v2) {
    http_fetcher::FetcherOptions f;
    f.ca_file = AccountServer::ca_file();
    // Large transfers under the sanitizers are slow; the tests check
    // results, not time.
    f.total_timeout = std::chrono::minutes(10);
    auto fetcher = http_fetcher::ClientHttpFetcher::build(f);
    // A raw pointer, so that get doesn't capture the fixture; it stays valid because api_, which
    // holds get, is destroyed before server_.
    AccountServer* server = server_.get();
    // Shared by two users: the session source of the account-server client and the unlock key
    // source. It asks the server anew on each call, and turns a read error into text.
    sdk::GetSession get = [server]() -> Result<sdk::InjectedSession, std::string> {
      auto s = sdk::read_injected_session(server->injected_session_json(kAccount));
      if (!s) return Err(s.error().to_string());
      return std::move(*s);
    };
    auto source =
        std::make_unique<sdk::InjectedSessionSource>("qvua", "ua", "Quorvane SDK/1", get, fetcher);
    auto k7 = k7::K7AuthenticatedClient::create(
                  std::move(source), server_->base_url(), nullptr,
                  [stl_v2] { return Result<bool, k7::K7ClientError>(stl_v2); })
                  .value();
    auto client = std::make_shared<sdk::SignedInClient>(
        std::move(k7), sdk::AccountUnlockKeySource::host_session(get));
    return make_item_api_client(std::move(client));
  }

  // Counts by prefix: rfind with position 0 can match only at the start. A bare vault path
  // therefore counts longer targets too, and a caller adds "?" to count only requests with a
  // query.
  int requests(std::string_view method, std::string_view target_prefix) const {
    int n = 0;
    for (const auto& r : server_->authenticated_requests())
      n += r.method == method && r.target.rfind(target_prefix, 0) == 0;
    return n;
  }

  // Declared in order of dependence. Members are destroyed in reverse, so the client goes first,
  // and the server, which the store and the session callback refer to, goes last.
  std::unique_ptr<AccountServer> server_;
  std::unique_ptr<VaultStore> store_;
  std::unique_ptr<testing::SeededAccount> seeded_;
  std::shared_ptr<ItemApiClient> api_;
};

SharedString id(std::string_view s) { return SharedString::copy_of(s); }

TEST_F(ItemOpsEndToEnd, ListsVaultsReadsItemsAndOverviews) {
  auto vaults = item_api_list_vaults(*api_, true);
  ASSERT_TRUE(vaults) << to_text(vaults.error());
  ASSERT_EQ(vaults->size(), 3u);
  // Seeded as P, U, E but returned as E, P, U, which is also the ascending order of the ids. The
  // positions below depend on it.
  EXPECT_EQ((*vaults)[0].summary.id.view(), kEveryone);
  EXPECT_EQ((*vaults)[0].details->name, "Everyone");
  EXPECT_EQ((*vaults)[1].summary.type, item_api::VaultTypeCode::kP);
  EXPECT_EQ((*vaults)[2].details->description, "ops");

  for (const Item& i : items()) {
    SCOPED_TRACE(i.id);
    auto item = item_api_get_item(*api_, id(i.vault), id(i.id), false);
    // The last argument decides whether an archived item is returned: with false the read ends in
    // an error, with true the same item comes back.
    if (i.trashed == "Y") {
      ASSERT_FALSE(item);
      EXPECT_EQ(to_text(item.error()), "item is not in an active state");
      ASSERT_TRUE(item_api_get_item(*api_, id(i.vault), id(i.id), true));
      continue;
    }
    ASSERT_TRUE(item) << to_text(item.error());
    EXPECT_EQ(item->id.view(), i.id);
    EXPECT_EQ(item->category, model_item::parse_item_category_code(i.category));
    EXPECT_EQ(nlohmann::json::parse(i.overview)["title"], item->overview.title);
  }
  auto missing = item_api_get_item(*api_, id(kShared), id("nonenonenonenonenonenonexx"), false);
  ASSERT_FALSE(missing);
  EXPECT_EQ(to_text(missing.error()), "item couldn't be found");

  const k7_routes::VaultAttribute accessors[] = {k7_routes::VaultAttribute::kAccessors};
  auto overview = item_api_retrieve_vault_overview(accessors, *api_, id(kShared));
  ASSERT_TRUE(overview) << to_text(overview.error());
  EXPECT_EQ(overview->details->name, "Team");
  EXPECT_EQ(overview->summary.active_item_count, 3u);

  // One keysets request for the client; the listing filled the cache, so no
  // item read asked for a vault's access.
  EXPECT_EQ(requests("GET", "/api/v2/account/keysets"), 1);
  // Two items of this vault were read above without asking for the vault. The shared vault's
  // single request belongs to the overview call, where the caller named accessors and
  // combined-access was added.
  EXPECT_EQ(requests("GET", "/api/v3/vault/" + kPersonal), 0);
  EXPECT_EQ(requests("GET", "/api/v3/vault/" + kShared + "?attrs=accessors,combined-access"), 1);
}

TEST_F(ItemOpsEndToEnd, ConcurrentReadsOnAFreshClientFetchOnce) {
  constexpr int kCallers = 6;
  std::latch start(kCallers);
  std::atomic<int> read{0};
  std::vector<std::thread> threads;
  for (int n = 0; n < kCallers; ++n) {
    // n is copied because the loop goes on while the thread runs. n % 3 picks an active item, so
    // six callers make two reads of each: four in the personal vault and two in the shared one.
    threads.emplace_back([&, n] {
      const Item i = items()[n % 3];
      // No thread goes on until all six have arrived, so the reads meet empty caches together;
      // started one by one, the first could fill them for the rest.
      start.arrive_and_wait();
      if (item_api_get_item(*api_, id(i.vault), id(i.id), false)) ++read;
    });
  }
  // Joining first makes sure that the reads are over before the counter is checked.
  for (auto& t : threads) t.join();
  EXPECT_EQ(read.load(), kCallers);
  EXPECT_EQ(requests("GET", "/api/v2/account/keysets"), 1);
  // The "?" limits the count to requests for the vault itself. Four overlapping reads needed this
  // vault's access and had to share one fetch.
  EXPECT_EQ(requests("GET", "/api/v3/vault/" + kPersonal + "?"), 1);
  EXPECT_EQ(requests("GET", "/api/v3/vault/" + kShared + "?"), 1);
}

SecretBuffer content_of(std::size_t n, char fill = 'q') {
  return SecretBuffer(std::string(n, fill));
}

TEST_F(ItemOpsEndToEnd, FilesGoUpAndComeBack) {
  const SharedString vault = id(kPersonal), item = id("login1login1login1login1lo");
  auto attrs =
      item_api_upload_file(SecretBuffer(std::string_view("scan contents")), *api_, "scan.pdf");
  ASSERT_TRUE(attrs) << to_text(attrs.error());
  ASSERT_TRUE(attrs->document_id);
  ASSERT_TRUE(attrs->signing_key);
  EXPECT_EQ(attrs->file_name, "scan.pdf");
  EXPECT_EQ(attrs->unencrypted_size, 13u);
  // The ciphertext is the 13 bytes of content plus a 16-byte tag, 29 in all, and that is what the
  // server stores.
  EXPECT_EQ(attrs->encrypted_size, 13u + 16u);
  ASSERT_TRUE(store_->file(attrs->document_id->view()));
  EXPECT_EQ(store_->file(attrs->document_id->view())->size(), 29u) << "only the encrypted bytes";

  // Without this flag the loop would pass just as well if no upload had been recorded.
  bool saw_upload = false;
  for (const auto& r : server_->requests_seen()) {
    if (r.method != "POST" || r.target != "/api/v3/file") continue;
    saw_upload = true;
    for (const auto& [name, value] : r.headers) {
      if (name == "content-type") {
        EXPECT_EQ(value, "application/octet-stream");
      }
    }
  }
  EXPECT_TRUE(saw_upload);

  // With a signing key the long path, without one the short path.
  auto back = item_api_download_file(*api_, *attrs, vault, item);
  ASSERT_TRUE(back) << to_text(back.error());
  EXPECT_EQ(back->view(), "scan contents");
  EXPECT_EQ(requests("GET", "/api/v2/file/" + kPersonal + "/login1login1login1login1lo/" +
                                std::string(attrs->document_id->view())),
            1);
  // The copy differs only in its missing key, so the key alone decides the path: with it the
  // target names vault, item and file, without it just the file.
  model_item::DocumentAttributes unsigned_attrs = *attrs;
  unsigned_attrs.signing_key.reset();
  ASSERT_TRUE(item_api_download_file(*api_, unsigned_attrs, vault, item));
  EXPECT_EQ(requests("GET", "/api/v3/file/" + std::string(attrs->document_id->view())), 1);

  // One altered byte is caught by the integrity hash.
  std::string stored = *store_->file(attrs->document_id->view());
  // Flips one bit and keeps the length at 29, so a size check can't be what refuses it.
  stored[3] ^= 1;
  store_->put_file(attrs->document_id->view(), stored);
  auto altered = item_api_download_file(*api_, *attrs, vault, item);
  ASSERT_FALSE(altered);
  EXPECT_EQ(to_text(altered.error()), "error decrypting file: DecryptionHashMismatch");

  // An empty file still carries its tag; an empty body has nothing to open.
  auto empty = item_api_upload_file(SecretBuffer(), *api_, "empty.txt");
  ASSERT_TRUE(empty) << to_text(empty.error());
  EXPECT_EQ(store_->file(empty->document_id->view())->size(), 16u);
  auto none = item_api_download_file(*api_, *empty, vault, item);
  ASSERT_TRUE(none) << to_text(none.error());
  EXPECT_EQ(none->size(), 0u);
  store_->put_file(empty->document_id->view(), "");
  auto blank = item_api_download_file(*api_, *empty, vault, item);
  ASSERT_FALSE(blank);
  EXPECT_EQ(to_text(blank.error()), "missing file encryption key");

  model_item::DocumentAttributes unknown = *attrs;
  // Only the id changes; the key stays, and the server's not-found answer becomes the file
  // wording.
  unknown.document_id = id("nofilenofilenofilenofileno");
  auto gone = item_api_download_file(*api_, unknown, vault, item);
  ASSERT_FALSE(gone);
  EXPECT_EQ(to_text(gone.error()), "file couldn't be found");
}

// Files of the full size, over the session transport layer's binary
// envelopes, without keeping the raw requests.
class ItemOpsLargeFiles : public ItemOpsEndToEnd {
 protected:
  bool record_requests() const override { return false; }
  bool stl_v2() const override { return true; }
};

TEST_F(ItemOpsLargeFiles, AFileOfExactlyTheLimitAndOneByteOver) {
  const SharedString vault = id(kPersonal), item = id("login1login1login1login1lo");
  auto full = item_api_upload_file(content_of(kMaxFileSize), *api_, "big.bin");
  ASSERT_TRUE(full) << to_text(full.error());
  EXPECT_EQ(full->unencrypted_size, kMaxFileSize);
  auto back = item_api_download_file(*api_, *full, vault, item);
  ASSERT_TRUE(back) << to_text(back.error());
  EXPECT_EQ(back->size(), kMaxFileSize);

  // Taken after the first upload, so the comparison shows that the refused one added no request.
  const int uploads = requests("POST", "/api/v3/file");
  auto over = item_api_upload_file(content_of(kMaxFileSize + 1), *api_, "big.bin");
  ASSERT_FALSE(over);
  EXPECT_EQ(to_text(over.error()), "cannot upload or download files larger than 50MB");
  EXPECT_EQ(requests("POST", "/api/v3/file"), uploads) << "refused before anything is sent";

  // A server that sends more than a file can hold is cut off at the
  // transport, whatever size the attributes claim.
  std::string oversized = *store_->file(full->document_id->view());
  // The stored form of a full file is 50,000,000 + 16 bytes, which is the limit named in the
  // message; one more byte crosses it.
  oversized.push_back('x');
  store_->put_file(full->document_id->view(), oversized);
  auto flooded = item_api_download_file(*api_, *full, vault, item);
  ASSERT_FALSE(flooded);
  EXPECT_EQ(to_text(flooded.error()), "response body larger than 50000016 bytes");
}

}  // namespace
}  // namespace qv::item_ops
