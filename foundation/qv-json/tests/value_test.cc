#include "qv/json/value.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "qv/json/reader.h"
#include "qv/json/writer.h"

namespace qv::json {
namespace {

TEST(ValueTest, DescribesFoundValues) {
  struct C {
    Value v;
    std::string_view expected;
  };
  const C cases[] = {
      {Value(), "null"},
      {Value::boolean(true), "boolean `true`"},
      {Value::boolean(false), "boolean `false`"},
      {Value::u64(18446744073709551615u), "integer `18446744073709551615`"},
      {Value::i64(-5), "integer `-5`"},
      {Value::f64(1.0), "floating point `1.0`"},
      {Value::f64(-0.0), "floating point `-0.0`"},
      {Value::f64(1000.0), "floating point `1000.0`"},
      {Value::f64(1.5e-7), "floating point `1.5e-7`"},
      {Value::f64(1e-5), "floating point `0.00001`"},
      {Value::f64(1e16), "floating point `1e16`"},
      {Value::f64(1e15), "floating point `1000000000000000.0`"},
      {Value::f64(0.1), "floating point `0.1`"},
      {Value::f64(1e300), "floating point `1e300`"},
      {Value::f64(123456.789), "floating point `123456.789`"},
      {Value::f64(std::numeric_limits<double>::quiet_NaN()), "floating point `NaN`"},
      {Value::f64(-std::numeric_limits<double>::infinity()), "floating point `-inf`"},
      {Value::string("a\"b\\c"), R"(string "a\"b\\c")"},
      {Value::string(std::string_view("\t\r\n\0", 4)), R"(string "\t\r\n\0")"},
      {Value::string("\x01\x7f"), R"(string "\u{1}\u{7f}")"},
      {Value::string("\xc2\xad"), R"(string "\u{ad}")"},
      {Value::string("e\xcc\x81"), R"(string "e\u{301}")"},
      {Value::string("\xe2\x80\xa8"), R"(string "\u{2028}")"},
      {Value::string("\xc3\xa9\xf0\x9f\x98\x80 /'"), "string \"\xc3\xa9\xf0\x9f\x98\x80 /'\""},
      {Value::array(), "sequence"},
      {Value::object(), "map"},
  };
  for (const C& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(describe(c.v), c.expected);
  }
}

TEST(ValueTest, BuildsAndCompares) {
  Value o = Value::object();
  o.append("a", Value::u64(1));
  o.append("b", Value::string("x"));
  o.append("a", Value::i64(-2));
  EXPECT_EQ(to_json(o), R"({"a":1,"b":"x","a":-2})");
  Value copy = o;
  EXPECT_EQ(copy, o);
  EXPECT_EQ(o.find("a")->as_u64(), 1u);

  // Generic insert replaces in place and hands back the old value.
  Value g = Value::object();
  EXPECT_FALSE(g.insert("a", Value::u64(1)).has_value());
  g.insert("b", Value::u64(2));
  auto old = g.insert("a", Value::u64(3));
  ASSERT_TRUE(old.has_value());
  EXPECT_EQ(old->as_u64(), 1u);
  EXPECT_EQ(to_json(g), R"({"a":3,"b":2})");

  // A parsed object with a repeated key: first position, last value.
  Reader r(R"({"a":1,"b":{"x":1,"x":[2]},"a":3})");
  Value v = r.read_document().value();
  v.merge_repeated_keys();
  EXPECT_EQ(to_json(v), R"({"a":3,"b":{"x":[2]}})");

  Value arr = Value::array();
  for (int i = 0; i < 10; ++i) arr.push_back(Value::u64(static_cast<uint64_t>(i)));
  EXPECT_EQ(to_json(arr), "[0,1,2,3,4,5,6,7,8,9]");
  EXPECT_EQ(arr.size(), 10u);
  EXPECT_NE(arr, o);
}

// Keys that share a length, a first byte or both with the one looked up, and
// the empty key: each is found, or merged, only by an exact match.
TEST(ValueTest, FindAndMergeMatchWholeKeys) {
  const std::string text = R"({"ab":1,"ba":2,"ac":3,"a":4,"abc":5,"":6,"ab":7,"":8})";
  Value v = Reader(text).read_document().value();
  struct Case {
    std::string_view key;
    std::optional<uint64_t> first;
  };
  constexpr Case kCases[] = {{"ab", 1},  {"ba", 2}, {"ac", 3},  {"a", 4},
                             {"abc", 5}, {"", 6},   {"bb", {}}, {"abd", {}}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.key);
    const Value* found = v.find(c.key);
    ASSERT_EQ(found != nullptr, c.first.has_value());
    if (found != nullptr) {
      EXPECT_EQ(found->as_u64(), *c.first);
    }
  }
  v.merge_repeated_keys();
  EXPECT_EQ(to_json(v), R"({"ab":7,"ba":2,"ac":3,"a":4,"abc":5,"":8})");

