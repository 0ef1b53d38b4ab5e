/*
 * Checks three conversions of item data: giving fields without a section a place, collecting an
 * item's file records, and matching a file from the SDK to a stored record. place_loose_fields
 * edits the field list and the section list in place, so its test looks at both after the call.
 * The file tests work on records built by record(), which sets the id, name and size that the
 * matching depends on.
 */
#include "qv/item_conversion/file_records.h"

#include <gtest/gtest.h>

namespace qv::item_conversion {
namespace {

// Leaving out the section makes the field loose: section_id then holds no value, which is not the
// same as holding the id "".
sdk::ItemField field(std::string id, std::optional<std::string> section = std::nullopt) {
  sdk::ItemField f;
  f.id = std::move(id);
  f.section_id = std::move(section);
  return f;
}

// Fields are move-only (their values wipe), so lists are built by moving.
template <class... F>
std::vector<sdk::ItemField> list(F&&... f) {
  std::vector<sdk::ItemField> v;
  (v.push_back(std::move(f)), ...);
  return v;
}

TEST(PlaceLooseFields, BuiltInFieldsStayLoose) {
  // A login keeps "username" and "password" without a section. "other" gets the id "", and a blank
  // section with that id is appended after "s1".
  std::vector<sdk::ItemField> fields =
      list(field("username"), field("password"), field("other"), field("in", "s1"));
  std::vector<sdk::ItemSection> sections{{"s1", "One"}};
  place_loose_fields(fields, sections, sdk::ItemCategory::kLogin);
  EXPECT_FALSE(fields[0].section_id);
  EXPECT_FALSE(fields[1].section_id);
  EXPECT_EQ(fields[2].section_id, "");
  EXPECT_EQ(fields[3].section_id, "s1");
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[1], (sdk::ItemSection{"", ""}));

  // An existing empty-id section takes them; no section is added.
  std::vector<sdk::ItemField> f2 = list(field("other"));
  std::vector<sdk::ItemSection> s2{{"", "Existing"}, {"s1", "One"}};
  place_loose_fields(f2, s2, sdk::ItemCategory::kLogin);
  EXPECT_EQ(f2[0].section_id, "");
  EXPECT_EQ(s2.size(), 2u);

  // "username" is built in only for logins.
  std::vector<sdk::ItemField> f3 = list(field("username"), field("password"));
  std::vector<sdk::ItemSection> s3;
  place_loose_fields(f3, s3, sdk::ItemCategory::kPassword);
  EXPECT_EQ(f3[0].section_id, "");
  EXPECT_FALSE(f3[1].section_id);
  EXPECT_EQ(s3.size(), 1u);

  // Nothing loose: nothing changes.
  std::vector<sdk::ItemField> f4 = list(field("password", "s1"));
  // The field names "s1" although no such section exists here: a field that already has a section
  // id is left alone, and its section is not created.
  std::vector<sdk::ItemSection> s4;
  place_loose_fields(f4, s4, sdk::ItemCategory::kLogin);
  EXPECT_EQ(f4[0].section_id, "s1");
  EXPECT_TRUE(s4.empty());
}

model_item::DocumentAttributes record(const char* id, const char* name, std::uint64_t size) {
  model_item::DocumentAttributes d;
  d.file_name = name;
  d.document_id = SharedString::copy_of(id);
  d.unencrypted_size = size;
  return d;
}

TEST(FileRecords, DocumentFirstThenFileFields) {
  model_item::ModelItem item;
  item.details.document_attributes = record("doc", "d.pdf", 1);
  model_item::Section s1 = model_item::Section::make("a", "");
  model_item::SectionField f;
  f.value.kind = model_item::FieldKind::kFile;
  f.value.file = record("f1", "one", 2);
  s1.fields.push_back(f);
  s1.fields.push_back(model_item::SectionField{});  // a text field
  model_item::Section s2 = model_item::Section::make("b", "");
  // push_back copied f into s1, so giving f another file here leaves the "one" stored there
  // unchanged.
  f.value.file = record("f2", "two", 3);
  s2.fields.push_back(f);
  item.details.sections = {s1, s2};
  auto records = model_item_file_records(item);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].file_name, "d.pdf");
  EXPECT_EQ(records[1].file_name, "one");
  EXPECT_EQ(records[2].file_name, "two");
}

TEST(DocumentAttributesFromSdk, IdSizeAndNameMustAllMatch) {
  // The last two records share the id "y" and the size 2, so picking the right one takes the name
  // as well.
  std::vector<model_item::DocumentAttributes> stored{record("x", "a", 1), record("y", "b", 2),
                                                     record("y", "c", 2)};
  auto ok =
      document_attributes_from_sdk(sdk::FileAttributes{"c", SharedString::copy_of("y"), 2}, stored);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->file_name, "c");
  // Each of these misses on a single point: the size is 3 instead of 2, the name differs from "b"
  // in case, or the id "z" is unknown while "a" and 1 fit the first record.
  for (const sdk::FileAttributes& a : {sdk::FileAttributes{"b", SharedString::copy_of("y"), 3},
                                       sdk::FileAttributes{"B", SharedString::copy_of("y"), 2},
                                       sdk::FileAttributes{"a", SharedString::copy_of("z"), 1}}) {
    auto r = document_attributes_from_sdk(a, stored);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), sdk::SdkErrorKind::kInternal);
    EXPECT_EQ(r.error().message(), "the document attributes was not created correctly");
  }
}

}  // namespace
}  // namespace qv::item_conversion
