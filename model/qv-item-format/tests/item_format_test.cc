/*
 * Checks what the vault copy and the share copy keep and drop, both on the copied item and on the
 * documents written from it. The tests share one item that is read from JSON, so its history
 * entries and login field carry stored positions, and that has a file or field for each branch of
 * the share filter. Looking at the written text matters because an entry with a stale position
 * would still be present in the item and vanish only on writing.
 */
#include "qv/item_format/item_format.h"

#include <gtest/gtest.h>

#include "qv/model_item/documents.h"

namespace qv::item_format {
namespace {

using namespace qv::model_item;

json::Value parse(std::string_view text) {
  auto doc = parse_document(text);
  EXPECT_TRUE(doc.has_value());
  return doc ? std::move(*doc) : json::Value::object();
}

// One key text serves as icon key, signing key and encryption key, since the tests look only at
// whether a key is present.
const char* const kKey =
    R"({"kty":"oct","kid":"k","alg":"A256GCM","k":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA","ext":true,"key_ops":["encrypt","decrypt"]})";

// Builds the JSON of one file record. Only the signing key is optional, so file_value(true) and
// file_value(false) differ in nothing but the member that the share filter looks at.
std::string file_value(bool signing_key) {
  std::string v =
      R"({"fileName":"f","unencryptedSize":1,"encryptedSize":2,"nonce":"AAAAAAAAAAAAAAAA")";
  if (signing_key) v += std::string(R"(,"signingKey":)") + kKey;
  return v + std::string(R"(,"encryptionKey":)") + kKey + "}";
}

// An item read from documents, as the vault gives it.
ModelItem stored_item() {
  ModelItem item;
  item.overview = item_overview_from_json_map(
      parse(
          std::string(
              R"({"title":"T","ainfo":"","icons":{"detail":{"nonce":"AAAAAAAAAAAAAAAA","encryptionKey":)") +
          kKey + "}}}"),
      "it");
  // The section "files" holds a signed file, an unsigned one and a file field with no value;
  // "links" holds the three kinds a share drops and one plain string that it keeps. The document
  // attachment is signed.
  std::string details =
      R"({"passwordHistory":[{"value":"old","time":2},{"value":"older","time":1}],)"
      R"("fields":[{"value":"ann","id":"u","name":"u","type":"T","designation":"username"}],)"
      R"("sections":[{"name":"files","title":"","fields":[)"
      R"({"t":"","n":"signed","k":"file","v":)" +
      file_value(true) + "}," + R"({"t":"","n":"unsigned","k":"file","v":)" + file_value(false) +
      "}," +
      R"({"t":"","n":"empty","k":"file"}]},)"
      R"({"name":"links","title":"","fields":[{"t":"","n":"r","k":"reference","v":"x"},)"
      R"({"t":"","n":"s","k":"ssoLogin","v":{"provider":"okta"}},)"
      R"({"t":"","n":"m","k":"managedApplication","v":{"applicationUuid":"a"}},)"
      R"({"t":"","n":"keep","k":"string","v":"v"}]}],)"
      R"("documentAttributes":)" +
      file_value(true) + "}";
  item.details = item_details_from_json_map(parse(details));
  return item;
}

// The section index is not checked, so the copy must still have that section; the share copy keeps
// emptied sections, which is why indexes 0 and 1 stay valid.
std::vector<std::string> field_ids(const ModelItem& item, std::size_t section) {
  std::vector<std::string> ids;
  for (const SectionField& f : item.details.sections[section].fields) ids.push_back(f.id);
  return ids;
}

TEST(VaultCopy, AppendsEveryHistoryEntryAndLoginField) {
  ModelItem item = stored_item();
  ItemDocuments docs = write_item_documents(vault_copy(item));
  std::string details = to_compact_text(docs.details);
  // Both entries must appear, in stored order and next to each other, so losing or swapping one
  // breaks the match.
  EXPECT_NE(
      details.find(R"("passwordHistory":[{"value":"old","time":2},{"value":"older","time":1}])"),
      std::string::npos);
  EXPECT_NE(
      details.find(
          R"("fields":[{"value":"ann","id":"u","name":"u","type":"T","designation":"username"}])"),
      std::string::npos);
  EXPECT_NE(to_compact_text(docs.overview).find(R"("icons")"), std::string::npos);
  // The caller's item keeps its positions.
  EXPECT_EQ(item.details.password_history[0].position, 0u);
}

TEST(ShareCopy, WithoutFiles) {
  ModelItem shared = share_copy(stored_item(), false);
  EXPECT_TRUE(shared.details.password_history.empty());
  EXPECT_EQ(shared.overview.custom_icon, std::nullopt);
  EXPECT_EQ(shared.details.document_attributes, std::nullopt);
  // An ASSERT, because the next lines index both sections and must not run if one is gone.
  ASSERT_EQ(shared.details.sections.size(), 2u);
  EXPECT_TRUE(shared.details.sections[0].fields.empty());
  EXPECT_EQ(field_ids(shared, 1), std::vector<std::string>{"keep"});

  ItemDocuments docs = write_item_documents(shared);
  std::string details = to_compact_text(docs.details);
  EXPECT_EQ(details.find("passwordHistory"), std::string::npos);
  EXPECT_EQ(details.find("documentAttributes"), std::string::npos);
  // An emptied section is written with its name and title and no "fields" member at all.
  EXPECT_NE(details.find(R"({"name":"files","title":""})"), std::string::npos);
  EXPECT_EQ(to_compact_text(docs.overview).find("icons"), std::string::npos);
}

TEST(ShareCopy, WithFilesKeepsSignedFilesWithoutTheirSigningKeys) {
  ModelItem shared = share_copy(stored_item(), true);
  // Of the three file fields only "signed" is left: "unsigned" has a record without a signing key,
  // and "empty" has no record.
  EXPECT_EQ(field_ids(shared, 0), std::vector<std::string>{"signed"});
  EXPECT_EQ(field_ids(shared, 1), std::vector<std::string>{"keep"});
  ASSERT_TRUE(shared.details.sections[0].fields[0].value.file.has_value());
  EXPECT_EQ(shared.details.sections[0].fields[0].value.file->signing_key, std::nullopt);
  // Only the signing key goes; the encryption key has to stay in the record.
  EXPECT_TRUE(shared.details.sections[0].fields[0].value.file->encryption_key.has_value());
  ASSERT_TRUE(shared.details.document_attributes.has_value());
  EXPECT_EQ(shared.details.document_attributes->signing_key, std::nullopt);

  std::string details = to_compact_text(write_item_documents(shared).details);
  // Searching the whole text covers the file field and the document attachment at once.
  EXPECT_EQ(details.find("signingKey"), std::string::npos);
  EXPECT_NE(details.find("encryptionKey"), std::string::npos);
}

TEST(ShareCopy, LoginFieldsReadFromTheStoredDocumentsAreNotDropped) {
  // The positions point into the stored details; in the share's new details
  // they would address nothing and the fields would be left out.
  std::string details =
      to_compact_text(write_item_documents(share_copy(stored_item(), false)).details);
  EXPECT_NE(
      details.find(
          R"("fields":[{"value":"ann","id":"u","name":"u","type":"T","designation":"username"}])"),
      std::string::npos);
}

}  // namespace
}  // namespace qv::item_format
