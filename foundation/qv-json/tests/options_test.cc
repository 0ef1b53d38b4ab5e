// The named options of the declarative layer: internally tagged array forms, exact record arrays,
// base members, newtypes, the description convention and raw payloads over source spans.
#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <variant>

#include "qv/json/describe.h"

namespace qv::json::options_test {

// Registered as a record of its own, but the cases below reach it only as the base of ViewItem,
// whose description binds the inherited &Item::id.
struct Item {
  std::string id;
};
// A second alternative of the same shape, with a name of its own.
struct ViewItem : Item {};
// Described as a newtype over name, so in Choice its content is a bare string, as in
// {"type":"Ref","content":"x"}, with no inner object.
struct Ref {
  std::string name;
};
// The array form fills the members in the order the description lists them: ["pair","x",2] gives a
// = "x" and b = 2.
struct Pair {
  std::string a;
  uint32_t b = 0;
};
using Choice = std::variant<Unit, Ref, ViewItem>;
using Tagged = std::variant<Unit, Pair>;
struct Word {
  std::string text;
};
// Unknown tags fall to the unit alternative.
using Sequenced = std::variant<Word, Unit>;
// Alternatives that see the members beside the tag otherwise: the unclaimed
// ones, a field under the tag's own key, all of them as a tree.
struct Loose {
  std::string a;
  Value rest;
};
// Its one field has the same key as the tag of Beside, so tag and field compete for a single
// "type" member.
struct Shadow {
  std::string type;
};
using Beside = std::variant<Loose, Shadow, Value>;
// Puts a Tagged one object further down, which lets TextReadsAsItsTree check nesting depth and
// error positions away from the top level.
struct Holder {
  Tagged t;
};

}  // namespace qv::json::options_test

QV_JSON_DECLARE(qv::json::Record, qv::json::options_test::Item);
QV_JSON_DECLARE(qv::json::Record, qv::json::options_test::ViewItem);
QV_JSON_DECLARE(qv::json::Newtype, qv::json::options_test::Ref);
QV_JSON_DECLARE(qv::json::Record, qv::json::options_test::Pair);
QV_JSON_DECLARE(qv::json::Adjacent, qv::json::options_test::Choice);
QV_JSON_DECLARE(qv::json::Internal, qv::json::options_test::Tagged);
QV_JSON_DECLARE(qv::json::Record, qv::json::options_test::Word);
QV_JSON_DECLARE(qv::json::Internal, qv::json::options_test::Sequenced);
QV_JSON_DECLARE(qv::json::Record, qv::json::options_test::Loose);
QV_JSON_DECLARE(qv::json::Record, qv::json::options_test::Shadow);
QV_JSON_DECLARE(qv::json::Internal, qv::json::options_test::Beside);
QV_JSON_DECLARE(qv::json::Record, qv::json::options_test::Holder);

using namespace qv::json::options_test;  // NOLINT
using qv::json::Adjacent;
using qv::json::Internal;
using qv::json::Newtype;
using qv::json::Record;

QV_JSON_DEFINE(Item) { return Record<Item>("Item").field("id", &Item::id); }
// The exact array rule makes the content ["i","j"] fail with "invalid length 2, expected struct
// ViewItem with 1 element" instead of passing over the surplus "j".
QV_JSON_DEFINE(ViewItem) {
  return Record<ViewItem>("ViewItem").exact_array().field("id", &Item::id);
}
QV_JSON_DEFINE(Ref) { return Newtype<Ref>(&Ref::name); }
// The expecting text takes the place of the plain record name in length errors: ["pair","x"]
// reports "expected struct variant T::Pair with 2 elements".
QV_JSON_DEFINE(Pair) {
  return Record<Pair>("Pair")
      .expecting("struct variant T::Pair")
      .exact_array()
      .field("a", &Pair::a)
      .field("b", &Pair::b);
}
// Names pair with the variant's alternatives by position: "None" is Unit, "Ref" is Ref and "View"
// is ViewItem. Reordering either list alone would change which type a tag selects. The array is
// static, so it outlives this call.
QV_JSON_DEFINE(Choice) {
  static constexpr std::string_view kNames[] = {"None", "Ref", "View"};
  return Adjacent<Choice>("Choice", kNames);
}
// With names_only an integer tag is a type error: [1] gives "expected variant identifier", where
// Choice takes an integer in that place as a variant index. With array_form the fields follow the
// tag directly, as in ["pair","x",2], and are not wrapped in a content element.
QV_JSON_DEFINE(Tagged) {
  static constexpr std::string_view kNames[] = {"none", "pair"};
  return Internal<Tagged>("T", "type", kNames).array_form().names_only();
}

