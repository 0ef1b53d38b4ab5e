/*
 * Pins down how described types are read from and written to JSON: records, enumerations of names,
 * and choices that are adjacently tagged, internally tagged or untagged. Sample structs carry a
 * static json() description, while enumerations and variants get theirs from a Description
 * specialisation, which has to be declared before the first test that uses it. Table-driven tests
 * push each input through several routes (a parsed tree read in place, the same tree consumed, the
 * text directly, the text with its choices streamed) and compare the value written back or the
 * error. Errors from a tree carry no place, while errors from the text usually end in a line and
 * column, so expected strings differ by route. Those columns count bytes, so editing an input
 * ahead of its error moves the expected number.
 */
#include "qv/json/describe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>

namespace qv::json {
namespace {

// ---- test vocabulary ----

struct Section {
  // Neither member has a default or is optional, so both are required, and their order in json()
  // is also their order in the array form: `["a","b"]` gives id "a" and title "b".
  std::string id;
  std::string title;
  // The description is a function-local static: it is built on the first call, in a way that is
  // thread-safe by the language, and the same object is returned by reference afterwards. The
  // other sample records follow the same pattern.
  static const Record<Section>& json() {
    // The name given here is the one that appears in messages, as in "expected struct
    // ItemSection", and it need not match the C++ type's name.
    static const auto r =
        Record<Section>("ItemSection").field("id", &Section::id).field("title", &Section::title);
    return r;
  }
};

// Combines the three ways a member may be treated when it is missing: id and count fail, kind
// falls back to its initialiser, and label becomes empty. The order of the field() calls fixes
// both the order of the written members and the positions of the array form.
struct Field {
  std::string id;
  // With Presence::kDefault a missing key leaves this initialiser in force, so
  // `{"id":"a","count":1}` is written back with "kind":"text". Changing the initialiser changes
  // the expected outputs of the tests below.
  std::string kind = "text";
  // An absent key and an explicit null both read as no value, and WriteAs::kOmitIfAbsent then
  // drops the member on writing. An empty string is a value and is still written.
  std::optional<std::string> label;
  // The zero is only the state before reading. Without a presence option the key stays required,
  // so `{"id":"a"}` fails with "missing field `count`" and does not yield 0.
  uint32_t count = 0;
  static const Record<Field>& json() {
    static const auto r = Record<Field>("ItemField")
                              .field("id", &Field::id)
                              .field("kind", &Field::kind, {.presence = Presence::kDefault})
                              .field("label", &Field::label, {.write = WriteAs::kOmitIfAbsent})
                              .field("count", &Field::count);
    return r;
  }
};

// Reads one named member and gathers the others in a remainder. Because a remainder needs keys,
// the array form is refused: `["u"]` fails as a sequence although there is just one named member.
struct Server {
  std::string uuid;
  // Holds the members that no named field takes, in the order they were met. On writing they
  // follow uuid at the same level, so `{"a":{"b":1},"uuid":"u"}` comes back as
  // `{"uuid":"u","a":{"b":1}}`.
  Value rest;
  static const Record<Server>& json() {
    static const auto r =
        Record<Server>("ServerItem").field("uuid", &Server::uuid).flatten(&Server::rest);
    return r;
  }
};

// One member that can be read under two keys. Writing and error messages use the main key, so
// `{"desc":"d"}` is written back as `{"description":"d"}`, and giving both keys counts as a repeat
// of `description`.
struct Group {
  std::string description;
  static const Record<Group>& json() {
    static const auto r =
        Record<Group>("Group").field("description", &Group::description, {.alias = "desc"});
    return r;
  }
};

// The enumerators' order has to match the list of names in Description<Shape>, since a name's
// position is the enumerator's value: "roundedRect" is at position 1, as kRoundedRect is.
enum class Shape { kCircle, kRoundedRect, kRect };

// A record whose only member is optional, so `{}` reads but the array form still wants its
// element: `[]` fails with "invalid length 0, expected struct Accounts with 1 element".
struct Accounts {
  std::optional<Shape> inner;
  static const Record<Accounts>& json() {
    static const auto r = Record<Accounts>("Accounts").field("inner", &Accounts::inner);
    return r;
  }
};

// object_only() switches the array form off, and expecting() replaces the usual "struct <name>"
// wording. Together they make `["o"]` fail with "invalid type: sequence, expected struct variant
// FrameOrigin::Url".
struct UrlOrigin {
  std::string origin;
  static const Record<UrlOrigin>& json() {
    static const auto r = Record<UrlOrigin>("FrameOrigin::Url")
                              .expecting("struct variant FrameOrigin::Url")
                              .object_only()
                              .field("origin", &UrlOrigin::origin);
    return r;
  }
};

using Cmd = std::variant<Unit, Accounts, std::optional<std::string>>;
using Origin = std::variant<std::string, UrlOrigin>;
// A choice whose tag needs null in its one-member object form, and beside it
// one that does not, inside the content of another choice.
using StrictCmd = std::variant<Unit, Accounts>;
// Puts a choice whose tag insists on null beside one whose tag does not, so that one piece of
// outer content can exercise both rules. Both members are optional and have no omit option, so the
// unused one is written as null.
struct Holder {
  std::optional<StrictCmd> strict;
  std::optional<Cmd> loose;
  static const Record<Holder>& json() {
    static const auto r =
        Record<Holder>("Holder").field("strict", &Holder::strict).field("loose", &Holder::loose);
    return r;
  }
};
using Outer = std::variant<Holder>;

// Used as the content of an internally tagged choice, where its member sits in the same object as
// the tag: `{"type":"Pin","length":4}`.
struct Pin {
  uint32_t length = 0;
  static const Record<Pin>& json() {
    static const auto r = Record<Pin>("Pin").field("length", &Pin::length);
    return r;
  }
};
using Recipe = std::variant<Unit, Pin>;
// The last enumerator doubles as the landing place for names that are not listed, through
// catch_all() in its Description.
enum class Category { kLogin, kNote, kUnsupported };
// The one-byte underlying type matters: two neighbours of this type in a record reveal a store
// that is wider than the enumeration.
enum class Tiny : uint8_t { kA, kB, kC };

}  // namespace

// The specialisations stand outside the unnamed namespace because a template may be specialised
// only in a namespace that encloses it, here qv::json. That is why the unnamed namespace is closed
// and reopened around them. The types themselves can stay local to the file.
template <>
struct Description<Tiny> {
  static const UnitEnum<Tiny>& get() {
    static const UnitEnum<Tiny> e("Tiny", {"a", "b", "c"});
    return e;
  }
};

// Catch-all applies to the name alone. An unlisted name such as "note" maps to kUnsupported and is
// written back as "Unsupported", so the name that was read is not kept.
template <>
struct Description<Category> {
  static const UnitEnum<Category>& get() {
    static const auto e = UnitEnum<Category>("Category", {"Login", "Note", "Unsupported"})
                              .catch_all(Category::kUnsupported);
    return e;
  }
};

// The label "IconShape" does not show up in the errors expected below, which list the variant
// names: "expected one of `circle`, `roundedRect`, `rect`". Names are compared with case, so
// "Rect" is unknown.
template <>
struct Description<Shape> {
  static const UnitEnum<Shape>& get() {
    static const UnitEnum<Shape> e("IconShape", {"circle", "roundedRect", "rect"});
    return e;
  }
};
// Names are matched to the variant's alternatives by position: 0 is Unit as "NmShowUnlock", 1 is
// Accounts as "NmRequestAccounts", 2 is the optional string as "note". Reordering the variant
// without the list would attach the names to the wrong types. With no keys() call the members are
// "type" and "content".
template <>
struct Description<Cmd> {
  static const Adjacent<Cmd>& get() {
    static const auto a = Adjacent<Cmd>("Cmd", {"NmShowUnlock", "NmRequestAccounts", "note"});
    return a;
  }
};
// Has the first two names of Cmd, but with tag_needs_null() a tag written as an object must hold
// null: `{"NmShowUnlock":{}}` is refused where Cmd would accept it when consumed.
template <>
struct Description<StrictCmd> {
  static const Adjacent<StrictCmd>& get() {
    static const auto a =
        Adjacent<StrictCmd>("StrictCmd", {"NmShowUnlock", "NmRequestAccounts"}).tag_needs_null();
    return a;
  }
};
// A choice with a single alternative, there so that other choices can be nested in content that
// may come before its tag.
template <>
struct Description<Outer> {
  static const Adjacent<Outer>& get() {
    static const auto a = Adjacent<Outer>("Outer", {"holder"});
    return a;
  }
};
// Replaces the default member names by "type" and "data". A "content" member is then just an
// unknown key, and an object that has only that one fails with "missing field `data`".
template <>
struct Description<Origin> {
  static const Adjacent<Origin>& get() {
    static const auto a = Adjacent<Origin>("FrameOrigin", {"appId", "url"})
                              .keys("type", "data")
                              .capitalize_message_names();
    return a;
  }
};
// The tag shares the object with the alternative's own members, so no content key is configured.
// Position 0 is Unit as "Memorable" and position 1 is Pin.
template <>
struct Description<Recipe> {
  static const Internal<Recipe>& get() {
    static const Internal<Recipe> i("Recipe", "type", {"Memorable", "Pin"});
    return i;
  }
};

namespace {

// One row of a test table. The views own nothing, so the text they refer to has to outlive the
// table: string literals, or strings with static storage where the input is built at run time.
struct Case {
  std::string_view input;
  std::string_view expected;  // the value written back compactly, or the error
};

// Reads `input` as a tree, then T from the tree in the given mode.
template <class T>
std::string via_tree(std::string_view input, Mode mode) {
  // The input has to parse as a document, because the tree is taken with value() without a check.
  // Texts with syntax errors belong in the tests that read text directly.
  Reader r(input);
  Value v = r.read_document().value();
  // The mode is chosen by how the tree is passed: as an lvalue it is read in place and left as it
  // was, as an rvalue it may be consumed. Passing v without the move in the second branch would
  // test the first mode twice.
  auto t = mode == Mode::kInPlace ? from_value<T>(v) : from_value<T>(std::move(v));
  return t ? to_json(*t) : t.error().to_string();
}

// Takes the public route for text. Unlike via_tree it reports syntax errors as well, and its
// errors go through to_string(), so a place is part of the result where there is one.
template <class T>
std::string via_text(std::string_view input) {
  auto t = from_json<T>(input);
  return t ? to_json(*t) : t.error().to_string();
}

// Reads T from the text with its choices streamed (Reader::stream_choices):
// the value written back, or the error's message (its place is the text's).
template <class T>
std::string via_streamed_text(std::string_view input) {
  // Drives the codec by hand because the streaming switch sits on the reader, and it has to be set
  // before the first read to have an effect on it.
  Reader r(input);
  r.stream_choices();
  T t{};
  Status s = Codec<T>::read(r, t);
  // finish() runs only after a successful read, so an error from the value is not replaced by one
  // about the text after it.
  if (s) s = r.finish();
  // message() leaves the place out, which lets the streamed result be compared with the same
  // expected string as the tree's, which has none.
  return s ? to_json(t) : std::string(s.error().message());
}

// Holds three routes to one expected string, so a table may contain only inputs on which they
// agree. A case where the modes differ needs its own expectation, as the empty-map form of a unit
// does in the enumeration test.
template <class T>
void run_both_modes(std::span<const Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    // SCOPED_TRACE adds the input to any failure, since a line number inside this loop would not
    // tell which row failed.
    EXPECT_EQ(via_tree<T>(c.input, Mode::kInPlace), c.expected);
    EXPECT_EQ(via_tree<T>(c.input, Mode::kConsume), c.expected);
    // Streamed from the text: the in-place tree's value or message.
    EXPECT_EQ(via_streamed_text<T>(c.input), c.expected);
  }
}

// Errors come in the order of the input, which the double faults show: `{"id":5,"id":"x"}` reports
// the wrong type and not the repeat, `{"id":"a","id":"a"}` reports the repeat and not the missing
// title, and `[5,"b","c"]` reports its first element and not its length.
TEST(RecordTest, ObjectAndArrayForms) {
  static constexpr Case kCases[] = {
      {R"({"id":"a","title":"b","extra":[1,{"x":null}]})", R"({"id":"a","title":"b"})"},
      {R"({"title":"b","id":"a"})", R"({"id":"a","title":"b"})"},
      {R"({"id":"a","id":"b","title":"t"})", "duplicate field `id`"},
      {R"({"id":"a","id":"a"})", "duplicate field `id`"},
      {R"({"title":"t"})", "missing field `id`"},
      {R"({})", "missing field `id`"},
      {R"({"id":5,"title":"t"})", "invalid type: integer `5`, expected a string"},
      {R"({"id":5,"id":"x"})", "invalid type: integer `5`, expected a string"},
      {R"({"Id":"a","title":"t"})", "missing field `id`"},
      {R"({"i\u0064":"a","title":"t"})", R"({"id":"a","title":"t"})"},
      {R"(["a","b"])", R"({"id":"a","title":"b"})"},
      {R"(["a"])", "invalid length 1, expected struct ItemSection with 2 elements"},
      {R"([])", "invalid length 0, expected struct ItemSection with 2 elements"},
      {R"(["a","b","c"])", "invalid length 3, expected 2 elements in sequence"},
      {R"([5,"b","c"])", "invalid type: integer `5`, expected a string"},
      {R"("x\"y")", R"(invalid type: string "x\"y", expected struct ItemSection)"},
      {"null", "invalid type: null, expected struct ItemSection"},
      {"2", "invalid type: integer `2`, expected struct ItemSection"},
      {"2.0", "invalid type: floating point `2.0`, expected struct ItemSection"},
      {"true", "invalid type: boolean `true`, expected struct ItemSection"},
  };
  run_both_modes<Section>(kCases);
}

// Integers are taken only from integer tokens within range. 4294967295 is the largest 32-bit value
// and reads, 4294967296 is an invalid value, and `1.0` is an invalid type though it is a whole
// number. `-0` counts as the floating-point -0.0, since an integer cannot keep its sign.
TEST(RecordTest, OptionalDefaultAndIntegers) {
  // In the array form, `["a"]` is reported as length 2, not 1: kind at position 1 falls back on
  // its default, and label at position 2 is the first element that may not be left off.
  // `["a","k",null]` likewise stops at count, position 3.
  static constexpr Case kCases[] = {
      {R"({"id":"a","count":1})", R"({"id":"a","kind":"text","count":1})"},
      {R"({"id":"a","label":null,"count":1})", R"({"id":"a","kind":"text","count":1})"},
      {R"({"id":"a","label":"l","count":4294967295})",
       R"({"id":"a","kind":"text","label":"l","count":4294967295})"},
      {R"({"id":"a","count":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"id":"a","count":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"id":"a","count":1.0})", "invalid type: floating point `1.0`, expected u32"},
      {R"({"id":"a","count":-0})", "invalid type: floating point `-0.0`, expected u32"},
      {R"({"id":"a","count":null})", "invalid type: null, expected u32"},
      {R"({"id":"a","label":5,"count":1})", "invalid type: integer `5`, expected a string"},
      {R"({"id":"a"})", "missing field `count`"},
      {R"(["a","k",null,2])", R"({"id":"a","kind":"k","count":2})"},
      // A key with a default may be left off; the optional one still needs null.
      {R"(["a"])", "invalid length 2, expected struct ItemField with 4 elements"},
      {R"(["a","k",null])", "invalid length 3, expected struct ItemField with 4 elements"},
      {R"(["a","k",null,2,5])", "invalid length 5, expected 4 elements in sequence"},
  };
  run_both_modes<Field>(kCases);
}

// A named member is taken out of the stream of keys wherever it stands, and the rest keep their
// order: encDetails before uuid and other after it both end up behind uuid. A repeated named key
// is still a duplicate and does not slip into the remainder.
TEST(RecordTest, FlattenedRemainder) {
  static constexpr Case kCases[] = {
      {R"({"encDetails":{"x":[1]},"uuid":"u","other":2})",
       R"({"uuid":"u","encDetails":{"x":[1]},"other":2})"},
      {R"({"uuid":"u","uuid":"v"})", "duplicate field `uuid`"},
      {R"(["u"])", "invalid type: sequence, expected struct ServerItem"},
  };
  run_both_modes<Server>(kCases);
  // The direct text route has to give the same result as the tree, although it meets the remainder
  // before the named member here.
  EXPECT_EQ(via_text<Server>(R"({"a":{"b":1},"uuid":"u"})"), R"({"uuid":"u","a":{"b":1}})");
}

// The two keys fill one slot. Whichever of them comes second is the duplicate, and the message
// names the main key even if the text repeated it as "desc". The alias is compared with case too,
// so "Desc" leaves the member missing.
TEST(RecordTest, SecondKey) {
  static constexpr Case kCases[] = {
      {R"({"desc":"d"})", R"({"description":"d"})"},
      {R"({"description":"d"})", R"({"description":"d"})"},
      {R"({"desc":"d","description":"e"})", "duplicate field `description`"},
      {R"({"description":"d","desc":"e"})", "duplicate field `description`"},
      {R"({"Desc":"d"})", "missing field `description`"},
  };
  run_both_modes<Group>(kCases);
}

// A unit value may be a bare name or an object with that name as its single key and null as its
// value. The number of keys is judged before the names, so repeating `rect` is a map problem and
// not a duplicate, and the name is judged before the payload: `{"oval":5}` complains about `oval`,
// not about 5.
TEST(UnitEnumTest, NamesAndSingleKeyMaps) {
  static constexpr Case kCases[] = {
      {R"("rect")", R"("rect")"},
      {R"({"rect":null})", R"("rect")"},
      {R"({"roundedRect":null})", R"("roundedRect")"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"({"rect":null,"circle":null})", "invalid value: map, expected map with a single key"},
      {R"({"rect":null,"rect":null})", "invalid value: map, expected map with a single key"},
      {"2", "invalid type: integer `2`, expected string or map"},
      {"null", "invalid type: null, expected string or map"},
      {R"(["rect"])", "invalid type: sequence, expected string or map"},
      {"true", "invalid type: boolean `true`, expected string or map"},
      {R"("Rect")", "unknown variant `Rect`, expected one of `circle`, `roundedRect`, `rect`"},
      {R"("")", "unknown variant ``, expected one of `circle`, `roundedRect`, `rect`"},
      {R"({"oval":5})", "unknown variant `oval`, expected one of `circle`, `roundedRect`, `rect`"},
      {R"({"rect":0})", "invalid type: integer `0`, expected unit"},
      {R"({"rect":[]})", "invalid type: sequence, expected unit"},
      {R"({"rect":"x"})", R"(invalid type: string "x", expected unit)"},
  };
  run_both_modes<Shape>(kCases);
  // The one difference between the modes.
  EXPECT_EQ(via_tree<Shape>(R"({"rect":{}})", Mode::kConsume), R"("rect")");
  // In the consuming mode an empty object counts as a unit, while reading in place demands null.
  // The two expectations are written apart because run_both_modes has room for just one.
  EXPECT_EQ(via_tree<Shape>(R"({"rect":{}})", Mode::kInPlace), "invalid type: map, expected unit");
}

// The catch-all replaces only the failure of the name lookup. `{"Other":1}` passes the lookup and
// then fails on its payload, and an empty object or a number never gets as far as a name.
TEST(UnitEnumTest, CatchAllTakesUnknownNamesButNotBadShapes) {
  static constexpr Case kCases[] = {
      {R"("Note")", R"("Note")"},
      {R"("note")", R"("Unsupported")"},
      {R"("")", R"("Unsupported")"},
      {R"({"Other":null})", R"("Unsupported")"},
      {R"({"Other":1})", "invalid type: integer `1`, expected unit"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {"0", "invalid type: integer `0`, expected string or map"},
  };
  run_both_modes<Category>(kCases);
}

// Codec write functions return nothing, as OwnCodec's below does, so the writer itself has to
// carry the failure. The flag starts clear and is set after fail().
TEST(WriterTest, CodecsCanMarkTheOutputFailed) {
  std::string out;
  Writer w(out);
  EXPECT_FALSE(w.failed());
  w.fail();
  EXPECT_TRUE(w.failed());
}

// Positions can be read as identifiers too. 1 gives kRoundedRect, and 3 is the right type but
// outside 0 <= i < 3. A negative number gets the other message, since it is not an unsigned
// integer and so no identifier at all.
TEST(UnitEnumTest, VariantIdentifiersAndNameLists) {
  const auto& e = Description<Shape>::get();
  EXPECT_EQ(e.from_identifier(Value::u64(1)).value(), Shape::kRoundedRect);
  EXPECT_EQ(e.from_identifier(Value::u64(3)).error().to_string(),
            "invalid value: integer `3`, expected variant index 0 <= i < 3");
  EXPECT_EQ(e.from_identifier(Value::i64(-1)).error().to_string(),
            "invalid type: integer `-1`, expected variant identifier");
  // The wording depends on the length of the list: one name stands alone, two are joined by "or",
  // and three or more get "one of", as Shape's errors show. Expected strings elsewhere change
  // wording when an alternative is added.
  std::string_view one[] = {"item"};
  std::string_view two[] = {"item", "error"};
  EXPECT_EQ(unknown_variant("x", one, 1).message(), "unknown variant `x`, expected `item`");
  EXPECT_EQ(unknown_variant("Error", two, 2).message(),
            "unknown variant `Error`, expected `item` or `error`");
}

// The same tag reader serves places where a position is allowed and places where only names are,
// chosen by its second argument. An index out of range is still recognised as an index, while -1
// and 1.0 are not and get the message about a string or map.
TEST(UnitEnumTest, TagsWithAndWithoutIndices) {
  const auto& e = Description<Shape>::get();
  struct TagCase {
    std::string_view input;
    // When false, even a valid position is refused: `1` reads as roundedRect with true and fails
    // as "expected string or map" with false.
    bool allow_index;
    std::string_view expected;  // the name read, or the error
  };
  // The row `{"rect":{}}` fails although the enumeration itself takes the empty map when consumed:
  // read_tag is given the tree in place here.
  static constexpr TagCase kCases[] = {
      {R"("rect")", false, "rect"},
      {R"({"circle":null})", true, "circle"},
      {"1", true, "roundedRect"},
      {"1", false, "invalid type: integer `1`, expected string or map"},
      {"3", true, "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {"-1", true, "invalid type: integer `-1`, expected string or map"},
      {"1.0", true, "invalid type: floating point `1.0`, expected string or map"},
      {R"({"rect":{}})", true, "invalid type: map, expected unit"},
      {R"({})", true, "invalid value: map, expected map with a single key"},
      {R"("oval")", true,
       "unknown variant `oval`, expected one of `circle`, `roundedRect`, `rect`"},
  };
  for (const TagCase& c : kCases) {
    SCOPED_TRACE(c.input);
    Reader r(c.input);
    Value v = r.read_document().value();
    auto t = e.read_tag(v, c.allow_index);
    // A successful read is turned back into its name, so the table can state both outcomes as
    // strings: position 1 becomes "roundedRect".
    EXPECT_EQ(t ? std::string(e.name(*t)) : t.error().to_string(), c.expected);
  }
  // A name list given as a span reads the same way.
  static constexpr std::string_view kNames[] = {"a", "b"};
  // With size_t as the enumeration type the value is the position itself, which is handy where
  // there is no enum to name. The position 1 therefore reads as 1u, the place of "b".
  const UnitEnum<size_t> spanned("Letters", kNames);
  EXPECT_EQ(spanned.read_tag(Value::u64(1), true).value(), 1u);
}

// Reading an enumeration straight from text without streamed choices has terser errors than the
// tree: a number is "expected value" here, while a tree's number is described as an invalid type.
// Surrounding whitespace is allowed, and the last row shows that empty input ends at column 0.
TEST(UnitEnumTest, FromText) {
  // The column is that of the last byte taken. In `{"rect":{}}` the brace, the six bytes of the
  // key and the colon make 8, so the map is refused before it is entered. A second key fails at
  // 12, after `{"rect":null`, where the closing brace was needed.
  static constexpr Case kCases[] = {
      {R"( "rect" )", R"("rect")"},
      {R"({"rect":null})", R"("rect")"},
      {R"({ "rect" : null })", R"("rect")"},
      {R"({"rect":{}})", "invalid type: map, expected unit at line 1 column 8"},
      {R"({"rect":null,"circle":null})", "expected value at line 1 column 12"},
      {R"({"rect":null)", "EOF while parsing an object at line 1 column 12"},
      {R"({"rect" null})", "expected `:` at line 1 column 9"},
      {R"({"rect":nul})", "expected ident at line 1 column 12"},
      {R"("Rect")",
       "unknown variant `Rect`, expected one of `circle`, `roundedRect`, "
       "`rect` at line 1 column 6"},
      {"5", "expected value at line 1 column 1"},
      {"{}", "expected value at line 1 column 2"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(via_text<Shape>(c.input), c.expected);
  }
}

// The tag and content may come in either order among unknown members. Whether the content may be
// missing depends on the alternative: the unit and the optional string do without it, the record
// reports "missing field `content`". The unit also accepts null but nothing else, not even an
// empty map.
TEST(AdjacentTest, ObjectAndArrayForms) {
  // A position is allowed as the tag in the array form only: `[0,null]` reads, but `{"type":5}`
  // wants a string or map. The array form in turn refuses a tag written as an object. Repeats are
  // reported ahead of later problems, so `{"content":1,"content":2,"type":"Nope"}` fails on
  // `content`, not on the name.
  static constexpr Case kCases[] = {
      {R"({"type":"NmShowUnlock"})", R"({"type":"NmShowUnlock"})"},
      {R"({"type":"NmShowUnlock","content":null})", R"({"type":"NmShowUnlock"})"},
      {R"({"content":null,"type":"NmShowUnlock"})", R"({"type":"NmShowUnlock"})"},
      {R"({"x":[1],"content":null,"y":{},"type":"NmShowUnlock","z":2})",
       R"({"type":"NmShowUnlock"})"},
      {R"(["NmShowUnlock",null])", R"({"type":"NmShowUnlock"})"},
      {R"([0,null])", R"({"type":"NmShowUnlock"})"},
      {R"({"type":{"NmShowUnlock":null}})", R"({"type":"NmShowUnlock"})"},
      {R"({"type":"NmRequestAccounts","content":{"inner":"rect"}})",
       R"({"type":"NmRequestAccounts","content":{"inner":"rect"}})"},
      {R"({"content":{"inner":"rect"},"type":"NmRequestAccounts"})",
       R"({"type":"NmRequestAccounts","content":{"inner":"rect"}})"},
      {R"({"type":"note"})", R"({"type":"note","content":null})"},
      {R"({"type":"note","content":"n"})", R"({"type":"note","content":"n"})"},
      {R"({"type":"NmShowUnlock","content":{}})",
       "invalid type: map, expected unit variant Cmd::NmShowUnlock"},
      {R"({"type":"NmShowUnlock","content":0})",
       "invalid type: integer `0`, expected unit variant Cmd::NmShowUnlock"},
      {R"({"type":"NmRequestAccounts"})", "missing field `content`"},
      {R"({"content":{}})", "missing field `type`"},
      {R"({})", "missing field `type`"},
      {R"({"Type":"NmShowUnlock"})", "missing field `type`"},
      {R"({"type":"NmShowUnlock","type":"NmShowUnlock"})", "duplicate field `type`"},
      {R"({"content":1,"content":2,"type":"Nope"})", "duplicate field `content`"},
      {R"({"type":"NmRequestAccounts","content":{},"content":1})", "duplicate field `content`"},
      {R"({"type":"NmRequestAccounts","content":{},"type":1})", "duplicate field `type`"},
      {R"({"content":{},"type":5})", "invalid type: integer `5`, expected string or map"},
      {R"({"type":{}})", "invalid value: map, expected map with a single key"},
      {R"({"type":{"NmShowUnlock":null,"Lock":null}})",
       "invalid value: map, expected map with a single key"},
      {R"({"type":5})", "invalid type: integer `5`, expected string or map"},
      {R"({"type":"nmShowUnlock"})",
       "unknown variant `nmShowUnlock`, expected one of `NmShowUnlock`, `NmRequestAccounts`, "
       "`note`"},
      {R"({"type":"NmRequestAccounts","content":[]})",
       "invalid length 0, expected struct Accounts with 1 element"},
      {R"([])", "invalid length 0, expected adjacently tagged enum Cmd"},
      {R"(["NmShowUnlock"])", "invalid length 1, expected adjacently tagged enum Cmd"},
      {R"(["NmShowUnlock",null,0])", "invalid length 3, expected 2 elements in sequence"},
      {R"([{"NmShowUnlock":null},null])", "invalid type: map, expected variant identifier"},
      {R"([3,null])", "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {R"("NmShowUnlock")",
       R"(invalid type: string "NmShowUnlock", expected adjacently tagged enum Cmd)"},
  };
  run_both_modes<Cmd>(kCases);
}

// The two orders of the same members give different answers even for one mode of the outer read,
// which is why these inputs stay out of the shared table.
TEST(AdjacentTest, HeldBackContentIsReadConsuming) {
  // Content before its tag is read in the consuming mode, so the empty-map
  // unit form is accepted inside it; read in place it is refused.
  EXPECT_EQ(via_tree<Cmd>(R"({"content":{"inner":{"rect":{}}},"type":"NmRequestAccounts"})",
                          Mode::kInPlace),
            R"({"type":"NmRequestAccounts","content":{"inner":"rect"}})");
  // Here the tag is known when the content is reached, so nothing is held back and the content
  // keeps the in-place mode of the outer read.
  EXPECT_EQ(via_tree<Cmd>(R"({"type":"NmRequestAccounts","content":{"inner":{"rect":{}}}})",
                          Mode::kInPlace),
            "invalid type: map, expected unit");
  // The tag follows the mode of the whole read. Consumed, the empty map passes as a unit, whereas
  // the last check of this test streams the same text and gets the in-place refusal.
  EXPECT_EQ(via_tree<Cmd>(R"({"type":{"NmShowUnlock":{}}})", Mode::kConsume),
            R"({"type":"NmShowUnlock"})");
  // Streamed from the text: held content is read again as consumed, the rest in place.
  EXPECT_EQ(
      via_streamed_text<Cmd>(R"({"content":{"inner":{"rect":{}}},"type":"NmRequestAccounts"})"),
      R"({"type":"NmRequestAccounts","content":{"inner":"rect"}})");
  // Consuming relaxes the rule for an empty map only. One with a member, `{"x":1}`, is still not a
  // unit.
  EXPECT_EQ(via_streamed_text<Cmd>(
                R"({"content":{"inner":{"rect":{"x":1}}},"type":"NmRequestAccounts"})"),
            "invalid type: map, expected unit");
  EXPECT_EQ(
      via_streamed_text<Cmd>(R"({"type":"NmRequestAccounts","content":{"inner":{"rect":{}}}})"),
      "invalid type: map, expected unit");
  EXPECT_EQ(via_streamed_text<Cmd>(R"({"type":{"NmShowUnlock":{}}})"),
            "invalid type: map, expected unit");
}

// Held content read from a text whose skipped parts are checked, as a frame
// is read: it is passed over by its brackets alone and checked as it is read
// again, yet the verdict and the first error, at its place, are those of the
// check that passes over it: a fault inside it comes before one after it.
TEST(AdjacentTest, HeldContentOfACheckedText) {
  // Builds content with an unknown member nested n arrays deep. The arrays are empty and balanced,
  // so depth is the one thing that can make the text fail.
  const auto nest = [](size_t n) {
    return "{\"content\":{\"inner\":\"rect\",\"x\":" + std::string(n, '[') + std::string(n, ']') +
           "},\"type\":\"NmRequestAccounts\"}";
  };
  // The object and its content take two of the 127 levels.
  static const std::string deepest = nest(125), too_deep = nest(126);
  // Syntax outranks meaning: with `"inner":5` and a later `tru` the error is the literal at column
  // 30, not the wrong type before it, and an unknown tag does not hide it either. A repeated
  // `content` is reported at column 37, the end of the second key, before its value is examined.
  // In the deepest failure the brackets start after 31 bytes, so the 126th is at 31 + 126 = 157,
  // as expected.
  const Case kCases[] = {
      {R"({"content":{"inner":"rect"},"type":"NmRequestAccounts"})",
       R"({"type":"NmRequestAccounts","content":{"inner":"rect"}})"},
      {R"({"content":{"inner":"rect","x":[1,{"y":"}]\"{["}]},"type":"NmRequestAccounts"})",
       R"({"type":"NmRequestAccounts","content":{"inner":"rect"}})"},
      {R"({"content":{"x":"\\","inner":"rect"},"type":"NmRequestAccounts"})",
       R"({"type":"NmRequestAccounts","content":{"inner":"rect"}})"},
      {R"({"content":["rect"],"type":"NmRequestAccounts"})",
       R"({"type":"NmRequestAccounts","content":{"inner":"rect"}})"},
      {R"({"content" : {"inner":"rect"} ,"type":"NmRequestAccounts"})",
       R"({"type":"NmRequestAccounts","content":{"inner":"rect"}})"},
      {R"({"content":{"inner":"rect","x":tru},"type":"NmRequestAccounts"})",
       "expected ident at line 1 column 35"},
      {R"({"content":{"inner":5,"x":tru},"type":"NmRequestAccounts"})",
       "expected ident at line 1 column 30"},
      {R"({"content":{"inner":"rect","x":tru},"type":"Nope"})",
       "expected ident at line 1 column 35"},
      {R"({"content":{"inner":"rect","x":tru}})", "expected ident at line 1 column 35"},
      {R"({"content":{"inner":"rect","x":tru},"content":1,"type":"NmRequestAccounts"})",
       "expected ident at line 1 column 35"},
      {R"({"content":{"inner":"rect"},"content":{"x":tru},"type":"NmRequestAccounts"})",
       "duplicate field `content` at line 1 column 37"},
      {R"({"content":{"inner":"rect"],"type":"NmRequestAccounts"})",
       "expected `,` or `}` at line 1 column 27"},
      {R"({"content":["rect"},"type":"NmRequestAccounts"})",
       "expected `,` or `]` at line 1 column 19"},
      {R"({"content":["rect",],"type":"NmRequestAccounts"})", "trailing comma at line 1 column 20"},
      {R"({"content":{"inner":"rect"},"type":"NmRequestAccounts","x":tru})",
       "expected ident at line 1 column 63"},
      {R"({"content":{"inner":"rect"})", "EOF while parsing an object at line 1 column 27"},
      {R"({"content":{"inner":"rect")", "EOF while parsing an object at line 1 column 26"},
      {R"({"content":{"inner":"rect","x":"})", "EOF while parsing a string at line 1 column 33"},
      {"{\"content\":{\"inner\":\"rect\",\"x\":\"\xff\"},\"type\":\"NmRequestAccounts\"}",
       "invalid unicode code point at line 1 column 34"},
      {"{\"content\":{\"inner\":\"rect\",\"x\":\"\x01\"},\"type\":\"NmRequestAccounts\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 33"},
      {R"({"content":{"inner":"rect","x":1e999},"type":"NmRequestAccounts"})",
       "number out of range at line 1 column 36"},
      {R"({"content":{"inner":"rect","x":"\ud800"},"type":"Nope"})",
       "unexpected end of hex escape at line 1 column 39"},
      {"{\n\"content\":{\"inner\":\"rect\",\n\"x\":tru},\"type\":\"Nope\"}",
       "expected ident at line 3 column 8"},
      {R"({"content":{"inner":"rect"},"type":"NmShowUnlock"})",
       "invalid type: map, expected unit variant Cmd::NmShowUnlock at line 1 column 0"},
      {R"({"content":{"inner":{"rect":{}}},"type":"NmRequestAccounts"})",
       R"({"type":"NmRequestAccounts","content":{"inner":"rect"}})"},
      {deepest, R"({"type":"NmRequestAccounts","content":{"inner":"rect"}})"},
      {too_deep, "recursion limit exceeded at line 1 column 157"},
  };
  // Both switches are needed for the case at hand: streaming makes the reader hold content back,
  // and checking makes it validate what it passes over. They have to be set before the codec runs.
  auto read = [](std::string_view input) {
    Reader r(input);
    r.check_skipped();
    r.stream_choices();
    Cmd t{};
    Status s = Codec<Cmd>::read(r, t);
    // finish() checks that nothing but whitespace follows. It is skipped after a failure, so the
    // first error is the one returned.
    if (s) s = r.finish();
    return s ? to_json(t) : s.error().to_string();
  };
  // A first pass with no deliberate priming. Its rows can influence one another through the
  // remembered tag, which the loops below remove by priming before each row.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(read(c.input), c.expected);
  }
  // Content before its tag is read as the alternative the tag named twice
  // running, where it stands: whatever that guess, right or wrong, the
  // values, the verdict and the first error are the same.
  const std::string kPrimes[] = {R"({"type":"NmShowUnlock"})",
                                 R"({"type":"NmRequestAccounts","content":{"inner":"circle"}})",
                                 R"({"type":"note","content":"n"})"};
  // There is one primer for each alternative of Cmd, so every input meets a guess for the unit,
  // for the record and for the optional string, whichever of them is right.
  for (const std::string& prime : kPrimes) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(prime + " twice, then " + std::string(c.input));
      // The guess outlives a single read, since each call creates a fresh Reader and a fresh Cmd.
      // Priming is therefore repeated for each row: the row before it may have changed what is
      // remembered. Comparing with the primer itself also makes sure that it really was read.
      ASSERT_EQ(read(prime), prime);
      ASSERT_EQ(read(prime), prime);
      // A wrong guess has to leave no trace. After two reads of "note", content meant for
      // NmRequestAccounts must not keep anything of the string attempt, neither in the value nor
      // in the error.
      EXPECT_EQ(read(c.input), c.expected);
    }
  }
}

