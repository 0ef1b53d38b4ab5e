/*
 * Checks an item against the rules for writing it and gathers the broken ones as message texts
 * instead of stopping at the first. Two entry points reduce a full item or a set of creation
 * parameters to the same ItemWriteParts, so both go through validate_item_parts and get the same
 * rules and wording. That function runs the checks in a fixed order, which is also the order of
 * the messages, and an empty result means no rule was broken. The last two functions check
 * nothing: they hand fields and sections to place_loose_fields.
 */
#include "qv/item_conversion/item_validation.h"

#include "qv/item_conversion/conversion_helpers.h"
#include "qv/item_conversion/field_rules.h"
#include "qv/item_conversion/file_records.h"
#include "qv/text.h"

#include <algorithm>
#include <unordered_set>

namespace qv::item_conversion {
namespace {

using sdk::ItemCategory;
using sdk::ItemFieldType;

// Puts the key of each element in a set and compares sizes: "a", "b", "a" leaves 2 keys for 3
// elements, so the answer is true. The set holds views, so key must return a view into storage
// that outlives the call, not into a temporary string.
template <class Range, class Key>
bool has_duplicates(const Range& range, Key key) {
  std::unordered_set<std::string_view> seen;
  seen.reserve(range.size());
  for (const auto& e : range) seen.insert(key(e));
  return seen.size() < range.size();
}

void append(std::vector<std::string>& out, std::vector<std::string>&& group) {
  for (auto& m : group) out.push_back(std::move(m));
}

// The tests are independent, so one tag can break several rules. The list {"", ""} yields the
// empty, the blank and the duplicate message, since an empty tag is still empty after trimming.
// Duplicates are compared exactly, so "Work" and "work" may stand together.
void check_tags(std::span<const std::string> tags, std::vector<std::string>& out) {
  std::vector<std::string> g;
  if (std::any_of(tags.begin(), tags.end(), [](const std::string& t) { return t.empty(); }))
    g.push_back("tags list contains one or more empty tags(s)");
  if (std::any_of(tags.begin(), tags.end(),
                  [](const std::string& t) { return trim_unicode_white_space(t).empty(); }))
    g.push_back("tags list contains one or more tags that are entirely spaces or tabs(s)");
  if (!std::all_of(tags.begin(), tags.end(), [](const std::string& t) { return is_ascii(t); }))
    g.push_back("tags list contains non-ascii characters");
  if (has_duplicates(tags, [](const std::string& t) { return std::string_view(t); }))
    g.push_back("tags list contains duplicate tags(s)");
  append(out, std::move(g));
}

// An item without SSH key fields passes here whatever its category, even the SSH key one.
// Otherwise at most two messages are added: one for category or count, one for naming.
void check_ssh_keys(const ItemWriteParts& p, std::vector<std::string>& out) {
  std::vector<const sdk::ItemField*> keys;
  for (const auto& f : p.fields) {
    if (f.field_type == ItemFieldType::kSshKey) keys.push_back(&f);
  }
  if (keys.empty()) return;
  // The wrong category hides the count: two keys on a login item give the category message alone.
  if (p.category != ItemCategory::kSshKey) {
    out.push_back("Only items with an SSH key category can contain an SSH key field");
  } else if (keys.size() >= 2) {
    out.push_back("An SSH Key item can only contain one SSH key field");
  }
  for (const sdk::ItemField* f : keys) {
    // Both ID and title must match exactly, case included. The break keeps this to one message
    // however many keys are misnamed.
    if (f->title != "private key" || f->id != "private_key") {
      out.push_back("SSH key fields must have ID 'private_key' and title 'private key'");
      break;
    }
  }
}

bool names_a_section(const ItemWriteParts& p, std::string_view id) {
  return std::any_of(p.sections.begin(), p.sections.end(),
                     [&](const sdk::ItemSection& s) { return s.id == id; });
}

// Unsupported types and duplicate IDs are reported once per item, while the character, section and
// reference rules add a message for each offending field or section.
void check_fields_and_sections(const ItemWriteParts& p, std::vector<std::string>& g) {
  for (const auto& f : p.fields) {
    if (f.field_type == ItemFieldType::kUnsupported) {
      g.push_back("field '" + f.title + "' had an unsupported field type");
      break;
    }
  }
  if (has_duplicates(p.sections, [](const sdk::ItemSection& s) { return std::string_view(s.id); }))
    g.push_back("item contained duplicate section ids. Make sure every id is unique.");
  if (has_duplicates(p.fields, [](const sdk::ItemField& f) { return std::string_view(f.id); }))
    g.push_back("item contained duplicate field ids. Make sure every id is unique.");
  static constexpr std::string_view kCharacters =
      "' must contain only alphanumeric characters or -, _, . and the whitespace character";
  for (const auto& f : p.fields) {
    if (!id_has_only_allowed_characters(f.id))
      g.push_back("field id '" + f.id + std::string(kCharacters));
  }
  for (const auto& s : p.sections) {
    if (!id_has_only_allowed_characters(s.id))
      g.push_back("section id '" + s.id + std::string(kCharacters));
  }
  for (const auto& f : p.fields) {
    // A section ID that is present but empty still counts as a link and needs a section with an
    // empty ID.
    if (f.section_id && !names_a_section(p, *f.section_id))
      g.push_back("field " + f.title + " was linked to section id '" + *f.section_id +
                  "', but no section with this id exists");
  }
  for (const auto& f : p.fields) {
    // Only fields that is_built_in_field accepts for this category may stand outside a section, so
    // changing the category can make the same field invalid.
    if (!f.section_id && !is_built_in_field(f, p.category))
      g.push_back("custom field with id '" + f.id + "' must be part of a section");
  }
  // Collects the reference values as views into the fields, valid or not, for the duplicate test
  // below. Two fields with the same malformed value therefore give two UUID messages and the
  // duplicate message.
  std::vector<std::string_view> references;
  for (const auto& f : p.fields) {
    if (f.field_type != ItemFieldType::kReference) continue;
    references.push_back(f.value.view());
    if (!is_valid_object_id(f.value.view()))
      g.push_back("reference: " + f.title + " does not refer to a valid UUID");
  }
  if (has_duplicates(references, [](std::string_view v) { return v; }))
    g.push_back("Cannot have multiple references to the same item");
}

// Files with an unknown section share a single message, but every empty file name adds its own.
void check_files(const ItemWriteParts& p, std::vector<std::string>& g) {
  for (const FileCheckEntry& e : p.files) {
    if (!names_a_section(p, e.section_id)) {
      g.push_back("the field file has a section ID that isn't linked to a section");
      break;
    }
  }
  for (const FileCheckEntry& e : p.files) {
    if (e.file_name.empty()) g.push_back("file name cannot be empty");
  }
  // A missing document and a document with an empty name are different cases. An empty name on a
  // non-document item gives two messages; on a document item it gives only the one about the name,
  // because the attachment itself is there.
  if (p.document_name) {
    if (p.document_name->empty()) g.push_back("document name cannot be empty");
    if (p.category != ItemCategory::kDocument)
      g.push_back("cannot have a document file on a non-document item");
  } else if (p.category == ItemCategory::kDocument) {
    g.push_back("Document items must have a document file attached");
  }
}

}  // namespace

// Nothing here returns early, so a caller sees all broken rules at once. Moving a block changes
// the order of the messages.
std::vector<std::string> validate_item_parts(const ItemWriteParts& p) {
  std::vector<std::string> out;
  if (p.vault_id.empty()) {
    out.push_back("The vault ID was not specified");
  } else if (!is_valid_object_id(p.vault_id)) {
    out.push_back("The item creation parameters contained an invalid vault id");
  }
  if (p.category == ItemCategory::kUnsupported)
    out.push_back("An unsupported item category was specified");
  check_tags(p.tags, out);
  check_ssh_keys(p, out);
  for (const auto& f : p.fields) {
    // The parsed date is thrown away; only the parser's error text is kept. The month-year and
    // address loops below work the same way.
    if (f.field_type != ItemFieldType::kDate) continue;
    if (auto r = parse_date_value(f.value.view()); !r) out.push_back(std::move(r.error()));
  }
  {
    std::vector<std::string> g;
    check_fields_and_sections(p, g);
    append(out, std::move(g));
  }
  if (p.category != ItemCategory::kLogin && p.category != ItemCategory::kPassword &&
      p.website_count != 0)
    out.push_back(
        "Only items with a Login or Password category can contain websites for autofilling");
  {
    // Files and fields share one ID space. Fields "a" and "b" with a file "b" give 2 distinct IDs
    // out of 3, hence the message. Two fields with the same ID also trip this test, on top of the
    // duplicate field message from check_fields_and_sections.
    std::unordered_set<std::string_view> ids;
    ids.reserve(p.files.size() + p.fields.size());
    for (const FileCheckEntry& e : p.files) ids.insert(e.field_id);
    for (const auto& f : p.fields) ids.insert(f.id);
    if (ids.size() < p.files.size() + p.fields.size())
      out.push_back("file and field IDs must be unique within an item");
  }
  {
    std::vector<std::string> g;
    check_files(p, g);
    append(out, std::move(g));
  }
  for (const auto& f : p.fields) {
    if (f.field_type != ItemFieldType::kMonthYear) continue;
    if (auto r = parse_month_year_value(f.value.view()); !r) out.push_back(std::move(r.error()));
  }
  for (const auto& f : p.fields) {
    if (f.field_type != ItemFieldType::kAddress) continue;
    if (auto r = address_from_field_details(f.value.empty(), f.details); !r)
      out.push_back(std::move(r.error()));
  }
  return out;
}

std::vector<std::string> validate_item_for_write(const sdk::Item& item) {
  std::vector<FileCheckEntry> files;
  files.reserve(item.files.size());
  for (const sdk::ItemFile& f : item.files)
    files.push_back({f.section_id, f.field_id, f.attributes.name});
  ItemWriteParts p;
  p.category = item.category;
  p.vault_id = item.vault_id.view();
  p.fields = item.fields;
  p.sections = item.sections;
  p.files = files;
  p.tags = item.tags;
  p.website_count = item.websites.size();
  // Set only when a document exists, because check_files reads the mere presence of a name as an
  // attached document.
  if (item.document) p.document_name = item.document->name;
  return validate_item_parts(p);
}

// Lists the caller left out are not assigned and keep the defaults of ItemWriteParts; absent
// websites count as 0.
std::vector<std::string> validate_item_create_params(const sdk::ItemCreateParams& params) {
  std::vector<FileCheckEntry> files;
  if (params.files) {
    files.reserve(params.files->size());
    for (const sdk::FileCreateParams& f : *params.files)
      files.push_back({f.section_id, f.field_id, f.name});
  }
  ItemWriteParts p;
  p.category = params.category;
  p.vault_id = params.vault_id.view();
  if (params.fields) p.fields = *params.fields;
  if (params.sections) p.sections = *params.sections;
  p.files = files;
  if (params.tags) p.tags = *params.tags;
  p.website_count = params.websites ? params.websites->size() : 0;
  if (params.document) p.document_name = params.document->name;
  return validate_item_parts(p);
}

sdk::Item place_item_loose_fields(sdk::Item&& item) {
  place_loose_fields(item.fields, item.sections, item.category);
  return std::move(item);
}

sdk::ItemCreateParams place_create_params_loose_fields(sdk::ItemCreateParams&& params) {
  // place_loose_fields works on the lists themselves, so absent ones are created first. The
  // returned parameters thus always have both lists set, possibly empty.
  if (!params.fields) params.fields.emplace();
  if (!params.sections) params.sections.emplace();
  place_loose_fields(*params.fields, *params.sections, params.category);
  return std::move(params);
}

}  // namespace qv::item_conversion
