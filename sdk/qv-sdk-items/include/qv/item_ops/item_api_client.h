// File: qv/item_ops/item_api_client.h
//
// The item API state of a signed-in client and the steps every item, vault
// and file operation starts with: the account's keysets and unlock key
// (fetched and obtained once per client), each vault's encrypted vault key
// (cached per client, never evicted) and the keychain that one operation
// builds to reach a vault's key.
//
//   auto api = std::make_shared<ItemApiClient>(sender, std::move(credentials));
//   QV_ASSIGN_OR_RETURN(crypto::JweB key, item_api_vault_access_cached(*api, vault_id));
//   QV_ASSIGN_OR_RETURN(VaultKeychain chain, item_api_unlock_vault(key, vault_id, *api));
//   chain.keychain.decrypt_jweb(record.enc_overview, vault_id.view());
//
// Failures are item-API errors; account-server failures are converted with
// the context "performing a vault operation". A failed initialisation of
// the account (request, answer, unlock key) leaves it to be tried again by
// the next caller: the credentials are put back when their unlock fails, so
// a transient failure does not disable the client.
//
// Threading: every member may be used by several operations at once. The
// account is initialised by one caller at a time (the others wait and then
// share its result); the cache lock is held across a miss's request, so
// lookups of one client wait for each other while a vault is fetched. A
// VaultKeychain belongs to the one operation that made it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "qv/crypto/jweb.h"
#include "qv/crypto/keychain.h"
#include "qv/crypto/keyset.h"
#include "qv/crypto/symmetric_key.h"
#include "qv/item_api/item_api_error.h"
#include "qv/k7_routes/sender.h"
#include "qv/k7_routes/vault.h"
#include "qv/result.h"
#include "qv/shared_string.h"

namespace qv::sdk {
class SignedInClient;
}

namespace qv::item_ops {

using item_api::ItemApiError;

// What the client was created with to open the account's keysets: the
// account unlock key, given the keysets. A failure may be transient; the
// unlocker then keeps the credentials for the next attempt.
class UnlockCredentials {
 public:
  virtual ~UnlockCredentials() = default;
  virtual Result<crypto::SymmetricKey, ItemApiError> unlock(
      const std::vector<crypto::Keyset>& keysets) = 0;
};

// The account's keysets (in the server's order) and its unlock key.
struct UnlockedAccount {
  crypto::SymmetricKey unlock_key;
  std::vector<crypto::Keyset> keysets;
};

// Fetches the keysets and takes the unlock key once per client.
class Unlocker {
 public:
  explicit Unlocker(std::unique_ptr<UnlockCredentials> credentials)
      : credentials_(std::move(credentials)) {}

  // The account, initialised on first use: GET api/v2/account/keysets, the
  // answer read as {"version", "keysets"} (or the two in an array), then the
  // credentials' unlock. "no credentials available for unlocking vaults"
  // when there are none.
  Result<std::shared_ptr<const UnlockedAccount>, ItemApiError> unlocked_account(
      k7_routes::AuthenticatedSender& sender);

 private:
  std::mutex credentials_mu_;
  std::unique_ptr<UnlockCredentials> credentials_;
  std::mutex gate_;  // one initialiser at a time
  std::mutex cell_mu_;
  std::shared_ptr<const UnlockedAccount> cell_;
};

// Each vault's encrypted vault key by vault identifier.
class VaultAccessCache {
 public:
  using Map = std::map<SharedString, crypto::JweB, crypto::SharedStringLess>;

  // The lock that guards the map; hold it for every use of map().
  std::unique_lock<std::mutex> lock() { return std::unique_lock(mu_); }
  Map& map(const std::unique_lock<std::mutex>& held);
  // The number of entries (takes the lock).
  std::size_t size();

 private:
  std::mutex mu_;
  Map map_;
};

// The per-client state of the item operations.
class ItemApiClient {
 public:
  ItemApiClient(std::shared_ptr<k7_routes::AuthenticatedSender> sender,
                std::unique_ptr<UnlockCredentials> credentials)
      : sender_(std::move(sender)),
        cache_(std::make_shared<VaultAccessCache>()),
        unlocker_(std::move(credentials)) {}

  k7_routes::AuthenticatedSender& sender() const noexcept { return *sender_; }
  const std::shared_ptr<k7_routes::AuthenticatedSender>& shared_sender() const noexcept {
    return sender_;
  }
  VaultAccessCache& cache() const noexcept { return *cache_; }
  Unlocker& unlocker() noexcept { return unlocker_; }

 private:
  std::shared_ptr<k7_routes::AuthenticatedSender> sender_;
  std::shared_ptr<VaultAccessCache> cache_;
  Unlocker unlocker_;
};

// The item API state of a signed-in client: its account-server client and
// its account unlock key source (taken from the client; a client whose
// source was already taken gets no credentials).
std::shared_ptr<ItemApiClient> make_item_api_client(std::shared_ptr<sdk::SignedInClient> client);

// The keychain of one operation: the account's opened keysets with the
// vault keys that opened (crypto::Keychain holds vault id -> key id -> key),
// the account unlock key's three purpose keys, and the vaults whose key
// could not be opened.
struct VaultKeychain {
  crypto::Keychain keychain;
  crypto::SymmetricKey account_resources_key;
  crypto::SymmetricKey search_weights_key;
  crypto::SymmetricKey autofill_parent_key;
  std::vector<SharedString> unopened_vaults;
};

// The vault's encrypted vault key: from the cache, else fetched with
// item_api_fetch_vault_access and cached.
Result<crypto::JweB, ItemApiError> item_api_vault_access_cached(ItemApiClient& api,
                                                                const SharedString& vault_id);

struct FetchedVaultAccess {
  k7_routes::VaultMetadataResponse metadata;  // combined_access taken out
  k7_routes::CombinedAccess combined_access;
};
// GET api/v3/vault/{vault}?attrs=combined-access. Type code "D" is bad input
// "ID does not correspond to a vault"; no combined access is "combined access
// field is missing".
Result<FetchedVaultAccess, ItemApiError> item_api_fetch_vault_access(ItemApiClient& api,
                                                                     const SharedString& vault_id);

// A new keychain with the vault's key. A key that does not open is logged
// and listed in unopened_vaults, not a failure; keychain failures are the
// keychain error's text.
Result<VaultKeychain, ItemApiError> item_api_unlock_vault(const crypto::JweB& enc_vault_key,
                                                          const SharedString& vault_id,
                                                          ItemApiClient& api);

// The same for several vaults with one keychain, in order; a vault met twice
// is "DuplicateVaultKey".
struct VaultToUnlock {
  crypto::JweB enc_vault_key;
  SharedString vault_id;
};
Result<VaultKeychain, ItemApiError> item_api_unlock_vaults(const std::vector<VaultToUnlock>& vaults,
                                                           ItemApiClient& api);

}  // namespace qv::item_ops