  // Objects are merged wherever they sit, arrays of arrays included.
  Value nested =
      Reader(R"([[{"k":1,"k":2}],3,{"o":[{"x":1,"y":2,"x":3}]}])").read_document().value();
  nested.merge_repeated_keys();
  EXPECT_EQ(to_json(nested), R"([[{"k":2}],3,{"o":[{"x":3,"y":2}]}])");
}

TEST(ValueTest, TakeStringMovesOwnedAndCopiesBorrowed) {
  std::string text = R"(["a","b\n"])";
  Value v = Reader(text).read_document().value();
  EXPECT_EQ(v.elements()[0].take_string(), "a");
  EXPECT_TRUE(v.elements()[0].is_null());
  EXPECT_EQ(v.elements()[1].take_string(), "b\n");
}

// Errors that stay in the process quote a prefix of a huge value; outside the
// scope the text is exact again.
TEST(ValueTest, BoundedQuotesShortenDescriptionsInTheirScope) {
  const std::string huge(1 << 20, 'h');
  const std::string_view names[] = {"a", "b"};
  {
    BoundedQuotes bounded(4);
    EXPECT_EQ(describe(Value::borrowed(huge)), R"(string "hhhh...")");
    EXPECT_EQ(describe(Value::string("hh")), R"(string "hh")");
    EXPECT_EQ(describe_string("\xc3\xa9\xc3\xa9\xc3\xa9"), "string \"\xc3\xa9\xc3\xa9...\"");
    {
      BoundedQuotes wider(100);  // an inner scope never widens the limit
      EXPECT_EQ(BoundedQuotes::current(), 4u);
    }
    EXPECT_EQ(unknown_variant("\xc3\xa9\xc3\xa9\xc3\xa9", names, 2).message(),
              "unknown variant `\xc3\xa9\xc3\xa9...`, expected `a` or `b`");
    EXPECT_EQ(Reader("\"" + huge + "\"").read_u64().error().message(),
              R"(invalid type: string "hhhh...", expected u64)");
  }
  EXPECT_EQ(describe(Value::borrowed(huge)).size(), huge.size() + 9);
}

TEST(ValueTest, MergingRepeatedKeysOfAHugeObject) {
  // 100,000 distinct keys and a repeat of every thousandth, nested once.
  constexpr int kKeys = 100'000;
  std::string text = R"({"inner":{)";
  for (int i = 0; i < kKeys; ++i)
    text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  for (int i = 0; i < kKeys; i += 1000) text += "\"k" + std::to_string(i) + "\":\"again\",";
  text.back() = '}';
  text += "}";
  Value v = Reader(text).read_document().value();
  v.merge_repeated_keys();
  const Value* inner = v.find("inner");
  ASSERT_NE(inner, nullptr);
  ASSERT_EQ(inner->size(), static_cast<size_t>(kKeys));
  auto members = inner->members();
  for (int i = 0; i < kKeys; ++i) {
    ASSERT_EQ(members[static_cast<size_t>(i)].key(), "k" + std::to_string(i));
    if (i % 1000 == 0) {
      ASSERT_EQ(members[static_cast<size_t>(i)].value.as_string(), "again") << i;
    } else {
      ASSERT_EQ(members[static_cast<size_t>(i)].value.as_u64(), static_cast<uint64_t>(i));
    }
  }
}

// A container's source goes with it: empty ones too, through copies, moves
// and growth; a scalar or a container made in code has none.
TEST(ValueTest, SourceStaysWithTheContainer) {
  const std::string text = R"({"e":[ ],"o":{},"a":[1,2],"s":"x"})";
  Value v = Reader(text).read_document().value();
  Value e = *v.find("e");
  EXPECT_EQ(e.source(), "[ ]");
  EXPECT_EQ(e.source().data(), text.data() + 5);
  EXPECT_EQ(e.size(), 0u);
  EXPECT_TRUE(e.elements().empty());
  Value o = std::move(*v.find("o"));
  EXPECT_EQ(o.source(), "{}");
  EXPECT_TRUE(v.find("o")->is_null());
  EXPECT_EQ(o, Value::object());
  o.append("k", Value::u64(1));
  EXPECT_EQ(o.source(), "{}");
  ASSERT_EQ(o.size(), 1u);
  EXPECT_EQ(o.members()[0].key(), "k");
  e.push_back(Value::u64(7));
  EXPECT_EQ(e.source(), "[ ]");
  EXPECT_EQ(to_json(e), "[7]");
  Value a = *v.find("a");
  for (uint64_t i = 3; i <= 100; ++i) a.push_back(Value::u64(i));
  EXPECT_EQ(a.source(), "[1,2]");
  EXPECT_EQ(a.size(), 100u);
  EXPECT_EQ(a.elements()[99].as_u64(), 100u);
  EXPECT_TRUE(v.find("s")->source().empty());

  Value made = Value::object();
  EXPECT_TRUE(made.source().empty());
  made.reserve(8);
  EXPECT_TRUE(made.source().empty());
  made.set_source("{}");
  EXPECT_EQ(Value(made).source(), "{}");
  Value scalar = Value::u64(1);
  scalar.set_source("1");  // only containers keep one
  EXPECT_TRUE(scalar.source().empty());
}

// A container read from text finds its source's end again by matching
// brackets: brackets, quotes and backslashes inside its strings do not count.
TEST(ValueTest, SourceEndsAtTheMatchingBracket) {
  const std::string_view cases[] = {
      R"({"a":"}"})",
      R"(["\"]", "\\"])",
      R"({"}{":[{"]":"\\\"["}],"x":{}})",
      R"([ [1] , "]" ,[[]] ])",
      R"({"\u005d":"\\","k" : [ "\"" ] })",
  };
  for (std::string_view inner : cases) {
    SCOPED_TRACE(inner);
    const std::string text = "[" + std::string(inner) + " ,{\"after\":[]},{ }]";
    const Value v = Reader(text).read_document().value();
    const Value& first = v.elements()[0];
    EXPECT_EQ(first.source(), inner);
    EXPECT_EQ(first.source().data(), text.data() + 1);
    EXPECT_EQ(Value(first).source(), inner);
    EXPECT_EQ(v.elements()[1].find("after")->source(), "[]");
    EXPECT_EQ(v.elements()[2].source(), "{ }");
    EXPECT_EQ(v.source(), text);
  }
}

