// Sections and their fields: kinds, values, attributes, input traits and the
// writing rules of each.
#include <gtest/gtest.h>

#include "item_test_util.h"

namespace qv::model_item {
namespace {

using testing::CapturedLog;
using testing::compact;
using testing::parse;

SectionField field(std::string_view element) {
  std::optional<SectionField> f = read_section_field(parse(element));
  EXPECT_TRUE(f.has_value()) << element;
  return f ? std::move(*f) : SectionField{};
}

// Reads one field and writes it back into an empty slot.
std::string rewrite_field(std::string_view element) {
  json::Value slot;
  write_section_field(slot, field(element));
  return compact(slot);
}

TEST(SectionFields, KindsFromKAndTheId) {
  struct Case {
    const char* element;
    FieldKind kind;
  };
  const Case kCases[] = {
      {R"({"k":"string","n":"ccnumber"})", FieldKind::kCreditCardNumber},
      {R"({"k":"string","n":"ccnu"})", FieldKind::kString},
      {R"({"k":"concealed","n":"TOTP_1"})", FieldKind::kTotp},
      {R"({"k":"concealed","n":"TOT"})", FieldKind::kConcealed},
      {R"({"k":"String","n":"x"})", FieldKind::kUnknown},
      {R"({"k":"URL","n":"x"})", FieldKind::kUrl},
      {R"({"k":"managedApplication","n":"x","v":"text"})", FieldKind::kUnknown},
      {R"({"k":"managedApplication","n":"x","v":{"email":"e"}})", FieldKind::kUnknown},
      {R"({"k":"managedApplication","n":"x","v":{"applicationUuid":"a"}})",
       FieldKind::kManagedApplication},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.element);
    EXPECT_EQ(field(c.element).value.kind, c.kind);
  }
}

TEST(SectionFields, DateAndMonthYearValues) {
  struct Case {
    const char* v;
    std::optional<std::int64_t> date;
    std::optional<std::uint32_t> month_year;
  };
  const Case kCases[] = {
      {R"("-5")", -5, std::nullopt},
      {R"("+12")", 12, 12},  // month-year texts are stored unchecked
      {R"("-42")", -42, std::nullopt},
      {R"("+")", std::nullopt, std::nullopt},
      {R"("")", std::nullopt, std::nullopt},
      {R"("1.5")", std::nullopt, std::nullopt},
      {R"("12a")", std::nullopt, std::nullopt},
      {R"(1.5)", std::nullopt, std::nullopt},
      {R"(9223372036854775808)", std::nullopt, std::nullopt},
      {R"(18446744073709551615)", std::nullopt, std::nullopt},
      {R"(202512)", 202512, 202512},
      {R"(2512)", 2512, 202512},
      {R"(202500)", 202500, std::nullopt},
      {R"(202513)", 202513, std::nullopt},
      {R"(99912)", 99912, std::nullopt},
      {R"("999999")", 999999, 999999},
      {R"("4294967296")", 4294967296, std::nullopt},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.v);
    SectionField date = field(std::string(R"({"k":"date","n":"d","v":)") + c.v + "}");
    EXPECT_EQ(
        date.value.date ? std::optional<std::int64_t>(date.value.date->seconds) : std::nullopt,
        c.date);
    SectionField my = field(std::string(R"({"k":"monthYear","n":"m","v":)") + c.v + "}");
    EXPECT_EQ(my.value.month_year ? std::optional<std::uint32_t>(my.value.month_year->value.value)
                                  : std::nullopt,
              c.month_year);
  }
  // A value that does not read is removed; the rest of the field stays.
  EXPECT_EQ(rewrite_field(R"({"t":"x","n":"d","k":"date","v":"1.5","a":{"x":1}})"),
            R"({"t":"x","n":"d","k":"date","a":{"x":1}})");
  EXPECT_EQ(rewrite_field(R"({"t":"","n":"m","k":"monthYear","v":2512})"),
            R"({"t":"","n":"m","k":"monthYear","v":202512})");
}

