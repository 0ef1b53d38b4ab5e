// File: qv/model_item/additional_info.h
//
// The additional-information line of an item: the short text that item lists
// show under the title, stored in the overview as "ainfo".
//
//   std::string line = qv::model_item::item_additional_info(item);
//   // a card: "4111 **** 1111"; single sign-on: "Google, Acme ID"
//
// A credit card shows its masked card number (the first card-number field
// that masks); an item with single-sign-on login fields shows their
// providers' display texts, section by section, each provider once, joined
// by ", ". Every other item, and one these rules find nothing in, keeps the
// line it was read with. Never fails.
#pragma once

#include <string>

#include "qv/model_item/item.h"

namespace qv::model_item {

std::string item_additional_info(const ModelItem& item);

}  // namespace qv::model_item
