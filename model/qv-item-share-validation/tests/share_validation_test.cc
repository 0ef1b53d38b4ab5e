/*
 * Tests recipient validation and the gathering of file ids through the public functions.
 * Recipients are checked with a table of inputs, allowed kinds and expected normalised results,
 * then at the exact length limit and from several threads at once. The file tests build items from
 * small helpers and check the order of the returned ids and which error wins when a file has more
 * than one fault.
 */
#include "qv/item_share_validation/share_validation.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace qv::item_share_validation {
namespace {

using Kind = ValidRecipient::Kind;
// The cases hold spans, which refer to these arrays without copying them, so the arrays live at
// namespace scope and outlast every case.
constexpr AllowedRecipientType kEmailOnly[] = {AllowedRecipientType::Email};
constexpr AllowedRecipientType kDomainOnly[] = {AllowedRecipientType::Domain};
constexpr AllowedRecipientType kBoth[] = {AllowedRecipientType::Email,
                                          AllowedRecipientType::Domain};

TEST(ValidateShareRecipient, Table) {
  struct Case {
    const char* text;
    std::span<const AllowedRecipientType> allowed;
    std::optional<ValidRecipient> expected;
  };
  const auto email = [](const char* t) { return ValidRecipient{Kind::Email, t}; };
  const auto domain = [](const char* t) { return ValidRecipient{Kind::Domain, t}; };
  const Case cases[] = {
      {"  Ann.Lee+Work@Example.COM \t", kEmailOnly, email("ann.lee+work@example.com")},
      {"\u00a0Ann@Example.com\u2003", kBoth, email("ann@example.com")},  // Unicode spaces
      {"*@Example.com", kBoth, domain("example.com")},
      {"@example.com", kDomainOnly, domain("example.com")},
      {"*@example.com", kEmailOnly, std::nullopt},
      {"@example.com", kEmailOnly, std::nullopt},
      {"example.com", kEmailOnly, std::nullopt},
      {"example.com", kDomainOnly, domain("example.com")},
      {"ann@example.com", kDomainOnly, std::nullopt},  // e-mail not allowed, not a domain
      {"a@b.co", kEmailOnly, email("a@b.co")},         // 6 bytes: tested as an e-mail
      {"a@b.c", kBoth, std::nullopt},                  // 5 bytes, and a domain has no "@"
      {"a@b@example.com", kBoth, std::nullopt},
      {"ann@example.c", kEmailOnly, std::nullopt},
      {"ann@example.abcdefghijklmnopqrstu", kEmailOnly, std::nullopt},  // 21 letters
      {"ann@example.abcdefghijklmnopqrst", kEmailOnly, email("ann@example.abcdefghijklmnopqrst")},
      {".ann@example.com", kEmailOnly, std::nullopt},
      {"ann.@example.com", kEmailOnly, std::nullopt},
      {"o'neil@example.com", kEmailOnly, email("o'neil@example.com")},
      {"\u00c9lodie@exemple.fr", kEmailOnly, email("\u00e9lodie@exemple.fr")},  // Unicode \w
      // \w is the Unicode word class: marks (a decomposed \u00f6, a Devanagari
      // vowel sign), connector punctuation and the joiners are in it; a
      // superscript digit is not.
      {"jo\u0308rg@example.com", kEmailOnly, email("jo\u0308rg@example.com")},
      {"jo\u0308@example.com", kEmailOnly, email("jo\u0308@example.com")},
      {"\u0915\u093f@example.com", kEmailOnly, email("\u0915\u093f@example.com")},
      {"a\u203fb@example.com", kEmailOnly, email("a\u203fb@example.com")},
      {"a\u200db@example.com", kEmailOnly, email("a\u200db@example.com")},
      {"ann\u00b2@example.com", kEmailOnly, std::nullopt},
      {"a\u00b2b@example.com", kEmailOnly, std::nullopt},
      {"host.42", kDomainOnly, domain("host.42")},
      {"-bad.example.com", kDomainOnly, std::nullopt},
      {"", kBoth, std::nullopt},
      {"\xff\xfe@example.com", kBoth, std::nullopt},
  };
  for (const Case& c : cases) {
    // The input is printed on a failure, since the line number is the same for every row.
    EXPECT_EQ(validate_share_recipient(c.text, c.allowed), c.expected) << c.text;
  }
}

TEST(ValidateShareRecipient, LengthBoundForEmail) {
  // "@example.com" has 12 bytes, so the local part gets 243 letters and the whole address exactly
  // 255. One more letter makes 256, which must fail.
  const std::string local(255 - std::string("@example.com").size(), 'a');
  EXPECT_TRUE(validate_share_recipient(local + "@example.com", kEmailOnly));
  EXPECT_FALSE(validate_share_recipient(local + "a@example.com", kEmailOnly));  // 256 bytes
}

TEST(ValidateShareRecipient, ConcurrentFirstUse) {
  // An e-mail recipient is matched against both patterns, so each thread goes through both
  // function-local statics.
  std::vector<std::thread> threads;
  std::atomic<int> passed{0};
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      if (validate_share_recipient("ann@example.com", kBoth)) ++passed;
    });
  // All threads must be joined before the counter is read and before `passed`, which they hold by
  // reference, goes out of scope.
  for (auto& t : threads) t.join();
  EXPECT_EQ(passed.load(), 8);
}