TEST(SectionFields, Attributes) {
  SectionField f = field(
      R"({"k":"string","n":"x","a":{"guarded":"YES","generate":"off","multiline":"yes","placeholder":7}})");
  EXPECT_FALSE(f.guarded);
  EXPECT_TRUE(f.generate_off);
  EXPECT_TRUE(f.multiline);
  EXPECT_EQ(f.placeholder, std::nullopt);
  // Keys that do not read are removed, and "a" with them when nothing is left.
  EXPECT_EQ(rewrite_field(R"({"k":"string","n":"x","a":{"guarded":"YES","generate":"on"}})"),
            R"({"k":"string","n":"x","t":""})");
  EXPECT_EQ(rewrite_field(R"({"n":"x","k":"string","t":"","v":""})"),
            R"({"n":"x","k":"string","t":""})");
}

TEST(SectionFields, InputTraits) {
  SectionField f = field(
      R"({"k":"string","n":"x","inputTraits":{"keyboard":"Foo","autocorrection":{"yes":1}}})");
  EXPECT_EQ(f.keyboard, Keyboard::kUnset);
  EXPECT_EQ(f.autocorrection, Autocorrection::kUnset);
  EXPECT_EQ(
      rewrite_field(
          R"({"k":"string","n":"x","t":"","inputTraits":{"keyboard":"Foo","autocorrection":{"yes":1}}})"),
      R"({"k":"string","n":"x","t":""})");
  EXPECT_EQ(rewrite_field(
                R"({"k":"string","n":"x","t":"","inputTraits":{"autocorrection":{"yes":null}}})"),
            R"({"k":"string","n":"x","t":"","inputTraits":{"autocorrection":"yes"}})");
  EXPECT_EQ(
      field(
          R"({"k":"string","n":"x","inputTraits":{"keyboard":3,"autocapitalization":"AllCharacters"}})")
          .autocapitalization,
      Autocapitalization::kAllCharacters);
}

