/*
 * Checks two readers and one guard of the SDK at their edges. Password recipes are first parsed
 * into a JSON tree and then read from it, so a refusal can be told from a syntax error. The guard
 * compares a stored item with a submitted one and returns the messages to report, or nothing when
 * files and document are unchanged. Client configurations are read straight from text, where the
 * keys present decide which of two records comes out. The tests share no state.
 */
#include "qv/json/reader.h"
#include "qv/sdk/client_config.h"
#include "qv/sdk/core.h"
#include "qv/sdk/password_recipe.h"

#include <gtest/gtest.h>

namespace qv::sdk {
namespace {

TEST(PasswordRecipe, ReadsEveryForm) {
  struct Case {
    const char* json;
    bool ok;
  };
  // Numbers are held to their type and not to sense: a length of 0 and a word count of 100 read,
  // while 8.0 and 4294967296, one above the 32-bit limit, do not. A numeric type is good only in
  // the array form.
  constexpr Case kCases[] = {
      {R"({"type":"Memorable","parameters":{"separatorType":"hyphens","capitalize":true,"wordListType":"fullWords","wordCount":5}})",
       true},
      {R"({"parameters":{"separatorType":"hyphens","capitalize":true,"wordListType":"fullWords","wordCount":5},"type":"Memorable"})",
       true},
      {R"([1,{"length":6,"includeDigits":true}])", true},
      {R"({"type":"Pin","parameters":{"length":0}})", true},
      {R"({"type":"Memorable","parameters":{"separatorType":{"commas":null},"capitalize":false,"wordListType":{"syllables":null},"wordCount":100}})",
       true},
      {R"([3,{"length":6}])", false},
      {R"({"type":"Random","parameters":{"includeDigits":true,"length":8}})", false},
      {R"({"type":"Pin","parameters":{"length":8.0}})", false},
      {R"({"type":"Pin","parameters":{"length":4294967296}})", false},
      {R"({"type":"Pin","parameters":{"length":1,"length":2}})", false},
      {R"({"type":"Memorable","parameters":{"separatorType":{"commas":true},"capitalize":false,"wordListType":"syllables","wordCount":3}})",
       false},
      {R"({"type":"Memorable","parameters":{"separatorType":{},"capitalize":false,"wordListType":"syllables","wordCount":3}})",
       false},
      {R"({"type":"Memorable","parameters":["hyphens",true,"fullWords",5]})", false},
      {R"({"type":"memorable","parameters":{}})", false},
      {R"({"type":0,"parameters":{"length":4}})", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.json);
    json::Reader r(c.json);
    auto v = r.read_document();
    // Each text must parse, so repeated keys and numbers that are too large reach the recipe
    // reader and are refused there.
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(read_password_recipe(*v).has_value(), c.ok);
  }
  // The table checks acceptance only. This text checks the values, with the type placed last so
  // that the settings appear before their kind is known.
  json::Reader r(
      R"({"parameters":{"separatorType":"periods","capitalize":true,"wordListType":"threeLetters","wordCount":7},"type":"Memorable"})");
  auto v = r.read_document();
  auto recipe = read_password_recipe(*v);
  ASSERT_TRUE(recipe.has_value());
  const auto& m = std::get<MemorableRecipe>(*recipe);
  EXPECT_EQ(m.separator_type, SeparatorType::kPeriods);
  EXPECT_TRUE(m.capitalize);
  EXPECT_EQ(m.word_list_type, WordListType::kThreeLetters);
  EXPECT_EQ(m.word_count, 7u);
}

TEST(ItemFilesGuard, OrderDoesNotCountAnythingElseDoes) {
  Item stored;
  stored.files = {{{"a.txt", SharedString::copy_of("f1"), 3}, "s", "x"},
                  {{"b.txt", SharedString::copy_of("f2"), 4}, "s", "y"}};
  stored.document = FileAttributes{"doc", SharedString::copy_of("d"), 9};
  Item submitted = clone(stored);
  std::swap(submitted.files[0], submitted.files[1]);
  EXPECT_FALSE(ensure_item_files_unchanged(stored, submitted).has_value());
  const std::vector<std::string> refused = {
      "cannot modify files or documents through this function. Use the functions under items.files "
      "instead."};
  // Each edit starts from a fresh clone, so a change made by one check cannot make the next one
  // pass.
  auto changed = [&](auto edit) {
    Item s = clone(stored);
    edit(s);
    return ensure_item_files_unchanged(stored, s);
  };
  EXPECT_EQ(changed([](Item& i) { i.files[0].attributes.name = "c.txt"; }), refused);
  EXPECT_EQ(changed([](Item& i) { i.files[1].attributes.size = 5; }), refused);
  EXPECT_EQ(changed([](Item& i) { i.files[0].section_id = "t"; }), refused);
  // A shorter list must be noticed even though the remaining file still matches a stored one.
  EXPECT_EQ(changed([](Item& i) { i.files.pop_back(); }), refused);
  EXPECT_EQ(changed([](Item& i) { i.document.reset(); }), refused);
  EXPECT_EQ(changed([](Item& i) { i.document->name = "other"; }), refused);
}

TEST(ClientConfig, ReadsBothKindsAndKeepsTheSignInAddress) {
  auto injected = read_client_config(
      R"({"qvUserAgent":"a","userAgent":"b","xMarrowindClient":"c/d","signInAddress":" Any Text ","extra":[1]})");
  ASSERT_TRUE(injected.has_value());
  EXPECT_EQ(std::get<ClientConfigInjectedSession>(*injected).sign_in_address, " Any Text ");
  // An object with the keys of both records is a ClientConfigAuth.
  auto both = read_client_config(
      R"({"qvUserAgent":"a","userAgent":"b","xMarrowindClient":"c/d","signInAddress":"s",)"
      R"("serviceAccountToken":"","programmingLanguage":"C","sdkVersion":"1","integrationName":"n",)"
      R"("integrationVersion":"1","requestLibraryName":"r","requestLibraryVersion":"1","os":"o",)"
      R"("osVersion":"1","architecture":"a","workloadDetails":null})");
  ASSERT_TRUE(both.has_value());
  EXPECT_TRUE(std::holds_alternative<ClientConfigAuth>(*both));
  // The repeated key has equal values and is still refused. As no record fits, the message carries
  // no position.
  auto dup = read_client_config(
      R"({"qvUserAgent":"a","qvUserAgent":"a","userAgent":"b","xMarrowindClient":"c/d","signInAddress":"s"})");
  ASSERT_FALSE(dup.has_value());
  EXPECT_EQ(dup.error().to_string(),
            "data did not match any variant of untagged enum ClientConfig");
  // Broken syntax is reported as such and with its place: the text up to the colon takes 15
  // characters, and the brace in column 16 stands where a value was due.
  auto syntax = read_client_config("{\"qvUserAgent\":}");
  ASSERT_FALSE(syntax.has_value());
  EXPECT_EQ(syntax.error().to_string(), "expected value at line 1 column 16");
}

}  // namespace
}  // namespace qv::sdk
