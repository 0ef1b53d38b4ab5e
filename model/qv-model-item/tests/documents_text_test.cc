// The documents read straight from their text: where that reader takes a
// text, its records are those of the tree readers over the same text, spans
// included; every other text is left to the tree readers.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "qv/model_item/documents.h"

namespace qv::model_item {
namespace {

using namespace std::string_view_literals;

DocumentText shared(std::string_view text) { return std::make_shared<const SecretBuffer>(text); }

// The records of the tree readers over `text`, keeping spans of it.
ItemOverview tree_overview(const DocumentText& text) {
  ItemOverview out;
  auto doc = parse_document_borrowing(text->view());
  if (doc) read_item_overview_into(*doc, "test", out, text);
  return out;
}
ItemDetails tree_details(const DocumentText& text) {
  ItemDetails out;
  auto doc = parse_document_borrowing(text->view());
  if (doc) read_item_details_into(*doc, out, text);
  return out;
}

// Whether the text reader took `text`; when it did, its records must be the
// tree readers' (and write the same bytes).
bool overview_taken(std::string_view text) {
  const DocumentText doc = shared(text);
  ItemOverview out;
  if (!read_item_overview_text(doc, out)) return false;
  const ItemOverview expected = tree_overview(doc);
  EXPECT_EQ(out, expected);
  json::Value a = json::Value::object(), b = json::Value::object();
  write_item_overview(a, out, out.additional_info);
  write_item_overview(b, expected, expected.additional_info);
  EXPECT_EQ(to_compact_text(a), to_compact_text(b));
  return true;
}
bool details_taken(std::string_view text) {
  const DocumentText doc = shared(text);
  ItemDetails out;
  if (!read_item_details_text(doc, out)) return false;
  const ItemDetails expected = tree_details(doc);
  EXPECT_EQ(out, expected);
  json::Value a = json::Value::object(), b = json::Value::object();
  write_item_details(a, out);
  write_item_details(b, expected);
  EXPECT_EQ(to_compact_text(a), to_compact_text(b));
  return true;
}

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DocumentsText, CorpusReadsAsTheTreeReadsIt) {
  int overviews = 0, details = 0;
  for (const auto& e : std::filesystem::directory_iterator(QV_ITEM_CORPUS)) {
    SCOPED_TRACE(e.path().filename().string());
    overviews += overview_taken(slurp(e.path() / "overview.json"));
    details += details_taken(slurp(e.path() / "details.json"));
  }
  // The corpus covers every kind, most of which the tree reads; some of
  // its documents are plain enough for the text.
  EXPECT_GT(overviews, 0);
  EXPECT_GT(details, 0);
}

TEST(DocumentsText, WhatTheTextReaderTakes) {
  struct Case {
    std::string_view text;
    bool taken;
  };
  // Every case is read both as an overview and as details; `taken` is for
  // the document its keys belong to.
  const Case kOverviews[] = {
      {R"({"title":"Item 1","ainfo":"user1","url":"https://a.example","URLs":[{"u":"https://a.example","l":"","m":"default"}],"tags":["work","mail"],"ps":72})",
       true},
      {" {\n\t\"title\" : \"T\" ,\r\n \"URLs\" : [ { \"u\" : \"x\" , \"m\" : \"host\" } ] } \n",
       true},
      {R"({})", true},
      {R"({"title":"caf\u00e9"})", false},
      {"{\"title\":\"caf\xc3\xa9 \xe2\x82\xac\"}", true},
      {"{\"title\":\"caf\xc3\"}", false},
      {"{\"title\":\"a\tb\"}", false},
      {R"({"title":"a","title":"b"})", false},
      {R"({"title":"a","x":1,"x":2})", true},
      {R"({"title":7,"url":null,"ainfo":["x"]})", true},
      {R"({"URLs":[{"u":"a","u":"b"}]})", false},
      {R"({"URLs":[{"u":"a","l":1,"m":"never","extra":{"deep":[1,true,null,"s"]}},{}]})", true},
      {R"({"URLs":["https://a.example"]})", false},
      {R"({"URLs":{"u":"a"}})", true},
      {R"({"tags":["a\\b",1,"c/d",null,{"x":"y"}]})", false},
      {R"({"tags":["a",1,"c/d",null,{"x":"y"}]})", true},
      {R"({"ps":72})", true},
      {R"({"ps":-5,"pbe":60})", true},
      {R"({"ps":250})", true},
      {R"({"ps":"high","pbe":true})", true},
      {R"({"ps":72.5})", false},
      {R"({"ps":1e2})", false},
      {R"({"ps":-0})", false},
      {R"({"ps":007})", false},
      {R"({"ps":1234567890123456789})", false},
      {R"({"pgrng":true,"scope":"Never","autosubmit":"always","k7UserUUID":"U"})", true},
      {R"({"pgrng":"yes","scope":"never","autosubmit":"sometimes","k7UserUUID":""})", true},
      {R"({"passkeyId":"AAAA","url":"https://a.example"})", false},
      {R"({"lh":[]})", false},
      {R"({"title":"a",})", false},
      {R"({"title":"a" "url":"b"})", false},
      {R"({"title":"a"} x)", false},
      {"{\"title\":\"a\"}\x00"sv, false},
      {R"({"title":"a")", false},
      {R"([])", false},
      {R"("title")", false},
      {"", false},
      {R"({"x":truex})", false},
      {R"({"x":nul})", false},
  };
  for (const Case& c : kOverviews) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(overview_taken(c.text), c.taken);
  }
  // Values the text reader passes over may nest so deep; deeper ones are
  // left to the tree reader and its own limit.
  for (const auto& [depth, taken] : {std::pair{32, true}, std::pair{33, false}}) {
    SCOPED_TRACE(depth);
    EXPECT_EQ(overview_taken(R"({"x":)" + std::string(depth, '[') + std::string(depth, ']') + "}"),
              taken);
  }
  const Case kDetails[] = {
      {R"({"fields":[{"value":"user1","id":"u","name":"username","type":"T","designation":"username"},{"value":"secret-1","id":"p","name":"password","type":"P","designation":"password"}],"notesPlain":"some notes","sections":[{"name":"s","title":"More","fields":[{"k":"string","n":"f1","t":"Field","v":"value"}]}],"passwordHistory":[{"value":"old","time":1700000000}]})",
       true},
      {R"({"password":"pw","notesPlain":null})", true},
      {R"({"password":"p\"w"})", false},
      {R"({"password":"a","password":"b"})", false},
      {R"({"passwordHistory":[{"value":"old","time":-3},{"time":0},{"value":7,"time":1}]})", true},
      {R"({"passwordHistory":[{"value":"old"}]})", false},
      {R"({"passwordHistory":[{"value":"old","time":"1700000000"}]})", false},
      {R"({"passwordHistory":[{"value":"old","time":1.5}]})", false},
      {R"({"passwordHistory":[7]})", false},
      {R"({"passwordHistory":"none","fields":{}})", true},
      {R"({"fields":[{"id":"u"},{"value":"","designation":""},{"type":"T","x":[{}]}]})", true},
      {R"({"fields":[{"designation":"username"}]})", false},
      {R"({"fields":[{"value":1,"id":null}]})", false},
      {R"({"fields":["u"]})", false},
      {R"({"sections":[{"name":"s"},{"title":"t","attributes":{"hideAddAnotherField":true}}]})",
       true},
      {R"({"sections":[{"name":"s","attributes":{"hideAddAnotherField":"yes","x":1}}]})", true},
      {R"({"sections":[{"name":"s","attributes":{"hideAddAnotherField":true,"hideAddAnotherField":false}}]})",
       false},
      {R"({"sections":[{"fields":[]}]})", false},
      {R"({"sections":[{"name":"s","fields":{}},{"name":"s","fields":[]}]})", true},
      {R"({"sections":[{"name":"s","fields":[{"k":"string","n":"ccnum","v":"4111"},{"k":"concealed","n":"TOTP_1","v":"otpauth://x"},{"k":"concealed","n":"c","v":7},{"k":"email","n":"e","v":"a@b.example","a":"x"}]}]})",
       true},
      {R"({"sections":[{"name":"s","fields":[{"k":"reference","n":"r","v":"item-2"},{"k":"reference","n":"r2","v":""},{"k":"kind of its own","n":"u","v":{"x":1}}]}]})",
       true},
      {R"({"sections":[{"name":"s","fields":[{"k":"date","n":"d","v":1700000000}]}]})", false},
      {R"({"sections":[{"name":"s","fields":[{"k":"string","n":"f","v":"x","a":{"guarded":"yes"}}]}]})",
       false},
      {R"({"sections":[{"name":"s","fields":[{"k":"string","n":"f","inputTraits":{}}]}]})", false},
      {R"({"sections":[{"name":"s","fields":[{"k":"string","v":"x"}]}]})", false},
      {R"({"sections":[{"name":"s","fields":[{"k":"string","n":"f","n":"g"}]}]})", false},
      {R"({"sections":["s"]})", false},
      {R"({"passkey":{"type":"webauthn"}})", false},
      {R"({"htmlForm":{}})", false},
      {R"({"documentAttributes":{}})", false},
      {R"({"uuid":"u","other":{"fields":[1]}})", true},
  };
  for (const Case& c : kDetails) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(details_taken(c.text), c.taken);
  }
}

}  // namespace
}  // namespace qv::model_item
