/*
 * Reads JSON into identity and page records, writes them back, and compares the exact text or the
 * exact error message. The table tests parse a value tree, pass it to one reader and hand the
 * result to the matching writer. Later tests read fields straight from text as well and require
 * both routes to agree, down to the error's column. The last group builds records in code, to
 * check that packed members come back as given and that records sharing storage stay intact once
 * their siblings and the sharing scope are gone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "qv/json/codec.h"
#include "qv/nm/json.h"
#include "qv/random/keyed_hash.h"
#include "through.h"

namespace qv::nm {
namespace {

using testing::check_cases;

// Fixes the reading mode, so that a reader taking a value and a form becomes a function of the
// value alone, which is how the tables below pass it on.
constexpr auto kInPlace = [](auto read) {
  // The reader is captured by copy because the returned callable outlives this call and its
  // parameter.
  return [read](const json::Value& v) { return read(v, ReadForm::kInPlace); };
};

// The three ids are required strings: empty ones are kept as given, while null is a type error.
// Unknown members are skipped whatever their value.
TEST(IdentityRecords, ItemSpecifier) {
  // Objects may give the ids in any order and are written back as account, vault, item. Arrays go
  // by position and need exactly three elements; with two the error names the struct, with four
  // the element count.
  check_cases(
      {
          {R"({"accountUuid":"a","vaultUuid":"v","itemUuid":"i","x":[1]})",
           R"({"accountUuid":"a","vaultUuid":"v","itemUuid":"i"})"},
          {R"(["a","v","i"])", R"({"accountUuid":"a","vaultUuid":"v","itemUuid":"i"})"},
          {R"({"itemUuid":"","vaultUuid":"","accountUuid":""})",
           R"({"accountUuid":"","vaultUuid":"","itemUuid":""})"},
          {R"({"accountUuid":"a","itemUuid":"i"})", "error: missing field `vaultUuid`"},
          {R"({"accountUuid":"a","accountUuid":"b","vaultUuid":"v","itemUuid":"i"})",
           "error: duplicate field `accountUuid`"},
          {R"(["a","v"])",
           "error: invalid length 2, expected struct ItemSpecifier with 3 elements"},
          {R"(["a","v","i","j"])", "error: invalid length 4, expected 3 elements in sequence"},
          {R"({"accountUuid":null,"vaultUuid":"v","itemUuid":"i"})",
           "error: invalid type: null, expected a string"},
      },
      kInPlace(read_item_specifier), write_item_specifier_json);
}

// The second case leaves out both clientVersion and model, and the error names clientVersion, the
// earlier of the two in order. The array form fills all eight members by position, so a member
// inserted in the middle would change what every later element means.
TEST(IdentityRecords, DeviceInfo) {
  check_cases(
      {
          {R"(["u","cn","cv","m","n","on","ov","ua"])",
           R"({"uuid":"u","clientName":"cn","clientVersion":"cv","model":"m","name":"n",)"
           R"("osName":"on","osVersion":"ov","userAgent":"ua"})"},
          {R"({"uuid":"u","clientName":"cn","name":"n","osName":"on","osVersion":"ov","userAgent":"ua"})",
           "error: missing field `clientVersion`"},
          {R"(["u","cn","cv","m","n","on","ov"])",
           "error: invalid length 7, expected struct K7DeviceInfo with 8 elements"},
      },
      kInPlace(read_device_info), write_device_info);
}

// The url variant takes its content as an object and refuses the array ["o","/p"], unlike the item
// and vault specifiers, which accept both forms. The appId variant holds a plain string.
TEST(IdentityRecords, FrameOrigin) {
  // The one written form that four spellings must reach: tag first, content first, array with the
  // name, and array with the index 0.
  constexpr const char* kApp = R"({"type":"appId","content":"com.x"})";
  // Tag indexes run from 0 to 1 here, so 2 is the first one refused. In the pathName case the
  // content precedes the type with an unknown member in between, and both must be passed over
  // correctly before the tag is known.
  check_cases(
      {
          {R"({"type":"appId","content":"com.x"})", kApp},
          {R"({"content":"com.x","type":"appId"})", kApp},
          {R"(["appId","com.x"])", kApp},
          {R"([0,"com.x"])", kApp},
          {R"({"content":{"origin":"o","pathName":"/p"},"other":[[1,2]],"type":"url"})",
           R"({"type":"url","content":{"origin":"o","pathName":"/p"}})"},
          {R"({"type":"url","content":{"origin":"o"}})", "error: missing field `pathName`"},
          {R"({"type":"url","content":["o","/p"]})",
           "error: invalid type: sequence, expected struct variant FrameOrigin::Url"},
          {R"({"type":"URL","content":{"origin":"o","pathName":"/p"}})",
           "error: unknown variant `URL`, expected `appId` or `url`"},
          {R"({"type":"appId","type":"url","content":"x"})", "error: duplicate field `type`"},
          {R"({"content":"a","content":"b","type":"appId"})", "error: duplicate field `content`"},
          {R"({"content":"a"})", "error: missing field `type`"},
          {R"({})", "error: missing field `type`"},
          {R"({"type":"appId"})", "error: missing field `content`"},
          {R"([2,"x"])", "error: invalid value: integer `2`, expected variant index 0 <= i < 2"},
          {R"(["appId"])", "error: invalid length 1, expected adjacently tagged enum FrameOrigin"},
      },
      kInPlace(read_frame_origin), write_frame_origin);
}

// A bare name can be given as a string or as a map with that name as its single key. In place, the
// value under the key must be null; consuming also lets an empty map through, but not a number.
TEST(IdentityRecords, BareNamesInPlaceAndConsuming) {
  struct NameCase {
    const char* in;
    ReadForm form;
    const char* out;  // the name read, or the whole error
  };
  // Empty maps and maps with two names fail with the same message, since both break the single-key
  // rule before any name is looked at.
  constexpr NameCase kCases[] = {
      {R"("Unlocked")", ReadForm::kInPlace, "Unlocked"},
      {R"({"Unlocked":null})", ReadForm::kInPlace, "Unlocked"},
      {R"({"Unlocked":{}})", ReadForm::kConsuming, "Unlocked"},
      {R"({"Unlocked":{}})", ReadForm::kInPlace, "invalid type: map, expected unit"},
      {R"({"Unlocked":1})", ReadForm::kConsuming, "invalid type: integer `1`, expected unit"},
      {R"("unlocked")", ReadForm::kInPlace,
       "unknown variant `unlocked`, expected `Locked` or `Unlocked`"},
      {R"(1)", ReadForm::kInPlace, "invalid type: integer `1`, expected string or map"},
      {R"({})", ReadForm::kInPlace, "invalid value: map, expected map with a single key"},
      {R"({"Locked":null,"Unlocked":null})", ReadForm::kInPlace,
       "invalid value: map, expected map with a single key"},
  };
  // These cases call the reader directly, so the expected errors here carry no "error: " prefix.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    json::Reader r(c.in);
    auto v = r.read_document();
    // The text has to be valid JSON, so that any failure seen below comes from the name reader and
    // not from the parser.
    ASSERT_TRUE(v.has_value());
    auto got = read_lock_state(*v, c.form);
    // One string holds either outcome, the name or the message, so a case that succeeds where an
    // error was expected shows the name it read.
    std::string text = got ? std::string(name_of(*got)) : std::string(got.error().message());
    EXPECT_EQ(text, c.out);
  }
  json::Reader r(R"(6)");
  auto v = r.read_document();
  EXPECT_FALSE(read_browser_support_response(*v).has_value());  // a bare number is no name
}

// Only qvid and type are required, and qvid is reported first when both are missing. An optional
// member given as null counts as absent, but it still counts as given when looking for duplicates:
// isChecked null followed by isChecked true is an error.
TEST(PageRecords, Field) {
  // Whole numbers have two limits with separate messages. The value 9007199254740991, which is
  // 2^53 - 1, is the largest accepted, and one more fails the conversion; 9223372036854775808,
  // which is 2^63, does not fit an i64 at all and fails earlier. Data attributes differ from
  // ordinary members: a repeated key is no error and the last value stands, null is refused, and
  // an empty map is not written. In the array form the 31st element, the attributes, may be left
  // off, but the 30th may not.
  check_cases(
      {
          {R"({"qvid":7,"type":"text"})", R"({"qvid":7,"type":"text"})"},
          {R"({"type":"select-one","textContent":{"deep":[[[]]]},"qvid":0,"title":null})",
           R"({"qvid":0,"type":"select-one"})"},
          {R"({})", "error: missing field `qvid`"},
          {R"({"qvid":1})", "error: missing field `type`"},
          {R"({"qvid":null,"type":"text"})", "error: invalid type: null, expected u32"},
          {R"({"qvid":4294967296,"type":"text"})",
           "error: invalid value: integer `4294967296`, expected u32"},
          {R"({"qvid":4294967295,"type":"text"})", R"({"qvid":4294967295,"type":"text"})"},
          {R"({"qvid":1,"type":"text","isChecked":null,"isChecked":true})",
           "error: duplicate field `isChecked`"},
          {R"({"qvid":1,"type":"text","isChecked":"true"})",
           R"(error: invalid type: string "true", expected a boolean)"},
          {R"({"qvid":1,"type":"text","dataAttributes":null})",
           "error: invalid type: null, expected a map"},
          {R"({"qvid":1,"type":"text","dataAttributes":{}})", R"({"qvid":1,"type":"text"})"},
          {R"({"qvid":1,"type":"text","dataAttributes":{"a":"1","a":"2"}})",
           R"({"qvid":1,"type":"text","dataAttributes":{"a":"2"}})"},
          // Repeats among a field's few pairs, which are put in order where
          // they are; the most there are room for, and one more.
          {R"({"qvid":1,"type":"text","dataAttributes":{"b":"1","a":"x","b":"2","":"e","a":"y","b":"3"}})",
           R"({"qvid":1,"type":"text","dataAttributes":{"":"e","a":"y","b":"3"}})"},
          {R"({"qvid":1,"type":"text","dataAttributes":{"h":"8","g":"7","f":"6","e":"5","d":"4","c":"3","b":"2","a":"1"}})",
           R"({"qvid":1,"type":"text","dataAttributes":{"a":"1","b":"2","c":"3","d":"4","e":"5","f":"6","g":"7","h":"8"}})"},
          {R"({"qvid":1,"type":"text","dataAttributes":{"h":"8","g":"7","f":"6","e":"5","d":"4","c":"3","b":"2","a":"1","h":"9"}})",
           R"({"qvid":1,"type":"text","dataAttributes":{"a":"1","b":"2","c":"3","d":"4","e":"5","f":"6","g":"7","h":"9"}})"},
          // Their order is the bytes' (unsigned, a prefix first), for keys
          // that share a prefix, one above ASCII and long ones.
          {R"({"qvid":1,"type":"text","dataAttributes":{"data-é":"5","data-b":"3","data-ab":"2","data-a":"1",)"
           R"("data-a-key-longer-than-thirty-two-bytes-b":"7","data-a-key-longer-than-thirty-two-bytes-a":"6"}})",
           R"({"qvid":1,"type":"text","dataAttributes":{"data-a":"1","data-a-key-longer-than-thirty-two-bytes-a":"6",)"
           R"("data-a-key-longer-than-thirty-two-bytes-b":"7","data-ab":"2","data-b":"3","data-é":"5"}})"},
          {R"({"qvid":1,"type":"text","maxLength":9007199254740991})",
           R"({"maxLength":9007199254740991,"qvid":1,"type":"text"})"},
          {R"({"qvid":1,"type":"text","maxLength":9007199254740992})",
           "error: Integer type conversion fail"},
          {R"({"qvid":1,"type":"text","maxLength":-1})",
           "error: invalid value: integer `-1`, expected u64"},
          {R"({"qvid":1,"type":"text","tabIndex":-9007199254740991})",
           R"({"qvid":1,"tabIndex":-9007199254740991,"type":"text"})"},
          {R"({"qvid":1,"type":"text","tabIndex":-9007199254740992})",
           "error: Integer type conversion fail"},
          {R"({"qvid":1,"type":"text","tabIndex":9223372036854775808})",
           "error: invalid value: integer `9223372036854775808`, expected i64"},
          {R"({"qvid":1,"type":"text","tabIndex":1.0})",
           "error: invalid type: floating point `1.0`, expected i64"},
          {R"({"qvid":1,"type":"Text"})",
           "error: unknown variant `Text`, expected one of `unknown`, `button`, `checkbox`, "
           "`color`, `date`, `datetime-local`, `email`, `file`, `hidden`, `image`, `month`, "
           "`number`, `password`, `radio`, `range`, `reset`, `search`, `submit`, `tel`, "
           "`text`, `time`, `url`, `week`, `select-one`, `select-multiple`, `textarea`"},
          {R"({"qvid":1,"type":{"text":{}}})", "error: invalid type: map, expected unit"},
          {R"({"qvid":1,"type":"text","autofilledBy":"browser"})",
           R"({"autofilledBy":"browser","qvid":1,"type":"text"})"},
          {R"({"qvid":1,"type":"text","autofilledBy":"extension"})",
           "error: unknown variant `extension`, expected `us` or `browser`"},
          {R"({"value":"a\"b\\c\t\u001f\/é","qvid":2,"type":"password","selectOptions":[],)"
           R"("label":"","formQvid":3,"isHidden":false})",
           R"({"formQvid":3,"isHidden":false,"label":"","qvid":2,"selectOptions":[],)"
           R"("type":"password","value":"a\"b\\c\t\u001f/é"})"},
          {R"([null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,)"
           R"(null,null,null,null,null,null,null,5,null,null,null,null,"text",null,null])",
           R"({"qvid":5,"type":"text"})"},
          {R"([null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,)"
           R"(null,null,null,null,null,null,null,5,null,null,null,null,"text",null,null,null])",
           "error: invalid type: null, expected a map"},
          {R"([null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,)"
           R"(null,null,null,null,null,null,null,5,null,null,null,null,"text",null])",
           "error: invalid length 29, expected struct Field with 31 elements"},
          {R"([null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,)"
           R"(null,null,null,null,null,null,null,5,null,null,null,null,"text",null,null,{},null])",
           "error: invalid length 32, expected 31 elements in sequence"},
          {R"("text")", R"(error: invalid type: string "text", expected struct Field)"},
      },
      kInPlace(read_field), write_field);
}

// Every member of a field and a form, given out of order: written back in
// declaration order; the same given null, or not at all, is left out.
TEST(PageRecords, EveryPackedMemberRoundTrips) {
  // Already in written form, so the same text is both input and expected output. Neighbouring
  // flags alternate between true and false, so two swapped flags would show. The placeholder holds
  // a zero character and htmlClass is empty: the first must not cut the string short, and the
  // second must not be taken for absent.
  constexpr const char* kEveryField =
      R"({"autocompleteType":"a","formQvid":4294967295,"htmlClass":"","htmlId":"i",)"
      R"("htmlName":"n","isActive":true,"isAriaDisabled":false,"isAriaHasPopup":true,)"
      R"("isAriaHidden":false,"isChecked":true,"isDisabled":false,"isHidden":true,)"
      R"("isReadOnly":false,"isUserEdited":true,"autofilledBy":"browser","label":"l",)"
      R"("labelAria":"la","labelData":"ld","labelBefore":"lb","labelAfter":"a long label after )"
      R"(the field, longer than a short string",)"
      R"("maxLength":9007199254740991,"minLength":0,"qvid":9,"placeholder":"p\u0000q",)"
      R"("selectOptions":["","é","o"],"tabIndex":-9007199254740991,"title":"t",)"
      R"("type":"textarea","value":"v","passwordRules":"r","dataAttributes":{"k":"v"}})";
  // In the all-null case dataAttributes is an empty map, because null is refused there. What
  // remains is qvid 0 and type unknown: both are written although they look like defaults, since a
  // field cannot be read without them.
  check_cases(
      {
          {kEveryField, kEveryField},
          {R"({"dataAttributes":{"k":"v"},"passwordRules":"r","value":"v","type":"textarea",)"
           R"("title":"t","tabIndex":-9007199254740991,"selectOptions":["","é","o"],)"
           R"("placeholder":"p\u0000q","qvid":9,"minLength":0,"maxLength":9007199254740991,)"
           R"("labelAfter":"a long label after the field, longer than a short string",)"
           R"("labelBefore":"lb","labelData":"ld","labelAria":"la","label":"l",)"
           R"("autofilledBy":"browser","isUserEdited":true,"isReadOnly":false,"isHidden":true,)"
           R"("isDisabled":false,"isChecked":true,"isAriaHidden":false,"isAriaHasPopup":true,)"
           R"("isAriaDisabled":false,"isActive":true,"htmlName":"n","htmlId":"i","htmlClass":"",)"
           R"("formQvid":4294967295,"autocompleteType":"a"})",
           kEveryField},
          {R"({"autocompleteType":null,"formQvid":null,"htmlClass":null,"htmlId":null,)"
           R"("htmlName":null,"isActive":null,"isAriaDisabled":null,"isAriaHasPopup":null,)"
           R"("isAriaHidden":null,"isChecked":null,"isDisabled":null,"isHidden":null,)"
           R"("isReadOnly":null,"isUserEdited":null,"autofilledBy":null,"label":null,)"
           R"("labelAria":null,"labelData":null,"labelBefore":null,"labelAfter":null,)"
           R"("maxLength":null,"minLength":null,"qvid":0,"placeholder":null,)"
           R"("selectOptions":null,"tabIndex":null,"title":null,"type":"unknown","value":null,)"
           R"("passwordRules":null,"dataAttributes":{}})",
           R"({"qvid":0,"type":"unknown"})"},
          {R"({"qvid":1,"type":"text","tabIndex":9007199254740991,"autofilledBy":"us"})",
           R"({"autofilledBy":"us","qvid":1,"tabIndex":9007199254740991,"type":"text"})"},
          // Data attributes are written in key order.
          {R"({"qvid":1,"type":"text","dataAttributes":{"b":"2","":"0","a":"1","ab":""}})",
           R"({"qvid":1,"type":"text","dataAttributes":{"":"0","a":"1","ab":"","b":"2"}})"},
      },
      kInPlace(read_field), write_field);
  // Holds the largest u32 as qvid, an empty htmlId that must survive as a present member, and one
  // text too long to be stored as a short string.
  constexpr const char* kEveryForm =
      R"({"headerText":"h","htmlAction":"/a","htmlId":"","htmlMethod":"post","htmlName":"n",)"
      R"("qvid":4294967295,"textContent":"a text content longer than a short string"})";
  // The last case shows that a qvid of 0 is written even when everything else is null and left
  // out.
  check_cases(
      {
          {kEveryForm, kEveryForm},
          {R"({"textContent":"a text content longer than a short string","qvid":4294967295,)"
           R"("htmlName":"n","htmlMethod":"post","htmlId":"","htmlAction":"/a","headerText":"h"})",
           kEveryForm},
          {R"({"headerText":null,"htmlAction":null,"htmlId":null,"htmlMethod":null,)"
           R"("htmlName":null,"qvid":0,"textContent":null})",
           R"({"qvid":0})"},
      },
      kInPlace(read_form), write_form);
}

// A field's members in any order, read straight from the text (where a key
// out of order is found by its hash): the same field as in declaration
// order, and a member given twice the tree's error wherever it stands.
TEST(PageRecords, MembersInAnyOrderReadFromTextAlike) {
  // One entry for each of the 31 members of a field, in declaration order, and a last one that no
  // field has. Two entries are null, so absent members are shuffled along with the rest. A member
  // added to the record belongs here too, at its declared place.
  const std::vector<std::string> members = {
      R"("autocompleteType":"a")",
      R"("formQvid":4294967295)",
      R"("htmlClass":"")",
      R"("htmlId":"i")",
      R"("htmlName":"n")",
      R"("isActive":true)",
      R"("isAriaDisabled":false)",
      R"("isAriaHasPopup":true)",
      R"("isAriaHidden":null)",
      R"("isChecked":true)",
      R"("isDisabled":false)",
      R"("isHidden":true)",
      R"("isReadOnly":false)",
      R"("isUserEdited":true)",
      R"("autofilledBy":"browser")",
      R"("label":"l")",
      R"("labelAria":null)",
      R"("labelData":"ld")",
      R"("labelBefore":"lb")",
      R"("labelAfter":"a long label after the field, longer than a short string")",
      R"("maxLength":9007199254740991)",
      R"("minLength":0)",
      R"("qvid":9)",
      R"("placeholder":"p\u0000q")",
      R"("selectOptions":["","o"])",
      R"("tabIndex":-5)",
      R"("title":"t")",
      R"("type":"textarea")",
      R"("value":"v")",
      R"("passwordRules":"r")",
      R"("dataAttributes":{"k":"v"})",
      R"("unknownMember":"x")"};
  // Joins the members into an object. The string starts as a single brace, so a length above 1
  // means that a member is already there and a comma is due.
  auto text_of = [](const std::vector<std::string>& in) {
    std::string s = "{";
    for (const std::string& m : in) s += (s.size() > 1 ? "," : "") + m;
    return s + "}";
  };
  // Fields are compared by their written text, so a mismatch prints as readable JSON.
  auto written = [](const Field& f) {
    std::string out;
    json::Writer w(out);
    write_field(w, f);
    return out;
  };
  // The baseline is read in declaration order. If it were wrong in itself, the rounds below would
  // still agree with it; the round-trip test above is what checks the members' values.
  const auto own = json::from_json<Field>(text_of(members));
  ASSERT_TRUE(own.has_value()) << own.error().to_string();
  const std::string expected = written(*own);
  // The seed is fixed, so runs with one standard library repeat the same orders. Another library
  // may shuffle differently, and the checks hold for any order.
  std::mt19937 rng(7);
  std::vector<std::string> order = members;
  for (int round = 0; round < 16; ++round) {
    // The first round reverses the whole list, which puts the unknown member first. Each later
    // round shuffles the order left by the one before.
    if (round == 0) {
      std::reverse(order.begin(), order.end());
    } else {
      std::shuffle(order.begin(), order.end(), rng);
    }
    const std::string text = text_of(order);
    SCOPED_TRACE(text);
    const auto read = json::from_json<Field>(text);
    ASSERT_TRUE(read.has_value()) << read.error().to_string();
    EXPECT_EQ(written(*read), expected);
    // The member at `round` given again at the end.
    std::vector<std::string> twice = order;
    // The repeated member moves along with the round, and since every round also has a new order,
    // different members get repeated. With 16 rounds and 32 members the remainder never wraps; it
    // keeps the index in range if the rounds are raised.
    twice.push_back(order[static_cast<size_t>(round) % order.size()]);
    const std::string repeated = text_of(twice);
    const auto from_text = json::from_json<Field>(repeated);
    json::Reader reader(repeated);
    auto tree = reader.read_document();
    ASSERT_TRUE(tree.has_value());
    const auto from_tree = read_field(*tree);
    // Success is not ruled out, because the repeated member may be the unknown one. What is
    // required is that reading from text and reading from the tree agree, and that their messages
    // match when they fail.
    ASSERT_EQ(from_text.has_value(), from_tree.has_value());
    if (!from_text) {
      EXPECT_EQ(from_text.error().message(), from_tree.error().message());
    }
  }
}

// Every failure of member `key` read as `Reference` would read it, from the
// text and from the tree, at the same place.
template <class Reference>
void expect_fails_as(std::string_view key, std::initializer_list<std::string_view> members) {
  // Ends right after the colon, so the member's text starts at the column that follows head.size()
  // characters.
  const std::string head = R"({"qvid":7,"type":"text",")" + std::string(key) + R"(":)";
  for (std::string_view member : members) {
    SCOPED_TRACE(member);
    const std::string field = head + std::string(member) + "}";
    // The same text is read twice, once on its own as the reference type and once inside a field,
    // and both must fail.
    auto as_reference = json::from_json<Reference>(member);
    auto as_field = json::from_json<Field>(field);
    ASSERT_FALSE(as_reference.has_value());
    ASSERT_FALSE(as_field.has_value());
    EXPECT_EQ(as_field.error().message(), as_reference.error().message());
    EXPECT_EQ(as_field.error().line(), 1u);
    // Columns from the lone member are shifted by the length of the head. For selectOptions the
    // head is 40 characters, so an error at column 5 of the member must be reported at column 45
    // of the field. The line stays 1 as long as no member text contains a line break.
    EXPECT_EQ(as_field.error().column(), as_reference.error().column() + head.size());
    json::Reader reference_reader(member);
    auto reference_tree = reference_reader.read_document();
    if (!reference_tree) continue;  // not JSON: the text cases above cover it
    json::Reader field_reader(field);
    // The member parsed on its own, so the field around it must parse as well; a failure here
    // would point to the head and not to the member.
    auto field_tree = field_reader.read_document();
    ASSERT_TRUE(field_tree.has_value());
    // Both modes must give the message that the reference type gives for the member's own tree.
    for (auto form : {ReadForm::kInPlace, ReadForm::kConsuming}) {
      auto from_tree = read_field(*field_tree, form);
      ASSERT_FALSE(from_tree.has_value());
      EXPECT_EQ(from_tree.error().message(),
                json::from_value<Reference>(*reference_tree).error().message());
    }
  }
}

// Select options and data attributes are read into one buffer each; they
// fail as a list of strings and a map of strings do.
TEST(PageRecords, BufferedMembersFailAsTheirCollections) {
  expect_fails_as<std::vector<std::string>>(
      "selectOptions", {R"(["a",1])", R"(["a",])", R"(["a" "b"])", R"({})", R"("x")", R"([null])",
                        R"(["\ud800"])", R"(["a",["b"]])", R"(["\u00e9", true])"});
  // The reference is a hash map, whose order differs from the sorted one of the attributes; that
  // does not matter here, since just the failures are compared.
  expect_fails_as<qv::random::KeyedMap<std::string>>(
      "dataAttributes",
      {R"({"a":1})", R"({"a":"1",})", R"({"a" "1"})", R"([])", R"("x")", R"({"a":null})",
       R"({"a":"\ud800"})", R"({"a":{"b":"c"}})", R"({1:"a"})", R"({"a":"1","b":true})"});
}

// Built in code, a map keeps each key once, its last value standing, in key
// order whatever order the keys came in.
TEST(PageRecords, TextMapKeepsEachKeyOnceInKeyOrder) {
  // The key "a" is inserted twice and must end with "1". The second map gets the same pairs in
  // another order.
  TextMap a;
  a.insert_or_assign("b", "2");
  a.insert_or_assign("", "0");
  a.insert_or_assign("a", "x");
  a.insert_or_assign("a", "1");
  TextMap b;
  b.insert_or_assign("a", "1");
  b.insert_or_assign("b", "2");
  b.insert_or_assign("", "0");
  using Members = std::vector<std::pair<std::string_view, std::string_view>>;
  // The empty key sorts first, ahead of "a".
  EXPECT_EQ(a.members(), (Members{{"", "0"}, {"a", "1"}, {"b", "2"}}));
  // Equality does not depend on the order of insertion, nor on a value having been replaced on the
  // way.
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.find("a"), std::optional<std::string_view>("1"));
  EXPECT_EQ(a.find("c"), std::nullopt);
  // Replacing a value of the same length must still make the maps differ, and must leave the first
  // map alone. Its size is 3 after four insertions, because one of them replaced a value.
  b.insert_or_assign("b", "3");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.size(), 3u);
}

// Built in code: each member alone and all together come back as given, and
// records with different members differ. A record without its rare members
// is its common ones and one pointer.
TEST(PageRecords, PackedMembersAreKeptAsGiven) {
  // These bounds are checked when the test is compiled. Optional members have to stay behind the
  // record's pointer, since another value of any size stored beside it could break the limit.
  static_assert(sizeof(Field) <= 16);
  static_assert(sizeof(Form) <= 16);
  using D = FieldDetails;
  const std::string long_text(300, 'x');
  // Each function sets one member, and no two may give equal details, because every record is
  // compared below with all the earlier ones. Several set a value that could pass for absent: 0,
  // false, an empty string or an empty list. Those must stay distinct from a member that was not
  // set. Others sit at the ends of a range, such as -9007199254740991 and 9007199254740991 for
  // tab_index.
  const std::vector<void (*)(D&)> kOne = {
      [](D& d) { d.autocomplete_type = "a"; },
      [](D& d) { d.form_qvid = 0; },
      [](D& d) { d.form_qvid = 4294967295u; },
      [](D& d) { d.html_class = ""; },
      [](D& d) { d.html_id = std::string(1000, 'i'); },
      [](D& d) { d.html_name = std::string("a\0b", 3); },
      [](D& d) { d.is_active = false; },
      [](D& d) { d.is_aria_disabled = true; },
      [](D& d) { d.is_aria_has_popup = false; },
      [](D& d) { d.is_aria_hidden = true; },
      [](D& d) { d.is_checked = false; },
      [](D& d) { d.is_disabled = true; },
      [](D& d) { d.is_hidden = false; },
      [](D& d) { d.is_read_only = true; },
      [](D& d) { d.is_user_edited = false; },
      [](D& d) { d.autofilled_by = AutofilledBy::kUs; },
      [](D& d) { d.autofilled_by = AutofilledBy::kBrowser; },
      [](D& d) { d.label = "l"; },
      // A length that takes two bytes of its varint.
      [](D& d) { d.label = std::string(5000, 'l'); },
      [](D& d) { d.label_aria = "la"; },
      [](D& d) { d.label_data = "ld"; },
      [](D& d) { d.label_before = "lb"; },
      [](D& d) { d.label_after = "la"; },
      [](D& d) { d.max_length = 9007199254740991u; },
      [](D& d) { d.min_length = 0; },
      [](D& d) { d.placeholder = "p"; },
      [](D& d) { d.select_options.emplace(); },
      [](D& d) {
        // An empty option in front and a long one at the end check that the list keeps each
        // element's own length.
        d.select_options = TextList{"", "b", std::string(200, 'c')};
      },
      [](D& d) { d.tab_index = -9007199254740991; },
      [](D& d) { d.tab_index = -1; },
      [](D& d) { d.tab_index = 9007199254740991; },
      [](D& d) { d.title = "t"; },
      [](D& d) { d.value = "v"; },
      [](D& d) { d.password_rules = "r"; },
      [](D& d) { d.data_attributes.insert_or_assign("k", "v"); },
  };
  D all;
  std::vector<Field> each;
  for (size_t i = 0; i < kOne.size(); ++i) {
    SCOPED_TRACE(i);
    D d;
    // The same function fills a fresh record and the running total. Where several functions set
    // one member, the last one wins in the total, so tab_index ends at 9007199254740991.
    kOne[i](d);
    kOne[i](all);
    const Field f(7, FieldType::kEmail, d);
    EXPECT_EQ(f.details(), d);
    EXPECT_EQ(f.qvid, 7u);
    EXPECT_EQ(f.type, FieldType::kEmail);
    // A record with one member set must differ from one with none, even when the value is 0, false
    // or empty.
    EXPECT_NE(f, Field(7, FieldType::kEmail));
    for (const Field& earlier : each) EXPECT_NE(f, earlier);
    each.push_back(f);
  }
  // The key "a" sorts before the "k" already there, so the new pair, with 300 bytes of text, has
  // to go in front of the old one.
  all.data_attributes.insert_or_assign("a", long_text);
  Field f(1, FieldType::kText, all);
  EXPECT_EQ(f.details(), all);
  const Field copy = f;
  EXPECT_EQ(copy, f);
  EXPECT_EQ(copy.details(), all);
  // From here on the moved-from record is not read; the copy made before stands in for comparison.
  Field moved = std::move(f);
  EXPECT_EQ(moved, copy);
  // Setting empty details must drop everything packed before, leaving a record equal to one built
  // without details.
  moved.set_details({});
  EXPECT_EQ(moved, Field(1, FieldType::kText));
  EXPECT_EQ(moved.details(), D{});

  FormDetails form;
  form.html_action = "/a";
  form.text_content = long_text;
  const Form a(3, form);
  EXPECT_EQ(a.details(), form);
  EXPECT_NE(a, Form(3));
  // The record built earlier keeps its own details, so changing the struct now makes the two
  // differ. The only change is from no id to an empty one.
  form.html_id = "";
  EXPECT_NE(a, Form(3, form));
  EXPECT_EQ(Form(3, form).details(), form);

  // Besides the two vectors there is room for one pointer, so the direction, origin, title and
  // uuid cannot be stored in the frame itself.
  static_assert(sizeof(Frame) <= 2 * sizeof(std::vector<Field>) + sizeof(void*));
  // The entries must all differ, as the loop below compares each with each. Two url origins have
  // one empty half, on opposite sides, so the boundary between origin and path has to be kept
  // along with the bytes. An empty title must likewise differ from no title.
  const FrameDetails kFrames[] = {
      {},
      {.uuid = "u"},
      {.direction = "rtl", .origin = FrameOriginAppId{"com.x"}, .title = "", .uuid = long_text},
      {.origin = FrameOriginUrl{"https://o", ""}, .title = "t", .uuid = "u"},
      {.origin = FrameOriginUrl{"", "/p"}, .uuid = "u"},
  };
  EXPECT_EQ(Frame(FrameDetails{}), Frame());
  for (const FrameDetails& d : kFrames) {
    const Frame fr(d, {Field(1, FieldType::kText)}, {a});
    EXPECT_EQ(fr.details(), d);
    EXPECT_EQ(fr.fields.size(), 1u);
    EXPECT_EQ(fr.forms[0], a);
    // With fields and forms the same throughout, two frames are equal exactly when they were built
    // from the same entry, which the addresses tell.
    for (const FrameDetails& other : kFrames)
      EXPECT_EQ(fr == Frame(other, {Field(1, FieldType::kText)}, {a}), &other == &d);
  }
}

// Records made together (read from one text, or made while a Shared lives)
// share blocks for their bytes: whatever blocks they span, the largest one
// or one of its own, each is what it would be alone, and copies keep the
// bytes after the records they were made from and the Shared are gone.
TEST(PageRecords, RecordsMadeTogetherOutliveTheirBlocks) {
  struct Case {
    const char* what;
    int fields;
    std::size_t label;  // each field's label, that long
    int big_at;         // the field whose label is `big` long instead, or -1
    std::size_t big;
  };
  // A big_at of -1 matches no index, so those cases use one label length throughout. Otherwise the
  // index must be below the number of fields, or the large label would not be made.
  const Case kCases[] = {
      {"one small field", 1, 1, -1, 0},
      {"fields that fill the first block and more", 40, 60, -1, 0},
      {"fields over blocks that grow to the largest", 600, 300, -1, 0},
      {"a field too large to share, among small ones", 30, 40, 10, 9000},
      {"a field that fills most of the largest block", 3, 10, 1, 8000},
      {"a field as large as the largest block", 2, 5, 0, 70000},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<FieldDetails> details;
    std::vector<Field> alone;
    std::string frame = R"({"fields":[)";
    for (int i = 0; i < c.fields; ++i) {
      FieldDetails d;
      // Letters repeat after 26 fields, so field 0 and field 26 both get a label of 'a'; their
      // tab_index and qvid still tell them apart.
      d.label = std::string(i == c.big_at ? c.big : c.label, static_cast<char>('a' + i % 26));
      d.tab_index = i;
      details.push_back(d);
      // Built with no Shared alive, these are the records that the shared ones must equal.
      alone.emplace_back(static_cast<std::uint32_t>(i), FieldType::kText, d);
      // The same fields as JSON text. Labels hold plain letters, so they go in without escaping.
      frame += (i ? "," : "") + std::string(R"({"qvid":)") + std::to_string(i) +
               R"(,"type":"text","label":")" + *d.label + R"(","tabIndex":)" + std::to_string(i) +
               "}";
    }
    frame += R"(],"forms":[{"qvid":1,"htmlId":"f"}],"uuid":"u"})";

    // Declared outside the next scope, so these copies are still there when the records, the tree
    // and the frame they came from have been destroyed.
    std::vector<Field> made, read, assigned(details.size());
    {
      std::vector<Field> in_code;
      {
        // Its scope ends before the records are first copied, so the copies below are taken from
        // records whose Shared is already gone.
        PackedBytes::Shared shared;
        for (int i = 0; i < c.fields; ++i)
          in_code.emplace_back(static_cast<std::uint32_t>(i), FieldType::kText, details[i]);
      }
      auto tree = json::Reader(frame).read_document();
      ASSERT_TRUE(tree.has_value());
      // Reading a whole frame is the other way to make records together, with no Shared named
      // here.
      auto fr = read_frame(*tree, ReadForm::kInPlace);
      ASSERT_TRUE(fr.has_value()) << fr.error().message();
      made = in_code;
      read = fr->fields;
      for (std::size_t i = 0; i < assigned.size(); ++i) {
        // Three assignments in a row: onto an empty record, onto itself, and over a record that
        // already holds bytes from another group. Self-assignment must not release the bytes it is
        // about to keep. The last one takes the fields in reverse, so with three fields
        // assigned[0] ends up as field 2.
        assigned[i] = in_code[i];
        assigned[i] = assigned[i];  // itself: still shares what it had
        assigned[i] = fr->fields[assigned.size() - 1 - i];
      }
      EXPECT_EQ(fr->forms[0].details().html_id, "f");
      EXPECT_EQ(fr->details().uuid, "u");
    }
    // Runs after the scope above has closed, so each value read here rests on bytes that the
    // copies themselves keep alive.
    for (int i = 0; i < c.fields; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(made[i], alone[i]);
      EXPECT_EQ(made[i].details(), details[i]);
      EXPECT_EQ(read[i], alone[i]);
      // Reads the label through the view, without unpacking the whole record into details.
      EXPECT_EQ(read[i].view().label, details[i].label);
      // Undoes the reversal made during assignment.
      EXPECT_EQ(assigned[c.fields - 1 - i], alone[i]);
    }
  }
}

// A Shared made while another lives takes over until it goes; the records
// made after it, under the first again, are as they would be alone.
TEST(PageRecords, SharedInsideShared) {
  // All three records get the same details, so only the scope they are made under differs.
  FieldDetails d;
  d.html_id = "h";
  std::vector<Field> kept;
  {
    PackedBytes::Shared outer;
    kept.emplace_back(1, FieldType::kText, d);
    {
      // Ends before the third record is made, which must then go back to the outer one and not to
      // a scope that is gone.
      PackedBytes::Shared inner;
      kept.emplace_back(2, FieldType::kText, d);
    }
    kept.emplace_back(3, FieldType::kText, d);
  }
  // Both scopes have ended by now, and each record is compared with one built alone from the same
  // qvid and details.
  for (const Field& f : kept) {
    SCOPED_TRACE(f.qvid);
    EXPECT_EQ(f, Field(f.qvid, FieldType::kText, d));
    EXPECT_EQ(f.view().html_id, "h");
  }
}

// Forms and frames leave null optional members out, as fields do, while a vault specifier has just
// its two required ids.
TEST(PageRecords, FormFrameAndVault) {
  // In the array form qvid is the sixth element and textContent the seventh. The seventh may be
  // null but not left off, so six elements fail even with a qvid present.
  check_cases(
      {
          {R"({"qvid":3})", R"({"qvid":3})"},
          {R"({})", "error: missing field `qvid`"},
          {R"({"qvid":-1})", "error: invalid value: integer `-1`, expected u32"},
          {R"({"htmlAction":null,"htmlAction":"x","qvid":1})",
           "error: duplicate field `htmlAction`"},
          {R"([null,"a",null,null,null,9,"t"])",
           R"({"htmlAction":"a","qvid":9,"textContent":"t"})"},
          {R"([null,"a",null,null,null,9])",
           "error: invalid length 6, expected struct Form with 7 elements"},
      },
      kInPlace(read_form), write_form);
  // The lists must be given even when empty, since null is no sequence. An origin given as an
  // array inside the frame comes back in its object form, and an error inside a field, such as a
  // missing type, is passed on as it stands.
  check_cases(
      {
          {R"({"uuid":"f","forms":[],"fields":[]})", R"({"fields":[],"forms":[],"uuid":"f"})"},
          {R"({})", "error: missing field `fields`"},
          {R"({"fields":[]})", "error: missing field `forms`"},
          {R"({"fields":[],"forms":[]})", "error: missing field `uuid`"},
          {R"({"fields":null,"forms":[],"uuid":"f"})",
           "error: invalid type: null, expected a sequence"},
          {R"({"fields":[],"forms":[],"uuid":null})",
           "error: invalid type: null, expected a string"},
          {R"({"fields":[],"forms":[],"uuid":"f","origin":null})",
           R"({"fields":[],"forms":[],"uuid":"f"})"},
          {R"([null,[],[],null,null,"f"])", R"({"fields":[],"forms":[],"uuid":"f"})"},
          {R"([null,[],[],null,null])",
           "error: invalid length 5, expected struct Frame with 6 elements"},
          {R"([null,[],[],null,null,"f",null])",
           "error: invalid length 7, expected 6 elements in sequence"},
          {R"({"direction":"rtl","fields":[{"qvid":1,"type":"text"}],"forms":[{"qvid":2}],)"
           R"("origin":["url",{"origin":"o","pathName":"/"}],"title":"T","uuid":"f"})",
           R"({"direction":"rtl","fields":[{"qvid":1,"type":"text"}],"forms":[{"qvid":2}],)"
           R"("origin":{"type":"url","content":{"origin":"o","pathName":"/"}},"title":"T","uuid":"f"})"},
          {R"({"fields":[{"qvid":1}],"forms":[],"uuid":"f"})", "error: missing field `type`"},
      },
      kInPlace(read_frame), write_frame);
  // Members given as vault then account are written back account first, which is also the order
  // the array form reads them in.
  check_cases(
      {
          {R"({"vaultUuid":"v","accountUuid":"a"})", R"({"accountUuid":"a","vaultUuid":"v"})"},
          {R"(["a","v"])", R"({"accountUuid":"a","vaultUuid":"v"})"},
          {R"({"vaultUuid":"v"})", "error: missing field `accountUuid`"},
          {R"(["a"])", "error: invalid length 1, expected struct VaultSpecifier with 2 elements"},
          {R"(["a","v","x"])", "error: invalid length 3, expected 2 elements in sequence"},
      },
      kInPlace(read_vault_specifier), write_vault_specifier);
}

}  // namespace
}  // namespace qv::nm
