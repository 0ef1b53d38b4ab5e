// The demo vault of the stand-in account server program (test-only): one
// vault per account with a few items, sealed with the account's own keys as
// its first client would have sealed them, then only stored and served.
#pragma once

#include <string>
#include <string_view>

#include "qv/stand_in_account/vault_store.h"

namespace qv::stand_in_account {

// Seeds the account's keysets (a primary keyset under the unlock key of the
// fixture's `muk`), the vault "Demo" and two Login items; the vault's id.
// Aborts on key material that does not read (the fixture is our own data).
std::string seed_demo_vault(VaultStore& store, std::string_view email, std::string_view user_uuid,
                            std::string_view muk_jwk_json, std::string_view vault_id);

}  // namespace qv::stand_in_account
