// Reading and writing of the SDK's public records: every case reads a value
// from the buffered tree (in place and consuming) and writes the record
// back, or gives the reader's message.
#include "qv/json/reader.h"
#include "qv/sdk/records.h"

#include <gtest/gtest.h>

#include <span>

namespace qv::sdk {
namespace {

using json::Mode;

struct Case {
  std::string_view input;
  std::string_view expected;  // written back, or the error
};

// The input must be valid JSON, as value() is called on the parse result without a check. Only
// errors of the record reader come back as text.
template <class T>
std::string via_tree(std::string_view input, Mode mode) {
  json::Reader r(input);
  json::Value v = r.read_document().value();
  // The lvalue picks the in-place read and the rvalue the consuming one. The tree is built anew on
  // each call, so a consumed tree is not read again.
  auto t = mode == Mode::kInPlace ? json::from_value<T>(v) : json::from_value<T>(std::move(v));
  return t ? json::to_json(*t) : t.error().to_string();
}

// A row has one expected text for both modes. An input that the modes judge differently, such as a
// name given as {"Otp":{}}, cannot go in a table and needs checks of its own.
template <class T>
void run(std::span<const Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(via_tree<T>(c.input, Mode::kInPlace), c.expected);
    EXPECT_EQ(via_tree<T>(c.input, Mode::kConsume), c.expected);
  }
}

// These pieces carry no braces; head and tail end in a comma, while the dates do not. A row can
// slip its own keys in between, but must end with the dates or another member without a comma.
#define ITEM_HEAD R"("id":"i","title":"T","category":"Login","vaultId":"v",)"
#define ITEM_TAIL R"("notes":"","tags":[],"websites":[],"version":1,"files":[],)"
// The second date is written back with .12 for .120 and with +02:00 kept, so the writer drops
// trailing zeros and does not convert to UTC.
#define ITEM_DATES \
  R"("createdAt":"2024-01-02T03:04:05Z","updatedAt":"2024-01-02T03:04:05.120+02:00")"
// The shared result of three inputs: lists given as [], lists given as null, and the full array
// form. They write the same because Item turns null lists into empty ones, while document stays
// null.
#define ITEM_OUT                                                                         \
  R"({"id":"i","title":"T","category":"Login","vaultId":"v","fields":[],"sections":[],)" \
  R"("notes":"","tags":[],"websites":[],"version":1,"files":[],"document":null,)"        \
  R"("createdAt":"2024-01-02T03:04:05Z","updatedAt":"2024-01-02T03:04:05.12+02:00"})"

// A bad value is reported when it is met: {"title":5} complains about the type and not about the
// absent id. Absent fields are named in the record's order, so {"title":"a"} names id. The
// misspelt vaultid is skipped as an unknown key, which leaves vaultId absent.
TEST(SdkRecords, Item) {
  // Null and absent differ: null lists read as empty, yet leaving out fields is an error. The
  // 11-element array reports length 12, because the optional document in twelfth place is filled
  // in when the input runs out and the creation date after it cannot be. The 12-element row
  // therefore gives the same message. A fifteenth element is counted and refused.
  static constexpr Case kCases[] = {
      {"{" ITEM_HEAD R"("fields":[],"sections":[],)" ITEM_TAIL ITEM_DATES "}", ITEM_OUT},
      {"{" ITEM_HEAD R"("fields":null,"sections":null,"notes":"","tags":null,"websites":null,)"
       R"("version":1,"files":null,"document":null,"x":[{}],)" ITEM_DATES "}",
       ITEM_OUT},
      {"{" ITEM_HEAD R"("sections":[],)" ITEM_TAIL ITEM_DATES "}", "missing field `fields`"},
      {"{" ITEM_HEAD
       R"("fields":[],"sections":[],"notes":null,"tags":[],"websites":[],"version":1,"files":[],)" ITEM_DATES
       "}",
       "invalid type: null, expected a string"},
      {"{" ITEM_HEAD R"("fields":[],"sections":[],)" ITEM_TAIL
       R"("createdAt":"2024-01-02","updatedAt":"x"})",
       "the 'separator' component could not be parsed"},
      {"{" ITEM_HEAD R"("fields":[],"sections":[],)" ITEM_TAIL R"("createdAt":0})",
       "invalid type: integer `0`, expected an RFC3339-formatted `OffsetDateTime`"},
      {R"({"title":5})", "invalid type: integer `5`, expected a string"},
      {R"({"title":"a","title":"a"})", "duplicate field `title`"},
      {R"({"title":"a"})", "missing field `id`"},
      {R"({"id":"i","title":"T","category":"Login","vaultid":"v"})", "missing field `vaultId`"},
      {R"({"id":"i","title":"T","category":"Login","vaultId":"v","fields":[],"sections":[],"notes":"",)"
       R"("tags":[],"websites":[],"version":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"(["i","T","Login"])", "invalid length 3, expected struct Item with 14 elements"},
      {R"(["i","T","Login","v",null,[],"",[],[],1,[]])",
       "invalid length 12, expected struct Item with 14 elements"},
      {R"(["i","T","Login","v",null,[],"",[],[],1,[],null])",
       "invalid length 12, expected struct Item with 14 elements"},
      {R"(["i","T","Login","v",null,[],"",[],[],1,[],null,"2024-01-02T03:04:05Z","2024-01-02T03:04:05.12+02:00"])",
       ITEM_OUT},
      {R"(["i","T","Login","v",null,[],"",[],[],1,[],null,"2024-01-02T03:04:05Z","2024-01-02T03:04:05Z",0])",
       "invalid length 15, expected 14 elements in sequence"},
      {R"("abc")", R"(invalid type: string "abc", expected struct Item)"},
      {"null", "invalid type: null, expected struct Item"},
  };
  run<Item>(kCases);
}

// An unknown name becomes Unsupported, so a category this code does not know leaves the item
// readable. The leniency covers the name alone; a wrong shape still fails.
TEST(SdkRecords, CategoryAndFieldTypeNeverFailOnAName) {
  // Matching is exact, so login in lower case and a name with a leading blank both end as
  // Unsupported. In the object form an unknown key is treated the same way, but there must be
  // exactly one key, and a string as its value is refused.
  static constexpr Case kCategories[] = {
      {R"("Login")", R"("Login")"},
      {R"("login")", R"("Unsupported")"},
      {R"(" Login")", R"("Unsupported")"},
      {R"({"Person":null})", R"("Person")"},
      {R"({"Nope":null})", R"("Unsupported")"},
      {R"({})", "invalid value: map, expected map with a single key"},
      {R"({"Login":null,"Password":null})", "invalid value: map, expected map with a single key"},
      {R"({"Login":"x"})", R"(invalid type: string "x", expected unit)"},
      {"null", "invalid type: null, expected string or map"},
      {R"(["Login"])", "invalid type: sequence, expected string or map"},
  };
  run<ItemCategory>(kCategories);
  // Depends on the enumerators being numbered without gaps from 0 and on kUnsupported being the
  // last; one added after it would not be checked.
  for (int i = 0; i <= static_cast<int>(ItemCategory::kUnsupported); ++i) {
    auto c = static_cast<ItemCategory>(i);
    // A category written under a name that the reader does not know would come back as
    // kUnsupported, and two that share a name would come back as one. Both slips fail here.
    EXPECT_EQ(json::from_json<ItemCategory>(json::to_json(c)).value(), c);
  }
}

TEST(SdkRecords, ItemFieldsAndDetails) {
  // ["a","T"] reports length 3 because the optional section id fills the third place and the field
  // type cannot be filled. In details, content may come before type; an absent content reads as
  // null for SshKey but is an error for Otp. A number picks the kind only in the array form, where
  // 0 is Otp and 2 is Address. The kind is not checked against the field type: a Text field reads
  // with Otp details.
  static constexpr Case kCases[] = {
      {R"({"id":"a","title":"T","fieldType":"Text","value":"v"})",
       R"({"id":"a","title":"T","sectionId":null,"fieldType":"Text","value":"v","details":null})"},
      {R"({"id":"a","title":"T","fieldType":"Foo","value":""})",
       R"({"id":"a","title":"T","sectionId":null,"fieldType":"Unsupported","value":"","details":null})"},
      {R"({"id":"a","title":"T"})", "missing field `fieldType`"},
      {R"({"title":"T"})", "missing field `id`"},
      {R"({"details":null,"details":null})", "duplicate field `details`"},
      {R"(["a","T",null,"Text","v"])",
       R"({"id":"a","title":"T","sectionId":null,"fieldType":"Text","value":"v","details":null})"},
      {R"(["a","T"])", "invalid length 3, expected struct ItemField with 6 elements"},
      {R"(["a","T",null,"Text","v",null,1])", "invalid length 7, expected 6 elements in sequence"},
      {R"("a")", R"(invalid type: string "a", expected struct ItemField)"},
      {R"({"id":"a","title":"T","fieldType":"Totp","value":"v","details":{"content":{"code":"x"},"type":"Otp"}})",
       R"({"id":"a","title":"T","sectionId":null,"fieldType":"Totp","value":"v","details":{"type":"Otp","content":{"code":"x","errorMessage":null}}})"},
      {R"({"id":"a","title":"T","fieldType":"Totp","value":"v","details":{"type":"Otp"}})",
       "missing field `content`"},
      {R"({"id":"a","title":"T","fieldType":"SshKey","value":"v","details":{"type":"SshKey"}})",
       R"({"id":"a","title":"T","sectionId":null,"fieldType":"SshKey","value":"v","details":{"type":"SshKey","content":null}})"},
      {R"({"id":"a","title":"T","fieldType":"Text","value":"v","details":{"type":"Otp","content":null}})",
       "invalid type: null, expected struct OtpFieldDetails"},
      {R"({"id":"a","title":"T","fieldType":"Text","value":"v","details":{"type":"otp","content":{}}})",
       "unknown variant `otp`, expected one of `Otp`, `SshKey`, `Address`"},
      {R"({"id":"a","title":"T","fieldType":"Text","value":"v","details":{"type":0,"content":{}}})",
       "invalid type: integer `0`, expected string or map"},
      {R"({"id":"a","title":"T","fieldType":"Text","value":"v","details":[0,{}]})",
       R"({"id":"a","title":"T","sectionId":null,"fieldType":"Text","value":"v","details":{"type":"Otp","content":{"code":null,"errorMessage":null}}})"},
      {R"({"id":"a","title":"T","fieldType":"Address","value":"","details":[2,["s","c","co","z","st"]]})",
       R"({"id":"a","title":"T","sectionId":null,"fieldType":"Address","value":"","details":{"type":"Address","content":{"street":"s","city":"c","country":"co","zip":"z","state":"st"}}})"},
      {R"({"id":"a","title":"T","fieldType":"Text","value":"v","details":[3,null]})",
       "invalid value: integer `3`, expected variant index 0 <= i < 3"},
      {R"({"id":"a","title":"T","fieldType":"Text","value":"v","details":[{"Otp":null},{}]})",
       "invalid type: map, expected variant identifier"},
      {R"({"id":"a","title":"T","fieldType":"Text","value":"v","details":["Otp"]})",
       "invalid length 1, expected adjacently tagged enum ItemFieldDetails"},
      {R"({"id":"a","title":"T","fieldType":"Text","value":"v","details":["Otp",{},1]})",
       "invalid length 3, expected 2 elements in sequence"},
      {R"({"id":"a","title":"T","fieldType":"Text","value":"v","details":{"type":"SshKey","content":{"publicKey":"p","fingerprint":"f"}}})",
       "missing field `keyType`"},
      {R"({"id":"a","title":"T","fieldType":"Text","value":"v","details":{"type":"Address","content":["s","c"]}})",
       "invalid length 2, expected struct AddressFieldDetails with 5 elements"},
  };
  run<ItemField>(kCases);
  // A name whose payload is {} reads only from a copy (consuming).
  EXPECT_EQ(via_tree<ItemFieldDetails>(R"({"type":{"Otp":{}},"content":{}})", Mode::kConsume),
            R"({"type":"Otp","content":{"code":null,"errorMessage":null}})");
  // Reading in place is stricter: the text that gave a record above gives an error here, so a
  // caller that switches modes changes what is accepted.
  EXPECT_EQ(via_tree<ItemFieldDetails>(R"({"type":{"Otp":{}},"content":{}})", Mode::kInPlace),
            "invalid type: map, expected unit");
  EXPECT_EQ(via_tree<ItemFieldType>(R"({"Totp":{}})", Mode::kConsume), R"("Totp")");
}

TEST(SdkRecords, SectionsFilesWebsites) {
  static constexpr Case kSections[] = {
      {R"(["s1","Details"])", R"({"id":"s1","title":"Details"})"},
      {R"(["s1"])", "invalid length 1, expected struct ItemSection with 2 elements"},
      {R"(["a","b","c"])", "invalid length 3, expected 2 elements in sequence"},
      {R"({"id":"a","id":"b","title":"t"})", "duplicate field `id`"},
      {R"({"id":5,"title":"t"})", "invalid type: integer `5`, expected a string"},
  };
  run<ItemSection>(kSections);
  // Sizes reach up to 4294967295, the 32-bit limit. The attributes are checked as they are read,
  // so -1 is reported although sectionId and fieldId are absent too.
  static constexpr Case kFiles[] = {
      {R"({"attributes":{"name":"n","id":"f","size":4294967295},"sectionId":"s","fieldId":"x"})",
       R"({"attributes":{"name":"n","id":"f","size":4294967295},"sectionId":"s","fieldId":"x"})"},
      {R"({"attributes":["n","f",1],"sectionId":"s"})", "missing field `fieldId`"},
      {R"({"attributes":["n","f",-1]})", "invalid value: integer `-1`, expected u32"},
      {R"({"attributes":5})", "invalid type: integer `5`, expected struct FileAttributes"},
  };
  run<ItemFile>(kFiles);
  // The autofill value falls back to AnywhereOnWebsite for null, for the number 7 and for
  // {"Never":1}, so a bad value does not cost the whole website. The key itself must be present,
  // and the array form needs its third element.
  static constexpr Case kWebsites[] = {
      {R"({"url":"u","label":"l","autofillBehavior":"Never"})",
       R"({"url":"u","label":"l","autofillBehavior":"Never"})"},
      {R"({"url":"u","label":"l","autofillBehavior":null})",
       R"({"url":"u","label":"l","autofillBehavior":"AnywhereOnWebsite"})"},
      {R"({"url":"u","label":"l","autofillBehavior":{"Never":1}})",
       R"({"url":"u","label":"l","autofillBehavior":"AnywhereOnWebsite"})"},
      {R"({"url":"u","label":"l","autofillBehavior":7})",
       R"({"url":"u","label":"l","autofillBehavior":"AnywhereOnWebsite"})"},
      {R"({"url":"u","label":"l"})", "missing field `autofillBehavior`"},
      {R"(["u","l","ExactDomain"])", R"({"url":"u","label":"l","autofillBehavior":"ExactDomain"})"},
      {R"(["u","l"])", "invalid length 2, expected struct Website with 3 elements"},
      {R"(["u","l","Never",1])", "invalid length 4, expected 3 elements in sequence"},
  };
  run<Website>(kWebsites);
  EXPECT_EQ(via_tree<std::vector<ItemSection>>("{}", Mode::kInPlace),
            "invalid type: map, expected a sequence");
}

TEST(SdkRecords, CreationParametersAndContent) {
  // Unlike Item, these parameters keep null and [] apart: lists left out are written as null, and
  // tags given as [] stay []. The first three members are required and the other seven optional,
  // so an array of seven elements reads with the rest as null, while two elements are too few.
  static constexpr Case kCases[] = {
      {R"({"category":"Login","vaultId":"v","title":"t","id":[1]})",
       R"({"category":"Login","vaultId":"v","title":"t","fields":null,"sections":null,"notes":null,)"
       R"("tags":null,"websites":null,"files":null,"document":null})"},
      {R"(["Nope","v","t",null,null,"",[]])",
       R"({"category":"Unsupported","vaultId":"v","title":"t","fields":null,"sections":null,"notes":"",)"
       R"("tags":[],"websites":null,"files":null,"document":null})"},
      {R"({"category":"Login"})", "missing field `vaultId`"},
      {R"({"title":"t"})", "missing field `category`"},
      {R"(["Login","v"])", "invalid length 2, expected struct ItemCreateParams with 10 elements"},
      {R"(["Login","v","t",null,null,null,null,null,null,null,1])",
       "invalid length 11, expected 10 elements in sequence"},
      {R"({"category":"Login","vaultId":"v","title":"t","document":{"name":"d","content":"AQID"}})",
       R"({"category":"Login","vaultId":"v","title":"t","fields":null,"sections":null,"notes":null,)"
       R"("tags":null,"websites":null,"files":null,"document":{"name":"d","content":[1,2,3]}})"},
  };
  run<ItemCreateParams>(kCases);
  // Content may be base64 text or a list of bytes, and both are written as a list: aGk= and
  // [104,105] give the same record. Padding is required, so aGk fails. For aGk! the error names
  // the bad character by its code, 33, and by its offset from 0, which is 3. List elements must be
  // integers from 0 to 255, so 256, -1 and 1.0 are refused.
  static constexpr Case kFiles[] = {
      {R"({"name":"n","content":"aGk=","sectionId":"s","fieldId":"f"})",
       R"({"name":"n","content":[104,105],"sectionId":"s","fieldId":"f"})"},
      {R"(["n",[104,105],"s","f"])",
       R"({"name":"n","content":[104,105],"sectionId":"s","fieldId":"f"})"},
      {R"(["n","","s","f"])", R"({"name":"n","content":[],"sectionId":"s","fieldId":"f"})"},
      {R"({"name":"n","content":"aGk","sectionId":"s"})", "Invalid padding"},
      {R"({"name":"n","content":"aGk!"})", "Invalid symbol 33, offset 3."},
      {R"({"name":"n","content":[256]})", "invalid value: integer `256`, expected u8"},
      {R"({"name":"n","content":[-1]})", "invalid value: integer `-1`, expected u8"},
      {R"({"name":"n","content":[1.0]})", "invalid type: floating point `1.0`, expected u8"},
      {R"({"name":"n","content":null})",
       "invalid type: null, expected a base64-encoded string or a byte array"},
      {R"({"name":"n","content":{}})",
       "invalid type: map, expected a base64-encoded string or a byte array"},
      {R"({"name":"n","content":"","sectionId":"s"})", "missing field `fieldId`"},
      {R"(["n","","s","f",1])", "invalid length 5, expected 4 elements in sequence"},
  };
  run<FileCreateParams>(kFiles);
}

TEST(SdkRecords, Sharing) {
  // Durations are strict where categories are lenient: OneWeek is an error. Both [] and
  // [null,null] report length 2, since the two optional members in front are filled in and the
  // required oneTimeOnly at index 2 cannot be. A recipient may be a pair of type and parameters,
  // but the parameters themselves must be an object: ["Domain",["d"]] is refused, although address
  // details take an array.
  static constexpr Case kParams[] = {
      {R"({"oneTimeOnly":true})", R"({"recipients":null,"expireAfter":null,"oneTimeOnly":true})"},
      {R"({"recipients":[],"expireAfter":{"OneDay":null},"oneTimeOnly":false})",
       R"({"recipients":[],"expireAfter":"OneDay","oneTimeOnly":false})"},
      {"{}", "missing field `oneTimeOnly`"},
      {R"({"oneTimeOnly":"true"})", R"(invalid type: string "true", expected a boolean)"},
      {R"({"expireAfter":3600})", "invalid type: integer `3600`, expected string or map"},
      {R"({"expireAfter":"OneWeek"})",
       "unknown variant `OneWeek`, expected one of `OneHour`, `OneDay`, `SevenDays`, "
       "`FourteenDays`, `ThirtyDays`"},
      {R"({"expireAfter":{"OneDay":1}})", "invalid type: integer `1`, expected unit"},
      {R"({"expireAfter":null,"expireAfter":null})", "duplicate field `expireAfter`"},
      {R"([null,null,true])", R"({"recipients":null,"expireAfter":null,"oneTimeOnly":true})"},
      {R"([null,null])", "invalid length 2, expected struct ItemShareParams with 3 elements"},
      {"[]", "invalid length 2, expected struct ItemShareParams with 3 elements"},
      {R"([null,null,true,1])", "invalid length 4, expected 3 elements in sequence"},
      {R"({"recipients":[{"parameters":{"domain":"d"},"type":"Domain"},["Email",{"email":"e"}]],"oneTimeOnly":true})",
       R"({"recipients":[{"type":"Domain","parameters":{"domain":"d"}},{"type":"Email","parameters":{"email":"e"}}],"expireAfter":null,"oneTimeOnly":true})"},
      {R"({"recipients":[{"type":"Email"}]})", "missing field `parameters`"},
      {R"({"recipients":[{"type":"email","parameters":{}}]})",
       "unknown variant `email`, expected `Email` or `Domain`"},
      {R"({"recipients":["Email"]})",
       R"(invalid type: string "Email", expected adjacently tagged enum ValidRecipient)"},
      {R"({"recipients":[["Domain"]]})",
       "invalid length 1, expected adjacently tagged enum ValidRecipient"},
      {R"({"recipients":[["Domain",["d"]]]})",
       "invalid type: sequence, expected struct variant ValidRecipient::Domain"},
  };
  run<ItemShareParams>(kParams);
#define FILES_OUT \
  R"("files":{"allowed":true,"maxSize":0,"allowedTypes":null,"allowedRecipientTypes":null,"maxExpiry":null,"defaultExpiry":null,"maxViews":null})"
  // Leaving maxViews out writes null, while a given 0 is kept as 0 and not taken for unset. The
  // first row gives files as an object and the second as an array of seven, and both are written
  // alike.
  static constexpr Case kPolicy[] = {
      {R"({"maxExpiry":"ThirtyDays","defaultExpiry":"OneHour","allowedTypes":["Public",{"Authenticated":null}],)"
       R"("allowedRecipientTypes":[],"files":{"allowed":true,"maxSize":0},"x":1})",
       R"({"maxExpiry":"ThirtyDays","defaultExpiry":"OneHour","maxViews":null,"allowedTypes":["Public","Authenticated"],)"
       R"("allowedRecipientTypes":[],)" FILES_OUT "}"},
      {R"(["OneDay","OneDay",0,[],["Email","Domain"],[true,0,null,null,null,null,null]])",
       R"({"maxExpiry":"OneDay","defaultExpiry":"OneDay","maxViews":0,"allowedTypes":[],)"
       R"("allowedRecipientTypes":["Email","Domain"],)" FILES_OUT "}"},
      {R"({"defaultExpiry":"OneDay"})", "missing field `maxExpiry`"},
      {R"({"maxViews":-1})", "invalid value: integer `-1`, expected u32"},
      {R"(["OneDay","OneDay",0,[],[]])",
       "invalid length 5, expected struct ItemShareAccountPolicy with 6 elements"},
      {R"(["OneDay","OneDay",0,[],[],[true,0,null,null,null,null,null],1])",
       "invalid length 7, expected 6 elements in sequence"},
      {R"({"files":{"allowed":true}})", "missing field `maxSize`"},
      {R"({"files":null})", "invalid type: null, expected struct ItemShareFiles"},
  };
  run<ItemShareAccountPolicy>(kPolicy);
  EXPECT_EQ(seconds(ItemShareDuration::kFourteenDays), 1209600u);
  EXPECT_EQ(duration_from_seconds(604800), ItemShareDuration::kSevenDays);
  // A value between two choices goes up to the longer one: 7200 seconds is more than an hour, so
  // it becomes a day.
  EXPECT_EQ(duration_from_seconds(7200), ItemShareDuration::kOneDay);
  // Above the longest choice there is nothing to go up to: 3000000 is more than 30 days, which are
  // 2592000 seconds, and gives ThirtyDays.
  EXPECT_EQ(duration_from_seconds(3000000), ItemShareDuration::kThirtyDays);
}

TEST(SdkRecords, FiltersVaultsAndGroups) {
  // There is one kind of filter, so index 1 is already out of range. The type may follow the
  // content and may be an object with a null value, but a number as the type belongs to the array
  // form only.
  static constexpr Case kFilters[] = {
      {R"({"content":{"active":true,"archived":false,"x":1},"type":"ByState"})",
       R"({"type":"ByState","content":{"active":true,"archived":false}})"},
      {R"({"type":{"ByState":null},"content":{"active":true,"archived":true}})",
       R"({"type":"ByState","content":{"active":true,"archived":true}})"},
      {R"([0,{"active":false,"archived":false}])",
       R"({"type":"ByState","content":{"active":false,"archived":false}})"},
      {R"([1,{}])", "invalid value: integer `1`, expected variant index 0 <= i < 1"},
      {R"({"type":0,"content":{}})", "invalid type: integer `0`, expected string or map"},
      {R"({"type":"byState","content":{}})", "unknown variant `byState`, expected `ByState`"},
      {R"({"type":"ByState","content":{"active":true}})", "missing field `archived`"},
      {R"({"type":"ByState","content":{"active":"true","archived":true}})",
       R"(invalid type: string "true", expected a boolean)"},
      {R"({"content":{}})", "missing field `type`"},
  };
  run<ItemListFilter>(kFilters);
  // An absent key reads as null, but an empty array is refused with length 0. The optional member
  // is not filled in here, unlike those at the end of an item's creation parameters.
  static constexpr Case kVaultList[] = {
      {"{}", R"({"decryptDetails":null})"},
      {R"({"decryptDetails":true})", R"({"decryptDetails":true})"},
      {"[false]", R"({"decryptDetails":false})"},
      {R"({"decryptDetails":null,"decryptDetails":true})", "duplicate field `decryptDetails`"},
      {R"({"decryptDetails":1})", "invalid type: integer `1`, expected a boolean"},
      {"[]", "invalid length 0, expected struct VaultListParams with 1 element"},
      {"[true,false]", "invalid length 2, expected 1 element in sequence"},
      {"true", "invalid type: boolean `true`, expected struct VaultListParams"},
  };
  run<VaultListParams>(kVaultList);
  static constexpr Case kGroupAccess[] = {
      {R"(["g",4294967295])", R"({"groupId":"g","permissions":4294967295})"},
      {R"(["g",4294967296])", "invalid value: integer `4294967296`, expected u32"},
      {R"(["g","1"])", R"(invalid type: string "1", expected u32)"},
      {R"(["g"])", "invalid length 1, expected struct GroupAccess with 2 elements"},
      {R"({"groupId":"g"})", "missing field `permissions`"},
  };
  run<GroupAccess>(kGroupAccess);
  // The array form needs its three elements even though the last two may be null, so ["t"] fails
  // where {"title":"t"} reads.
  static constexpr Case kVaultCreate[] = {
      {R"({"title":"t"})", R"({"title":"t","description":null,"allowAdminsAccess":null})"},
      {R"(["t",null,null])", R"({"title":"t","description":null,"allowAdminsAccess":null})"},
      {R"(["t"])", "invalid length 1, expected struct VaultCreateParams with 3 elements"},
      {"{}", "missing field `title`"},
      {R"({"title":null})", "invalid type: null, expected a string"},
  };
  run<VaultCreateParams>(kVaultCreate);
}

TEST(SdkRecords, ItemCopiesShareTheirIdsOnly) {
  auto item = json::from_json<Item>(
      "{" ITEM_HEAD
      R"("fields":[{"id":"a","title":"T","fieldType":"Text","value":"v"}],"sections":[],)" ITEM_TAIL
          ITEM_DATES "}");
  ASSERT_TRUE(item.has_value());
  // The copy must have its own fields and lists; otherwise the two changes below would show up in
  // the original.
  Item copy = clone(*item);
  copy.fields[0].value = SecretString("changed");
  copy.tags.push_back("new");
  EXPECT_EQ(item->fields[0].value.view(), "v");
  EXPECT_TRUE(item->tags.empty());
  // Equal addresses, and not just equal text, show that the ids point at one shared buffer. The
  // title is checked the other way round, as it must have storage of its own.
  EXPECT_EQ(copy.id.view().data(), item->id.view().data());
  EXPECT_EQ(copy.vault_id.view().data(), item->vault_id.view().data());
  EXPECT_NE(copy.title.data(), item->title.data());
}

TEST(SdkRecords, DatesThatCannotBeWrittenFailTheWriter) {
  Item item;
  // RFC 3339 dates have a four-digit year, so 10000 is the first year that has no written form.
  item.created_at.year = 10000;
  std::string out;
  json::Writer w(out);
  json::write_json(w, item);
  // The failure is kept in the writer, so a caller has to ask failed() after writing and before it
  // uses the output.
  EXPECT_TRUE(w.failed());
}

}  // namespace
}  // namespace qv::sdk
