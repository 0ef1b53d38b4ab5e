/*
 * Builds the two outgoing copies of an item: both start from the model's copy for writing, and the
 * share copy then has its private parts removed in place.
 */
#include "qv/item_format/item_format.h"

#include <algorithm>

#include "qv/model_item/documents.h"

namespace qv::item_format {

using model_item::FieldKind;
using model_item::ModelItem;
using model_item::SectionField;

ModelItem vault_copy(const ModelItem& item) { return model_item::item_copy_for_writing(item); }

ModelItem share_copy(const ModelItem& item, bool include_files) {
  ModelItem copy = model_item::item_copy_for_writing(item);
  copy.details.password_history.clear();
  copy.overview.custom_icon.reset();
  if (copy.details.document_attributes) {
    if (include_files) {
      copy.details.document_attributes->signing_key.reset();
    } else {
      copy.details.document_attributes.reset();
    }
  }
  // Fields are filtered first and keys reset afterwards. The filter keeps a file only if its
  // record has a signing key, so resetting the keys earlier would remove every file field.
  for (model_item::Section& section : copy.details.sections) {
    std::erase_if(section.fields, [include_files](const SectionField& field) {
      switch (field.value.kind) {
        case FieldKind::kReference:
        case FieldKind::kSsoLogin:
        case FieldKind::kManagedApplication:
          return true;
        case FieldKind::kFile:
          // A file field without a record is dropped even when files are included.
          return !include_files || !field.value.file || !field.value.file->signing_key;
        default:
          return false;
      }
    });
    for (SectionField& field : section.fields) {
      if (field.value.kind == FieldKind::kFile && field.value.file)
        field.value.file->signing_key.reset();
    }
  }
  return copy;
}

}  // namespace qv::item_format