// An array holding only an empty container keeps its source and its
// entry's, and behaves as any array read from text when changed, copied or
// moved out of.
TEST(ValueTest, ArraysOfOneEmptyContainer) {
  const std::string text = "[[[]],[{}],[[]],[[]]]";
  Value v = Reader(text).read_document().value();
  ASSERT_EQ(v.size(), 4u);
  for (size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    const Value& e = v.elements()[k];
    ASSERT_TRUE(e.is_array());
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e.source().data(), text.data() + 1 + 5 * k);
    EXPECT_EQ(e.source(), k == 1 ? "[{}]" : "[[]]");
    const Value& inner = e.elements()[0];
    EXPECT_EQ(inner.is_object(), k == 1);
    EXPECT_EQ(inner.size(), 0u);
    EXPECT_EQ(inner.source().data(), text.data() + 2 + 5 * k);
  }
  Value copy = v.elements()[0];
  EXPECT_EQ(copy, v.elements()[0]);
  EXPECT_EQ(copy.source(), "[[]]");
  Value grown = std::move(v.elements()[1]);
  EXPECT_TRUE(v.elements()[1].is_null());
  grown.push_back(Value::u64(5));
  EXPECT_EQ(to_json(grown), "[{},5]");
  EXPECT_EQ(grown.source(), "[{}]");
  Value inner = std::move(v.elements()[2].elements()[0]);
  EXPECT_EQ(inner.source().data(), text.data() + 12);
  EXPECT_EQ(to_json(v), "[[[]],null,[null],[[]]]");
  EXPECT_EQ(v.elements()[2].source(), "[[]]");
  v.elements()[3].elements()[0] = Value::string("a longer owned string");
  EXPECT_EQ(to_json(v.elements()[3]), "[\"a longer owned string\"]");
}

// Many arrays of one empty container, over many chunks and with the runs of
// them broken by whitespace, other values and things placed between them
// in the chunk, each keep their exact source, also once their entry is
// moved out or replaced; copies and frees stay whole.
TEST(ValueTest, RunsOfArraysOfOneEmptyContainerKeepTheirSources) {
  std::string text = "[";
  std::vector<size_t> at;  // where each array of one empty container starts
  for (int k = 0; k < 12000; ++k) {
    if (k != 0) text += k % 97 == 0 ? " ," : ",";
    if (k % 1000 == 999) text += R"({"a":1},"a long \"escaped\" text",[1,2],7,)";
    at.push_back(text.size());
    text += k % 5 == 0 ? "[{}]" : "[[]]";
  }
  text += "]";
  Value v = Reader(text).read_document().value();
  const Value copy = v;
  ASSERT_EQ(v.size(), at.size() + 4 * 12);
  size_t k = 0;
  for (size_t j = 0; j < v.size(); ++j) {
    Value& e = v.elements()[j];
    if (!e.is_array() || e.size() != 1) continue;
    SCOPED_TRACE(k);
    ASSERT_LT(k, at.size());
    EXPECT_EQ(e.source().data(), text.data() + at[k]);
    EXPECT_EQ(copy.elements()[j].source().data(), text.data() + at[k]);
    EXPECT_EQ(e.source(), k % 5 == 0 ? "[{}]" : "[[]]");
    EXPECT_EQ(e.elements()[0].source().data(), text.data() + at[k] + 1);
    if (k % 3 == 0) {
      Value inner = std::move(e.elements()[0]);
      EXPECT_EQ(inner.source().data(), text.data() + at[k] + 1);
    } else if (k % 3 == 1) {
      e.elements()[0] = Value::string("a longer owned string");
    }
    EXPECT_EQ(e.source().data(), text.data() + at[k]);
    EXPECT_EQ(e.source().size(), 4u);
    ++k;
  }
  EXPECT_EQ(k, at.size());
  EXPECT_EQ(copy, Reader(text).read_document().value());
  EXPECT_EQ(to_json(copy), to_json(Reader(text).read_document().value()));
}

