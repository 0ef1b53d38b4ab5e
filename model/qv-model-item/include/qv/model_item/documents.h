// File: qv/model_item/documents.h
//
// Reading and writing an item's two documents, the overview and the details.
//
//   QV_ASSIGN_OR_RETURN(auto doc, qv::model_item::parse_document(plaintext));
//   ItemOverview overview = qv::model_item::item_overview_from_json_map(doc, item_id);
//   ...
//   qv::model_item::ItemDocuments docs = qv::model_item::write_item_documents(item);
//   std::string text = qv::model_item::to_compact_text(docs.details);
//
// Reading never fails: a missing key or one of another JSON type gives the
// field's default, and unreadable array elements are dropped or preserved as
// the records say (warnings go to the log). Writing never fails either.
//
// Writers edit a target object in place, key by key, with the rules of
// json_object.h: a key that no writer handles stays as it is, and records read
// from that same document update their elements where they stand.
// write_item_documents() applies them to two new, empty objects in the
// documents' fixed key orders; since a new document has no elements, login
// fields and password-history entries that still carry a position are logged
// and left out there (item_copy_for_writing() clears the positions).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/json/error.h"
#include "qv/json/value.h"
#include "qv/model_item/item.h"
#include "qv/result.h"
#include "qv/shared_string.h"

