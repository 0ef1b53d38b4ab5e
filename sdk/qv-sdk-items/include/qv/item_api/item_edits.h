// File: qv/item_api/item_edits.h
//
// Replacing an item keeps what the caller's record does not carry: the
// edited item's title, tags, websites, sections, login fields, password,
// notes and document go into the stored item; everything else of the stored
// item (icon, passkey, favourite, history, preserved elements...) stays.
//
//   ModelItem stored = fetched;               // as the server holds it
//   apply_item_changes(std::move(edited), stored, now_unix_secs);
//   // then encrypt_model_item_for_vault(keychain, vault_id, std::move(stored))
//
// A changed or removed password goes into the password history with `now`,
// and the strength values then come from the edited item.
#pragma once

#include "qv/model_item/item.h"

#include <cstdint>

namespace qv::item_api {

void apply_item_changes(model_item::ModelItem edited, model_item::ModelItem& stored,
                        std::int64_t now);

}  // namespace qv::item_api