// Held content inside held content, and held strings, read from a checked
// text: the inner content is passed over by what the outer pass found, a
// string to its closing quote, and both are checked as they are read, with
// the verdict and the first error of the check.
TEST(AdjacentTest, HeldContentInsideHeldContentOfACheckedText) {
// A macro because adjacent string literals are joined at compile time, raw and ordinary ones
// alike, so its argument has to be a literal. It puts 11 bytes, `{"content":`, ahead of the
// argument, and columns in the table include them.
#define HELD(holder) "{\"content\":" holder ",\"type\":\"holder\"}"
  // For the bad literal, `tru` is followed by a brace at byte 44 of the argument, and 11 + 44
  // gives column 55. For the bad escape it is 11 + 24 = 35, the same with a known tag and an
  // unknown one, so the escape is judged first. The wrong type "abc" is placed at column 5, the
  // length of the quoted string, and not by its position in the whole text.
  static const Case kCases[] = {
      {HELD(R"({"loose":{"content":{"inner":"rect","x":["}]"]},"type":"NmRequestAccounts"}})"),
       R"({"type":"holder","content":{"strict":null,"loose":{"type":"NmRequestAccounts","content":{"inner":"rect"}}}})"},
      {HELD(R"({"loose":{"content":{"inner":"rect","x":tru},"type":"NmRequestAccounts"}})"),
       "expected ident at line 1 column 55"},
      {HELD(R"({"loose":{"content":"a\"}\\","type":"note"}})"),
       R"({"type":"holder","content":{"strict":null,"loose":{"type":"note","content":"a\"}\\"}}})"},
      {HELD(R"({"loose":{"content":"a\q","type":"note"}})"), "invalid escape at line 1 column 35"},
      {HELD(R"({"loose":{"content":"a\q","type":"Nope"}})"), "invalid escape at line 1 column 35"},
      {HELD(R"({"loose":{"content":"abc","type":"NmRequestAccounts"}})"),
       R"(invalid type: string "abc", expected struct Accounts at line 1 column 5)"},
      {HELD("{\"loose\":{\"content\":\"\xff\",\"type\":\"note\"}}"),
       "invalid unicode code point at line 1 column 34"},
      {HELD("{\"loose\":{\"content\":\"\x01\",\"type\":\"note\"}}"),
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 33"},
      {R"({"content":{"loose":{"content":"abc)", "EOF while parsing a string at line 1 column 35"},
      {HELD(R"({"loose":{"content":"a\\\"","type":"note"}})"),
       R"({"type":"holder","content":{"strict":null,"loose":{"type":"note","content":"a\\\""}}})"},
  };