// Runs of small objects in compact text, over many chunks, keep their
// members and their sources, a first key replaced or not.
TEST(ValueTest, RunsOfSmallObjectsKeepTheirSources) {
  std::string text = "[";
  std::vector<size_t> at;
  for (int k = 0; k < 5000; ++k) {
    if (k != 0) text += ',';
    at.push_back(text.size());
    text += k % 2 ? R"({"id":)" + std::to_string(k) + R"(,"v":"x","ok":true})"
                  : R"({"id":)" + std::to_string(k) + "}";
  }
  text += "]";
  Value v = Reader(text).read_document().value();
  ASSERT_EQ(v.size(), at.size());
  for (size_t k = 0; k < at.size(); ++k) {
    SCOPED_TRACE(k);
    Value& e = v.elements()[k];
    ASSERT_EQ(e.size(), k % 2 ? 3u : 1u);
    EXPECT_EQ(e.find("id")->as_u64(), k);
    EXPECT_EQ(e.source().data(), text.data() + at[k]);
    EXPECT_EQ(e.source().back(), '}');
    EXPECT_EQ(to_json(e), e.source());
  }
  v.elements()[7].members()[0].key_text = Text::owned("id");
  EXPECT_EQ(v.elements()[7].source(), "");
  EXPECT_EQ(to_json(v.elements()[7]), R"({"id":7,"v":"x","ok":true})");
}

// A small object read from text is placed without a header and finds its
// source from its first key: exactly, whatever whitespace stands before
// that key, also once the key is moved out; a first key put in its place
// by hand leaves it a source only where that key stands after an opening
// bracket of the same input, and nothing is read outside the input.
TEST(ValueTest, SmallObjectsFindTheirSourceFromTheirFirstKey) {
  struct C {
    std::string_view inner;
    bool headed;  // too many members, or an escaped first key
  };
  const C cases[] = {
      {R"({"a":1})", false},
      {"{ \t\r\n\"a\" : {\"b\":{}} }", false},
      {R"({"":""})", false},
      {R"({"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7})", false},
      {R"({"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8})", true},
      {R"({"\n":1,"b":2})", true},
      {R"({"a{":"{\"","b":[{"c":{ "d" :[]}}]})", false},
  };
  for (const auto& [inner, headed] : cases) {
    SCOPED_TRACE(inner);
    const std::string text = "[" + std::string(inner) + ", " + std::string(inner) + "]";
    Value v = Reader(text).read_document().value();
    ASSERT_EQ(v.size(), 2u);
    Value& first = v.elements()[0];
    EXPECT_EQ(first.source(), inner);
    EXPECT_EQ(first.source().data(), text.data() + 1);
    EXPECT_EQ(Value(first).source(), inner);
    EXPECT_EQ(to_json(Reader(inner).read_document().value()), to_json(first));

    // Moved out, the first key keeps its view.
    Value out = Value::object();
    for (Member& m : first.members()) out.append(std::move(m.key_text), std::move(m.value));
    EXPECT_EQ(first.source(), inner);
    EXPECT_EQ(to_json(out), to_json(Reader(inner).read_document().value()));

    // Put in by hand: a key of another text, or an owned one.
    Value& second = v.elements()[1];
    const std::string elsewhere = "\"a\"";
    second.members()[0].key_text = Text::borrowed(std::string_view(elsewhere).substr(1, 1));
    EXPECT_EQ(second.source(), headed ? inner : "");
    second.members()[0].key_text = Text::owned("a");
    EXPECT_EQ(second.source(), headed ? inner : "");
  }
  // Members reordered: a key after a comma does not stand after a bracket.
  Value v = Reader(R"([{"a":{"x":1},"b":2}])").read_document().value();
  auto ms = v.elements()[0].members();
  std::swap(ms[0], ms[1]);
  EXPECT_EQ(v.elements()[0].source(), "");
  EXPECT_EQ(ms[1].value.source(), R"({"x":1})");
}

// A list of small objects, each with what one member holds in storage of
// its own (an owned key, an unescaped string in the chunk, a number's box, a
// string in its word, a container), or nothing, is freed whole: many copies
// span several chunks, and the sanitizer build sees any storage left over.
TEST(ValueTest, ListsOfSmallObjectsFreeWhatTheirMembersHold) {
  const std::string_view records[] = {
      R"({"a":1,"b":"x"})",
      R"({"a":1,"b\n":2})",
      R"({"a":"a long string with an escape\t in it"})",
      R"({"a":1e300,"b":18446744073709551615})",
      R"({"a":"\n"})",
      R"({"a":{"b":[1,{}]},"c":[]})",
  };
  for (const std::string_view record : records) {
    SCOPED_TRACE(record);
    std::string text = "[";
    for (int k = 0; k < 3000; ++k) {
      if (k) text += ',';
      text += record;
    }
    text += ']';
    std::optional<Value> v = Reader(text).read_document().value();
    ASSERT_EQ(v->size(), 3000u);
    EXPECT_EQ(to_json(v->elements()[2999]), to_json(Reader(record).read_document().value()));
    // One record moved out outlives the list and its reader.
    Value kept = std::move(v->elements()[1500]);
    v.reset();
    EXPECT_EQ(to_json(kept), to_json(Reader(record).read_document().value()));
  }
}