TEST(SectionFields, ValueRecords) {
  struct Case {
    const char* element;
    const char* written;  // into an empty slot
  };
  const Case kCases[] = {
      // An address whose texts are all empty writes no "v"; one with only a zip writes only that.
      {R"({"t":"","n":"a","k":"address","v":{"street":"","city":""}})",
       R"({"t":"","n":"a","k":"address"})"},
      {R"({"t":"","n":"a","k":"address","v":{"zip":"1011","street":"","keep":1}})",
       R"({"t":"","n":"a","k":"address","v":{"zip":"1011","keep":1}})"},
      // Formatted text: an unknown content type is written as text; an empty content removes "v".
      {R"({"t":"","n":"f","k":"formattedText","v":{"content":"c","contentType":"markdown","formatVersion":4294967296}})",
       R"({"t":"","n":"f","k":"formattedText","v":{"content":"c","contentType":"text","formatVersion":0,"contentFormat":"plainText"}})"},
      {R"({"t":"","n":"f","k":"formattedText","v":{"content":""}})",
       R"({"t":"","n":"f","k":"formattedText"})"},
      // SSH key attributes.
      {R"({"t":"","n":"s","k":"sshKey","v":"k","a":{"sshKeyAttributes":{"privateKey":"p","publicKey":"q","fingerprint":"f","keyType":{"t":"rsa","c":1024}}}})",
       R"({"t":"","n":"s","k":"sshKey","v":"k","a":{"sshKeyAttributes":{"privateKey":"p","publicKey":"q","fingerprint":"f","keyType":{"t":"rsa","c":1024}}}})"},
      {R"({"t":"","n":"s","k":"sshKey","v":"k","a":{"sshKeyAttributes":{"privateKey":"p","publicKey":"q","fingerprint":"f","keyType":{"t":"rsa"}}}})",
       R"({"t":"","n":"s","k":"sshKey","v":"k"})"},
      {R"({"t":"","n":"s","k":"sshKey","v":"k","a":{"sshKeyAttributes":{"privateKey":"p","publicKey":"q","fingerprint":"f","keyType":{"t":"RSA","c":2048}}}})",
       R"({"t":"","n":"s","k":"sshKey","v":"k"})"},
      {R"({"t":"","n":"s","k":"sshKey","v":"k","a":{"sshKeyAttributes":{"privateKey":"p","publicKey":"q","fingerprint":"f","keyType":{"t":"rsa","c":70000}}}})",
       R"({"t":"","n":"s","k":"sshKey","v":"k"})"},
      // E-mail alias provider: all four texts are needed.
      {R"({"t":"","n":"e","k":"email","v":"x","a":{"provider":{"type":"fastmail","data":{"aliasId":"a"}}}})",
       R"({"t":"","n":"e","k":"email","v":"x"})"},
      // Single sign-on: an empty provider is not stored.
      {R"({"t":"","n":"o","k":"ssoLogin","v":{"provider":"","item":{"vaultUuid":"v","itemUuid":"i"}}})",
       R"({"t":"","n":"o","k":"ssoLogin","v":{"item":{"vaultUuid":"v","itemUuid":"i"}}})"},
      {R"({"t":"","n":"o","k":"ssoLogin","v":{"provider":"GitHub","item":{"vaultUuid":"v"}}})",
       R"({"t":"","n":"o","k":"ssoLogin","v":{"provider":"GitHub"}})"},
      // Managed application: a missing e-mail reads as empty and is not written.
      {R"({"t":"","n":"m","k":"managedApplication","v":{"applicationUuid":"a","loginInitiationUrl":"u"}})",
       R"({"t":"","n":"m","k":"managedApplication","v":{"applicationUuid":"a","loginInitiationUrl":"u"}})"},
      // An unknown kind keeps "k" and "v"; so does a managed application without its uuid.
      {R"({"t":"","n":"u","k":"hologram","v":[1,{"x":2}]})",
       R"({"t":"","n":"u","k":"hologram","v":[1,{"x":2}]})"},
      {R"({"t":"","n":"m","k":"managedApplication","v":{"email":"e"}})",
       R"({"t":"","n":"m","k":"managedApplication","v":{"email":"e"}})"},
      // Expiry alerts.
      {R"({"t":"","n":"d","k":"date","v":1,"a":{"alertAt":["oneWeek",5]}})",
       R"({"t":"","n":"d","k":"date","v":1,"a":{"alertAt":["oneWeek",604800]}})"},
      {R"({"t":"","n":"d","k":"date","v":1,"a":{"alertAt":[{"twoWeeks":null},5]}})",
       R"({"t":"","n":"d","k":"date","v":1,"a":{"alertAt":["twoWeeks",1209600]}})"},
      {R"({"t":"","n":"d","k":"date","v":1,"a":{"alertAt":[4,5]}})",
       R"({"t":"","n":"d","k":"date","v":1,"a":{"alertAt":["nineMonths",23328000]}})"},
      {R"({"t":"","n":"d","k":"date","v":1,"a":{"alertAt":["someday",5]}})",
       R"({"t":"","n":"d","k":"date","v":1,"a":{"alertAt":["someday",5]}})"},
      {R"({"t":"","n":"d","k":"date","v":1,"a":{"alertAt":7}})",
       R"({"t":"","n":"d","k":"date","v":1,"a":{"alertAt":7}})"},
      {R"({"t":"","n":"d","k":"date","v":1,"a":{"alertAt":["oneDay"]}})",
       R"({"t":"","n":"d","k":"date","v":1})"},
      {R"({"t":"","n":"d","k":"date","v":1,"a":{"alertAt":-1}})",
       R"({"t":"","n":"d","k":"date","v":1})"},
      // An alert without a value is not written.
      {R"({"t":"","n":"d","k":"date","a":{"alertAt":7}})", R"({"t":"","n":"d","k":"date"})"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.element);
    EXPECT_EQ(rewrite_field(c.element), c.written);
  }
  // Ed25519 over an object that held a bit count removes it.
  SectionField ssh = field(
      R"({"k":"sshKey","n":"s","a":{"sshKeyAttributes":{"privateKey":"p","publicKey":"q","fingerprint":"f","keyType":{"t":"rsa","c":2048}}}})");
  ASSERT_TRUE(ssh.value.ssh_key.has_value());
  EXPECT_EQ(ssh.value.ssh_key->key_type.kind(), SshKeyType::Kind::kRsa2048);
  ssh.value.ssh_key->key_type = SshKeyType::ed25519();
  json::Value slot;
  write_section_field(slot, ssh);
  EXPECT_NE(compact(slot).find(R"("keyType":{"t":"ed25519"})"), std::string::npos);
}

TEST(SectionFields, ManagedApplicationMessages) {
  CapturedLog log;
  field(R"({"k":"managedApplication","n":"m","v":"text"})");
  field(R"({"k":"managedApplication","n":"m","v":{"applicationUuid":"a"}})");
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"ERROR [QV:model\\qv-model-item\\src\\json:2109] Failed to "
                                      "deserialize a managed application field "
                                      "value - 'v' could not be represented as a JSON object",
                                      "ERROR [QV:model\\qv-model-item\\src\\json:2126] Failed to "
                                      "load email for managed application field",
                                      "ERROR [QV:model\\qv-model-item\\src\\json:2132] Failed to "
                                      "load login initiation url for managed "
                                      "application field"}));
}

