/*
 * Parses document text into a JSON tree and writes an item out as two new documents, overview and
 * details.
 */
#include <utility>

#include "qv/json/reader.h"
#include "qv/model_item/additional_info.h"
#include "qv/model_item/documents.h"

namespace qv::model_item {

using json::Value;

// The tree may point into `text`, so the caller must keep that alive while using it.
Result<Value, json::Error> parse_document_borrowing(std::string_view text) {
  json::Reader reader(text);
  auto doc = reader.read_document();
  if (!doc) return Err(std::move(doc).error());
  doc->merge_repeated_keys();
  return doc;
}

Result<Value, json::Error> parse_document(std::string_view text) {
  auto doc = parse_document_borrowing(text);
  if (!doc) return Err(std::move(doc).error());
  // The tree borrows unescaped strings from `text`; the documents outlive it.
  return owned_copy(*doc);
}

ItemDocuments write_item_documents(const ModelItem& item,
                                   std::optional<std::string_view> additional_info) {
  ItemDocuments docs{Value::object(), Value::object()};
  // An empty text counts as given; only nullopt has it derived from the item.
  if (additional_info) {
    write_item_overview(docs.overview, item.overview, *additional_info);
  } else {
    write_item_overview(docs.overview, item.overview, item_additional_info(item));
  }
  write_item_details(docs.details, item.details);
  return docs;
}

// Clears the positions, which index the document the item was read from. Against a new, empty one,
// position 0 would find no element and the record would be skipped.
ModelItem item_copy_for_writing(const ModelItem& item) {
  ModelItem copy = item;
  for (PasswordHistory& entry : copy.details.password_history) entry.position.reset();
  for (LoginField& field : copy.details.login_fields) field.position.reset();
  return copy;
}

}  // namespace qv::model_item