// A container read from text keeps its source as it grows in place, and
// takes a new one when given.
TEST(ValueTest, ReadContainerGrowsAndTakesANewSource) {
  const std::string text = R"([{"a":1,"b":[2,3]},"x"])";
  Value v = Reader(text).read_document().value();
  Value o = std::move(v.elements()[0]);
  Value b = std::move(*o.find("b"));
  o.append("c", Value::u64(4));
  for (uint64_t i = 4; i <= 40; ++i) b.push_back(Value::u64(i));
  EXPECT_EQ(o.source(), R"({"a":1,"b":[2,3]})");
  EXPECT_EQ(b.source(), "[2,3]");
  EXPECT_EQ(to_json(o), R"({"a":1,"b":null,"c":4})");
  ASSERT_EQ(b.size(), 39u);
  EXPECT_EQ(b.elements()[38].as_u64(), 40u);

  Value again = Reader(text).read_document().value();
  Value& first = again.elements()[0];
  first.set_source("{}");
  EXPECT_EQ(first.source(), "{}");
  EXPECT_EQ(to_json(again), R"([{"a":1,"b":[2,3]},"x"])");
  EXPECT_EQ(again.source(), text);
}

// The containers of a tree share their reader's storage: any of them, moved
// out of its tree, outlives that tree and the reader, keeps its entries and
// its source, and can be copied, grown and freed on another thread.
TEST(ValueTest, ContainersOutliveTheirTreeAndReader) {
  std::string text = "[";
  for (int i = 0; i < 2000; ++i) {
    if (i) text += ',';
    text += R"({"i":)" + std::to_string(i) + R"(,"s":"\u0041x","a":[)" + std::to_string(i) + "]}";
  }
  text += "]";
  std::vector<Value> kept;
  {
    Reader r(text);
    Value tree = r.read_document().value();
    for (size_t i = 0; i < tree.size(); i += 7) kept.push_back(std::move(tree.elements()[i]));
  }
  ASSERT_EQ(kept.size(), 286u);
  auto check = [&](size_t from, size_t step) {
    for (size_t k = from; k < kept.size(); k += step) {
      const size_t i = k * 7;
      const std::string expected =
          R"({"i":)" + std::to_string(i) + R"(,"s":"\u0041x","a":[)" + std::to_string(i) + "]}";
      ASSERT_EQ(kept[k].source(), expected);
      ASSERT_EQ(to_json(kept[k]),
                R"({"i":)" + std::to_string(i) + R"(,"s":"Ax","a":[)" + std::to_string(i) + "]}");
      Value copy = kept[k];
      copy.find("a")->push_back(Value::u64(1));
      ASSERT_EQ(copy.find("a")->source(), "[" + std::to_string(i) + "]");
      kept[k] = Value();
    }
  };
  std::thread other(check, 1, 2);
  check(0, 2);
  other.join();
}

// Escaped strings, whose unescaped copies share the reader's storage (or,
// when long, have their own), outlive the tree and the reader and sit
// beside the containers placed after them.
TEST(ValueTest, EscapedStringsOutliveTheirTreeAndReader) {
  std::vector<std::string> expected;
  std::string text = "[";
  for (size_t n : {1u, 2u, 7u, 8u, 9u, 15u, 16u, 17u, 9000u}) {
    const std::string plain(n - 1, 'x');
    expected.push_back(plain + "\n");
    if (text.size() > 1) text += ',';
    text += "\"" + plain + "\\n\",[" + std::to_string(n) + "]";
  }
  text += "]";
  std::vector<Value> kept;
  {
    Reader r(text);
    Value tree = r.read_document().value();
    ASSERT_EQ(tree.size(), 2 * expected.size());
    for (size_t i = 0; i < tree.size(); ++i) kept.push_back(std::move(tree.elements()[i]));
  }
  for (size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(kept[2 * k].is_string());
    EXPECT_EQ(kept[2 * k].as_string(), expected[k]);
    EXPECT_FALSE(kept[2 * k].is_borrowed_string());
    EXPECT_EQ(kept[2 * k + 1].source(), "[" + std::to_string(expected[k].size()) + "]");
    Value copy = kept[2 * k];
    kept[2 * k] = Value();
    EXPECT_EQ(copy.as_string(), expected[k]);
  }
}

