/*
 * Unlocks a signed-in account and opens its vaults. The Unlocker fetches the keysets and unlocks
 * the account, then hands the same shared account to later callers. Each vault unlock builds a new
 * keychain from that account and adds the vault keys it can open. The encrypted vault keys come
 * from a fetch or from a cache that holds one entry per vault.
 */
#include "qv/item_ops/item_api_client.h"

#include <string_view>
#include <utility>

#include "qv/crypto/purpose_keys.h"
#include "qv/k7/authenticated.h"
#include "qv/k7_routes/routes.h"
#include "qv/sdk/clients.h"

namespace qv::item_ops {

namespace {

using item_api::ItemApiErrorKind;
using item_api::vault_request_error;

ItemApiError keychain_error(const crypto::KeychainError& e) {
  return ItemApiError::of(ItemApiErrorKind::kMessage, e.to_string());
}

// The account unlock key of a signed-in client's key source. The source is
// copied for every attempt, so a failure (the host had no session to give)
// can be retried.
class KeySourceCredentials final : public UnlockCredentials {
 public:
  explicit KeySourceCredentials(sdk::AccountUnlockKeySource source) : source_(std::move(source)) {}
  // The keysets are ignored here, since the key comes straight from the source.
  Result<crypto::SymmetricKey, ItemApiError> unlock(const std::vector<crypto::Keyset>&) override {
    sdk::AccountUnlockKeySource attempt = source_;
    auto key = std::move(attempt).take_key();
    if (!key)
      return Err(ItemApiError::of(ItemApiErrorKind::kMessage,
                                  "getting the account unlock key: " + key.error().to_string()));
    return std::move(*key);
  }