namespace qv::model_item {

// Parses one document (an item's decrypted JSON text) into an owned tree. A
// repeated key keeps its first position and its last value, as in any
// generic JSON object.
Result<json::Value, json::Error> parse_document(std::string_view text);
// As parse_document(), but unescaped strings borrow from `text`, which must
// outlive the tree: for a document read while its text is held (the readers
// below keep owned copies only), it saves copying the whole tree.
Result<json::Value, json::Error> parse_document_borrowing(std::string_view text);

// --- Whole documents ----------------------------------------------------------

// `item_id` only names the item in log records.
ItemOverview item_overview_from_json_map(const json::Value& overview, std::string_view item_id);
ItemDetails item_details_from_json_map(const json::Value& details);
// The same into a record as it is default-constructed, for a caller that
// reads it where it is kept: moving a large record in costs a good part of
// reading a small one. When `text` holds the text the tree was read from
// (parse_document_borrowing()), preserved objects keep their spans of it
// instead of copies.
void read_item_overview_into(const json::Value& overview, std::string_view item_id,
                             ItemOverview& out, const DocumentText& text = {});
void read_item_details_into(const json::Value& details, ItemDetails& out,
                            const DocumentText& text = {});

// The same straight from a document's text, without a tree, for the
// documents of the common shapes: true when the text read so, `out` then
// holding what parse_document_borrowing() and the reader above give; false,
// `out` then to be discarded, for any other text, which the tree reader
// then reads (it gives the verdict and the warnings; these log nothing).
bool read_item_overview_text(const DocumentText& text, ItemOverview& out);
bool read_item_details_text(const DocumentText& text, ItemDetails& out);

// Writes every overview key in order; "ainfo" gets `additional_info`.
void write_item_overview(json::Value& overview, const ItemOverview& record,
                         std::string_view additional_info);
// Writes every details key in order.
void write_item_details(json::Value& details, const ItemDetails& record);

struct ItemDocuments {
  json::Value overview;
  json::Value details;
};

// The two documents of `item`, built from new objects. "ainfo" takes
// `additional_info`, or the line item_additional_info() computes for the item
// when none is given.
ItemDocuments write_item_documents(const ModelItem& item,
                                   std::optional<std::string_view> additional_info = std::nullopt);

// A deep copy in which no password-history entry and no login field carries a
// position, so that a writer into a new document appends them all.
ModelItem item_copy_for_writing(const ModelItem& item);

// --- Single keys (the documents' readers and writers call these) --------------
//
// A reader takes the value found under its key in the document (nullptr when
// the key is absent), so that a document's reader looks all its keys up in
// one pass; a writer takes the document.

// Overview. `item_id` and `overview` only name the item in log records;
// `text` is as for read_item_overview_into().
void read_item_urls(const json::Value* urls_value, std::string_view item_id,
                    std::vector<ItemUrl>& urls, std::vector<PreservedElement>& preserved,
                    const DocumentText& text = {});
void write_item_urls(json::Value& overview, const std::vector<ItemUrl>& urls,
                     const std::vector<PreservedElement>& preserved);
void read_app_ids(const json::Value* app_ids_value, const json::Value& overview,
                  std::vector<AppId>& app_ids, std::vector<PreservedElement>& preserved,
                  const DocumentText& text = {});
void write_app_ids(json::Value& overview, const std::vector<AppId>& app_ids,
                   const std::vector<PreservedElement>& preserved);
// The "passkey" record, else the older "passkeyId" with the relying party
// from the overview's "url".
std::optional<OverviewPasskey> read_overview_passkey(const json::Value* passkey,
                                                     const json::Value* passkey_id,
                                                     const json::Value* url);
void write_overview_passkey(json::Value& overview, const std::optional<OverviewPasskey>& passkey);
std::optional<CustomIcon> read_custom_icon(const json::Value* icons);
void write_custom_icon(json::Value& overview, const std::optional<CustomIcon>& icon);
std::optional<VigilonExclusions> read_vigilon_exclusions(const json::Value* exclusions);
void write_vigilon_exclusions(json::Value& overview, const std::optional<VigilonExclusions>& ex);
std::optional<Shortcut> read_shortcut(const json::Value* shortcut);
void write_shortcut(json::Value& overview, const std::optional<Shortcut>& shortcut);
Autosubmit read_autosubmit(const json::Value* autosubmit);
void write_autosubmit(json::Value& overview, Autosubmit autosubmit);
void read_item_locations(const json::Value* locations_value, std::string_view item_id,
                         std::vector<ItemLocation>& locations,
                         std::vector<PreservedElement>& preserved, const DocumentText& text = {});
void write_item_locations(json::Value& overview, const std::vector<ItemLocation>& locations,
                          const std::vector<PreservedElement>& preserved);
LocationHistory read_location_history(const json::Value* lh);
void write_location_history(json::Value& overview, const LocationHistory& history);
// Drops repeated links (the first stays) and keeps the last 10.
std::vector<HistoryItemLink> normalise_history_links(std::vector<HistoryItemLink> links);

// Details. `text` is as for read_item_details_into().
std::vector<LoginField> read_login_fields(const json::Value* fields, const DocumentText& text = {});
std::vector<PasswordHistory> read_password_history(const json::Value* history,
                                                   const DocumentText& text = {});
std::optional<HtmlForm> read_html_form(const json::Value* form);
std::optional<PasskeyCredential> read_passkey_credential(const json::Value* passkey);
void write_passkey_credential(json::Value& details,
                              const std::optional<PasskeyCredential>& passkey);
// `details` only names the item in log records; `text` is as for
// read_item_details_into().
void read_sections(const json::Value* sections_value, const json::Value& details,
                   std::vector<Section>& sections, std::vector<PreservedElement>& preserved,
                   const DocumentText& text = {});
void write_sections(json::Value& details, const std::vector<Section>& sections,
                    const std::vector<PreservedElement>& preserved);
std::optional<SectionField> read_section_field(const json::Value& element);
void write_section_field(json::Value& target, const SectionField& field);

// Values held by fields and documents.
std::optional<DocumentAttributes> read_document_attributes(const json::Value& obj);
void write_document_attributes(json::Value& obj, const DocumentAttributes& attributes);
std::optional<SshKeyFieldAttributes> read_ssh_key_field_attributes(const json::Value* a);
AddressValue read_address_value(const json::Value& v);
FormattedTextValue read_formatted_text_value(const json::Value* v);
std::optional<ExpiryAlertTime> read_expiry_alert(const json::Value* a);
void write_expiry_alert(json::Value& a, const std::optional<ExpiryAlertTime>& alert);

// A key record ("encryptionKey", "signingKey") of `obj`; none, with a warning
// for a record that is there but unusable.
std::optional<EncryptionKey> read_encryption_key(const json::Value& obj);
void write_encryption_key(json::Value& obj, const std::optional<EncryptionKey>& key);
std::optional<SigningKey> read_signing_key(const json::Value& obj);
void write_signing_key(json::Value& obj, const std::optional<SigningKey>& key);

}  // namespace qv::model_item