TEST(SectionFields, DocumentAttributes) {
  struct Case {
    const char* v;
    const char* written;  // nullptr: no attributes
  };
  const Case kCases[] = {
      {R"({"fileName":"a","nonce":"AAAAAAAAAAAAAAAA"})",
       R"({"fileName":"a","nonce":"AAAAAAAAAAAAAAAA","unencryptedSize":0,"encryptedSize":0})"},
      {R"({"fileName":"a","nonce":"AAAAAAAAAAAAAAAAAAAAAA"})",
       R"({"fileName":"a","nonce":"AAAAAAAAAAAAAAAAAAAAAA","unencryptedSize":0,"encryptedSize":0})"},
      {R"({"fileName":"a","nonce":"AAAAAAAAAAAAAAAAAAAA"})", nullptr},
      {R"({"fileName":"a"})", nullptr},
      {R"({"fileName":"a","nonce":"!!"})", nullptr},
      {R"({"documentId":"","unencryptedSize":-1,"encryptedSize":1.5,"integrityHash":"+/8=","nonce":"AAAAAAAAAAAAAAAA"})",
       R"({"documentId":"","unencryptedSize":0,"encryptedSize":0,"integrityHash":"-_8","nonce":"AAAAAAAAAAAAAAAA","fileName":""})"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.v);
    std::optional<DocumentAttributes> a = read_document_attributes(parse(c.v));
    if (c.written == nullptr) {
      EXPECT_EQ(a, std::nullopt);
      continue;
    }
    ASSERT_TRUE(a.has_value());
    json::Value obj = parse(c.v);
    write_document_attributes(obj, *a);
    EXPECT_EQ(compact(obj), c.written);
  }
  // A file field whose attributes do not read has no value and loses "v".
  EXPECT_EQ(rewrite_field(R"({"t":"","n":"f","k":"file","v":{"fileName":"a"}})"),
            R"({"t":"","n":"f","k":"file"})");
}

TEST(Sections, ReadingKeepsWhatItCannotRead) {
  CapturedLog log;
  const char* text =
      R"({"uuid":"it","sections":["s",{"title":5},{"fields":[{"k":"string","n":"a"},7],"name":"one","title":"One"},)"
      R"({"title":"only title","fields":{"k":"x"}}]})";
  json::Value doc = parse(text);
  ItemDetails d = item_details_from_json_map(doc);
  ASSERT_EQ(d.sections.size(), 2u);
  ASSERT_EQ(d.sections_preserved.size(), 2u);
  EXPECT_EQ(d.sections[0].fields.size(), 1u);
  EXPECT_EQ(d.sections[0].bad_fields.size(), 1u);
  EXPECT_EQ(d.sections[1].name, "");
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{
                "WARN [QV:model\\qv-model-item\\src\\json:611] failed to load Section for item it",
                "WARN [QV:model\\qv-model-item\\src\\json:611] failed to load Section for item it",
                "WARN [QV:model\\qv-model-item\\src\\json:1822] unable to load invalid "
                "SectionField object data"}));
  write_item_details(doc, d);
  // "fields" follows name and title; a "fields" object that gave no fields is gone; "name" is
  // added.
  EXPECT_EQ(
      compact(doc),
      R"({"uuid":"it","sections":["s",{"title":5},{"name":"one","title":"One","fields":[{"k":"string","n":"a","t":""},7]},)"
      R"({"title":"only title","name":""}]})");
}

TEST(Sections, RemovingASectionMovesPreservedElementsUp) {
  json::Value doc = parse(R"({"sections":[{"name":"a"},{"name":"b"},"x",{"name":"c"}]})");
  ItemDetails d = item_details_from_json_map(doc);
  d.sections.erase(d.sections.begin());
  write_item_details(doc, d);
  // "x" keeps its index; with one section fewer, it would move up behind the rest.
  EXPECT_EQ(compact(doc), R"({"sections":[{"name":"b","title":""},{"name":"c","title":""},"x"]})");
  d.sections.pop_back();
  write_item_details(doc, d);
  EXPECT_EQ(compact(doc), R"({"sections":[{"name":"b","title":""},"x"]})");
  d.sections.clear();
  d.sections_preserved.clear();
  write_item_details(doc, d);
  EXPECT_EQ(compact(doc), "{}");
}