#undef HELD
  // Does the same as the reader of the previous test but for Outer, so that the choice under
  // `loose` is met while the outer content is itself being held.
  auto read = [](std::string_view input) {
    Reader r(input);
    r.check_skipped();
    r.stream_choices();
    Outer t{};
    Status s = Codec<Outer>::read(r, t);
    if (s) s = r.finish();
    return s ? to_json(t) : s.error().to_string();
  };
  // A bracket or an escaped quote inside a string, as in `"}]"` or `"a\"}\\"`, must not end the
  // held part early. Those rows would cut the content at the wrong byte if strings were not
  // recognised while passing over it.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(read(c.input), c.expected);
  }
}

// Inside held content the empty-map unit form is taken everywhere but by the
// tag of a choice that needs null there; that choice's content keeps the rule.
TEST(AdjacentTest, TagThatNeedsNullInsideHeldContent) {
// Defined again because the earlier definition was removed after its table. Content stands before
// the tag, so what is passed in is held back.
#define HELD(holder) "{\"content\":" holder ",\"type\":\"holder\"}"
  // The rows come in pairs. An empty map as the tag reads under `loose` and fails under `strict`,
  // and for `strict` it fails both alone and after a held null content. As the value of `inner`,
  // which is not a tag, it reads under `strict` in both orders of tag and content.
  static constexpr Case kCases[] = {
      {HELD(R"({"loose":{"type":{"NmShowUnlock":{}}}})"),
       R"({"type":"holder","content":{"strict":null,"loose":{"type":"NmShowUnlock"}}})"},
      {HELD(R"({"strict":{"type":{"NmShowUnlock":null}}})"),
       R"({"type":"holder","content":{"strict":{"type":"NmShowUnlock"},"loose":null}})"},
      {HELD(R"({"strict":{"type":{"NmShowUnlock":{}}}})"), "invalid type: map, expected unit"},
      {HELD(R"({"strict":{"content":null,"type":{"NmShowUnlock":{}}}})"),
       "invalid type: map, expected unit"},
      {HELD(R"({"strict":{"type":"NmRequestAccounts","content":{"inner":{"rect":{}}}}})"),
       R"({"type":"holder","content":{"strict":{"type":"NmRequestAccounts","content":{"inner":"rect"}},"loose":null}})"},
      {HELD(R"({"strict":{"content":{"inner":{"rect":{}}},"type":"NmRequestAccounts"}})"),
       R"({"type":"holder","content":{"strict":{"type":"NmRequestAccounts","content":{"inner":"rect"}},"loose":null}})"},
  };
#undef HELD
  run_both_modes<Outer>(kCases);
  // Not held, in either mode, the tag refuses it as every tag read in place does.
  EXPECT_EQ(via_tree<StrictCmd>(R"({"type":{"NmShowUnlock":{}}})", Mode::kConsume),
            "invalid type: map, expected unit");
  // The counterpart without tag_needs_null(): the same input consumed is accepted, so the refusal
  // just above comes from that option and not from the mode.
  EXPECT_EQ(via_tree<Cmd>(R"({"type":{"NmShowUnlock":{}}})", Mode::kConsume),
            R"({"type":"NmShowUnlock"})");
}

// The configured keys replace the default ones entirely. Unknown members around them are skipped,
// even nested ones such as `[[]]`, and an unknown member inside the record is dropped as usual, so
// `extra` is not written back.
TEST(AdjacentTest, CustomKeysAndStructVariants) {
  static constexpr Case kCases[] = {
      {R"({"data":{"origin":"o","extra":1},"skip":[[]],"type":"url"})",
       R"({"type":"url","data":{"origin":"o"}})"},
      {R"({"type":"appId","data":"x"})", R"({"type":"appId","data":"x"})"},
      {R"({"type":"url","data":["o"]})",
       "invalid type: sequence, expected struct variant FrameOrigin::Url"},
      {R"({"type":"url","content":{"origin":"o"}})", "missing field `data`"},
  };
  run_both_modes<Origin>(kCases);
}

// The tag may come after the record's members and is written first. Positions are accepted as tags
// even in this object form, so `"type":1` selects Pin, unlike in an adjacently tagged object. The
// unit alternative ignores other members, and a repeated tag is a duplicate.
TEST(InternalTest, TagInsideTheRecord) {
  static constexpr Case kCases[] = {
      {R"({"length":4,"type":"Pin"})", R"({"type":"Pin","length":4})"},
      {R"({"type":"Memorable","x":1})", R"({"type":"Memorable"})"},
      {R"({"type":1,"length":4})", R"({"type":"Pin","length":4})"},
      {R"({"length":4})", "missing field `type`"},
      {R"({"type":"Pin","type":"Pin"})", "duplicate field `type`"},
      {R"({"type":"Pin"})", "missing field `length`"},
      {R"({"type":"pin"})", "unknown variant `pin`, expected `Memorable` or `Pin`"},
      {R"("x")", R"(invalid type: string "x", expected internally tagged enum Recipe)"},
  };
  run_both_modes<Recipe>(kCases);
}

// ---- a request envelope: records, untagged and tagged choices from text ----

struct ItemsGet {
  // Both strings are required, and their JSON keys are spelled like the C++ members, unlike
  // clientId in the record that follows.
  std::string vault_id, item_id;
  static const Record<ItemsGet>& json() {
    static const auto r = Record<ItemsGet>("ItemsGet")
                              .field("vault_id", &ItemsGet::vault_id)
                              .field("item_id", &ItemsGet::item_id);
    return r;
  }
};
using Operation = std::variant<ItemsGet>;
// Tried first among the two forms of an invocation. It needs an unsigned clientId and a tagged
// operation, and as object_only() it does not accept the array form.
struct Authenticated {
  uint64_t client_id = 0;
  // The same key holds a tagged object here and a plain string in Unauthenticated. That difference
  // is what separates the two forms, because the extra clientId would just be skipped by the
  // second.
  Operation parameters;
  static const Record<Authenticated>& json() {
    static const auto r = Record<Authenticated>("Authenticated")
                              .object_only()
                              .field("clientId", &Authenticated::client_id)
                              .field("parameters", &Authenticated::parameters);
    return r;
  }
};
// Has no rule against unknown keys, so it also reads an object with a bad clientId as long as
// `parameters` is a string: `{"clientId":-1,"parameters":"p"}` ends up here.
struct Unauthenticated {
  std::string parameters;
  static const Record<Unauthenticated>& json() {
    static const auto r = Record<Unauthenticated>("Unauthenticated")
                              .object_only()
                              .field("parameters", &Unauthenticated::parameters);
    return r;
  }
};
using Invocation = std::variant<Authenticated, Unauthenticated>;
// Gives the untagged choice a surrounding object, so that its errors have a place that depends on
// what follows the value.
struct InvokeParameters {
  Invocation invocation;
  static const Record<InvokeParameters>& json() {
    static const auto r = Record<InvokeParameters>("InvokeParameters")
                              .field("invocation", &InvokeParameters::invocation);
    return r;
  }
};

}  // namespace

// The tag is under "name" and the content under "parameters", the key that also holds this whole
// choice in the record around it. The levels are separate, so the two do not collide.
template <>
struct Description<Operation> {
  static const Adjacent<Operation>& get() {
    static const auto a =
        Adjacent<Operation>("AuthenticatedInvocation", {"ItemsGet"}).keys("name", "parameters");
    return a;
  }
};
// An untagged choice has no list of names: the alternatives are tried in the variant's order and
// the first that reads wins. The order is thus part of the format, with Authenticated ahead of
// Unauthenticated.
template <>
struct Description<Invocation> {
  static const Untagged<Invocation>& get() {
    static const Untagged<Invocation> u("Invocation");
    return u;
  }
};

namespace {

// Fixes the places reported while text is read directly. A failed choice is placed after its
// value. If the object ends there, whitespace is passed and the closing brace is the place, column
// 18 for `{"invocation":{} }`. If a comma follows, the place stays at the value's end, column 16.
TEST(FromTextTest, EnvelopePositions) {
  // 18446744073709551616 is one more than a 64-bit unsigned integer can hold, so the first form
  // cannot read it, while the second skips clientId altogether. 1e400 is beyond a double: under an
  // unknown key it is passed over, but inside `invocation` it is "number out of range" at column
  // 20, since that value is really parsed.
  static constexpr Case kCases[] = {
      {R"({"invocation":{"clientId":1,"parameters":{"name":"ItemsGet","parameters":{"vault_id":"v","item_id":"i"}}}})",
       R"({"invocation":{"clientId":1,"parameters":{"name":"ItemsGet","parameters":{"vault_id":"v","item_id":"i"}}}})"},
      {R"({"invocation":{"parameters":"p","clientId":18446744073709551616}})",
       R"({"invocation":{"parameters":"p"}})"},
      {R"({"invocation":{} })",
       "data did not match any variant of untagged enum Invocation at line 1 column 18"},
      {"{\"invocation\":{}\n}",
       "data did not match any variant of untagged enum Invocation at line 2 column 1"},
      {R"({"invocation":{},"x":1})",
       "data did not match any variant of untagged enum Invocation at line 1 column 16"},
      {R"({"invocation":{"parameters":"p"},"invocation":2})",
       "duplicate field `invocation` at line 1 column 45"},
      {R"({ })", "missing field `invocation` at line 1 column 3"},
      {R"({"a":[[[1e400]]]})", "missing field `invocation` at line 1 column 17"},
      {R"({"invocation":[1e400]})", "number out of range at line 1 column 20"},
      {R"([])",
       "invalid length 0, expected struct InvokeParameters with 1 element at line 1 column 2"},
      {R"([{"parameters":"p"},1])", "trailing characters at line 1 column 21"},
      {R"([{"parameters":"p"},])", "trailing comma at line 1 column 21"},
      {R"([{"parameters":"p"},)", "trailing characters at line 1 column 20"},
      {R"([{"parameters":"p"}])", R"({"invocation":{"parameters":"p"}})"},
      // After an element, the comma and the whitespace after it are read first.
      {R"([{},  1])",
       "data did not match any variant of untagged enum Invocation at line 1 column 6"},
      {R"([{} ])", "data did not match any variant of untagged enum Invocation at line 1 column 5"},
      {R"("x")",
       R"(invalid type: string "x", expected struct InvokeParameters at line 1 column 3)"},
      {"\n{}", "missing field `invocation` at line 2 column 2"},
      {R"(12345678 x)",
       "invalid type: integer `12345678`, expected struct InvokeParameters at line 1 column 8"},
      {R"({"invocation":{"parameters":"p"}} x)", "trailing characters at line 1 column 35"},
      {R"({"invocation":{"parameters":"p"}} )", R"({"invocation":{"parameters":"p"}})"},
  };
  // These inputs go through the ordinary from_json route, where neither checking of skipped parts
  // nor streaming of choices is switched on by the test.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(via_text<InvokeParameters>(c.input), c.expected);
  }
}