// Numbers on both sides of what a Value's word holds, read from text (their
// box then in the reader's storage) and made in code: each reads back,
// copies, compares and writes as itself, and outlives its tree and reader.
TEST(ValueTest, NumbersOnBothSidesOfTheWordReadAndWriteWhole) {
  struct C {
    std::string_view json;
    Value made;
  };
  const C cases[] = {
      {"576460752303423487", Value::u64((uint64_t{1} << 59) - 1)},
      {"576460752303423488", Value::u64(uint64_t{1} << 59)},
      {"18446744073709551615", Value::u64(UINT64_MAX)},
      {"-288230376151711744", Value::i64(-(int64_t{1} << 58))},
      {"-288230376151711745", Value::i64(-(int64_t{1} << 58) - 1)},
      {"-9223372036854775808", Value::i64(INT64_MIN)},
      {"0.0", Value::f64(0.0)},
      {"-0.0", Value::f64(-0.0)},
      {"2.3283064365386963e-10", Value::f64(0x1p-32)},
      {"2.3283064365386960e-10", Value::f64(std::nextafter(0x1p-32, 0.0))},
      {"4294967295.9999995", Value::f64(std::nextafter(0x1p32, 0.0))},
      {"4294967296.0", Value::f64(0x1p32)},
      {"-123456.789", Value::f64(-123456.789)},
      {"6.02e23", Value::f64(6.02e23)},
      {"-3.5e-12", Value::f64(-3.5e-12)},
      {"1.7976931348623157e308", Value::f64(1.7976931348623157e308)},
      {"5e-324", Value::f64(5e-324)},
  };
  std::string text = "[";
  for (const C& c : cases) text += std::string(text.size() > 1 ? "," : "") + std::string(c.json);
  text += "]";
  std::vector<Value> kept;
  {
    Reader r(text);
    Value tree = r.read_document().value();
    ASSERT_EQ(tree.size(), std::size(cases));
    for (Value& e : tree.elements()) kept.push_back(std::move(e));
  }
  for (size_t k = 0; k < std::size(cases); ++k) {
    const C& c = cases[k];
    SCOPED_TRACE(c.json);
    const Value& read = kept[k];
    ASSERT_EQ(read.kind(), c.made.kind());
    EXPECT_EQ(read, c.made);
    EXPECT_EQ(to_json(read), to_json(c.made));
    EXPECT_EQ(describe(read), describe(c.made));
    if (read.is_f64()) {
      EXPECT_EQ(std::bit_cast<uint64_t>(read.as_f64()), std::bit_cast<uint64_t>(c.made.as_f64()));
    } else {
      EXPECT_EQ(read.as_i64(), c.made.as_i64());
    }
    Value copy = read;
    Value moved = std::move(copy);
    EXPECT_TRUE(copy.is_null());
    EXPECT_EQ(moved, c.made);
    Value made_copy = c.made;
    EXPECT_EQ(made_copy, read);
  }
  EXPECT_NE(Value::u64(uint64_t{1} << 59), Value::u64((uint64_t{1} << 59) + 1));
  EXPECT_NE(Value::f64(0.0), Value::f64(-0.0));
  EXPECT_EQ(describe(Value::f64(std::numeric_limits<double>::quiet_NaN())), "floating point `NaN`");
}

// Strings and sources too long for a Value's word keep their whole length,
// borrowed where they were, as keys and values, copied and moved.
TEST(ValueTest, LongStringsAndSourcesKeepTheirLength) {
  const std::string longest(4095, 'a'), longer(4096, 'b'), spaces(5000, ' ');
  const std::string text = "[\"" + longest + "\",\"" + longer + "\",{\"" + longer + "\":[" +
                           spaces + "]},{" + spaces + "}]";
  Value tree = Reader(text).read_document().value();
  ASSERT_EQ(tree.size(), 4u);
  const auto e = tree.elements();
  EXPECT_EQ(e[0].as_string(), longest);
  EXPECT_EQ(e[1].as_string(), longer);
  EXPECT_TRUE(e[1].is_borrowed_string());
  EXPECT_EQ(e[1].as_string().data(), text.data() + longest.size() + 5);
  ASSERT_EQ(e[2].size(), 1u);
  EXPECT_EQ(e[2].members()[0].key(), longer);
  EXPECT_TRUE(e[2].members()[0].key_text.is_borrowed());
  EXPECT_EQ(e[2].members()[0].value.source(), "[" + spaces + "]");
  EXPECT_EQ(e[3].source(), "{" + spaces + "}");
  EXPECT_EQ(e[3].size(), 0u);

  Value copy = tree;
  EXPECT_EQ(copy, tree);
  EXPECT_TRUE(copy.elements()[1].is_borrowed_string());
  EXPECT_EQ(copy.elements()[1].as_string().data(), e[1].as_string().data());
  EXPECT_EQ(copy.elements()[3].source(), "{" + spaces + "}");
  Value made = Value::object();
  made.append(Text::borrowed(longer), Value::borrowed(longer));
  made.append(longer, Value::string(longer));
  EXPECT_EQ(to_json(made),
            "{\"" + longer + "\":\"" + longer + "\",\"" + longer + "\":\"" + longer + "\"}");
  EXPECT_TRUE(made.members()[0].key_text.is_borrowed());
  EXPECT_FALSE(made.members()[1].key_text.is_borrowed());
  EXPECT_TRUE(made.members()[0].value.is_borrowed_string());
  EXPECT_FALSE(made.members()[1].value.is_borrowed_string());
  Value empty = Value::array();
  empty.set_source("[" + spaces + "]");
  EXPECT_EQ(empty.source().size(), spaces.size() + 2);
}

