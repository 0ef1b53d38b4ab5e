// Round trips over the corpus: one folder per category (its code, a dash and
// a name), each with the item's overview and details documents, together
// covering every section and field kind. Reading a document and writing it
// back gives the same bytes, both in place and into a new document.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "qv/model_item/documents.h"

namespace qv::model_item {
namespace {

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

json::Value parse(const std::string& text) {
  auto doc = parse_document(text);
  EXPECT_TRUE(doc.has_value()) << text;
  return doc ? std::move(*doc) : json::Value::object();
}

std::vector<std::filesystem::path> item_folders() {
  std::vector<std::filesystem::path> out;
  for (const auto& e : std::filesystem::directory_iterator(QV_ITEM_CORPUS)) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Corpus, EveryCategoryCodeIsThere) {
  std::set<ModelItemCategory::Kind> kinds;
  for (const auto& folder : item_folders()) {
    std::string name = folder.filename().string();
    std::string code = name.substr(0, name.find('-'));
    ModelItemCategory category = parse_item_category_code(code);
    EXPECT_EQ(item_category_code_text(category).view(), code);
    kinds.insert(category.kind());
  }
  EXPECT_EQ(kinds.size(), static_cast<std::size_t>(ModelItemCategory::Kind::kUnknown) + 1);
}

TEST(Corpus, EveryFieldKindIsThere) {
  std::set<FieldKind> kinds;
  for (const auto& folder : item_folders()) {
    ItemDetails details = item_details_from_json_map(parse(slurp(folder / "details.json")));
    for (const Section& s : details.sections) {
      for (const SectionField& f : s.fields) kinds.insert(f.value.kind);
    }
  }
  EXPECT_EQ(kinds.size(), static_cast<std::size_t>(FieldKind::kUnknown) + 1);
}

TEST(Corpus, OverviewReadThenWrittenGivesTheSameBytes) {
  for (const auto& folder : item_folders()) {
    SCOPED_TRACE(folder.filename().string());
    const std::string text = slurp(folder / "overview.json");
    json::Value doc = parse(text);
    ItemOverview overview = item_overview_from_json_map(doc, "corpus");

    json::Value fresh = json::Value::object();
    write_item_overview(fresh, overview, overview.additional_info);
    EXPECT_EQ(to_compact_text(fresh), text);

    write_item_overview(doc, overview, overview.additional_info);
    EXPECT_EQ(to_compact_text(doc), text);

    EXPECT_EQ(item_overview_from_json_map(fresh, "corpus"), overview);
  }
}

TEST(Corpus, DetailsReadThenWrittenGiveTheSameBytes) {
  for (const auto& folder : item_folders()) {
    SCOPED_TRACE(folder.filename().string());
    const std::string text = slurp(folder / "details.json");
    json::Value doc = parse(text);
    ModelItem item;
    item.details = item_details_from_json_map(doc);

    write_item_details(doc, item.details);
    EXPECT_EQ(to_compact_text(doc), text) << "in place";

    ModelItem copy = item_copy_for_writing(item);
    ItemDocuments docs = write_item_documents(copy);
    EXPECT_EQ(to_compact_text(docs.details), text) << "new document";
  }
}

// The whole item, as it is written for a vault: both documents come out as
// stored, "ainfo" included, which the item's category and fields determine.
TEST(Corpus, WholeItemWrittenGivesTheStoredDocuments) {
  for (const auto& folder : item_folders()) {
    SCOPED_TRACE(folder.filename().string());
    const std::string name = folder.filename().string();
    const std::string overview_text = slurp(folder / "overview.json");
    const std::string details_text = slurp(folder / "details.json");
    ModelItem item;
    item.category = parse_item_category_code(name.substr(0, name.find('-')));
    item.overview = item_overview_from_json_map(parse(overview_text), "corpus");
    item.details = item_details_from_json_map(parse(details_text));
    ItemDocuments docs = write_item_documents(item_copy_for_writing(item));
    EXPECT_EQ(to_compact_text(docs.overview), overview_text);
    EXPECT_EQ(to_compact_text(docs.details), details_text);
  }
}

// Read from trees that borrow from their texts, then with the texts freed
// (the sanitizer build reports any read of them): the item is the one read
// from owned trees, and it writes the stored documents.
TEST(Corpus, ItemReadFromBorrowingTreesKeepsNothingOfTheText) {
  for (const auto& folder : item_folders()) {
    SCOPED_TRACE(folder.filename().string());
    const std::string overview_text = slurp(folder / "overview.json");
    const std::string details_text = slurp(folder / "details.json");
    ModelItem item;
    {
      auto overview_copy = std::make_unique<std::string>(overview_text);
      auto details_copy = std::make_unique<std::string>(details_text);
      auto overview = parse_document_borrowing(*overview_copy);
      auto details = parse_document_borrowing(*details_copy);
      ASSERT_TRUE(overview.has_value());
      ASSERT_TRUE(details.has_value());
      item.overview = item_overview_from_json_map(*overview, "corpus");
      item.details = item_details_from_json_map(*details);
    }
    EXPECT_EQ(item.overview, item_overview_from_json_map(parse(overview_text), "corpus"));
    EXPECT_EQ(item.details, item_details_from_json_map(parse(details_text)));
    const std::string name = folder.filename().string();
    item.category = parse_item_category_code(name.substr(0, name.find('-')));
    ItemDocuments docs = write_item_documents(item_copy_for_writing(item));
    EXPECT_EQ(to_compact_text(docs.overview), overview_text);
    EXPECT_EQ(to_compact_text(docs.details), details_text);
  }
}

// Read from trees of texts the records share: the records keep spans of the
// texts instead of copies, and keep the texts alive once the trees and the
// reader's own handles are gone. The item equals the one read from owned
// trees, and writes the stored documents, in place and into new ones.
TEST(Corpus, ItemReadFromSharedTextsKeepsSpansOfThem) {
  for (const auto& folder : item_folders()) {
    SCOPED_TRACE(folder.filename().string());
    const std::string overview_text = slurp(folder / "overview.json");
    const std::string details_text = slurp(folder / "details.json");
    ModelItem item;
    std::weak_ptr<const SecretBuffer> overview_kept, details_kept;
    {
      auto overview_shared = std::make_shared<const SecretBuffer>(overview_text);
      auto details_shared = std::make_shared<const SecretBuffer>(details_text);
      overview_kept = overview_shared;
      details_kept = details_shared;
      auto overview = parse_document_borrowing(overview_shared->view());
      auto details = parse_document_borrowing(details_shared->view());
      ASSERT_TRUE(overview.has_value());
      ASSERT_TRUE(details.has_value());
      read_item_overview_into(*overview, "corpus", item.overview, overview_shared);
      read_item_details_into(*details, item.details, details_shared);
    }
    EXPECT_TRUE(item.overview.urls.empty() || !overview_kept.expired());
    EXPECT_TRUE(item.details.sections.empty() || !details_kept.expired());
    EXPECT_EQ(item.overview, item_overview_from_json_map(parse(overview_text), "corpus"));
    EXPECT_EQ(item.details, item_details_from_json_map(parse(details_text)));

    json::Value overview_doc = parse(overview_text);
    write_item_overview(overview_doc, item.overview, item.overview.additional_info);
    EXPECT_EQ(to_compact_text(overview_doc), overview_text) << "in place";
    json::Value details_doc = parse(details_text);
    write_item_details(details_doc, item.details);
    EXPECT_EQ(to_compact_text(details_doc), details_text) << "in place";

    const std::string name = folder.filename().string();
    item.category = parse_item_category_code(name.substr(0, name.find('-')));
    ItemDocuments docs = write_item_documents(item_copy_for_writing(item));
    EXPECT_EQ(to_compact_text(docs.overview), overview_text);
    EXPECT_EQ(to_compact_text(docs.details), details_text);
    // A copy has bytes of its own: once the item is gone, so are its texts,
    // and the copy still reads and writes as the item did.
    const ModelItem copy = item;
    item = ModelItem();
    EXPECT_TRUE(overview_kept.expired());
    EXPECT_TRUE(details_kept.expired());
    EXPECT_EQ(copy.details, item_details_from_json_map(parse(details_text)));
    ItemDocuments again = write_item_documents(item_copy_for_writing(copy));
    EXPECT_EQ(to_compact_text(again.overview), overview_text);
    EXPECT_EQ(to_compact_text(again.details), details_text);
  }
}

}  // namespace
}  // namespace qv::model_item