// An untagged choice in a long input reads each alternative straight from
// the checked bytes: the same verdict and value as in a short one (through
// its tree) and as its tree read in place, whatever the order of members, the
// forms of the choices inside or the members repeated.
TEST(FromTextTest, UntaggedReadsTheTextAsItsTree) {
  // Whitespace after the value makes the input long.
  const auto padded = [](std::string_view input) {
    // The added spaces alone have the length of the threshold, so the size of the input makes no
    // difference. Trailing whitespace is legal after a document and cannot change the value.
    return std::string(input) + std::string(internal::kUntaggedFromText, ' ');
  };
  // Serves as input and as expected output, which works because its members already stand in the
  // order in which they are written.
  constexpr std::string_view kAuthenticated =
      R"({"clientId":1,"parameters":{"name":"ItemsGet","parameters":{"vault_id":"v","item_id":"i"}}})";
  // Has no place at the end, as these comparisons cut it off: a short and a padded input can
  // differ in how far the reader has gone.
  constexpr std::string_view kNoVariant =
      "data did not match any variant of untagged enum Invocation";
  // The rows that give `{"parameters":"p"}` show a first alternative failing and the second
  // succeeding: clientId is 1.0, -1 or repeated, none of which matters to a record that does not
  // know the key. Where `parameters` itself is repeated, both fail. Array elements in excess,
  // `["v","i","x"]`, also rule the first form out.
  const Case kCases[] = {
      {kAuthenticated, kAuthenticated},
      {R"({"parameters":{"parameters":{"item_id":"i","vault_id":"v"},"name":"ItemsGet"},"clientId":1})",
       kAuthenticated},
      {R"({"clientId":1,"parameters":["ItemsGet",{"vault_id":"v","item_id":"i"}]})",
       kAuthenticated},
      {R"({"clientId":1,"parameters":{"name":"ItemsGet","parameters":["v","i"]},"x":[{}]})",
       kAuthenticated},
      {R"({"clientId":1,"parameters":{"name":"ItemsGet","parameters":["v","i","x"]}})", kNoVariant},
      {R"({"clientId":1,"parameters":{"name":"ItemsGet","parameters":{"vault_id":"v","item_id":"i","vault_id":"w"}}})",
       kNoVariant},
      {R"({"clientId":1,"parameters":{"name":"Nope","parameters":{}}})", kNoVariant},
      {R"({"clientId":1.0,"parameters":"p"})", R"({"parameters":"p"})"},
      {R"({"clientId":-1,"parameters":"p"})", R"({"parameters":"p"})"},
      {R"({"clientId":1,"clientId":2,"parameters":"\u0070\n"})", R"({"parameters":"p\n"})"},
      {R"({"parameters":"p","parameters":"q"})", kNoVariant},
      {R"([1,{"name":"ItemsGet","parameters":{"vault_id":"v","item_id":"i"}}])", kNoVariant},
      {R"("x")", kNoVariant},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    // Each row runs once below and once above the length at which the reading strategy changes,
    // with the same expectation.
    for (const std::string& input : {std::string(c.input), padded(c.input)}) {
      const std::string text = via_text<Invocation>(input);
      // Where the result has no " at line", find() returns npos and substr() keeps the whole
      // string, so values pass through unchanged.
      EXPECT_EQ(text.substr(0, text.find(" at line")), c.expected);
    }
    EXPECT_EQ(via_tree<Invocation>(c.input, Mode::kInPlace), c.expected);
  }
  // The value is checked as its tree is built: the same error at the same place.
  for (std::string_view input : {std::string_view("{\"invocation\":{\"parameters\":\"a\tb\"}}"),
                                 std::string_view(R"({"invocation":{"x":[1,]}})"),
                                 std::string_view(R"({"invocation":{"parameters":"\ud800"}})")}) {
    SCOPED_TRACE(input);
    // The reference error comes from parsing the unpadded text as a tree. The padded read has to
    // stop at the same byte with the same words, and the spaces lie behind the fault, so they do
    // not move it.
    EXPECT_EQ(via_text<InvokeParameters>(padded(input)),
              Reader(input).read_document().error().to_string());
  }
  // Also states the expected text outright, so that the loop above cannot pass with both sides
  // wrong in the same way. The 28 bytes up to the second colon, a quote and the letter a put the
  // tab at column 31.
  EXPECT_EQ(via_text<InvokeParameters>(padded("{\"invocation\":{\"parameters\":\"a\tb\"}}")),
            "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 31");
  // The place of a choice that reads no alternative is the same in both.
  EXPECT_EQ(via_text<InvokeParameters>(padded(R"({"invocation":{} })")),
            "data did not match any variant of untagged enum Invocation at line 1 column 18");
}

// The alternatives an untagged choice tries fail without their texts; an
// unknown variant read afterwards, or inside one, is described in full.
TEST(FromTextTest, TriedAlternativesLeaveLaterErrorsWhole) {
  // The unknown name is met while trying the first alternative and is not what gets reported: the
  // choice answers for the whole, at the outer closing brace, column 74.
  EXPECT_EQ(via_text<InvokeParameters>(
                R"({"invocation":{"clientId":1,"parameters":{"name":"Nope","parameters":{}}}})"),
            "data did not match any variant of untagged enum Invocation at line 1 column 74");
  // Read on its own right after that failure, the same operation has to give its detailed message,
  // with the offending name and the accepted one. A leftover setting from the tried alternatives
  // would show up here.
  EXPECT_EQ(via_text<Operation>(R"({"name":"Nope","parameters":{}})"),
            "unknown variant `Nope`, expected `ItemsGet`");
}

// ---- untagged choices of records, ruled out by their required keys ----

// Two required members, the first also read as "k"; the array form too.
struct Pair {
  // Through its alias this member can be supplied by either key. Having both `k` and `key` in one
  // object is a repeat for Pair, though not for Tagged, which does not know the alias.
  std::string key;
  uint32_t n = 0;
  static const Record<Pair>& json() {
    static const auto r =
        Record<Pair>("Pair").field("key", &Pair::key, {.alias = "k"}).field("n", &Pair::n);
    return r;
  }
};
// Object form only; an optional and a defaulted member beside a required one.
struct Tagged {
  // The only key this record cannot do without, so an object with neither `n` nor `tags` may still
  // be read by it.
  std::string key;
  // Optional here and required in Pair. `{"key":"a"}` therefore passes Pair by and is read as
  // Tagged, with "n":null and an empty list of tags.
  std::optional<uint32_t> n;
  std::vector<std::string> tags;
  static const Record<Tagged>& json() {
    static const auto r = Record<Tagged>("Tagged")
                              .field("key", &Tagged::key)
                              .field("n", &Tagged::n)
                              .field("tags", &Tagged::tags, {.presence = Presence::kDefault})
                              .object_only();
    return r;
  }
};
// Stands before Pair and Open in its choice and refuses unknown keys, so `{"n":1,"key":"a"}` moves
// on to Pair instead of being read here with the key dropped.
struct Closed {
  uint32_t n = 0;
  static const Record<Closed>& json() {
    static const auto r = Record<Closed>("Closed").field("n", &Closed::n).deny_unknown_fields();
    return r;
  }
};
// Nothing required: any object reads.
struct Open {
  // With an optional member and a flattened remainder, missing and unknown keys are both
  // acceptable. A key of the wrong type is not, and neither is an array.
  std::optional<std::string> key;
  Value rest;
  static const Record<Open>& json() {
    static const auto r = Record<Open>("Open").field("key", &Open::key).flatten(&Open::rest);
    return r;
  }
};
// Strict has an alternative that is no record, Loose one that needs no member.
using Strict = std::variant<Pair, Tagged, std::vector<uint32_t>>;
using Loose = std::variant<Closed, Pair, Open>;
// Wraps the choice in an object, since the place of a failed choice is tested by what comes after
// it.
struct InStrict {
  Strict c;
  static const Record<InStrict>& json() {
    static const auto r = Record<InStrict>("InStrict").field("c", &InStrict::c);
    return r;
  }
};

// Described as a record that needs "x", but read by a codec of its own
// that takes any value: the description rules nothing out.
struct OwnCodec {
  // The description below names this key as required, yet an input without it must still be read,
  // since the specialised codec decides.
  std::string x;
  static const Record<OwnCodec>& json() {
    static const auto r = Record<OwnCodec>("OwnCodec").field("x", &OwnCodec::x);
    return r;
  }
};
using ByOwnCodec = std::variant<OwnCodec>;

}  // namespace

// Specialised in qv::json before the first use of the type's codec. If it came later, the primary
// template could already have been instantiated for OwnCodec, which the language does not permit.
template <>
struct Codec<OwnCodec> {
  // Ignores the tree and its mode and marks the result, so a value of "own" proves that this
  // function ran and not the record's reader.
  static Status read(Value&, Mode, OwnCodec& out) {
    out.x = "own";
    return {};
  }
  // Text is passed on as a buffered value, so both entry points end in the one function above and
  // cannot give different answers.
  static Status read(Reader& r, OwnCodec& out) {
    return read_buffered(r, Mode::kInPlace, [&](Value& v, Mode m) { return read(v, m, out); });
  }
  // Writes a bare string and not an object with `x`, which makes the output `"own"`
  // distinguishable from anything the record description would produce.
  static void write(Writer& w, const OwnCodec& v) { w.string(v.x); }
};
// A choice of one alternative: if that were ruled out by its described keys, nothing else could
// read the value and the test would see the "did not match" error.
template <>
struct Description<ByOwnCodec> {
  static const Untagged<ByOwnCodec>& get() {
    static const Untagged<ByOwnCodec> u("ByOwnCodec");
    return u;
  }
};

// The string passed in is the one that ends the error message, "untagged enum Strict", and the
// expected texts below contain it.
template <>
struct Description<Strict> {
  static const Untagged<Strict>& get() {
    static const Untagged<Strict> u("Strict");
    return u;
  }
};
// Its last alternative takes any object, so among these inputs only arrays can fail for this
// choice: `[true]` does, while `[1]` reads as Closed and `["a",2]` as Pair.
template <>
struct Description<Loose> {
  static const Untagged<Loose>& get() {
    static const Untagged<Loose> u("Loose");
    return u;
  }
};