TEST(Sections, HideAddAnotherField) {
  struct Case {
    const char* before;
    bool hide;
    const char* after;
  };
  const Case kCases[] = {
      {R"({"sections":[{"name":"s","title":"","attributes":{"hideAddAnotherField":true}}]})", false,
       R"({"sections":[{"name":"s","title":"","attributes":{}}]})"},
      {R"({"sections":[{"name":"s","title":"","attributes":{"hideAddAnotherField":true,"x":1}}]})",
       false, R"({"sections":[{"name":"s","title":"","attributes":{"x":1}}]})"},
      {R"({"sections":[{"name":"s","title":"","attributes":"no"}]})", true,
       R"({"sections":[{"name":"s","title":"","attributes":{"hideAddAnotherField":true}}]})"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.before);
    json::Value doc = parse(c.before);
    ItemDetails d = item_details_from_json_map(doc);
    d.sections[0].hide_add_another_field = c.hide;
    write_item_details(doc, d);
    EXPECT_EQ(compact(doc), c.after);
  }
  // A section built in memory: name, title, then fields and attributes.
  ItemDetails d;
  Section s = Section::make("n", "T");
  s.hide_add_another_field = true;
  SectionField f;
  f.title = "t";
  f.id = "i";
  f.value = SectionFieldValue::of_text(FieldKind::kString, "v");
  s.fields.push_back(f);
  d.sections.push_back(s);
  json::Value doc = json::Value::object();
  write_item_details(doc, d);
  EXPECT_EQ(
      compact(doc),
      R"({"sections":[{"name":"n","title":"T","fields":[{"t":"t","n":"i","k":"string","v":"v"}],"attributes":{"hideAddAnotherField":true}}]})");
}

TEST(SsoProvider, JsonAndDisplayTexts) {
  struct Case {
    const char* json;
    SsoLoginProvider::Kind kind;
    const char* display;
  };
  const Case kCases[] = {
      {"okta", SsoLoginProvider::Kind::kOkta, "Okta"},
      {"github", SsoLoginProvider::Kind::kGitHub, "GitHub"},
      {"GitHub", SsoLoginProvider::Kind::kOther, "GitHub"},
      {"google ", SsoLoginProvider::Kind::kOther, "google "},
      {"AMAZON", SsoLoginProvider::Kind::kOther, "AMAZON"},
      {"", SsoLoginProvider::Kind::kOther, ""},
  };
  for (const Case& c : kCases) {
    SsoLoginProvider p = SsoLoginProvider::from_json_text(c.json);
    EXPECT_EQ(p.kind(), c.kind) << c.json;
    EXPECT_EQ(p.json_text(), c.json);
    EXPECT_EQ(p.display_text(), c.display);
  }
}

TEST(Category, CodesAndTexts) {
  struct Case {
    const char* code;
    ModelItemCategory::Kind kind;
  };
  const Case kCases[] = {
      {"001", ModelItemCategory::Kind::kLogin},
      {"003", ModelItemCategory::Kind::kSecureNote},
      {"002", ModelItemCategory::Kind::kCreditCard},
      {"0$$", ModelItemCategory::Kind::kCodeZeroDollars},
      {"913", ModelItemCategory::Kind::kCode913},
      {"914", ModelItemCategory::Kind::kCode914},
      {"1", ModelItemCategory::Kind::kUnknown},
      {"0001", ModelItemCategory::Kind::kUnknown},
      {" 001", ModelItemCategory::Kind::kUnknown},
      {"ABC", ModelItemCategory::Kind::kUnknown},
      {"", ModelItemCategory::Kind::kUnknown},
      {"0010", ModelItemCategory::Kind::kUnknown},
  };
  for (const Case& c : kCases) {
    ModelItemCategory category = parse_item_category_code(std::string_view(c.code));
    EXPECT_EQ(category.kind(), c.kind) << c.code;
    EXPECT_EQ(item_category_code_text(category).view(), c.code);
  }
  EXPECT_FALSE(item_category_code_text(parse_item_category_code("001")).is_counted());
}

}  // namespace
}  // namespace qv::model_item