// A null id leaves document_id unset, which is different from an empty id: the check asks only
// whether an id is present.
model_item::DocumentAttributes file(const char* id, bool signing_key, std::uint64_t size) {
  model_item::DocumentAttributes f;
  if (id) f.document_id = shared_str_from_str(id);
  // A default-constructed key is enough, because the function under test looks at its presence and
  // not at its content.
  if (signing_key) f.signing_key = model_item::SigningKey{};
  f.encrypted_size = size;
  return f;
}

// Passing std::nullopt gives a field of the file kind that has no file record.
model_item::SectionField file_field(std::optional<model_item::DocumentAttributes> f) {
  model_item::SectionField field;
  field.value.kind = model_item::FieldKind::kFile;
  field.value.file = std::move(f);
  return field;
}

std::vector<std::string> texts(const std::vector<SharedString>& ids) {
  std::vector<std::string> out;
  for (const auto& id : ids) out.emplace_back(id.view());
  return out;
}

TEST(CollectShareFileUuids, DocumentFirstThenFileFieldsInOrder) {
  model_item::ModelItem item;
  // An item without files is a success with an empty list, not an error.
  EXPECT_TRUE(collect_share_file_uuids(item, 100)->empty());

  // The size equals the limit passed below, so this also shows that the limit itself is allowed.
  item.details.document_attributes = file("doc", true, 100);
  auto s1 = model_item::Section::make("s1", "");
  s1.fields.push_back(file_field(file("f1", true, 10)));
  s1.fields.push_back(file_field(std::nullopt));  // no record: skipped
  model_item::SectionField text;
  text.value.kind = model_item::FieldKind::kString;
  // A field of another kind between the files must be passed over without an error.
  s1.fields.push_back(text);
  auto s2 = model_item::Section::make("s2", "");
  s2.fields.push_back(file_field(file("f2", true, 0)));
  item.details.sections = {s1, s2};
  auto ids = collect_share_file_uuids(item, 100);
  ASSERT_TRUE(ids);
  // The order is the document, then the fields section by section; the skipped fields leave no
  // gaps.
  EXPECT_EQ(texts(*ids), (std::vector<std::string>{"doc", "f1", "f2"}));
}

TEST(CollectShareFileUuids, FirstFailureInCheckOrder) {
  struct Case {
    model_item::DocumentAttributes document;
    model_item::DocumentAttributes field_file;
    ShareFileError expected;
  };
  // With a limit of 100, the first document has all three faults and reports the missing id; each
  // following row repairs one more. In the last two rows the document passes at exactly 100, so
  // the error comes from the field's file.
  const Case cases[] = {
      // The document is looked at before any field.
      {file(nullptr, false, 999), file(nullptr, true, 1), ShareFileError::MissingDocumentId},
      {file("d", false, 999), file(nullptr, true, 1), ShareFileError::MissingSigningKey},
      {file("d", true, 101), file(nullptr, true, 1), ShareFileError::FileTooLarge},
      {file("d", true, 100), file(nullptr, true, 1), ShareFileError::MissingDocumentId},
      {file("d", true, 100), file("f", true, 101), ShareFileError::FileTooLarge},
  };
  for (const Case& c : cases) {
    model_item::ModelItem item;
    item.details.document_attributes = c.document;
    auto s = model_item::Section::make("s", "");
    s.fields.push_back(file_field(c.field_file));
    item.details.sections = {s};
    auto ids = collect_share_file_uuids(item, 100);
    // Must be fatal, because error() is read on the next line.
    ASSERT_FALSE(ids);
    // Comparing the texts puts readable names in a failure message and exercises to_text() for
    // every error.
    EXPECT_EQ(to_text(ids.error()), to_text(c.expected));
  }
}

}  // namespace
}  // namespace qv::item_share_validation