// A short escaped string is kept in its Value itself: it goes wherever the
// Value is moved or copied to, compares as any string does, and leaves no
// copy of its bytes in a moved-from or destroyed Value. A longer one is not.
TEST(ValueTest, ShortEscapedStringsLiveInTheirValue) {
  struct C {
    std::string_view json;  // a string as written
    std::string_view text;  // as read
    bool held;              // in the Value's own bytes
  };
  const C cases[] = {
      {R"("\n")", "\n", true},
      {R"("\"x")", "\"x", true},
      {R"("ab\tcdef")", "ab\tcdef", true},
      {R"("ab\tcdefg")", "ab\tcdefg", false},
      {R"("abcdef\n")", "abcdef\n", true},
      {R"("abcdefg\n")", "abcdefg\n", false},
      {R"("\u20ac\ud83d\ude00")", "\xe2\x82\xac\xf0\x9f\x98\x80", true},
      {R"("\ud83d\ude00\ud83d\ude00")", "\xf0\x9f\x98\x80\xf0\x9f\x98\x80", false},
      {R"("\u00e9\u20ac\ud83d\ude00")", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", false},
      {"\"\xc3\xa9\\n\"", "\xc3\xa9\n", true},
  };
  auto in_value = [](const Value& v) {
    const auto* at = reinterpret_cast<const char*>(&v);
    return v.as_string().data() >= at && v.as_string().data() < at + sizeof(Value);
  };
  // Whether the bytes of the object at `p` hold `text`.
  auto holds = [](const void* p, std::string_view text) {
    const std::string_view bytes(static_cast<const char*>(p), sizeof(Value));
    return bytes.find(text) != std::string_view::npos;
  };
  for (const C& c : cases) {
    SCOPED_TRACE(c.json);
    const std::string json = "[" + std::string(c.json) + R"(,{"k":)" + std::string(c.json) + "}]";
    Value tree = Reader(json).read_document().value();
    const Value& e = tree.elements()[0];
    const Value& m = tree.elements()[1].members()[0].value;
    for (const Value* v : {&e, &m}) {
      EXPECT_EQ(v->as_string(), c.text);
      EXPECT_FALSE(v->is_borrowed_string());
      EXPECT_EQ(in_value(*v), c.held);
    }

    Value copy = e;
    EXPECT_EQ(in_value(copy), c.held);
    EXPECT_EQ(copy, e);
    EXPECT_EQ(copy, Value::string(c.text));
    EXPECT_EQ(copy, Value::borrowed(c.text));
    EXPECT_NE(copy, Value::string(std::string(c.text) + "x"));
    EXPECT_NE(copy, Value::string(c.text.substr(1)));
    EXPECT_EQ(describe(copy), describe(Value::string(c.text)));

    Value moved = std::move(copy);
    EXPECT_TRUE(copy.is_null());
    EXPECT_FALSE(holds(&copy, c.text));
    EXPECT_EQ(moved.as_string(), c.text);
    EXPECT_EQ(in_value(moved), c.held);

    // Moved and copied over what other values held, which goes.
    Value over = Value::string("an owned string longer than a value");
    over = std::move(moved);
    EXPECT_TRUE(moved.is_null());
    EXPECT_FALSE(holds(&moved, c.text));
    EXPECT_EQ(over.as_string(), c.text);
    Value list = Reader("[1,[2]]").read_document().value();
    list = over;
    EXPECT_EQ(list.as_string(), c.text);
    list = Value::u64(3);
    EXPECT_EQ(over.take_string(), c.text);
    EXPECT_TRUE(over.is_null());

    // A destroyed one wipes its bytes.
    alignas(Value) unsigned char room[sizeof(Value)];
    Value* placed = new (room) Value(e);
    EXPECT_EQ(placed->as_string(), c.text);
    placed->~Value();
    EXPECT_FALSE(holds(room, c.text));

    // Moved along as its container grows out of the reader's storage.
    Value object = std::move(tree.elements()[1]);
    object.append("more", Value::null());
    EXPECT_EQ(object.find("k")->as_string(), c.text);
    EXPECT_EQ(in_value(*object.find("k")), c.held);
  }
  // Merging moves values into a new object.
  Value merged = Reader(R"({"a":"\n","b":"\t","a":"\r"})").read_document().value();
  merged.merge_repeated_keys();
  EXPECT_EQ(to_json(merged), R"({"a":"\r","b":"\t"})");
}

