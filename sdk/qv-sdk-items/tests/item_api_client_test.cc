/*
 * Exercises the path from a vault id to an opened keychain: fetch the vault's wrapped key, cache
 * it, fetch the keysets, unlock them with the credentials, then open the vault key. Served
 * provides the account, the sender and counters, so the tests can check how often each step ran as
 * well as its result. The unlocked state and the cache live in the ItemApiClient and are shared by
 * its callers. A failed first unlock must leave the client able to try again.
 */
#include "qv/item_ops/item_api_client.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "seeded_account.h"

namespace qv::item_ops {
namespace {

using item_api::to_text;
using testing::kKeysetsLine;
using testing::Served;
using testing::vault_line;

constexpr std::string_view kV1 = "v1v1v1v1v1v1v1v1v1v1v1v1v1";
constexpr std::string_view kV2 = "v2v2v2v2v2v2v2v2v2v2v2v2v2";
constexpr std::string_view kDecodePrefix =
    "when deserializing HTTP responses into the corresponding types in authenticated requests: ";

SharedString id(std::string_view s) { return SharedString::copy_of(s); }

// serve() comes after the vaults have been added. A test that changes the account later calls it
// again.
void seed(Served& s) {
  s.account.add_vault({.id = std::string(kV1), .attrs_json = R"({"name":"One"})"});
  s.account.add_vault({.id = std::string(kV2), .attrs_json = R"({"name":"Two"})"});
  s.serve();
}

// Takes the two steps a caller needs, in order: the wrapped key, from the cache if present, then
// the unlock. An error in the first step is returned before any unlock is tried.
Result<VaultKeychain, ItemApiError> open(ItemApiClient& api, std::string_view vault) {
  QV_ASSIGN_OR_RETURN(crypto::JweB key, item_api_vault_access_cached(api, id(vault)));
  return item_api_unlock_vault(key, id(vault), api);
}

TEST(Unlocking, ConcurrentCallersShareOneKeysetsRequestAndOneVaultFetch) {
  Served s;
  seed(s);
  constexpr int kCallers = 8;
  // Holds the threads until all eight have started, so that their calls overlap while nothing is
  // cached yet.
  std::latch start(kCallers);
  std::vector<std::thread> threads;
  std::atomic<int> opened{0};
  for (int i = 0; i < kCallers; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      // Odd callers open the first vault and even ones the second, four each, so every vault has
      // callers competing for one fetch.
      auto chain = open(*s.api, i % 2 ? kV1 : kV2);
      if (chain && chain->keychain.find_symmetric_key(i % 2 ? kV1 : kV2)) ++opened;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(opened.load(), kCallers);
  EXPECT_EQ(s.sender->count(kKeysetsLine), 1);
  EXPECT_EQ(s.sender->count(vault_line(kV1)), 1);
  EXPECT_EQ(s.sender->count(vault_line(kV2)), 1);
  // The credentials are used once for all eight callers, whichever vault they open.
  EXPECT_EQ(s.unlock_calls.load(), 1);
  EXPECT_EQ(s.api->cache().size(), 2u);
}

TEST(Unlocking, AFailedInitialisationIsTriedAgainByTheNextCaller) {
  struct Case {
    const char* name;
    bool request_fails;
    int credential_failures;
    std::string expected;
  };
  const Case cases[] = {
      {"request", true, 0, "request timeout"},
      // The credentials are put back, so the next unlock can use them.
      {"credentials", false, 1, "no key from the host"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The number says how many unlocks fail before the credentials work.
    Served s(c.credential_failures);
    seed(s);
    // The failure applies to one request; the second open below gets the normal answer.
    if (c.request_fails)
      s.sender->fail(std::string(kKeysetsLine),
                     k7::K7ClientError::of(k7::HttpStatusKind::kTimeout));
    auto first = open(*s.api, kV1);
    ASSERT_FALSE(first);
    EXPECT_EQ(to_text(first.error()), c.expected);
    auto second = open(*s.api, kV1);
    ASSERT_TRUE(second) << to_text(second.error());
    EXPECT_TRUE(second->keychain.find_symmetric_key(kV1));
    // Two in both cases: when the credentials fail, the keysets that were already fetched are not
    // kept, and the next caller asks for them again.
    EXPECT_EQ(s.sender->count(kKeysetsLine), 2);
    // Once unlocked, nothing is fetched or unlocked again.
    ASSERT_TRUE(open(*s.api, kV1));
    EXPECT_EQ(s.sender->count(kKeysetsLine), 2);
    // With one credential failure the count is 2, the failed call and the good one. When the
    // request failed, the credentials were not reached, so it is 1.
    EXPECT_EQ(s.unlock_calls.load(), c.credential_failures + 1);
  }
}

TEST(Unlocking, WithoutCredentialsEveryUnlockFails) {
  Served s(0, /*with_credentials=*/false);
  seed(s);
  // The second try must fail with the same text, so a first failure doesn't change what later
  // callers see.
  for (int i = 0; i < 2; ++i) {
    auto chain = open(*s.api, kV1);
    ASSERT_FALSE(chain);
    EXPECT_EQ(to_text(chain.error()), "no credentials available for unlocking vaults");
  }
}

TEST(Unlocking, KeysetsAnswerForms) {
  struct Case {
    const char* name;
    std::string body;     // "$" stands for the keysets array
    std::string message;  // "#" stands for the length of the body
  };
  // In the array form the version comes before the keysets. As an object the order is free and
  // unknown fields are skipped, but the version is required.
  const Case cases[] = {
      {"object", R"({"keysets":$,"version":3,"other":[1,{"x":2}]})", ""},
      {"array", R"([3,$])", ""},
      {"short array", R"([3])", std::string(kDecodePrefix) + "<redacted json data error>"},
      {"no version", R"({"keysets":$})", std::string(kDecodePrefix) + "<redacted json data error>"},
      {"trailing", R"({"version":1,"keysets":$} x)",
       std::string(kDecodePrefix) + "trailing characters at line 1 column #"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Served s;
    seed(s);
    std::string full = s.account.keysets_json();
    // Cuts out the keysets array from the first '[' to the last ']', both included, so it can be
    // placed in another wrapper.
    std::string array = full.substr(full.find('['), full.rfind(']') - full.find('[') + 1);
    std::string body = c.body;
    body.replace(body.find('$') == std::string::npos ? 0 : body.find('$'),
                 body.find('$') == std::string::npos ? 0 : 1, array);
    s.sender->on(std::string(kKeysetsLine), body);
    auto chain = open(*s.api, kV1);
    ASSERT_EQ(chain.has_value(), c.message.empty()) << (chain ? "" : to_text(chain.error()));
    if (!c.message.empty()) {
      std::string message = c.message;
      // The stray x is the last character of a one-line body, so the reported column equals the
      // body's length after the array has been put in.
      if (message.ends_with('#'))
        message.replace(message.size() - 1, 1, std::to_string(body.size()));
      EXPECT_EQ(to_text(chain.error()), message);
      EXPECT_EQ(s.unlock_calls.load(), 0) << "credentials are asked only for readable keysets";
    }
  }
}

TEST(VaultAccess, CachedPerVaultAndRefusedWhenNotAVault) {
  Served s;
  s.account.add_vault({.id = std::string(kV1), .attrs_json = "{}"});
  // This entry exists on the server but has another type, so it is refused after being fetched.
  s.account.add_vault({.id = "dddddddddddddddddddddddddd", .type = "D", .attrs_json = "{}"});
  s.account.add_vault(
      {.id = "nnnnnnnnnnnnnnnnnnnnnnnnnn", .attrs_json = "{}", .combined_access = false});
  s.serve();

  auto first = item_api_vault_access_cached(*s.api, id(kV1));
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, s.account.wrapped_vault_key(kV1));
  // The server's record changes; the cache keeps the first answer.
  s.sender->on(vault_line(kV1), "not json");
  ASSERT_TRUE(item_api_vault_access_cached(*s.api, id(kV1)));
  EXPECT_EQ(s.sender->count(vault_line(kV1)), 1);

  struct Case {
    std::string vault;
    std::string message;
  };
  for (const Case& c : {Case{"dddddddddddddddddddddddddd",
                             "bad input passed by the user: ID does not correspond to a vault"},
                        Case{"nnnnnnnnnnnnnnnnnnnnnnnnnn", "combined access field is missing"},
                        Case{"unknownunknownunknownunkno", "vault couldn't be found"}}) {
    SCOPED_TRACE(c.vault);
    auto key = item_api_vault_access_cached(*s.api, id(c.vault));
    ASSERT_FALSE(key);
    EXPECT_EQ(to_text(key.error()), c.message);
  }
  // The three refusals left nothing in the cache; the one entry is the vault read at the start.
  EXPECT_EQ(s.api->cache().size(), 1u);
}

TEST(VaultAccess, FetchKeepsTheMetadataWithoutItsCombinedAccess) {
  Served s;
  seed(s);
  // The combined access is returned beside the metadata, and the metadata's own field is left
  // empty.
  auto fetched = item_api_fetch_vault_access(*s.api, id(kV2));
  ASSERT_TRUE(fetched) << to_text(fetched.error());
  EXPECT_EQ(fetched->metadata.uuid.view(), kV2);
  EXPECT_FALSE(fetched->metadata.combined_access);
  EXPECT_EQ(fetched->combined_access.enc_vault_key, s.account.wrapped_vault_key(kV2));
  EXPECT_EQ(s.api->cache().size(), 0u) << "the fetch alone does not cache";
}

// One vault key that can't be opened doesn't fail the unlock: its id goes to unopened_vaults, the
// keychain has no key for it, and the account's own keys are still there.
TEST(UnlockVault, AKeyThatDoesNotOpenIsListedNotFatal) {
  Served s;
  s.account.add_vault({.id = std::string(kV1), .attrs_json = "{}", .openable = false});
  s.serve();
  auto chain = open(*s.api, kV1);
  ASSERT_TRUE(chain) << to_text(chain.error());
  ASSERT_EQ(chain->unopened_vaults.size(), 1u);
  EXPECT_EQ(chain->unopened_vaults[0].view(), kV1);
  EXPECT_FALSE(chain->keychain.find_symmetric_key(kV1));
  EXPECT_EQ(chain->account_resources_key.kid().as_str(), "accountresourceskey");
  EXPECT_EQ(chain->search_weights_key.kid().as_str(), "searchweightskey");
  EXPECT_EQ(chain->autofill_parent_key.kid().as_str(), "k7x_autofill_parent_key");
}

TEST(UnlockVault, KeychainFailuresAreTheirTexts) {
  {
    Served s;
    seed(s);
    const crypto::JweB key = s.account.wrapped_vault_key(kV1);
    // The same vault twice is an error, even though both wrapped keys are identical.
    auto chain = item_api_unlock_vaults({{key, id(kV1)}, {key, id(kV1)}}, *s.api);
    ASSERT_FALSE(chain);
    EXPECT_EQ(to_text(chain.error()), "DuplicateVaultKey");
  }
  // The unlock needs exactly one keyset encrypted by the credentials. Adding another "mp" keyset
  // gives two; wrapping the primary keyset with itself leaves none.
  for (int primaries : {0, 2}) {
    SCOPED_TRACE(primaries);
    Served s;
    seed(s);
    if (primaries == 2) s.account.hierarchy().add_keyset("mp");
    if (primaries == 0) s.account.hierarchy().rewrap(s.account.primary(), s.account.primary());
    // Serves the account again, so that the keysets answer includes the change made after seed().
    s.serve();
    auto chain = open(*s.api, kV1);
    ASSERT_FALSE(chain);
    EXPECT_EQ(to_text(chain.error()),
              "There should only ever be 1 keyset encrypted by the account's unlock credentials, "
              "but " +
                  std::to_string(primaries) + " were found!");
  }
}

}  // namespace
}  // namespace qv::item_ops
