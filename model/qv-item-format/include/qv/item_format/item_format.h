// File: qv/item_format/item_format.h
//
// The forms in which an item leaves the library: its two documents for a
// vault, and the trimmed copy that an item share carries.
//
//   ModelItem copy = qv::item_format::vault_copy(item);
//   auto docs = qv::model_item::write_item_documents(copy);
//   ModelItem shared = qv::item_format::share_copy(item, /*include_files=*/false);
//
// Both copies are deep and leave the caller's item unchanged. In both, no
// password-history entry and no login field carries its position in the
// documents the item was read from, so the writers append every one of them
// to the new documents (a position would address an element that a new
// document does not have, and the entry would be dropped).
#pragma once

#include "qv/model_item/item.h"

namespace qv::item_format {

// The item as it is written to a vault.
model_item::ModelItem vault_copy(const model_item::ModelItem& item);

// The item as an item share carries it: no password history, no custom icon,
// no reference, single sign-on or managed-application fields; without
// `include_files` no document attachment and no file fields; with it, only
// file fields whose file record has a signing key stay, and no file record
// keeps its signing key. Sections left without fields stay, empty.
model_item::ModelItem share_copy(const model_item::ModelItem& item, bool include_files);

}  // namespace qv::item_format
