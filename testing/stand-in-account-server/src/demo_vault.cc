/*
 * Builds one account's encrypted demo data and hands it to a VaultStore as JSON text. The unlock
 * key starts a key hierarchy, the hierarchy gives a keyset and a vault key, and that vault key
 * seals the vault's attributes and each item's overview and details. The keysets are stored first,
 * then the vault record, then the items. Key material that does not read, or a record that does
 * not encrypt, ends the process, so no error is returned to the caller.
 */
#include "demo_vault.h"

#include <cstdlib>
#include <iostream>

#include <nlohmann/json.hpp>

#include "qv/crypto/symmetric_key.h"
#include "qv/crypto_fixtures/key_hierarchy.h"

namespace qv::stand_in_account {

namespace {

using nlohmann::json;

[[noreturn]] void bad_seed(std::string_view why) {
  std::cerr << "stand-in-account-server: " << why << "\n";
  std::abort();
}

// Parses the encrypted record back into a JSON value, so that it nests in the surrounding record
// as an object and not as a quoted string.
json sealed(const crypto::SymmetricKey& key, const std::string& plaintext) {
  auto record = key.encrypt_to_jweb(crypto::as_bytes(plaintext));
  if (!record) bad_seed("a record of the demo vault does not encrypt");
  return json::parse(record->to_json());
}

struct DemoItem {
  const char* id;
  const char* title;
  const char* url;
  const char* username;
  const char* password;
};

// The vault's activeItemCount and the seeding loop both follow this table, so a new row needs no
// other change here. Give each row its own id, since the item is stored under it.
constexpr DemoItem kItems[] = {
    {"demoitem0mail0000000000000", "Mail", "https://mail.example", "ann", "demo-password-1"},
    {"demoitem0bank0000000000000", "Bank", "https://bank.example", "ann.lee", "demo-password-2"},
};

}  // namespace

std::string seed_demo_vault(VaultStore& store, std::string_view email, std::string_view user_uuid,
                            std::string_view muk_jwk_json, std::string_view vault_id) {
  auto muk = crypto::SymmetricKey::from_jwk_json(muk_jwk_json);
  if (!muk) bad_seed("the fixture's unlock key does not read");
  crypto_fixtures::KeyHierarchy keys(std::move(*muk));
  const std::string keyset = keys.add_keyset("mp");
  const std::string id(vault_id);
  const crypto::SymmetricKey vault_key = keys.add_vault_key(id, keyset);

  // encryptedBy names the keyset the vault key was added under. The wrapped key is looked up by
  // the vault id, so add_vault_key has to run before this.
  const json access{{"vaultUuid", id},
                    {"accessorType", "user"},
                    {"accessorUuid", user_uuid},
                    {"accessVersion", 1},
                    {"acl", 0xffffffffu},
                    {"leaseTimeout", 0},
                    {"vaultKeySN", 1},
                    {"encVaultKey", json::parse(keys.wrapped_vault_key(id).to_json())},
                    {"encryptedBy", keyset}};
  const json attrs{{"name", "Demo"}, {"desc", "the demo vault"}, {"type", "U"}};
  const json record{{"uuid", id},
                    {"type", "U"},
                    {"createdAt", "2026-01-31T08:15:00Z"},
                    {"updatedAt", "2026-01-31T08:15:00Z"},
                    {"attrVersion", 1},
                    {"contentVersion", 1},
                    {"encAttrs", sealed(vault_key, attrs.dump())},
                    {"activeItemCount", std::size(kItems)},
                    {"clientAccess", 0},
                    {"combinedAccess", access}};
  store.set_keysets(email, keys.keysets_response_json());
  store.put_vault(email, id, record.dump());

  for (const DemoItem& item : kItems) {
    const json overview{{"title", item.title}, {"url", item.url}, {"tags", {"demo"}}};
    // nlohmann reads a braced list as an object only if each element is a pair starting with a
    // string. The two elements here are objects, so fields becomes an array.
    const json details{{"fields",
                        {{{"value", item.username},
                          {"id", "username"},
                          {"name", "username"},
                          {"type", "T"},
                          {"designation", "username"}},
                         {{"value", item.password},
                          {"id", "password"},
                          {"name", "password"},
                          {"type", "P"},
                          {"designation", "password"}}}}};
    const json stored{{"uuid", item.id},
                      {"templateUuid", "001"},
                      {"trashed", "N"},
                      {"createdAt", "2026-01-31T08:15:00Z"},
                      {"updatedAt", "2026-02-01T09:30:00Z"},
                      {"changerUuid", user_uuid},
                      {"itemVersion", 1},
                      {"encOverview", sealed(vault_key, overview.dump())},
                      {"encDetails", sealed(vault_key, details.dump())}};
    store.put_item(email, id, item.id, stored.dump());
  }
  return id;
}

}  // namespace qv::stand_in_account