namespace {

// The first alternative whose codec reads the tree in place, each of them
// tried in turn: what a choice answers by definition.
template <class V, size_t... I>
std::string first_that_reads(std::string_view input, std::string_view name,
                             std::index_sequence<I...>) {
  // Deliberately simple, without shortcuts by key, so it can serve as the yardstick for the real
  // reading of a choice.
  Reader r(input);
  auto v = r.read_document();
  // A text that does not parse yields its own error, with a place. The caller compares this result
  // only where the text does read as a tree.
  if (!v) return v.error().to_string();
  std::string found;
  // The argument is an empty std::type_identity object, used to pass a type to a generic lambda.
  // No alternative is built by the caller.
  auto one = [&](auto tag) {
    using A = typename decltype(tag)::type;
    A a{};
    // Reads in place because the tree is needed whole by the next alternative if this one fails.
    // Each attempt also starts from a fresh object, so nothing from a failed one is written out.
    if (!Codec<A>::read(*v, Mode::kInPlace, a)) return false;
    found = to_json(a);
    return true;
  };
  // A fold over `||` evaluates left to right and stops at the first true, which gives exactly the
  // order of the variant and leaves later alternatives untried.
  if ((one(std::type_identity<std::variant_alternative_t<I, V>>()) || ...)) return found;
  return "data did not match any variant of untagged enum " + std::string(name);
}

// A record that cannot read the object by its keys (a required member none
// of them names) is not tried; one that might is, and so is every other
// alternative: the answer stays the first alternative that reads, the
// errors and their places those of the whole value.
TEST(UntaggedTest, RecordsRuledOutByTheirKeys) {
  // Stands without a place, as the choice is the whole document here. The same failure inside a
  // record does have one, which the test with InStrict covers.
  static constexpr std::string_view kStrict =
      "data did not match any variant of untagged enum Strict";
  static constexpr std::string_view kLoose =
      "data did not match any variant of untagged enum Loose";
  // Holds the name of the choice as a flag so that both variants can share one table and one loop.
  struct ChoiceCase {
    bool loose;
    std::string_view input;
    // For syntax errors this includes the place. The loop strips it again for the comparisons in
    // which a place is not expected.
    std::string_view expected;  // from the text, with its place
  };
  // Having the keys is not enough. `{"key":"b","n":null}` might be a Pair, so Pair is tried, fails
  // on null, and Tagged reads it. `{"k":"a","key":"b","n":1}` is a repeat for Pair through the
  // alias, but Tagged skips `k` and gives key "b". Keys inside `x` count for nothing, so
  // `{"x":{"key":"a","n":1}}` matches no alternative.
  static constexpr ChoiceCase kCases[] = {
      {false, R"({"key":"a","n":1})", R"({"key":"a","n":1})"},
      // The alias names the member; so does a key spelled with an escape.
      {false, R"({"k":"a","n":1})", R"({"key":"a","n":1})"},
      {false, R"({"key":"a","n":1})", R"({"key":"a","n":1})"},
      {false, R"({"n":1,"x":[{"key":1}],"key":"a"})", R"({"key":"a","n":1})"},
      // Pair lacks `n`: Tagged, whose `n` is optional and `tags` defaulted.
      {false, R"({"key":"a"})", R"({"key":"a","n":null,"tags":[]})"},
      {false, R"({"key":"a","tags":["t"],"n":null})", R"({"key":"a","n":null,"tags":["t"]})"},
      // Named, but failing: Pair is tried and fails, Tagged reads.
      {false, R"({"key":"b","n":null})", R"({"key":"b","n":null,"tags":[]})"},
      {false, R"({"k":"a","key":"b","n":1})", R"({"key":"b","n":1,"tags":[]})"},
      // Repeated keys fail both records; keys of inner objects name nothing.
      {false, R"({"key":"a","n":1,"n":2})", kStrict},
      {false, R"({"key":"a","key":"b"})", kStrict},
      {false, R"({"x":{"key":"a","n":1}})", kStrict},
      {false, R"({"n":1})", kStrict},
      {false, R"({ })", kStrict},
      {false, R"({"key":1,"n":1})", kStrict},
      // Not an object: the array form of Pair, then the list; Tagged has none.
      {false, R"(["a",1])", R"({"key":"a","n":1})"},
      {false, R"([1,2])", "[1,2]"},
      {false, R"("x")", kStrict},
      // Errors of the text are the tree's, at its places.
      {false, R"({"n":1,"key":)", "EOF while parsing a value at line 1 column 13"},
      {false, R"({"n":1,"key":"a",})", "trailing comma at line 1 column 18"},
      {false, R"({"n":[1e400],"x":"\ud800"})", "number out of range at line 1 column 11"},
      {false, R"({"n":1} x)", kStrict},
      // Unknown keys refused by Closed: Pair, then Open, which takes any object.
      {true, R"({"n":1})", R"({"n":1})"},
      {true, R"({"n":1,"key":"a"})", R"({"key":"a","n":1})"},
      {true, R"({"key":"a","z":true})", R"({"key":"a","z":true})"},
      {true, R"({})", R"({"key":null})"},
      {true, R"({"n":"1"})", R"({"key":null,"n":"1"})"},
      {true, R"([1])", R"({"n":1})"},
      {true, R"([true])", kLoose},
      {true, R"(["a",2])", R"({"key":"a","n":2})"},
  };
  const auto padded = [](std::string_view input) {
    // Adds as many spaces as the threshold has bytes, so that the same row also takes the route
    // for long inputs.
    return std::string(input) + std::string(internal::kUntaggedFromText, ' ');
  };
  for (const ChoiceCase& c : kCases) {
    SCOPED_TRACE(c.input);
    // Picks the type by the row's flag. It is a lambda over the input because it is used for the
    // plain text and for the padded one.
    const auto text = [&](std::string_view input) {
      return c.loose ? via_text<Loose>(input) : via_text<Strict>(input);
    };
    EXPECT_EQ(text(c.input), c.expected);
    const std::string expected(c.expected.substr(0, c.expected.find(" at line")));
    // The literal 3 has to stay equal to the number of alternatives in both variants. With fewer
    // indices the yardstick would silently leave the last ones out.
    const std::string defined =
        c.loose ? first_that_reads<Loose>(c.input, "Loose", std::make_index_sequence<3>())
                : first_that_reads<Strict>(c.input, "Strict", std::make_index_sequence<3>());
    // A text that does not read has no tree to try.
    if (Reader(c.input).read_document()) {
      // Checks the table itself: the expected answer must be what trying each alternative in turn
      // yields, not merely what the choice happens to return.
      EXPECT_EQ(defined, expected);
      for (Mode m : {Mode::kInPlace, Mode::kConsume}) {
        // Both modes must agree here, so rows may not rely on the empty-map form of a unit, which
        // only the consuming mode takes.
        EXPECT_EQ(c.loose ? via_tree<Loose>(c.input, m) : via_tree<Strict>(c.input, m), expected);
      }
    }
    // A long input reads each alternative from the text without a tree.
    const std::string long_text = text(padded(c.input));
    // Syntax errors are compared without their place as well, because the expected string was cut
    // at " at line" just like the result.
    EXPECT_EQ(long_text.substr(0, long_text.find(" at line")), expected);
  }
}

// Neither `{"y":1}` nor `[]` has the described key `x`, so a choice that went by the description
// would answer "did not match". One input goes through the text and one through a tree.
TEST(UntaggedTest, AlternativesWithCodecsOfTheirOwnAreTried) {
  EXPECT_EQ(via_text<ByOwnCodec>(R"({"y":1})"), R"("own")");
  EXPECT_EQ(via_tree<ByOwnCodec>(R"([])", Mode::kInPlace), R"("own")");
}

// The place of a choice that reads no alternative: after its value, as
// the tree was read.
TEST(UntaggedTest, RuledOutChoicesFailWhereTheValueEnds) {
  static constexpr Case kCases[] = {
      {R"({"c":{"n":1}})",
       "data did not match any variant of untagged enum Strict at line 1 column 13"},
      {"{\"c\":{\"n\":1}\n }",
       "data did not match any variant of untagged enum Strict at line 2 column 2"},
      {R"({"c":{}})", "data did not match any variant of untagged enum Strict at line 1 column 8"},
      {R"({"c":{"key":"a","n":1},"c":{}})", "duplicate field `c` at line 1 column 26"},
      {R"({"c":{"k":"a","n":1}})", R"({"c":{"key":"a","n":1}})"},
      {R"({"c":{"key":"a"}})", R"({"c":{"key":"a","n":null,"tags":[]}})"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(via_text<InStrict>(c.input), c.expected);
  }
}

// Unlike the tree, the direct route stops at the first surplus element: `["a","b","c"]` is
// "trailing characters" at column 10, where the third element starts, with no count of the
// elements.
TEST(FromTextTest, RecordsStraightFromText) {
  // Columns count bytes: the two-byte letter in `{"id":"é","id":1}` puts the end of the second key
  // at 15. A number is placed at its last byte, 19, but an array is refused before it is entered,
  // at 18. The byte 0xff is tolerated under the unknown key `x` and refused in `id`, since only
  // strings that are kept get validated here.
  static constexpr Case kCases[] = {
      {R"({"id":"a","title":5})",
       "invalid type: integer `5`, expected a string at line 1 column 19"},
      {R"({"id":"a","title":[5]})",
       "invalid type: sequence, expected a string at line 1 column 18"},
      {R"({"id":"a"})", "missing field `title` at line 1 column 10"},
      {R"({"id":"a","id":"b"})", "duplicate field `id` at line 1 column 14"},
      {R"(["a","b","c"])", "trailing characters at line 1 column 10"},
      {R"(["a"])",
       "invalid length 1, expected struct ItemSection with 2 elements at line 1 column 5"},
      {R"(["a","b",])", "trailing comma at line 1 column 10"},
      {"{\"id\":\"\xc3\xa9\",\"id\":1}", "duplicate field `id` at line 1 column 15"},
      {"{\"id\":\"a\",\n\"title\":\"b\",\"x\":\"\xff\"}", R"({"id":"a","title":"b"})"},
      {"{\"id\":\"\xff\",\"title\":\"b\"}", "invalid unicode code point at line 1 column 9"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(via_text<Section>(c.input), c.expected);
  }
  // Counting the elements left over, as the tree does.
  for (const Case& c :
       {Case{R"(["a","b","c"])",
             "invalid length 3, expected 2 elements in sequence at line 1 column 13"},
        Case{R"(["a","b",[1],{"x":2}])",
             "invalid length 4, expected 2 elements in sequence at line 1 column 21"},
        Case{R"(["a","b",[1,])", "expected value at line 1 column 13"}}) {
    SCOPED_TRACE(c.input);
    Reader r(c.input);
    // Asks for the tree's behaviour, in which surplus elements are read and counted. The place
    // then becomes the closing bracket, column 13 for three elements. It also means that a fault
    // in a surplus element surfaces, as the `[1,]` row shows.
    r.count_extra_elements();
    Section s;
    Status st = Codec<Section>::read(r, s);
    // The codec is called directly, without finish(), since the array itself is what is being
    // judged.
    EXPECT_EQ(st ? to_json(s) : st.error().to_string(), c.expected);
  }
  // Unknown keys are skipped without the nesting budget.
  std::string deep =
      R"({"id":"a","title":"b","x":)" + std::string(300, '[') + std::string(300, ']') + "}";
  // 300 nested arrays are well beyond the 127 levels that apply to parsed values, yet the record
  // reads, because the value is only skipped.
  EXPECT_EQ(via_text<Section>(deep), R"({"id":"a","title":"b"})");
  // A flattened remainder is buffered, so there the budget applies.
  std::string too_deep = R"({"uuid":"u","x":)" + std::string(127, '[');
  // The object takes the first level, so the 127th bracket would open the 128th. After the 16
  // bytes of `{"uuid":"u","x":` it stands at 16 + 127 = 143. The text is not closed, and the limit
  // is reached before its end could matter.
  EXPECT_EQ(via_text<Server>(too_deep), "recursion limit exceeded at line 1 column 143");
}

// A control of a page: members of each kind that a record's loop reads
// itself where the value is plain, and a key too long to be compared in one
// go.
struct Control {
  // Required, like active and count. The remaining members are optional, and they are omitted on
  // writing when absent, so short inputs come back short.
  Text text;
  std::optional<Text> label;
  bool active = false;
  std::optional<bool> hidden;
  uint32_t count = 0;
  std::optional<uint32_t> form;
  // The field is described through SafeU53 inside an optional, so the range is narrower than the
  // C++ type: 9007199254740991, which is 2^53 - 1, reads and the next integer fails.
  std::optional<uint64_t> max_length;
  // Signed and symmetric: -9007199254740992 is refused just as its positive counterpart is,
  // although an int64_t could hold either.
  std::optional<int64_t> tab_index;
  // The JSON key differs from the member's name, and it is also used to test a repeat and a wrong
  // type under a longer key.
  std::optional<Text> description_of_the_control;
  // The order of these calls is also the order of the nine elements of the array form, and of the
  // written members whatever the order in the text.
  static const Record<Control>& json() {
    static const auto r =
        Record<Control>("Control")
            .field("text", &Control::text)
            .field("label", &Control::label, {.write = WriteAs::kOmitIfAbsent})
            .field("active", &Control::active)
            .field("hidden", &Control::hidden, {.write = WriteAs::kOmitIfAbsent})
            .field("count", &Control::count)
            .field("form", &Control::form, {.write = WriteAs::kOmitIfAbsent})
            .field<OptionalOf<SafeU53>>("maxLength", &Control::max_length,
                                        {.write = WriteAs::kOmitIfAbsent})
            .field<OptionalOf<SafeI53>>("tabIndex", &Control::tab_index,
                                        {.write = WriteAs::kOmitIfAbsent})
            .field("descriptionOfTheControl", &Control::description_of_the_control,
                   {.write = WriteAs::kOmitIfAbsent});
    return r;
  }
};

// A plain value right after its key is read by the record's own loop, any
// other by the member's codec: both give the same values, errors and places,
// whatever the strings (escaped, above ASCII, invalid, around the lengths
// the loop looks at in one go), the numbers (at the limits of their types,
// of other kinds), the literals (cut short, run on), the keys (out of
// order, spaced, repeated, unknown, escaped) or where the text ends. With
// skipped members checked, an unknown member's value is refused as
// check_document() refuses it.
TEST(FromTextTest, PlainMembersReadAsTheirCodecsRead) {
  // Carries two expectations since checking skipped members changes the outcome of some inputs. In
  // rows without a faulty unknown member the two are equal.
  struct QuickCase {
    std::string_view input;
    std::string_view read;     // written back, or the error
    // Differs from `read` when an unknown member's string is malformed: the byte 0xff under `x`
    // goes unnoticed without checking and fails at column 19 with it.
    std::string_view checked;  // the same with skipped members checked
  };
  // A number too big for 64 bits, 123456789012345678901, turns into a floating-point value, so it
  // is an invalid type, while 4294967296 is an integer out of range and an invalid value. A
  // control character under an unknown key is placed at column 18 when skipped and at 19, the
  // character itself, when checked. Strings of x grow by one character around two lengths, and
  // others end without a closing quote, so that a wide look ahead cannot go past the end
  // unnoticed.
  static constexpr QuickCase kCases[] = {
      {"{\"text\":\"a\",\"label\":\"b\",\"active\":true,\"hidden\":false,\"count\":7,\"form\":3,"
       "\"maxLength\":524288,\"tabIndex\":0,\"descriptionOfTheControl\":\"d\"}",
       "{\"text\":\"a\",\"label\":\"b\",\"active\":true,\"hidden\":false,\"count\":7,\"form\":3,"
       "\"maxLength\":524288,\"tabIndex\":0,\"descriptionOfTheControl\":\"d\"}",
       "{\"text\":\"a\",\"label\":\"b\",\"active\":true,\"hidden\":false,\"count\":7,\"form\":3,"
       "\"maxLength\":524288,\"tabIndex\":0,\"descriptionOfTheControl\":\"d\"}"},
      {"{\"text\":\"a\",\"label\":null,\"active\":false,\"hidden\":null,\"count\":0,\"form\":null,"
       "\"maxLength\":null,\"tabIndex\":null,\"descriptionOfTheControl\":null}",
       "{\"text\":\"a\",\"active\":false,\"count\":0}",
       "{\"text\":\"a\",\"active\":false,\"count\":0}"},
      {"{ \"text\" : \"a\" ,\"label\" :\"b\", \"active\":true ,\"count\":1}",
       "{\"text\":\"a\",\"label\":\"b\",\"active\":true,\"count\":1}",
       "{\"text\":\"a\",\"label\":\"b\",\"active\":true,\"count\":1}"},
      {"{\"text\":\"a\",\n\"count\":1,\"active\":true}",
       "{\"text\":\"a\",\"active\":true,\"count\":1}",
       "{\"text\":\"a\",\"active\":true,\"count\":1}"},
      {"{\"text\":\"a\"\t,\"count\":1,\"active\":true}",
       "{\"text\":\"a\",\"active\":true,\"count\":1}",
       "{\"text\":\"a\",\"active\":true,\"count\":1}"},
      {"{\"count\":1,\"active\":true,\"text\":\"a\"}",
       "{\"text\":\"a\",\"active\":true,\"count\":1}",
       "{\"text\":\"a\",\"active\":true,\"count\":1}"},
      {"{\"label\":\"b\",\"text\":\"a\",\"count\":1,\"active\":true,\"descriptionOfTheControl\":"
       "\"d\",\"maxLength\":1}",
       "{\"text\":\"a\",\"label\":\"b\",\"active\":true,\"count\":1,\"maxLength\":1,"
       "\"descriptionOfTheControl\":\"d\"}",
       "{\"text\":\"a\",\"label\":\"b\",\"active\":true,\"count\":1,\"maxLength\":1,"
       "\"descriptionOfTheControl\":\"d\"}"},
      {"{\"text\":\"a\\\"b\",\"active\":true,\"count\":1}",
       "{\"text\":\"a\\\"b\",\"active\":true,\"count\":1}",
       "{\"text\":\"a\\\"b\",\"active\":true,\"count\":1}"},
      {"{\"text\":\"\\u00e9\",\"active\":true,\"count\":1}",
       "{\"text\":\"\xc3"
       "\xa9"
       "\",\"active\":true,\"count\":1}",
       "{\"text\":\"\xc3"
       "\xa9"
       "\",\"active\":true,\"count\":1}"},
      {"{\"text\":\"\xc3"
       "\xa9"
       "\",\"active\":true,\"count\":1}",
       "{\"text\":\"\xc3"
       "\xa9"
       "\",\"active\":true,\"count\":1}",
       "{\"text\":\"\xc3"
       "\xa9"
       "\",\"active\":true,\"count\":1}"},
      {"{\"text\":\"\xff"
       "\",\"active\":true,\"count\":1}",
       "invalid unicode code point at line 1 column 11",
       "invalid unicode code point at line 1 column 11"},
      {"{\"text\":\"ab\xc3"
       "\xa9"
       "\",\"active\":true,\"count\":1}",
       "{\"text\":\"ab\xc3"
       "\xa9"
       "\",\"active\":true,\"count\":1}",
       "{\"text\":\"ab\xc3"
       "\xa9"
       "\",\"active\":true,\"count\":1}"},
      {"{\"text\":\"xxxxxxxxxxxxxxx\",\"active\":true,\"count\":1}",
       "{\"text\":\"xxxxxxxxxxxxxxx\",\"active\":true,\"count\":1}",
       "{\"text\":\"xxxxxxxxxxxxxxx\",\"active\":true,\"count\":1}"},
      {"{\"text\":\"xxxxxxxxxxxxxxxx\",\"active\":true,\"count\":1}",
       "{\"text\":\"xxxxxxxxxxxxxxxx\",\"active\":true,\"count\":1}",
       "{\"text\":\"xxxxxxxxxxxxxxxx\",\"active\":true,\"count\":1}"},
      {"{\"text\":\"xxxxxxxxxxxxxxxxx\",\"active\":true,\"count\":1}",
       "{\"text\":\"xxxxxxxxxxxxxxxxx\",\"active\":true,\"count\":1}",
       "{\"text\":\"xxxxxxxxxxxxxxxxx\",\"active\":true,\"count\":1}"},
      {"{\"text\":\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\",\"active\":true,\"count\":1}",
       "{\"text\":\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\",\"active\":true,\"count\":1}",
       "{\"text\":\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\",\"active\":true,\"count\":1}"},
      {"{\"text\":\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\",\"active\":true,\"count\":1}",
       "{\"text\":\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\",\"active\":true,\"count\":1}",
       "{\"text\":\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\",\"active\":true,\"count\":1}"},
      {"{\"text\":\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\",\"active\":true,\"count\":1}",
       "{\"text\":\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\",\"active\":true,\"count\":1}",
       "{\"text\":\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\",\"active\":true,\"count\":1}"},
      {"{\"text\":\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\\n\",\"active\":true,\"count\":1}",
       "{\"text\":\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\\n\",\"active\":true,\"count\":1}",
       "{\"text\":\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\\n\",\"active\":true,\"count\":1}"},
      {"{\"text\":\"xxxxxxxxxxxxxxxxxxxx\xc3"
       "\xa9"
       "\",\"active\":true,\"count\":1}",
       "{\"text\":\"xxxxxxxxxxxxxxxxxxxx\xc3"
       "\xa9"
       "\",\"active\":true,\"count\":1}",
       "{\"text\":\"xxxxxxxxxxxxxxxxxxxx\xc3"
       "\xa9"
       "\",\"active\":true,\"count\":1}"},
      {"{\"text\":\"a\tb\",\"active\":true,\"count\":1}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 11",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 11"},
      {"{\"text\":\"xxxxxxxxxxxxxxxxxxxx\x01"
       "\",\"active\":true,\"count\":1}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 30",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 30"},
      {"{\"text\":5,\"active\":true,\"count\":1}",
       "invalid type: integer `5`, expected a string at line 1 column 9",
       "invalid type: integer `5`, expected a string at line 1 column 9"},
      {"{\"text\":null,\"active\":true,\"count\":1}",
       "invalid type: null, expected a string at line 1 column 12",
       "invalid type: null, expected a string at line 1 column 12"},
      {"{\"text\":[\"a\"],\"active\":true,\"count\":1}",
       "invalid type: sequence, expected a string at line 1 column 8",
       "invalid type: sequence, expected a string at line 1 column 8"},
      {"{\"text\":\"abc", "EOF while parsing a string at line 1 column 12",
       "EOF while parsing a string at line 1 column 12"},
      {"{\"text\":\"a\",\"label\":\"b", "EOF while parsing a string at line 1 column 22",
       "EOF while parsing a string at line 1 column 22"},
      {"{\"text\":\"a\",\"label\":\"bcdefghijklmnopqrstuvwxyz0123456789",
       "EOF while parsing a string at line 1 column 56",
       "EOF while parsing a string at line 1 column 56"},
      {"{\"text\":\"a\",\"active\":true,\"count\":1,\"label\":null}",
       "{\"text\":\"a\",\"active\":true,\"count\":1}",
       "{\"text\":\"a\",\"active\":true,\"count\":1}"},
      {"{\"text\":\"a\",\"active\":true,\"count\":1,\"label\":nul}",
       "expected ident at line 1 column 48", "expected ident at line 1 column 48"},
      {"{\"text\":\"a\",\"active\":true,\"count\":1,\"label\":nulL}",
       "expected ident at line 1 column 48", "expected ident at line 1 column 48"},
      {"{\"text\":\"a\",\"active\":true,\"count\":1,\"label\":true}",
       "invalid type: boolean `true`, expected a string at line 1 column 48",
       "invalid type: boolean `true`, expected a string at line 1 column 48"},
      {"{\"text\":\"a\",\"active\":true,\"count\":1,\"label\":5}",
       "invalid type: integer `5`, expected a string at line 1 column 45",
       "invalid type: integer `5`, expected a string at line 1 column 45"},
      {"{\"text\":\"a\",\"active\":true,\"count\":1,\"label\":\"\"}",
       "{\"text\":\"a\",\"label\":\"\",\"active\":true,\"count\":1}",
       "{\"text\":\"a\",\"label\":\"\",\"active\":true,\"count\":1}"},
      {"{\"text\":\"a\",\"active\":true,\"count\":1,\"label\": \"spaced\"}",
       "{\"text\":\"a\",\"label\":\"spaced\",\"active\":true,\"count\":1}",
       "{\"text\":\"a\",\"label\":\"spaced\",\"active\":true,\"count\":1}"},
      {"{\"text\":\"a\",\"active\":true,\"count\":1,\"label\":\n\"after a line\"}",
       "{\"text\":\"a\",\"label\":\"after a line\",\"active\":true,\"count\":1}",
       "{\"text\":\"a\",\"label\":\"after a line\",\"active\":true,\"count\":1}"},
      {"{\"text\":\"a\",\"active\":true,\"count\":4294967295}",
       "{\"text\":\"a\",\"active\":true,\"count\":4294967295}",
       "{\"text\":\"a\",\"active\":true,\"count\":4294967295}"},
      {"{\"text\":\"a\",\"active\":true,\"count\":4294967296}",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 44",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 44"},
      {"{\"text\":\"a\",\"active\":true,\"count\":0}",
       "{\"text\":\"a\",\"active\":true,\"count\":0}",
       "{\"text\":\"a\",\"active\":true,\"count\":0}"},
      {"{\"text\":\"a\",\"active\":true,\"count\":01}", "invalid number at line 1 column 36",
       "invalid number at line 1 column 36"},
      {"{\"text\":\"a\",\"active\":true,\"count\":00}", "invalid number at line 1 column 36",
       "invalid number at line 1 column 36"},
      {"{\"text\":\"a\",\"active\":true,\"count\":1.5}",
       "invalid type: floating point `1.5`, expected u32 at line 1 column 37",
       "invalid type: floating point `1.5`, expected u32 at line 1 column 37"},
      {"{\"text\":\"a\",\"active\":true,\"count\":1e3}",
       "invalid type: floating point `1000.0`, expected u32 at line 1 column 37",
       "invalid type: floating point `1000.0`, expected u32 at line 1 column 37"},
      {"{\"text\":\"a\",\"active\":true,\"count\":1E3}",
       "invalid type: floating point `1000.0`, expected u32 at line 1 column 37",
       "invalid type: floating point `1000.0`, expected u32 at line 1 column 37"},
      {"{\"text\":\"a\",\"active\":true,\"count\":-1}",
       "invalid value: integer `-1`, expected u32 at line 1 column 36",
       "invalid value: integer `-1`, expected u32 at line 1 column 36"},
      {"{\"text\":\"a\",\"active\":true,\"count\":12345678901234567}",
       "invalid value: integer `12345678901234567`, expected u32 at line 1 column 51",
       "invalid value: integer `12345678901234567`, expected u32 at line 1 column 51"},
      {"{\"text\":\"a\",\"active\":true,\"count\":1234567890123456}",
       "invalid value: integer `1234567890123456`, expected u32 at line 1 column 50",
       "invalid value: integer `1234567890123456`, expected u32 at line 1 column 50"},
      {"{\"text\":\"a\",\"active\":true,\"count\":123456789012345678901}",
       "invalid type: floating point `1.2345678901234568e20`, expected u32 at line 1 column 55",
       "invalid type: floating point `1.2345678901234568e20`, expected u32 at line 1 column 55"},
      {"{\"text\":\"a\",\"active\":true,\"count\":\"1\"}",
       "invalid type: string \"1\", expected u32 at line 1 column 37",
       "invalid type: string \"1\", expected u32 at line 1 column 37"},
      {"{\"text\":\"a\",\"active\":true,\"count\":null}",
       "invalid type: null, expected u32 at line 1 column 38",
       "invalid type: null, expected u32 at line 1 column 38"},
      {"{\"text\":\"a\",\"active\":true,\"count\":7 }",
       "{\"text\":\"a\",\"active\":true,\"count\":7}",
       "{\"text\":\"a\",\"active\":true,\"count\":7}"},
      {"{\"text\":\"a\",\"active\":true,\"count\": 7}",
       "{\"text\":\"a\",\"active\":true,\"count\":7}",
       "{\"text\":\"a\",\"active\":true,\"count\":7}"},
      {"{\"text\":\"a\",\"active\":true,\"count\":1,\"form\":4294967295,\"label\":\"z\"}",
       "{\"text\":\"a\",\"label\":\"z\",\"active\":true,\"count\":1,\"form\":4294967295}",
       "{\"text\":\"a\",\"label\":\"z\",\"active\":true,\"count\":1,\"form\":4294967295}"},
      {"{\"text\":\"a\",\"active\":true,\"count\":1,\"form\":4294967296,\"label\":\"z\"}",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 53",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 53"},
      {"{\"text\":\"a\",\"active\":true,\"count\":1,\"form\":null,\"label\":\"z\"}",
       "{\"text\":\"a\",\"label\":\"z\",\"active\":true,\"count\":1}",
       "{\"text\":\"a\",\"label\":\"z\",\"active\":true,\"count\":1}"},
      {"{\"text\":\"a\",\"active\":true,\"count\":1,\"form\":-0,\"label\":\"z\"}",
       "invalid type: floating point `-0.0`, expected u32 at line 1 column 45",
       "invalid type: floating point `-0.0`, expected u32 at line 1 column 45"},
      {"{\"text\":\"a\",\"active\":true,\"count\":1,\"maxLength\":9007199254740991,\"label\":"
       "\"z\"}",
       "{\"text\":\"a\",\"label\":\"z\",\"active\":true,\"count\":1,\"maxLength\":"
       "9007199254740991}",
       "{\"text\":\"a\",\"label\":\"z\",\"active\":true,\"count\":1,\"maxLength\":"
       "9007199254740991}"},
      {"{\"text\":\"a\",\"active\":true,\"count\":1,\"maxLength\":9007199254740992,\"label\":"
       "\"z\"}",
       "Integer type conversion fail at line 1 column 64",
       "Integer type conversion fail at line 1 column 64"},
      {"{\"text\":\"a\",\"active\":true,\"count\":1,\"maxLength\":-1,\"label\":\"z\"}",
       "invalid value: integer `-1`, expected u64 at line 1 column 50",
       "invalid value: integer `-1`, expected u64 at line 1 column 50"},
      {"{\"text\":\"a\",\"active\":true,\"count\":1,\"maxLength\":1.0,\"label\":\"z\"}",
       "invalid type: floating point `1.0`, expected u64 at line 1 column 51",
       "invalid type: floating point `1.0`, expected u64 at line 1 column 51"},
      {"{\"text\":\"a\",\"active\":true,\"count\":1,\"tabIndex\":-5,\"label\":\"z\"}",
       "{\"text\":\"a\",\"label\":\"z\",\"active\":true,\"count\":1,\"tabIndex\":-5}",
       "{\"text\":\"a\",\"label\":\"z\",\"active\":true,\"count\":1,\"tabIndex\":-5}"},
      {"{\"text\":\"a\",\"active\":true,\"count\":1,\"tabIndex\":9007199254740991,\"label\":\"z\"}",
       "{\"text\":\"a\",\"label\":\"z\",\"active\":true,\"count\":1,\"tabIndex\":9007199254740991}",
       "{\"text\":\"a\",\"label\":\"z\",\"active\":true,\"count\":1,\"tabIndex\":"
       "9007199254740991}"},
      {"{\"text\":\"a\",\"active\":true,\"count\":1,\"tabIndex\":9007199254740992,\"label\":\"z\"}",
       "Integer type conversion fail at line 1 column 63",
       "Integer type conversion fail at line 1 column 63"},
      {"{\"text\":\"a\",\"active\":true,\"count\":1,\"tabIndex\":-9007199254740992,\"label\":"
       "\"z\"}",
       "Integer type conversion fail at line 1 column 64",
       "Integer type conversion fail at line 1 column 64"},
      {"{\"text\":\"a\",\"active\":true,\"count\":1,\"tabIndex\":null,\"label\":\"z\"}",
       "{\"text\":\"a\",\"label\":\"z\",\"active\":true,\"count\":1}",
       "{\"text\":\"a\",\"label\":\"z\",\"active\":true,\"count\":1}"},
      {"{\"text\":\"a\",\"active\":tru,\"count\":1}", "expected ident at line 1 column 25",
       "expected ident at line 1 column 25"},
      {"{\"text\":\"a\",\"active\":false,\"count\":1}",
       "{\"text\":\"a\",\"active\":false,\"count\":1}",
       "{\"text\":\"a\",\"active\":false,\"count\":1}"},
      {"{\"text\":\"a\",\"active\":null,\"count\":1}",
       "invalid type: null, expected a boolean at line 1 column 25",
       "invalid type: null, expected a boolean at line 1 column 25"},
      {"{\"text\":\"a\",\"active\":\"yes\",\"count\":1}",
       "invalid type: string \"yes\", expected a boolean at line 1 column 26",
       "invalid type: string \"yes\", expected a boolean at line 1 column 26"},
      {"{\"text\":\"a\",\"active\":1,\"count\":1}",
       "invalid type: integer `1`, expected a boolean at line 1 column 22",
       "invalid type: integer `1`, expected a boolean at line 1 column 22"},
      {"{\"text\":\"a\",\"active\":falsey,\"count\":1}", "expected `,` or `}` at line 1 column 27",
       "expected `,` or `}` at line 1 column 27"},
      {"{\"text\":\"a\",\"active\":true,\"count\":1,\"hidden\":true,\"label\":\"z\"}",
       "{\"text\":\"a\",\"label\":\"z\",\"active\":true,\"hidden\":true,\"count\":1}",
       "{\"text\":\"a\",\"label\":\"z\",\"active\":true,\"hidden\":true,\"count\":1}"},
      {"{\"text\":\"a\",\"active\":true,\"count\":1,\"hidden\":null,\"label\":\"z\"}",
       "{\"text\":\"a\",\"label\":\"z\",\"active\":true,\"count\":1}",
       "{\"text\":\"a\",\"label\":\"z\",\"active\":true,\"count\":1}"},
      {"{\"text\":\"a\",\"active\":true,\"count\":1,\"hidden\":nul,\"label\":\"z\"}",
       "expected ident at line 1 column 49", "expected ident at line 1 column 49"},
      {"{\"text\":\"a\",\"active\":true,\"count\":1,\"hidden\":fals,\"label\":\"z\"}",
       "expected ident at line 1 column 50", "expected ident at line 1 column 50"},
      {"{\"text\":\"a\",\"active\":true,\"count\":1,\"hidden\":0,\"label\":\"z\"}",
       "invalid type: integer `0`, expected a boolean at line 1 column 46",
       "invalid type: integer `0`, expected a boolean at line 1 column 46"},
      {"{\"text\":\"a\",\"active\":true,\"count\":1,\"hidden\":[],\"label\":\"z\"}",
       "invalid type: sequence, expected a boolean at line 1 column 45",
       "invalid type: sequence, expected a boolean at line 1 column 45"},
      {"{\"text\":\"a\",\"active\":true,\"count\":1,\"descriptionOfTheControl\":\"long "
       "key\",\"label\":\"z\"}",
       "{\"text\":\"a\",\"label\":\"z\",\"active\":true,\"count\":1,\"descriptionOfTheControl\":"
       "\"long key\"}",
       "{\"text\":\"a\",\"label\":\"z\",\"active\":true,\"count\":1,\"descriptionOfTheControl\":"
       "\"long key\"}"},
      {"{\"text\":\"a\",\"active\":true,\"count\":1,\"descriptionOfTheControl\":null,\"label\":"
       "\"z\"}",
       "{\"text\":\"a\",\"label\":\"z\",\"active\":true,\"count\":1}",
       "{\"text\":\"a\",\"label\":\"z\",\"active\":true,\"count\":1}"},
      {"{\"text\":\"a\",\"active\":true,\"count\":1,\"descriptionOfTheControl\":1,\"label\":\"z\"}",
       "invalid type: integer `1`, expected a string at line 1 column 63",
       "invalid type: integer `1`, expected a string at line 1 column 63"},
      {"{\"text\":\"a\",\"text\":\"b\"}", "duplicate field `text` at line 1 column 18",
       "duplicate field `text` at line 1 column 18"},
      {"{\"text\":\"a\",\"active\":true,\"active\":false}",
       "duplicate field `active` at line 1 column 34",
       "duplicate field `active` at line 1 column 34"},
      {"{\"text\":\"a\",\"active\":true,\"count\":1,\"descriptionOfTheControl\":\"d\","
       "\"descriptionOfTheControl\":\"e\"}",
       "duplicate field `descriptionOfTheControl` at line 1 column 91",
       "duplicate field `descriptionOfTheControl` at line 1 column 91"},
      {"{\"text\":\"a\",\"count\":1,\"active\":true,\"count\":2}",
       "duplicate field `count` at line 1 column 43",
       "duplicate field `count` at line 1 column 43"},
      {"{\"x\":\"plain\",\"text\":\"a\",\"active\":true,\"count\":1}",
       "{\"text\":\"a\",\"active\":true,\"count\":1}",
       "{\"text\":\"a\",\"active\":true,\"count\":1}"},
      {"{\"text\":\"a\",\"x\":\"\xff"
       "\",\"active\":true,\"count\":1}",
       "{\"text\":\"a\",\"active\":true,\"count\":1}",
       "invalid unicode code point at line 1 column 19"},
      {"{\"text\":\"a\",\"x\":\"\xc3"
       "\xa9"
       "\",\"active\":true,\"count\":1}",
       "{\"text\":\"a\",\"active\":true,\"count\":1}",
       "{\"text\":\"a\",\"active\":true,\"count\":1}"},
      {"{\"text\":\"a\",\"x\":\"a\tb\",\"active\":true,\"count\":1}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 18",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 19"},
      {"{\"text\":\"a\",\"x\":\"\\ud800\",\"active\":true,\"count\":1}",
       "{\"text\":\"a\",\"active\":true,\"count\":1}",
       "unexpected end of hex escape at line 1 column 24"},
      {"{\"text\":\"a\",\"x\":\"esc\\\"aped\",\"active\":true,\"count\":1}",
       "{\"text\":\"a\",\"active\":true,\"count\":1}",
       "{\"text\":\"a\",\"active\":true,\"count\":1}"},
      {"{\"text\":\"a\",\"x\":[1,{\"y\":\"z\"}],\"active\":true,\"count\":1}",
       "{\"text\":\"a\",\"active\":true,\"count\":1}",
       "{\"text\":\"a\",\"active\":true,\"count\":1}"},
      {"{\"text\":\"a\",\"x\":\"unterminated", "EOF while parsing a string at line 1 column 29",
       "EOF while parsing a string at line 1 column 29"},
      {"{\"text\":\"a\",\"x\":", "EOF while parsing a value at line 1 column 16",
       "EOF while parsing a value at line 1 column 16"},
      {"{\"text\":\"a\",\"x\"", "EOF while parsing an object at line 1 column 15",
       "EOF while parsing an object at line 1 column 15"},
      {"{\"text\":\"a\",\"x\" :\"b\",\"active\":true,\"count\":1}",
       "{\"text\":\"a\",\"active\":true,\"count\":1}",
       "{\"text\":\"a\",\"active\":true,\"count\":1}"},
      {"{\"text\":\"a\",\"label\":", "EOF while parsing a value at line 1 column 20",
       "EOF while parsing a value at line 1 column 20"},
      {"{\"text\":\"a\",\"label\"", "EOF while parsing an object at line 1 column 19",
       "EOF while parsing an object at line 1 column 19"},
      {"{\"text\":\"a\",\"label\":\"b\"", "EOF while parsing an object at line 1 column 23",
       "EOF while parsing an object at line 1 column 23"},
      {"{\"text\":\"a\",\"label\":\"b\",", "EOF while parsing a value at line 1 column 24",
       "EOF while parsing a value at line 1 column 24"},
      {"{\"text\":\"a\",\"label\"\"b\"}", "expected `:` at line 1 column 20",
       "expected `:` at line 1 column 20"},
      {"{\"text\":\"a\",\"label\" \"b\"}", "expected `:` at line 1 column 21",
       "expected `:` at line 1 column 21"},
      {"{\"text\":\"a\",\"label\":\"b\",}", "trailing comma at line 1 column 25",
       "trailing comma at line 1 column 25"},
      {"{\"text\":\"a\",\"label\":\"b\",,\"count\":1}", "key must be a string at line 1 column 25",
       "key must be a string at line 1 column 25"},
      {"{\"text\":\"a\",\"label\":\"b\" \"count\":1}", "expected `,` or `}` at line 1 column 25",
       "expected `,` or `}` at line 1 column 25"},
      {"{\"text\":\"a\",\"count\":1,\"active\":true}",
       "{\"text\":\"a\",\"active\":true,\"count\":1}",
       "{\"text\":\"a\",\"active\":true,\"count\":1}"},
      {"{\"text\":\"a\",\"active\":true}", "missing field `count` at line 1 column 26",
       "missing field `count` at line 1 column 26"},
      {"[\"a\",\"b\",true,false,7]",
       "invalid length 5, expected struct Control with 9 elements at line 1 column 22",
       "invalid length 5, expected struct Control with 9 elements at line 1 column 22"},
      {"{\"text\" : \"a\", \"active\" : true, \"count\" : 1, \"label\" : \"b\"}",
       "{\"text\":\"a\",\"label\":\"b\",\"active\":true,\"count\":1}",
       "{\"text\":\"a\",\"label\":\"b\",\"active\":true,\"count\":1}"},
      {"{\"te\\u0078t\":\"a\",\"active\":true,\"count\":1}",
       "{\"text\":\"a\",\"active\":true,\"count\":1}",
       "{\"text\":\"a\",\"active\":true,\"count\":1}"},
      {"{\"text\":\"a\",\"active\":true,\"count\":1,\"labe\":\"x\"}",
       "{\"text\":\"a\",\"active\":true,\"count\":1}",
       "{\"text\":\"a\",\"active\":true,\"count\":1}"},
  };
  // The second parameter is the only difference between the two runs, so a row that fails in one
  // column only points at the handling of skipped members.
  auto read = [](std::string_view input, bool checked) {
    Reader r(input);
    if (checked) r.check_skipped();
    // Default-constructed, so active and count hold false and 0 beforehand. Input that leaves them
    // out still fails as missing and does not return those defaults.
    Control c;
    Status s = Codec<Control>::read(r, c);
    if (s) s = r.finish();
    return s ? to_json(c) : s.error().to_string();
  };
  for (const QuickCase& c : kCases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(read(c.input, false), c.read);
    EXPECT_EQ(read(c.input, true), c.checked);
  }
}

// Enumerations among a record's members: one of four bytes, one with a
// catch-all, and two of one byte side by side (read in the other order, so
// that a wider store into the first would show in the second).
struct Badge {
  // The initialisers are not what the rows expect by accident: each member is required, so a
  // successful read has replaced them all.
  Shape shape = Shape::kRect;
  Category category = Category::kNote;
  // Placed directly before `second`, with one byte each. In the row that reads second as "c" and
  // then first as "a", a store of several bytes into first would zero its neighbour and give "a"
  // for both.
  Tiny first = Tiny::kC;
  Tiny second = Tiny::kC;
  // Follows the two one-byte members and is read last in some rows and first in another, so damage
  // to it by an earlier or later store would show as well.
  uint32_t after = 0;
  static const Record<Badge>& json() {
    static const auto r = Record<Badge>("Badge")
                              .field("shape", &Badge::shape)
                              .field("category", &Badge::category)
                              .field("first", &Badge::first)
                              .field("second", &Badge::second)
                              .field("after", &Badge::after);
    return r;
  }
};

// A plain name is looked up by the record's own loop, any other value read
// by the enumeration's codec: the same values, errors and places.
TEST(FromTextTest, EnumerationMembersReadAsTheirCodecsRead) {
  static constexpr Case kCases[] = {
      {R"({"shape":"roundedRect","category":"Login","second":"a","first":"b","after":7})",
       R"({"shape":"roundedRect","category":"Login","first":"b","second":"a","after":7})"},
      {R"({ "shape" : "circle" , "category" : "Other", "first":"c","second":"b","after":1})",
       R"({"shape":"circle","category":"Unsupported","first":"c","second":"b","after":1})"},
      {R"({"after":1,"second":"c","first":"a","category":"Note","shape":"rect"})",
       R"({"shape":"rect","category":"Note","first":"a","second":"c","after":1})"},
      {R"({"shape":"\u0063ircle","category":{"Login":null},"first":"a","second":"a","after":1})",
       R"({"shape":"circle","category":"Login","first":"a","second":"a","after":1})"},
      {R"({"shape":"oval","category":"Login","first":"a","second":"a","after":1})",
       "unknown variant `oval`, expected one of `circle`, `roundedRect`, `rect` at line 1 "
       "column 15"},
      {R"({"shape":"circle","category":"Login","first":"d","second":"a","after":1})",
       "unknown variant `d`, expected one of `a`, `b`, `c` at line 1 column 48"},
      {R"({"shape":"ci\u0072cl","category":"Login","first":"a","second":"a","after":1})",
       "unknown variant `circl`, expected one of `circle`, `roundedRect`, `rect` at line 1 "
       "column 21"},
      {R"({"shape":null,"category":"Login","first":"a","second":"a","after":1})",
       "expected value at line 1 column 10"},
      {R"({"shape":"rect","shape":"rect","category":"Login","first":"a","second":"a"})",
       "duplicate field `shape` at line 1 column 23"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(via_text<Badge>(c.input), c.expected);
  }
}

// Names the lookup tells apart by their length and first and last eight
// bytes alone (up to 16 bytes), and longer ones that share those and differ
// only between them.
struct LookupNames {
  // The first two names have 16 bytes and differ in the last one. The next two have 17, with the
  // same first eight and last eight bytes and a different ninth, which a comparison of both ends
  // alone would miss. The last two are short, and one is the beginning of the other.
  std::optional<uint32_t> a, b, c, d, e, f;
  static const Record<LookupNames>& json() {
    static const auto r = Record<LookupNames>("LookupNames")
                              .field("abcdefghijklmnop", &LookupNames::a)
                              .field("abcdefghijklmnoq", &LookupNames::b)
                              .field("headwordXtailword", &LookupNames::c)
                              .field("headwordYtailword", &LookupNames::d)
                              .field("ab", &LookupNames::e)
                              .field("abc", &LookupNames::f);
    return r;
  }
};

// Out of their order each key is looked up by name: only the very name finds
// its field, the others are unknown and passed over.
TEST(FromTextTest, LookupFindsOnlyTheVeryName) {
  // The value 9 marks keys that must not be found, so any 9 in the output is a false match.
  // "headwordtailword" has the same beginning and end as two of the fields but one byte less, and
  // "headwordXXtailword" one byte more.
  static constexpr Case kCases[] = {
      {R"({"abc":6,"ab":5,"headwordYtailword":4,"headwordXtailword":3,)"
       R"("abcdefghijklmnoq":2,"abcdefghijklmnop":1})",
       R"({"abcdefghijklmnop":1,"abcdefghijklmnoq":2,"headwordXtailword":3,)"
       R"("headwordYtailword":4,"ab":5,"abc":6})"},
      {R"({"abc":6,"headwordZtailword":9,"abcdefghijklmnor":9,"headwordtailword":9,)"
       R"("headwordXXtailword":9,"ac":9,"a":9,"abd":9,"bc":9,"ab":5})",
       R"({"abcdefghijklmnop":null,"abcdefghijklmnoq":null,"headwordXtailword":null,)"
       R"("headwordYtailword":null,"ab":5,"abc":6})"},
      {R"({"abc":6,"headwordYtailword":4,"headwordYtailword":4})",
       "duplicate field `headwordYtailword` at line 1 column 50"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(via_text<LookupNames>(c.input), c.expected);
  }
}

// Keys on either side of the longest that the record's loop compares with
// the comma, quotes and colon around them in one go, and a short one.
struct KeyLengths {
  // Always the first member in the inputs, so that the keys after it are tried from a known
  // position in the declared order.
  uint32_t n = 0;
  std::optional<Text> a;
  // A key of 27 bytes takes 31 with its comma, two quotes and colon, just under the 32 bytes of
  // one comparison.
  std::optional<Text> k27;
  // With 28 bytes the key and its four signs fill the 32 bytes exactly, the longest that fits.
  std::optional<Text> k28;
  // At 29 bytes the key needs 33 and no longer fits, so it has to be found in another way with the
  // same result.
  std::optional<Text> k29;
  static const Record<KeyLengths>& json() {
    static const auto r = Record<KeyLengths>("KeyLengths")
                              .field("n", &KeyLengths::n)
                              .field("a", &KeyLengths::a, {.write = WriteAs::kOmitIfAbsent})
                              .field("kkkkkkkkkkkkkkkkkkkkkkkkk27", &KeyLengths::k27,
                                     {.write = WriteAs::kOmitIfAbsent})
                              .field("kkkkkkkkkkkkkkkkkkkkkkkkkk28", &KeyLengths::k28,
                                     {.write = WriteAs::kOmitIfAbsent})
                              .field("kkkkkkkkkkkkkkkkkkkkkkkkkkk29", &KeyLengths::k29,
                                     {.write = WriteAs::kOmitIfAbsent});
    return r;
  }
};

// A key is taken only where the text has exactly it between the quotes,
// its colon right after: a text key that differs in any byte, is longer or
// shorter, or is spaced is no match (an unknown member, or one read by
// name), and a matched key's value is read from right after its colon. With
// more than one compare's worth of text after the key and without.
TEST(FromTextTest, KeysMatchOnlyWhereTheyStandWhole) {
  // Long enough that each member below is looked at with its 32 bytes in
  // the text; the members are tried right after `n` (a, k27), or after `a`
  // (k27, k28), or after both and k27 (k28, k29).
  const std::string tail = ",\"pad\":\"" + std::string(40, 'x') + "\"}";
  // The inputs are unfinished on purpose, as the loop adds the ending. Near misses vary a single
  // thing: one byte less ("...2"), one more ("...277"), a capital at the start, or a space before
  // the colon. With `28"x"w"` the key matches but the colon does not follow, so the error is
  // "expected `:`" at column 46, the place of the x.
  static constexpr Case kCases[] = {
      {R"({"n":1,"a":"v")", R"({"n":1,"a":"v"})"},
      {R"({"n":1,"b":"v")", R"({"n":1})"},
      {R"({"n":1,"ab":"v")", R"({"n":1})"},
      {R"({"n":1,"":"v")", R"({"n":1})"},
      {R"({"n":1 ,"a":"v")", R"({"n":1,"a":"v"})"},
      {R"({"n":1, "a":"v")", R"({"n":1,"a":"v"})"},
      {R"({"n":1,"a" :"v")", R"({"n":1,"a":"v"})"},
      {R"({"n":1,"a":5)", "invalid type: integer `5`, expected a string at line 1 column 12"},
      {R"({"n":1,"kkkkkkkkkkkkkkkkkkkkkkkkk27":"v")",
       R"({"n":1,"kkkkkkkkkkkkkkkkkkkkkkkkk27":"v"})"},
      {R"({"n":1,"kkkkkkkkkkkkkkkkkkkkkkkkk2":"v")", R"({"n":1})"},
      {R"({"n":1,"kkkkkkkkkkkkkkkkkkkkkkkkk277":"v")", R"({"n":1})"},
      {R"({"n":1,"Kkkkkkkkkkkkkkkkkkkkkkkkk27":"v")", R"({"n":1})"},
      {R"({"n":1,"kkkkkkkkkkkkkkkkkkkkkkkkk28":"v")", R"({"n":1})"},
      {R"({"n":1,"kkkkkkkkkkkkkkkkkkkkkkkkk27" :"v")",
       R"({"n":1,"kkkkkkkkkkkkkkkkkkkkkkkkk27":"v"})"},
      {R"({"n":1,"kkkkkkkkkkkkkkkkkkkkkkkkk27":null)", R"({"n":1})"},
      {R"({"n":1,"kkkkkkkkkkkkkkkkkkkkkkkkk27":true)",
       "invalid type: boolean `true`, expected a string at line 1 column 41"},
      {R"({"n":1,"a":"v","kkkkkkkkkkkkkkkkkkkkkkkkkk28":"w")",
       R"({"n":1,"a":"v","kkkkkkkkkkkkkkkkkkkkkkkkkk28":"w"})"},
      {R"({"n":1,"a":"v","kkkkkkkkkkkkkkkkkkkkkkkkkk29":"w")", R"({"n":1,"a":"v"})"},
      {R"({"n":1,"a":"v","kkkkkkkkkkkkkkkkkkkkkkkkkk2":"w")", R"({"n":1,"a":"v"})"},
      {R"({"n":1,"a":"v","kkkkkkkkkkkkkkkkkkkkkkkkkk28x":"w")", R"({"n":1,"a":"v"})"},
      {R"({"n":1,"a":"v","kkkkkkkkkkkkkkkkkkkkkkkkkk28"x"w")", "expected `:` at line 1 column 46"},
      {R"({"n":1,"a":"v","kkkkkkkkkkkkkkkkkkkkkkkkkk28":7)",
       "invalid type: integer `7`, expected a string at line 1 column 47"},
      {R"({"n":1,"a":"v","kkkkkkkkkkkkkkkkkkkkkkkkk27":"w","kkkkkkkkkkkkkkkkkkkkkkkkkkk29":"z")",
       R"({"n":1,"a":"v","kkkkkkkkkkkkkkkkkkkkkkkkk27":"w","kkkkkkkkkkkkkkkkkkkkkkkkkkk29":"z"})"},
      {R"({"n":1,"a":"v","kkkkkkkkkkkkkkkkkkkkkkkkk27":"w","kkkkkkkkkkkkkkkkkkkkkkkkkkk2":"z")",
       R"({"n":1,"a":"v","kkkkkkkkkkkkkkkkkkkkkkkkk27":"w"})"},
      {R"({"n":1,"a":"v","kkkkkkkkkkkkkkkkkkkkkkkkk27":"w","kkkkkkkkkkkkkkkkkkkkkkkkkkk299":"z")",
       R"({"n":1,"a":"v","kkkkkkkkkkkkkkkkkkkkkkkkk27":"w"})"},
      {R"({"n":1,"a":"v","kkkkkkkkkkkkkkkkkkkkkkkkk27":"w","kkkkkkkkkkkkkkkkkkkkkkkkkkk29":1)",
       "invalid type: integer `1`, expected a string at line 1 column 82"},
      {R"({"n":1,"a":"v","a":"w")", "duplicate field `a` at line 1 column 18"},
  };
  for (const Case& c : kCases) {
    // The first ending leaves almost nothing after the last member, so a full comparison would run
    // past the text. The second provides plenty. Errors lie before the ending, so one expectation
    // covers both.
    for (const std::string& input : {std::string(c.input) + "}", std::string(c.input) + tail}) {
      SCOPED_TRACE(input);
      EXPECT_EQ(via_text<KeyLengths>(input), c.expected);
    }
  }
}

// Members out of the declared order are found by name whatever the order,
// in compact and spaced text, as from the tree; a repeat out of order is
// still a duplicate, and an unknown key still skipped.
TEST(FromTextTest, MembersInAnyOrderReadAlike) {
  // Nine known members and one unknown, kept as complete pieces of text so that any order of them
  // is a valid object.
  const std::vector<std::string> members = {
      R"("text":"a")",     R"("label":"b")",   R"("active":true)",
      R"("hidden":false)", R"("count":7)",     R"("form":3)",
      R"("maxLength":9)",  R"("tabIndex":-1)", R"("descriptionOfTheControl":"d")",
      R"("unknown":[1])"};
  // Stays the same through all rounds, since writing follows the declared order and leaves the
  // unknown member out.
  const std::string all =
      "{\"text\":\"a\",\"label\":\"b\",\"active\":true,\"hidden\":false,\"count\":7,\"form\":3,"
      "\"maxLength\":9,\"tabIndex\":-1,\"descriptionOfTheControl\":\"d\"}";
  std::vector<size_t> order(members.size());
  // A permutation of indices, shuffled in place from round to round. The member texts themselves
  // are not moved.
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  // Captures the order by reference, so each call reflects the latest shuffle. The separator goes
  // before every member but the first, which avoids a trailing comma.
  auto text_of = [&](std::string_view comma) {
    std::string s = "{";
    for (size_t k = 0; k < order.size(); ++k)
      s += (k ? std::string(comma) : "") + members[order[k]];
    return s + "}";
  };
  // The rounds are deterministic, so a failing order can be reproduced, and each builds on the
  // order left by the one before it.
  for (int round = 0; round < 24; ++round) {
    // Reversed, then rotations and swaps of it.
    if (round == 0) {
      std::reverse(order.begin(), order.end());
    } else if (round % 2) {
      // Moves the first three of the ten entries to the end, which keeps neighbours together but
      // changes where the object starts.
      std::rotate(order.begin(), order.begin() + 3, order.end());
    } else {
      // Exchanges the first entry with the one at round modulo 10, which breaks up runs that a
      // rotation alone would keep.
      std::swap(order[static_cast<size_t>(round) % order.size()], order[0]);
    }
    for (std::string_view comma : {",", " , "}) {
      const std::string input = text_of(comma);
      SCOPED_TRACE(input);
      EXPECT_EQ(via_text<Control>(input), all);
      // Reading through the tree gives an independent result for the same order, so a lookup fault
      // in the direct text route does not hide.
      EXPECT_EQ(via_tree<Control>(input, Mode::kInPlace), all);
    }
  }
  // The repeat is separated from the first `text` by another member and is out of order both
  // times. It fails at column 42, the end of the second key.
  EXPECT_EQ(via_text<Control>(R"({"count":1,"text":"a","active":true,"text":"b"})"),
            "duplicate field `text` at line 1 column 42");
  // An alias has to be found by name too when the key is not the one expected next, here after an
  // unknown member.
  EXPECT_EQ(via_text<Group>(R"({"x":1,"desc":"d"})"), R"({"description":"d"})");
}

// A key out of the declared order is taken where it stands whole: first in
// the object or after a comma, right before the object's end or with a
// compare's worth of text after it; one that only shares a beginning, an
// end or a length with a declared key is unknown, an escaped one is read by
// name, and a repeat is a duplicate however it was found.
TEST(FromTextTest, KeysOutOfOrderStandWhole) {
  // An unknown member with 40 filler characters. It gives the keys before it enough following text
  // for a full-width comparison.
  const std::string pad = R"(,"pad":")" + std::string(40, 'x') + "\"";
  // `labelX`, `labe` and `Label` are each one step away from `label`, and
  // `descriptionOfTheControX` has the right length with only its last byte wrong. They must all be
  // skipped while the real `label` is still found afterwards. The repeat of `active` fails at
  // column 44, wherever the first one was found.
  static constexpr Case kCases[] = {
      {R"({"count":1,"text":"a","active":true)", R"({"text":"a","active":true,"count":1})"},
      {R"({"descriptionOfTheControl":"d","count":1,"active":true,"text":"a")",
       R"({"text":"a","active":true,"count":1,"descriptionOfTheControl":"d"})"},
      {R"({"count":1,"labelX":"q","labe":"z","Label":"y","text":"a","label":"b","active":true)",
       R"({"text":"a","label":"b","active":true,"count":1})"},
      {R"({"count":1,"tabIndeks":4,"descriptionOfTheControX":"e","text":"a","active":true)",
       R"({"text":"a","active":true,"count":1})"},
      {R"({"count":1,"l\u0061bel":"b","text":"a","active":true)",
       R"({"text":"a","label":"b","active":true,"count":1})"},
      {R"({"count":1,"active":true,"text":"a","active":false)",
       "duplicate field `active` at line 1 column 44"},
      {R"({"label":"b","count":1,"hidden":true,"active":true,"label":"c","text":"a")",
       "duplicate field `label` at line 1 column 58"},
  };
  for (const Case& c : kCases) {
    for (const std::string& input :
         {std::string(c.input) + "}", std::string(c.input) + pad + "}"}) {
      SCOPED_TRACE(input);
      EXPECT_EQ(via_text<Control>(input), c.expected);
      // Only successful rows are compared with the tree. The expected errors contain places, and
      // the tree's errors have none.
      if (c.expected[0] == '{') {
        EXPECT_EQ(via_tree<Control>(input, Mode::kInPlace), c.expected);
      }
    }
  }
}

// A key that is also another field's alias names, as the order has it, the
// first field from the one after the last found.
struct Renamed {
  // The alias of this field is the name of the next one, so the key "b" fits both. Which of them
  // it fills depends on the field found last.
  uint32_t a = 0;
  uint32_t b = 0;
  // Both fields have defaults, so a row may fill just one and the other is written as 0.
  static const Record<Renamed>& json() {
    static const auto r =
        Record<Renamed>("Renamed")
            .field("a", &Renamed::a, {.presence = Presence::kDefault, .alias = "b"})
            .field("b", &Renamed::b, {.presence = Presence::kDefault});
    return r;
  }
};

// The same with members in reverse order: "a" after "b" names `d`, the
// first from the one after `b`, not `a` before it.
struct RenamedLater {
  // The alias is on the last field this time and repeats the name of the first, so the search can
  // reach the alias before the plain name.
  uint32_t a = 0;
  uint32_t b = 0;
  uint32_t c = 0;
  uint32_t d = 0;
  static const Record<RenamedLater>& json() {
    // Shared by the first three fields. The last one spells its options out, since it needs the
    // alias in addition to the default.
    constexpr FieldOptions kDefault = {.presence = Presence::kDefault};
    static const auto r =
        Record<RenamedLater>("RenamedLater")
            .field("a", &RenamedLater::a, kDefault)
            .field("b", &RenamedLater::b, kDefault)
            .field("c", &RenamedLater::c, kDefault)
            .field("d", &RenamedLater::d, {.presence = Presence::kDefault, .alias = "a"});
    return r;
  }
};

TEST(FromTextTest, RepeatedNamesFollowTheOrder) {
  // With `{"b":1}` nothing was found before, so the search starts at a, whose alias matches. With
  // `{"a":1,"b":2}` it goes on after a and meets b itself. With `{"b":2,"b":3}` the first goes to
  // a and the second to b, so a repeated key is no duplicate here.
  static constexpr Case kCases[] = {
      {R"({"b":1})", R"({"a":1,"b":0})"},
      {R"({"a":1,"b":2})", R"({"a":1,"b":2})"},
      {R"({"b":2,"b":3})", R"({"a":2,"b":3})"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(via_text<Renamed>(c.input), c.expected);
    EXPECT_EQ(via_tree<Renamed>(c.input, Mode::kInPlace), c.expected);
  }
  const std::string later = R"({"c":1,"b":2,"a":3})";
  // After c the search passes d and wraps to the start, where `b` is found. From there it goes on
  // to c and d, and d's alias takes "a", giving 3 to d. Searching from the beginning each time
  // would have put 3 into a.
  EXPECT_EQ(via_text<RenamedLater>(later), R"({"a":0,"b":2,"c":1,"d":3})");
  EXPECT_EQ(via_tree<RenamedLater>(later, Mode::kInPlace), R"({"a":0,"b":2,"c":1,"d":3})");
}

// Covers codecs without a description. The direct route adds places to the errors, and the tree
// route repeats the messages without them.
TEST(FromTextTest, ListsAndOptionals) {
  static constexpr Case kCases[] = {
      {R"(["a","b"])", R"(["a","b"])"},
      {R"([])", "[]"},
      {R"(["a",1])", "invalid type: integer `1`, expected a string at line 1 column 6"},
      {R"({"a":1})", "invalid type: map, expected a sequence at line 1 column 0"},
      {R"("a")", R"(invalid type: string "a", expected a sequence at line 1 column 3)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(via_text<std::vector<std::string>>(c.input), c.expected);
    // The expected string is cut at " at line". For rows that succeed nothing is found, npos keeps
    // the string whole, and the list itself is compared.
    EXPECT_EQ(via_tree<std::vector<std::string>>(c.input, Mode::kInPlace),
              std::string(c.expected.substr(0, c.expected.find(" at line"))));
  }
  EXPECT_EQ(via_text<std::optional<uint32_t>>("null"), "null");
  // A literal cut short by the end of the text is an EOF error, unlike `nul}` inside an object,
  // where a wrong byte follows and the error is "expected ident".
  EXPECT_EQ(via_text<std::optional<uint32_t>>("nul"),
            "EOF while parsing a value at line 1 column 3");
  EXPECT_EQ(via_text<std::optional<uint32_t>>("100000.0"),
            "invalid type: floating point `100000.0`, expected u32 at line 1 column 8");
  // Bytes are written as a list of numbers, and both ends of their range are read. 256 and -1 are
  // integers outside it, so they are invalid values and not invalid types.
  EXPECT_EQ(via_tree<std::vector<uint8_t>>("[0,255]", Mode::kInPlace), "[0,255]");
  EXPECT_EQ(via_tree<std::vector<uint8_t>>("[256]", Mode::kInPlace),
            "invalid value: integer `256`, expected u8");
  EXPECT_EQ(via_tree<std::vector<uint8_t>>("[-1]", Mode::kInPlace),
            "invalid value: integer `-1`, expected u8");
  // 2^63 still parses, as an unsigned integer, and is refused only when converted, since the
  // largest int64_t is one less.
  EXPECT_EQ(via_tree<int64_t>("9223372036854775808", Mode::kInPlace),
            "invalid value: integer `9223372036854775808`, expected i64");
}

// A long list read from text takes the room of its elements and no more; a
// small one grows as usual.
TEST(FromTextTest, LongListsEndAtTheirSize) {
  // The separator is a comma with a space, so the number of elements cannot be derived from the
  // length of the text by a simple division.
  auto numbers = [](size_t n) {
    std::string s = "[";
    for (size_t i = 0; i < n; ++i) s += (i ? ", " : "") + std::to_string(i);
    return s + "]";
  };
  for (size_t n : {size_t{1025}, size_t{4096}, size_t{100000}}) {
    SCOPED_TRACE(n);
    auto v = from_json<std::vector<uint32_t>>(numbers(n));
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->size(), n);
    // Growth by doubling would usually leave spare room, so equality shows that the space was
    // reserved for the counted elements before they were read.
    EXPECT_EQ(v->capacity(), n);
    EXPECT_EQ(v->back(), n - 1);
  }
  auto small = from_json<std::vector<uint32_t>>(numbers(3));
  ASSERT_TRUE(small.has_value());
  // The capacity of the short list is left unchecked on purpose, because it follows the vector's
  // ordinary growth.
  EXPECT_EQ(small->size(), 3u);

  // Lists in lists and records: each level counts only its own elements.
  std::string nested = "[";
  // The strings contain brackets, commas, a brace and an escaped quote. Counting commas without
  // regard to strings would find more elements than the 300 outer lists, each of which holds two
  // records.
  for (int i = 0; i < 300; ++i) {
    nested += i ? "," : "";
    nested += R"([{"id":"a]\"[,","title":"t"},{"id":"b","title":"[{"}])";
  }
  nested += "]";
  auto lists = from_json<std::vector<std::vector<Section>>>(nested);
  ASSERT_TRUE(lists.has_value());
  EXPECT_EQ(lists->size(), 300u);
  // An exact 300 shows that the inner lists' commas were not counted for the outer one.
  EXPECT_EQ(lists->capacity(), 300u);
  EXPECT_EQ((*lists)[299][0].id, "a]\"[,");
  EXPECT_EQ((*lists)[299].size(), 2u);
}

// Values that cannot be the elements reserve no more than twice their text,
// and the failure is the one the first of them gives.
TEST(FromTextTest, CountingAheadIsBoundedByTheText) {
  // Mixes 100 proper records with 100001 zeros, which are short in the text but would each claim a
  // whole record in memory.
  std::string text = "[";
  for (int i = 0; i < 100; ++i) text += R"({"id":"i","title":"t"},)";
  // Taken before the zeros are added: one bracket and 100 pieces of 23 bytes make 2301, so the
  // first zero stands at column 2302, which is what the expected error computes.
  const size_t records = text.size();
  for (int i = 0; i < 100000; ++i) text += "0,";
  text += "0]";
  Reader r(text);
  std::vector<Section> out;
  Status s = Codec<std::vector<Section>>::read(r, out);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().to_string(),
            "invalid type: integer `0`, expected struct ItemSection at "
            "line 1 column " +
                std::to_string(records + 1));
  // 100 records were read, and the element that was being read when the first zero failed remains
  // in the list as well. A caller may not take the contents as complete after a failure.
  EXPECT_EQ(out.size(), 101u);
  // Reserving for all 100101 elements at, say, 64 bytes each would take over 6 MB for a text of
  // about 200 kB. The bound allows twice the text plus room for 64 records of ordinary growth.
  EXPECT_LE(out.capacity() * sizeof(Section), 2 * text.size() + 64 * sizeof(Section));
}

// Checks writing on values built in C++, without a read beforehand, so a fault in writing cannot
// be hidden by a matching one in reading.
TEST(WriteTest, FieldWritersAndChoices) {
  // Designated initialisers have to follow the order of the members. The id contains a quote so
  // that escaping is covered at the same time.
  Field f{.id = "a\"b", .kind = "k", .label = std::nullopt, .count = 0};
  EXPECT_EQ(to_json(f), R"({"id":"a\"b","kind":"k","count":0})");
  // An empty string is present, so the member appears in the output, whereas std::nullopt had left
  // it out.
  f.label = "";
  EXPECT_EQ(to_json(f), R"({"id":"a\"b","kind":"k","label":"","count":0})");
  EXPECT_EQ(to_json(f, Style::kPretty),
            "{\n  \"id\": \"a\\\"b\",\n  \"kind\": \"k\",\n  \"label\": \"\",\n  \"count\": 0\n}");
  // The alternative is selected by index, since this is how names are assigned to them. A unit
  // writes no content at all, but the empty optional of alternative 2 writes "content":null, so
  // the two remain distinguishable.
  EXPECT_EQ(to_json(Cmd(std::in_place_index<0>)), R"({"type":"NmShowUnlock"})");
  EXPECT_EQ(to_json(Cmd(std::in_place_index<2>)), R"({"type":"note","content":null})");
  EXPECT_EQ(to_json(Origin(UrlOrigin{"o"})), R"({"type":"url","data":{"origin":"o"}})");
  EXPECT_EQ(to_json(Recipe(Pin{4})), R"({"type":"Pin","length":4})");
  EXPECT_EQ(to_json(Recipe(Unit{})), R"({"type":"Memorable"})");
  // Elements of a list cannot be omitted as members can, since that would shift the ones after
  // them, so an empty optional is written as null.
  EXPECT_EQ(to_json(std::vector<std::optional<uint64_t>>{1, std::nullopt}), "[1,null]");
}

}  // namespace
}  // namespace qv::json