// Arrays and objects of every size around the largest that shares the
// reader's storage read whole, with their sources, in a document of many
// of them.
TEST(ValueTest, ContainersOfEverySizeReadWhole) {
  for (size_t n : {0u, 1u, 2u, 200u, 254u, 255u, 256u, 257u, 510u, 511u, 512u, 513u, 3000u}) {
    SCOPED_TRACE(n);
    std::string array = "[", object = "{";
    for (size_t i = 0; i < n; ++i) {
      array += (i ? "," : "") + std::to_string(i);
      object += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
    }
    array += "]";
    object += "}";
    const std::string text = "[" + array + "," + object + "," + array + "," + object + "]";
    Value v = Reader(text).read_document().value();
    ASSERT_EQ(v.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
      const Value& c = v.elements()[k];
      ASSERT_EQ(c.size(), n);
      EXPECT_EQ(c.source(), k % 2 ? object : array);
      EXPECT_EQ(to_json(c), k % 2 ? object : array);
    }
    Value grown = std::move(v.elements()[1]);
    grown.append("z", Value::null());
    EXPECT_EQ(grown.source(), object);
    EXPECT_EQ(grown.size(), n + 1);
  }
}

// A nesting is freed whole at any depth, its last entries and the others
// alike, from the reader's storage or built in code; a container moved out
// of its middle outlives the rest, the reader and a thread of its own.
TEST(ValueTest, NestingsAreFreedWholeAtAnyDepth) {
  // `depth` levels of `open`, each with `before` and `after` its inner level
  // (innermost: `inner`), closed by `close`.
  struct Case {
    const char* name;
    int depth;
    std::string open, before, inner, after, close;
  };
  const std::string many = [] {
    std::string s;
    for (int i = 0; i < 300; ++i) s += std::to_string(i) + ",";
    return s;
  }();
  const Case cases[] = {
      {"arrays", 127, "[", "", "[]", "", "]"},
      {"objects", 127, "{\"a\":", "", "{}", "", "}"},
      {"first entries", 125, "[", "", "[1]", ",\"x\\n\",{\"k\":[2]}", "]"},
      {"middle entries", 100, "{\"a\":\"\\u0041\",\"b\":", "", "1", ",\"c\":[]", "}"},
      {"long escaped strings", 60, "[\"" + std::string(40, 'y') + "\\t\",", "", "{}", "", "]"},
      {"many chunks", 50, "[" + many, "", "[[1]]", "," + many + "0", "]"},
      {"arrays and objects", 60, "[{\"a\":", "", "[[1]]", "", "}]"},
      {"arrays around one too large for a chunk", 100, "[", "", "[" + many + many + "[[1]]]", "",
       "]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    for (int i = 0; i < c.depth - 1; ++i) text += c.open + c.before;
    text += c.inner;
    for (int i = 0; i < c.depth - 1; ++i) text += c.after + c.close;
    // The level half way down, found by the innermost-first entries.
    auto inner_of = [](Value& v) -> Value& {
      if (v.is_object())
        return v.members().back().key() == "c" ? v.members()[1].value : v.members().back().value;
      for (Value& e : v.elements())
        if (e.is_array() || e.is_object()) return e;
      return v;
    };
    Value kept;
    std::string kept_source;
    {
      Reader r(text);
      auto read = r.read_document();
      ASSERT_TRUE(read) << read.error().to_string();
      Value tree = std::move(read).value();
      ASSERT_EQ(Reader(to_json(tree)).read_document().value(), tree);
      Value* at = &tree;
      for (int i = 0; i < c.depth / 2; ++i) at = &inner_of(*at);
      kept_source = std::string(at->source());
      kept = std::move(*at);
    }
    ASSERT_FALSE(kept_source.empty());
    EXPECT_EQ(kept.source(), kept_source);
    std::thread([&] {
      EXPECT_EQ(to_json(kept), to_json(Reader(kept_source).read_document().value()));
      kept = Value();
    }).join();
  }
  // Built in code, deeper than the reader reads: each level's inner array
  // before an owned string, or as its last entry.
  for (bool last : {false, true}) {
    SCOPED_TRACE(last);
    Value root = Value::array();
    Value* at = &root;
    for (int i = 0; i < 3000; ++i) {
      if (last) at->push_back(Value::string("s" + std::to_string(i)));
      at->push_back(Value::array());
      Value* inner = &at->elements().back();
      if (!last) at->push_back(Value::string("s" + std::to_string(i)));
      at = inner;
    }
    at->push_back(Value::string("innermost"));
    root = Value();
    EXPECT_TRUE(root.is_null());
  }
}

// A reading that fails after it has built containers frees them; its error
// is the one of the same text checked without a tree.
TEST(ValueTest, FailedReadingsFreeWhatTheyBuilt) {
  const std::string_view cases[] = {
      R"([{"a":[1,2]},{"b":{}},{"c":[3]}, )",
      R"({"a":[{"x":1},{"y":[2]}],"b":[1,2,3] x)",
      R"([[[1],[2]],[[3],{"d":4}],])",
      R"({"a":{"b":{"c":[1,{"e":"\u0041"}]}}, "a")",
  };
  for (std::string_view text : cases) {
    SCOPED_TRACE(text);
    Reader r(text);
    auto v = r.read_document();
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().to_string(), Reader(text).check_document().error().to_string());
  }
}

}  // namespace
}  // namespace qv::json
