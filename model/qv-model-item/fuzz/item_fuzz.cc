// The invariants checked for every input that parses as a JSON object, read
// both as an overview and as a details document:
//  - reading and writing never fail or crash;
//  - what the writers produce parses again;
//  - the documents are stable after the first normalising pass: written from
//    new objects, read and written again they come out byte for byte the same
//    a second time (a few values are only normalised on the second read,
//    such as a month-year text that its numeric form no longer passes);
//  - writing a stable document's own records back into it, in place, gives
//    its exact bytes;
//  - records read from a tree of a shared text (keeping spans of it) equal
//    those read from the owned tree, and write the same bytes;
//  - the readers straight from the text take only texts that parse as an
//    object, and give there the records of the tree readers.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "qv/model_item/additional_info.h"
#include "qv/model_item/documents.h"

namespace qv::model_item::fuzz {
namespace {

[[noreturn]] void fail(const char* what, const std::string& a, const std::string& b) {
  std::fprintf(stderr, "item fuzz invariant broken: %s\n--- first\n%s\n--- second\n%s\n", what,
               a.c_str(), b.c_str());
  std::abort();
}

json::Value parse_or_die(const std::string& text) {
  auto doc = parse_document(text);
  if (!doc) fail("written document does not parse", text, std::string(doc.error().message()));
  return std::move(*doc);
}

std::string overview_pass(const json::Value& doc) {
  ItemOverview overview = item_overview_from_json_map(doc, "fuzz");
  json::Value out = json::Value::object();
  write_item_overview(out, overview, overview.additional_info);
  return to_compact_text(out);
}

std::string details_pass(const json::Value& doc) {
  ModelItem item;
  item.details = item_details_from_json_map(doc);
  item = item_copy_for_writing(item);
  json::Value out = json::Value::object();
  write_item_details(out, item.details);
  return to_compact_text(out);
}

template <class Pass, class InPlace>
void check(const json::Value& input, Pass pass, InPlace in_place) {
  std::string first = pass(input);
  std::string second = pass(parse_or_die(first));
  std::string third = pass(parse_or_die(second));
  if (second != third) fail("not stable after one normalising pass", second, third);
  json::Value doc = parse_or_die(third);
  std::string rewritten = in_place(doc);
  if (rewritten != third) fail("in-place write changed a stable document", third, rewritten);
}

// Reads `text` from a tree of a shared copy of it, the tree gone before the
// records are compared with those of the owned tree `doc` and written.
void check_shared_text(std::string_view text, const json::Value& doc) {
  ItemOverview overview;
  ItemDetails details;
  {
    auto shared = std::make_shared<const SecretBuffer>(text);
    auto tree = parse_document_borrowing(shared->view());
    if (!tree) fail("a text that parsed does not parse borrowing", std::string(text), "");
    read_item_overview_into(*tree, "fuzz", overview, shared);
    read_item_details_into(*tree, details, shared);
  }
  const ItemOverview owned_overview = item_overview_from_json_map(doc, "fuzz");
  const ItemDetails owned_details = item_details_from_json_map(doc);
  json::Value a = json::Value::object(), b = json::Value::object();
  write_item_overview(a, overview, overview.additional_info);
  write_item_overview(b, owned_overview, owned_overview.additional_info);
  if (to_compact_text(a) != to_compact_text(b))
    fail("overview read from a shared text writes otherwise", to_compact_text(a),
         to_compact_text(b));
  json::Value c = json::Value::object(), d = json::Value::object();
  write_item_details(c, details);
  write_item_details(d, owned_details);
  if (to_compact_text(c) != to_compact_text(d))
    fail("details read from a shared text write otherwise", to_compact_text(c), to_compact_text(d));
  if (!(overview == owned_overview) || !(details == owned_details))
    fail("records read from a shared text differ", std::string(text), "");
}

// The readers straight from the text against the tree readers over the same
// shared text; `object` tells whether the text parses as an object.
void check_text_readers(std::string_view text, bool object) {
  const auto shared = std::make_shared<const SecretBuffer>(text);
  ItemOverview overview;
  ItemDetails details;
  const bool took_overview = read_item_overview_text(shared, overview);
  const bool took_details = read_item_details_text(shared, details);
  if (!took_overview && !took_details) return;
  if (!object) fail("a text reader took a text that is no object", std::string(text), "");
  auto tree = parse_document_borrowing(shared->view());
  ItemOverview tree_overview;
  ItemDetails tree_details;
  read_item_overview_into(*tree, "fuzz", tree_overview, shared);
  read_item_details_into(*tree, tree_details, shared);
  if (took_overview && !(overview == tree_overview))
    fail("the overview read from the text differs from the tree's", std::string(text), "");
  if (took_details && !(details == tree_details))
    fail("the details read from the text differ from the tree's", std::string(text), "");
}

// One input that parses as an object, read and written both ways.
void run_one(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto doc = parse_document(text);
  check_text_readers(text, doc && doc->is_object());
  if (!doc || !doc->is_object()) return;
  check(*doc, overview_pass, [](json::Value& d) {
    ItemOverview overview = item_overview_from_json_map(d, "fuzz");
    write_item_overview(d, overview, overview.additional_info);
    return to_compact_text(d);
  });
  check(*doc, details_pass, [](json::Value& d) {
    ItemDetails details = item_details_from_json_map(d);
    write_item_details(d, details);
    return to_compact_text(d);
  });
  check_shared_text(text, *doc);
  // The additional-information line over whatever card numbers and
  // providers the details hold.
  ModelItem card;
  card.category = parse_item_category_code("002");
  card.details = item_details_from_json_map(*doc);
  (void)item_additional_info(card);
}

}  // namespace
}  // namespace qv::model_item::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::model_item::fuzz::run_one(data, size);
  return 0;
}

// Extremes made here rather than kept as files: sections nested to the
// limit, a long password history.
extern "C" void QvFuzzGeneratedInputs(void (*add)(const uint8_t*, size_t)) {
  const auto run = [add](const std::string& s) {
    add(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  };
  run("{\"sections\":" + std::string(126, '[') + std::string(126, ']') + "}");
  std::string many = "{\"passwordHistory\":[";
  for (int i = 0; i < 5000; ++i) many += "{\"value\":\"p\",\"time\":1},";
  run(many + "7]}");
}