namespace qv::json {
namespace {

// Combines the restricted integers with a map and refuses unknown keys, which the other samples
// mostly skip.
struct Safe {
  uint64_t callback_id = 0;
  // Optional without an omit option, so it is written as null when absent, and the expected
  // outputs contain "offset":null.
  std::optional<int64_t> offset;
  // A std::map keeps its keys sorted and unique. Output order therefore does not follow the text,
  // and a repeated key cannot be stored twice.
  std::map<std::string, std::string> attrs;
  static const Record<Safe>& json() {
    static const auto r = Record<Safe>("Safe")
                              .deny_unknown_fields()
                              .field<SafeU53>("callbackId", &Safe::callback_id)
                              .field<OptionalOf<SafeI53>>("offset", &Safe::offset)
                              .field("attrs", &Safe::attrs, {.presence = Presence::kDefault});
    return r;
  }
};

// The range check comes after the type check: -1 and 7.0 fail as not being u64, while
// 9007199254740992 passes as u64 and then fails with "Integer type conversion fail". Repeated keys
// inside the map are no error, and the later value wins, "a":"y", unlike repeated members of a
// record.
TEST(CodecTest, SafeIntegersMapsAndUnknownFields) {
  static constexpr Case kCases[] = {
      {R"({"callbackId":9007199254740991,"offset":-9007199254740991})",
       R"({"callbackId":9007199254740991,"offset":-9007199254740991,"attrs":{}})"},
      {R"({"callbackId":9007199254740992})", "Integer type conversion fail"},
      {R"({"callbackId":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"callbackId":7.0})", "invalid type: floating point `7.0`, expected u64"},
      {R"({"callbackId":"7"})", R"(invalid type: string "7", expected u64)"},
      {R"({"callbackId":1,"offset":null})", R"({"callbackId":1,"offset":null,"attrs":{}})"},
      {R"({"callbackId":1,"offset":-9007199254740992})", "Integer type conversion fail"},
      {R"({"callbackId":1,"offset":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"callbackId":1,"offset":5.0})", "invalid type: floating point `5.0`, expected i64"},
      {R"({"callbackId":1,"attrs":{"a":"x","a":"y","b":"z"}})",
       R"({"callbackId":1,"offset":null,"attrs":{"a":"y","b":"z"}})"},
      {R"({"callbackId":1,"attrs":{"a":1}})", "invalid type: integer `1`, expected a string"},
      {R"({"callbackId":1,"attrs":[]})", "invalid type: sequence, expected a map"},
      {R"({"callbackId":1,"other":1})",
       "unknown field `other`, expected one of `callbackId`, `offset`, `attrs`"},
  };
  run_both_modes<Safe>(kCases);
  // From text the unknown key is refused at column 38, the end of `"zz"`, before its value is
  // read. The members ahead of it, including the map, have been read by then.
  EXPECT_EQ(
      via_text<Safe>(R"({"callbackId":1,"attrs":{"a":"x"},"zz":1})"),
      "unknown field `zz`, expected one of `callbackId`, `offset`, `attrs` at line 1 column 38");
}

// A string_view result points into the input instead of owning a copy, so the input must outlive
// it. This is possible only where the characters stand in the text exactly as the value has them.
TEST(CodecTest, BorrowedStrings) {
  std::string text = R"(["plain","esc\"aped"])";
  // The reader is a temporary and is gone after this line. What the tree refers to afterwards is
  // `text`, which therefore has to stay alive and unmodified.
  Value v = Reader(text).read_document().value();
  auto plain = from_value<std::string_view>(v.elements()[0]);
  ASSERT_TRUE(plain.has_value());
  // The offset of 2 skips the opening bracket and quote. Comparing addresses, not contents, is
  // what proves that nothing was copied.
  EXPECT_EQ(plain->data(), text.data() + 2);
  // An escape makes the decoded value differ from the bytes in the text, so there is no stretch of
  // input to point at. The read fails and does not return the raw, still escaped characters.
  EXPECT_EQ(from_value<std::string_view>(v.elements()[1]).error().to_string(),
            R"(invalid type: string "esc\"aped", expected a borrowed string)");
  // The same rule without a tree. The place is the end of the string, and the escape counts as the
  // two bytes it has in the text, so the column is 6.
  EXPECT_EQ(from_json<std::string_view>(R"("a\nb")").error().to_string(),
            R"(invalid type: string "a\nb", expected a borrowed string at line 1 column 6)");
}

}  // namespace
}  // namespace qv::json
