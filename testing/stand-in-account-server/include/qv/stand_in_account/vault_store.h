// File: qv/stand_in_account/vault_store.h
//
// The vault, item and file routes of the stand-in account server
// (test-only). A test seeds each account's keysets, vault records and item
// records as the server would hold them (already encrypted by the account's
// own client); the store serves them and keeps uploaded files:
//   GET  api/v2/account/keysets
//   GET  api/v1/vaults                  (combinedAccess only with attrs=combined-access)
//   GET  api/v3/vault/{vault}           (combinedAccess, access as attrs asks)
//   GET  api/v1/vault/{vault}/item/{item}
//   GET  api/v1/vault/{vault}/items/overviews   (deleted items left out)
//   POST api/v3/vault/{vault}/items/batch       (null for an unknown item)
//   PATCH api/v3/vault/{vault}/{version}/items  (records kept as sent, under a
//        new item version; one older than the stored version fails with 104)
//   POST api/v3/file                    (a new file id and HMAC signing key)
//   GET  api/v2/file/{vault}/{item}/{file}, GET api/v3/file/{file}
// Unknown vaults, items and files answer 404.
//
//   qv::stand_in_account::VaultStore store(server);
//   store.set_keysets(email, hierarchy.keysets_response_json());
//   store.put_vault(email, vault_id, vault_record_json);
//   store.put_item(email, vault_id, item_id, item_record_json);
//
// Threading: the routes run on the server's threads; every member may be
// called from any thread.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "qv/stand_in_account/account_server.h"

namespace qv::stand_in_account {

class VaultStore {
 public:
  explicit VaultStore(AccountServer& server);
  ~VaultStore();
  VaultStore(const VaultStore&) = delete;
  VaultStore& operator=(const VaultStore&) = delete;

  void set_keysets(std::string_view email, std::string keysets_json);
  // A vault record with its combinedAccess (and, optionally, access); vaults
  // are listed in the order they were put.
  void put_vault(std::string_view email, std::string_view vault_id, std::string record_json);
  void put_item(std::string_view email, std::string_view vault_id, std::string_view item_id,
                std::string item_json);
  void put_file(std::string_view file_id, std::string bytes);
  // The stored bytes of a file (uploaded or put), if any.
  std::optional<std::string> file(std::string_view file_id) const;
  // The signing key issued for an uploaded file, as its JWK text.
  std::optional<std::string> signing_key(std::string_view file_id) const;

  // ---- misbehaviour ----
  // The next `count` requests to these routes answer `status` with an empty
  // object (429 is the server's rate limit).
  void fail_next(int status, int count);
  // The next patch that carries `item_id` lists it among the failed items
  // with the server's failure `code` and leaves it unchanged.
  void fail_item_in_next_patch(std::string item_id, int code);
  // The same for the record at `position` (from 0) of the next patch.
  void fail_record_in_next_patch(std::size_t position, int code);
  // Drops every switched failure not yet used.
  void clear_failures();

  // The stored record of an item (its JSON text), if any.
  std::optional<std::string> item(std::string_view email, std::string_view vault_id,
                                  std::string_view item_id) const;
  // The number of files held (uploaded or put).
  std::size_t file_count() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace qv::stand_in_account