 private:
  sdk::AccountUnlockKeySource source_;
};

// Purpose keys, the opened keysets, empty vault maps (steps 2 to 5 of an
// unlock).
Result<VaultKeychain, ItemApiError> open_account(const UnlockedAccount& account) {
  const crypto::SymmetricKey unlock_key = account.unlock_key;
  // Runs one derivation and turns its failure into an item API error, so the three calls below
  // fail in the same way.
  auto derive = [&](auto fn) -> Result<crypto::SymmetricKey, ItemApiError> {
    auto key = fn(unlock_key);
    if (!key)
      return Err(keychain_error(crypto::KeychainError::crypto(
          crypto::KeychainError::Kind::kDerivingMukSubKey, std::move(key.error()))));
    return std::move(*key);
  };
  QV_ASSIGN_OR_RETURN(crypto::SymmetricKey resources, derive(crypto::derive_accountresources_key));
  QV_ASSIGN_OR_RETURN(crypto::SymmetricKey search, derive(crypto::derive_searchweights_key));
  QV_ASSIGN_OR_RETURN(crypto::SymmetricKey autofill,
                      derive(crypto::derive_k7x_autofill_parent_key));

  std::vector<crypto::EncryptedKeyset> records;
  records.reserve(account.keysets.size());
  // Cloned because the account is const and shared between callers, while from_keysets takes over
  // the records.
  for (const crypto::Keyset& k : account.keysets)
    records.push_back(crypto::EncryptedKeyset::from_keyset(k.clone()));
  // A missing or repeated "mp" keyset is an error of from_keysets, not a stop.
  QV_ASSIGN_OR_RETURN_MAP(crypto::Keychain chain,
                          crypto::Keychain::from_keysets(unlock_key, std::move(records)),
                          keychain_error);
  return VaultKeychain{
      std::move(chain), std::move(resources), std::move(search), std::move(autofill), {}};
}

// Step 6 of an unlock for one vault.
Status<ItemApiError> add_vault(VaultKeychain& chain, const crypto::JweB& enc_vault_key,
                               const SharedString& vault_id) {
  // A key that does not open is no error: the vault is logged and listed in unopened_vaults, and
  // the call succeeds. Callers must look there before they count on a vault's key being present.
  auto key = chain.keychain.decrypt_vault_key(enc_vault_key);
  if (!key) {
    crypto::keychain_log_key_for_vault(key.error(), vault_id);
    chain.unopened_vaults.push_back(vault_id);
    return {};
  }
  // Comes after the decryption, so the outcome for a repeated vault depends on its key. Two
  // entries that both open end in kDuplicateVaultKey, while two that both fail to open just appear
  // twice in unopened_vaults.
  if (chain.keychain.find_symmetric_key(vault_id.view()))
    return Err(
        keychain_error(crypto::KeychainError(crypto::KeychainError::Kind::kDuplicateVaultKey)));
  chain.keychain.register_vault_key(vault_id.view(), std::move(*key));
  return {};
}

}  // namespace

Result<std::shared_ptr<const UnlockedAccount>, ItemApiError> Unlocker::unlocked_account(
    k7_routes::AuthenticatedSender& sender) {
  {
    // cell_mu_ covers only the short reads and writes of the cell, while gate_ covers the whole
    // unlock. A caller that finds the cell filled therefore does not wait behind the gate.
    std::lock_guard lock(cell_mu_);
    if (cell_) return cell_;
  }
  // Lets one caller at a time fetch and unlock. If that caller fails, the cell stays empty and the
  // next one in line makes its own attempt.
  std::lock_guard gate(gate_);
  {
    std::lock_guard lock(cell_mu_);
    if (cell_) return cell_;  // filled while this caller waited
  }
  QV_ASSIGN_OR_RETURN_MAP(k7::Bytes body,
                          sender.send(k7::K7Request("GET", {"api", "v2", "account", "keysets"})),
                          vault_request_error);
  auto answer = crypto::KeysetsResponse::read_json(k7_routes::text_of(body));
  if (!answer)
    return Err(
        vault_request_error(k7::with_context(k7::K7AuthenticatedClient::kAuthenticatedDecodeContext,
                                             log::redacted_json_error(answer.error()))));

  std::unique_ptr<UnlockCredentials> credentials;
  {
    std::lock_guard lock(credentials_mu_);
    // Moved out so that unlock runs without credentials_mu_ held. After a success they are not put
    // back, because the filled cell answers later calls.
    credentials = std::move(credentials_);
  }
  if (!credentials)
    return Err(ItemApiError::of(ItemApiErrorKind::kMessage,
                                "no credentials available for unlocking vaults"));
  auto key = credentials->unlock(answer->keysets);
  if (!key) {
    // Put back: the next caller tries again instead of finding none.
    std::lock_guard lock(credentials_mu_);
    credentials_ = std::move(credentials);
    return Err(std::move(key.error()));
  }
  auto account = std::make_shared<const UnlockedAccount>(
      UnlockedAccount{std::move(*key), std::move(answer->keysets)});
  std::lock_guard lock(cell_mu_);
  // Filled only on success, so a failed attempt is never remembered.
  cell_ = account;
  return account;
}

// The lock argument makes the caller show that it holds a lock, but nothing checks at run time
// that it is this cache's. The returned reference must not be used once the lock is released.
VaultAccessCache::Map& VaultAccessCache::map(const std::unique_lock<std::mutex>& held) {
  (void)held;
  return map_;
}

std::size_t VaultAccessCache::size() {
  std::lock_guard lock(mu_);
  return map_.size();
}

std::shared_ptr<ItemApiClient> make_item_api_client(std::shared_ptr<sdk::SignedInClient> client) {
  std::unique_ptr<UnlockCredentials> credentials;
  // Without a source the credentials stay null. The client is still made, and the first unlock
  // then fails with the "no credentials available" message.
  if (auto source = client->take_unlock_key_source())
    credentials = std::make_unique<KeySourceCredentials>(std::move(*source));
  // The sender keeps the client (and so its account-server client) alive.
  std::shared_ptr<k7::K7AuthenticatedClient> k7(client, &client->k7());
  return std::make_shared<ItemApiClient>(std::make_shared<k7_routes::ClientSender>(std::move(k7)),
                                         std::move(credentials));
}

Result<crypto::JweB, ItemApiError> item_api_vault_access_cached(ItemApiClient& api,
                                                                const SharedString& vault_id) {
  // The fetch below runs under this lock and so must not lock the cache itself, as std::mutex is
  // not recursive. Lookups of other vaults wait for it too.
  auto lock = api.cache().lock();
  auto& map = api.cache().map(lock);
  if (auto it = map.find(vault_id); it != map.end()) return it->second;
  // Held across the request: one fetch per vault even under concurrent callers.
  QV_ASSIGN_OR_RETURN(FetchedVaultAccess fetched, item_api_fetch_vault_access(api, vault_id));
  // Reached only after a successful fetch, so failures are not cached and the next call asks
  // again. The map gets a copy before the original is moved to the caller.
  map.insert_or_assign(vault_id, fetched.combined_access.enc_vault_key);
  return std::move(fetched.combined_access.enc_vault_key);
}

Result<FetchedVaultAccess, ItemApiError> item_api_fetch_vault_access(ItemApiClient& api,
                                                                     const SharedString& vault_id) {
  const k7_routes::VaultAttribute attrs[] = {k7_routes::VaultAttribute::kCombinedAccess};
  QV_ASSIGN_OR_RETURN_MAP(k7_routes::VaultMetadataResponse metadata,
                          k7_routes::k7_get_vault_access(api.sender(), vault_id.view(), attrs),
                          vault_request_error);
  // Tested before the access is examined, so this type gives kBadInput even when access data came
  // along.
  if (metadata.type == item_api::VaultTypeCode::kD)
    return Err(ItemApiError::of(ItemApiErrorKind::kBadInput, "ID does not correspond to a vault"));
  QV_ASSIGN_OR_RETURN(k7_routes::CombinedAccess access,
                      item_api::combined_access_or_error(std::move(metadata.combined_access)));
  // The value was moved out above; the reset leaves the metadata with an empty optional instead of
  // a moved-from one.
  metadata.combined_access.reset();
  return FetchedVaultAccess{std::move(metadata), std::move(access)};
}

Result<VaultKeychain, ItemApiError> item_api_unlock_vault(const crypto::JweB& enc_vault_key,
                                                          const SharedString& vault_id,
                                                          ItemApiClient& api) {
  QV_ASSIGN_OR_RETURN(auto account, api.unlocker().unlocked_account(api.sender()));
  // The keychain is new for each call, so adding a vault to it does not touch the shared account
  // or other callers.
  QV_ASSIGN_OR_RETURN(VaultKeychain chain, open_account(*account));
  QV_TRY(add_vault(chain, enc_vault_key, vault_id));
  return chain;
}

Result<VaultKeychain, ItemApiError> item_api_unlock_vaults(const std::vector<VaultToUnlock>& vaults,
                                                           ItemApiClient& api) {
  QV_ASSIGN_OR_RETURN(auto account, api.unlocker().unlocked_account(api.sender()));
  QV_ASSIGN_OR_RETURN(VaultKeychain chain, open_account(*account));
  // Stops at the first error, which means a duplicate; a vault that merely fails to open does not
  // end the loop.
  for (const VaultToUnlock& v : vaults) QV_TRY(add_vault(chain, v.enc_vault_key, v.vault_id));
  return chain;
}

}  // namespace qv::item_ops
