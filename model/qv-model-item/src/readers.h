// Private: the single-key readers of documents.h from the value already found
// under their key (nullptr when absent), so that a whole document's reader
// looks its keys up in one pass over its members. Each public reader is the
// one here applied to get(document, its key).
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "qv/json/value.h"
#include "qv/model_item/item.h"

namespace qv::model_item::internal {

// Overview. `overview` itself is only named in log records.
void read_item_urls_of(const json::Value* urls, std::string_view item_id, std::vector<ItemUrl>& out,
                       std::vector<PreservedElement>& preserved);
void read_app_ids_of(const json::Value* app_ids, const json::Value& overview,
                     std::vector<AppId>& out, std::vector<PreservedElement>& preserved);
std::optional<OverviewPasskey> read_overview_passkey_of(const json::Value* passkey,
                                                        const json::Value* passkey_id,
                                                        const json::Value* url);
std::optional<CustomIcon> read_custom_icon_of(const json::Value* icons);
std::optional<VigilonExclusions> read_vigilon_exclusions_of(const json::Value* exclusions);
std::optional<Shortcut> read_shortcut_of(const json::Value* shortcut);
Autosubmit read_autosubmit_of(const json::Value* autosubmit);
void read_item_locations_of(const json::Value* locations, std::string_view item_id,
                            std::vector<ItemLocation>& out,
                            std::vector<PreservedElement>& preserved);
// Into a record that has no history yet (read_location_history()'s default).
void read_location_history_of(const json::Value* lh, LocationHistory& out);

// Details. `details` itself is only named in log records.
std::vector<LoginField> read_login_fields_of(const json::Value* fields);
std::vector<PasswordHistory> read_password_history_of(const json::Value* history);
std::optional<HtmlForm> read_html_form_of(const json::Value* form);
std::optional<PasskeyCredential> read_passkey_credential_of(const json::Value* passkey);
void read_sections_of(const json::Value* sections, const json::Value& details,
                      std::vector<Section>& out, std::vector<PreservedElement>& preserved);

}  // namespace qv::model_item::internal