QV_JSON_DEFINE(Word) {
  return Record<Word>("Word").expecting("struct variant S::Word").field("text", &Word::text);
}
// The argument of catch_all is an index into the variant, here 1 for Unit. The unknown name itself
// is not kept, so "W" is written back as "other".
QV_JSON_DEFINE(Sequenced) {
  static constexpr std::string_view kNames[] = {"w", "other"};
  return Internal<Sequenced>("S", "type", kNames).names_only().catch_all(1).sequence_form();
}

// Members other than a are collected in rest; for {"z":1,"type":"loose","a":"x","y":[2]} those
// candidates are z and y.
QV_JSON_DEFINE(Loose) { return Record<Loose>("Loose").field("a", &Loose::a).flatten(&Loose::rest); }
QV_JSON_DEFINE(Shadow) { return Record<Shadow>("Shadow").field("type", &Shadow::type); }
QV_JSON_DEFINE(Beside) {
  static constexpr std::string_view kNames[] = {"loose", "shadow", "any"};
  return Internal<Beside>("B", "type", kNames);
}
QV_JSON_DEFINE(Holder) { return Record<Holder>("Holder").field("t", &Holder::t); }

namespace qv::json {
namespace {

// Goes through a tree and back to text, so one string comparison covers both reading and writing.
// A syntax error gets the prefix "parse: ", which keeps it from passing for an error of the
// description under test.
template <class T>
std::string read_back(std::string_view text) {
  Reader r(text);
  auto v = r.read_document();
  if (!v) return "parse: " + v.error().to_string();
  auto t = from_value<T>(*v);
  return t ? to_json(*t) : t.error().to_string();
}

// The expected text is either the compact JSON written back, with the tag first and ignored
// members gone, or the whole error message.
struct Case {
  std::string_view in;
  std::string_view out;
};

// The array form [tag, content] is read in order: a bad tag or content
// fails as such, and a wrong count as the length it has.
TEST(ChoiceOptions, ArrayFormInOrderAndUnitText) {
  // Rows with two faults fix the order of the checks. ["Bogus","x",1] has a bad tag and a surplus
  // element, and the tag is reported; ["Ref",5,1] gets past the tag and stops at the content; only
  // ["Ref","x",1] reaches the count.
  const Case cases[] = {
      {R"({"type":"Ref","content":"x"})", R"({"type":"Ref","content":"x"})"},
      {R"(["View",{"id":"i"}])", R"({"type":"View","content":{"id":"i"}})"},
      {R"([])", "invalid length 0, expected adjacently tagged enum Choice"},
      {R"([7])", "invalid value: integer `7`, expected variant index 0 <= i < 3"},
      {R"(["Ref"])", "invalid length 1, expected adjacently tagged enum Choice"},
      {R"(["Bogus","x",1])", "unknown variant `Bogus`, expected one of `None`, `Ref`, `View`"},
      {R"(["Ref",5,1])", "invalid type: integer `5`, expected a string"},
      {R"(["Ref","x",1])", "invalid length 3, expected 2 elements in sequence"},
      {R"(["None",{},1])", "invalid type: map, expected unit variant Choice::None"},
      {R"({"type":"None","content":1})",
       "invalid type: integer `1`, expected unit variant Choice::None"},
      // The wrapper has its own name and array rule.
      {R"({"type":"View","content":["i","j"]})",
       "invalid length 2, expected struct ViewItem with 1 element"},
      {R"({"content":"a","content":"b","type":"Ref"})", "duplicate field `content`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(read_back<Choice>(c.in), c.out);
  }
}

TEST(InternalOptions, ArrayFormAndNamesOnly) {
  // The reported length depends on the alternative. For the unit one the tag is counted, so
  // ["none",1] has length 2; for the record only its own elements are, so ["pair","x"] has length
  // 1.
  const Case cases[] = {
      {R"({"type":"pair","a":"x","b":2,"z":0})", R"({"type":"pair","a":"x","b":2})"},
      {R"(["pair","x",2])", R"({"type":"pair","a":"x","b":2})"},
      {R"(["none"])", R"({"type":"none"})"},
      {R"(["none",1])", "invalid length 2, expected 1 element in sequence"},
      {R"([])", "invalid length 0, expected tuple of 2 elements"},
      {R"(["pair","x"])", "invalid length 1, expected struct variant T::Pair with 2 elements"},
      {R"(["pair","x",2,3])", "invalid length 3, expected struct variant T::Pair with 2 elements"},
      {R"({"type":1})", "invalid type: integer `1`, expected variant identifier"},
      {R"([1])", "invalid type: integer `1`, expected variant identifier"},
      {R"({"type":"none","type":"none"})", "duplicate field `type`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(read_back<Tagged>(c.in), c.out);
  }
}

TEST(InternalOptions, CatchAllAndSequenceForm) {
  // Compare the empty array with Tagged: here it is a missing tag, there a tuple of the wrong
  // length.
  const Case cases[] = {
      {R"({"text":"a","type":"w","z":[1]})", R"({"type":"w","text":"a"})"},
      // Any other name, compared exactly, is the catch-all; its rest ignored.
      {R"({"type":"W","text":"a"})", R"({"type":"other"})"},
      {R"({"type":""})", R"({"type":"other"})"},
      {R"(["ww"])", R"({"type":"other"})"},
      {R"({"type":0})", "invalid type: integer `0`, expected variant identifier"},
      {R"({"text":"a"})", "missing field `type`"},
      // The array form counts the elements after the tag.
      {R"([])", "missing field `type`"},
      {R"(["x",1])", "invalid length 1, expected 0 elements in sequence"},
      {R"(["w","a"])", R"({"type":"w","text":"a"})"},
      {R"(["w"])", "invalid length 0, expected struct variant S::Word with 1 element"},
      {R"(["w","a","b"])", "invalid length 2, expected 1 element in sequence"},
      {R"(["w",1])", "invalid type: integer `1`, expected a string"},
      {R"("w")", R"(invalid type: string "w", expected internally tagged enum S)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(read_back<Sequenced>(c.in), c.out);
  }
}

// What reading a T from the text gives, and what reading it from a tree of
// the value and then checking the rest of the text gives: the same, value or
// message, wherever the tag and the other members stand.
template <class T>
std::string from_text(std::string_view text) {
  // The messages of from_value expected above carry no line and column. To match from_tree, a type
  // error inside an internally tagged value must therefore come without a position here too,
  // unlike the vector error in the Codecs test.
  auto t = from_json<T>(text);
  return t ? to_json(*t) : t.error().to_string();
}
// The order of steps is the reference the other two readers are held to: a syntax error inside the
// value comes first, then a type error, and trailing characters last. Using read_document here
// would report the trailing text before the type error.
template <class T>
std::string from_tree(std::string_view text) {
  Reader r(text);
  auto v = r.read_value();
  if (!v) return v.error().to_string();
  auto t = from_value<T>(std::move(*v));
  if (!t) return t.error().to_string();
  if (auto end = r.finish(); !end) return end.error().to_string();
  return to_json(*t);
}

// The same read as a whole document in one pass.
template <class T>
std::string from_document(std::string_view text) {
  // The description fills an existing object and returns only a status, so T must be default
  // constructible, and out is written back only on success.
  T out{};
  auto s = description_of<T>().read_document(text, out);
  return s ? to_json(out) : s.error().to_string();
}

TEST(InternalOptions, TextReadsAsItsTree) {
  // Together with the object around them, 126 brackets reach the depth of 127 that a tree read
  // allows, and 127 brackets go one past it.
  const std::string deep = std::string(126, '[') + std::string(126, ']');
  const std::string deeper = std::string(127, '[') + std::string(127, ']');
  // The tag stands first, in the middle, last, escaped, repeated or absent. Several rows put
  // 1e999, a lone surrogate or a \xff byte in a member that is ignored: skip_value lets such
  // content through but a tree read refuses it, so the direct readers may not simply skip it.
  const std::string tagged[] = {
      R"({"type":"pair","a":"x","b":2})",
      R"({"a":"x","z":{"type":1},"b":2,"type":"pair"})",
      R"({"a":"x","type":"pair","b":2})",
      R"({"typ\u0065":"p\u0061ir","a":"x","b":2})",
      R"({"type":"none","a":[{"b":"\u00e9"}],"b":null})",
      R"({"type":"none","type":"none"})",
      R"({"type":"pair","a":"x","type":"pair","b":2})",
      R"({"type":"pair","a":"x","b":2,"type":"none"})",
      R"({"type":"none","x":1,"type":"nope"})",
      R"({"a":"x","b":2})",
      R"({"type":"nope","a":"x"})",
      R"({"type":null})",
      R"({"type":1,"a":"x","b":2})",
      R"({"type":{"pair":null},"a":"x","b":2})",
      R"({"type":"pair","a":"x"})",
      R"({"type":"pair","a":"x","a":"y","b":2})",
      R"({"type":"pair","a":1,"b":2})",
      R"({"type":"pair","a":"x","b":4294967296})",
      R"({"type":"pair","a":"x","b":2} x)",
      R"({"type":"pair","a":"x","b":2,})",
      R"({"type":"none","x":[1,})",
      R"({"type":"none","x":1e999})",
      "{\"type\":\"none\",\"x\":\"\xff\"}",
      "{\"type\":\"pair\",\"x\":\"\xff\",\"a\":\"x\",\"b\":2}",
      "{\"type\":\"pair\",\"a\":\"\xff\",\"b\":2}",
      "{\"type\":\"pair\",\"\xff\":1,\"a\":\"x\",\"b\":2}",
      "{\"type\":\"p\xff\",\"a\":\"x\",\"b\":2}",
      R"({"type":"pair","a":"x","b":2,"x":"\ud800"})",
      R"({"type":"pair","a":"x","b":2,"x":[1e999]})",
      R"({"type":"none","x":"\ud800"})",
      R"({"type":"none","x":)" + deep + "}",
      R"({"type":"none","x":)" + deeper + "}",
      R"({"type":"pair","a":"x","b":2,"x":)" + deep + "}",
      R"({"type":"pair","a":"x","b":2,"x":)" + deeper + "}",
      R"( {"type":"pair","a":"x","b":2} )",
      R"(["pair","x",2])",
      R"({})",
      R"({)",
      R"("pair")",
  };
  for (const std::string& text : tagged) {
    SCOPED_TRACE(text);
    EXPECT_EQ(from_text<Tagged>(text), from_tree<Tagged>(text));
    EXPECT_EQ(from_document<Tagged>(text), from_tree<Tagged>(text));
  }
  // No outcome is written down for these; the test asserts only that the three ways of reading
  // agree, also on what Shadow makes of a key that is the tag as well.
  const std::string_view beside[] = {
      R"({"z":1,"type":"loose","a":"x","y":[2]})",
      R"({"type":"loose","a":"x","type":"loose"})",
      R"({"type":"shadow"})",
      R"({"type":"shadow","type":"shadow"})",
      R"({"b":{"c":[]},"type":"any","a":1})",
      R"({"type":"any","type":"any"})",
  };
  for (std::string_view text : beside) {
    SCOPED_TRACE(text);
    EXPECT_EQ(from_text<Beside>(text), from_tree<Beside>(text));
    EXPECT_EQ(from_document<Beside>(text), from_tree<Beside>(text));
  }
  // Within a record the nesting counts from where the choice stands, and a
  // syntax error is placed in the whole text as its tree places it.
  const std::string held[] = {
      R"({"t":{"type":"none","x":)" + std::string(125, '[') + std::string(125, ']') + "}}",
      R"({"t":{"type":"none","x":)" + deep + "}}",
      R"({"t":{"type":"none","x":[1,]}})",
  };
  // Two objects now enclose the brackets: 125 + 2 = 127 still reads, while deep gives 126 + 2 =
  // 128 and fails.
  for (const std::string& text : held) {
    SCOPED_TRACE(text);
    auto tree = Reader(text).read_document();
    // The tree decides only whether the text reads. If it does, x is ignored by the unit
    // alternative and drops out of the output; if not, the message must match, position included.
    EXPECT_EQ(from_text<Holder>(text),
              tree ? R"({"t":{"type":"none"}})" : tree.error().to_string());
  }
}

TEST(ValueSource, ContainersKeepTheirBytes) {
  // There is no whitespace outside the outer braces, so the root's source is the whole text; the
  // uneven spacing inside shows that spans are not rewritten.
  const std::string text = R"({ "a" : [ 1, {"b" : "c"} ] , "e":{} })";
  Reader r(text);
  Value v = r.read_document().value();
  EXPECT_EQ(v.source(), text.substr(0, text.size()));
  const Value& a = *v.find("a");
  EXPECT_EQ(a.source(), R"([ 1, {"b" : "c"} ])");
  EXPECT_EQ(a.elements()[1].source(), R"({"b" : "c"})");
  EXPECT_EQ(v.find("e")->source(), "{}");
  // A number that was parsed from text still has an empty source; only the containers here have a
  // span.
  EXPECT_TRUE(a.elements()[0].source().empty());
  // Copies keep the span; containers made in code have none and are written.
  Value copy = a;
  EXPECT_EQ(raw_text(copy), R"([ 1, {"b" : "c"} ])");
  Value made = Value::array();
  made.push_back(Value::u64(1));
  EXPECT_EQ(raw_text(made), "[1]");
}

TEST(Codecs, UnorderedMapsAndOptionalLists) {
  // A repeated key is no error for a map: the later value replaces the earlier one, whereas a
  // repeated tag or content member is refused.
  auto m = from_json<std::unordered_map<std::string, std::string>>(R"({"a":"1","a":"2"})");
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->at("a"), "2");
  auto l = from_json<std::optional<std::vector<uint32_t>>>("[1,2]");
  ASSERT_TRUE(l.has_value());
  EXPECT_EQ(**l, (std::vector<uint32_t>{1, 2}));
  // The column is that of the last character of the number: in [1,-1] the minus sign is at 4 and
  // the digit at 5.
  EXPECT_EQ(from_json<std::vector<uint32_t>>("[1,-1]").error().to_string(),
            "invalid value: integer `-1`, expected u32 at line 1 column 5");
}

}  // namespace
}  // namespace qv::json
