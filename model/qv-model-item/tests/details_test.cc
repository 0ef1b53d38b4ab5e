// The details document: notes, password, password history, login fields,
// HTML form and passkey credential.
#include <gtest/gtest.h>

#include "item_test_util.h"

namespace qv::model_item {
namespace {

using testing::CapturedLog;
using testing::compact;
using testing::parse;

// Reads `before`, lets `edit` change the model, writes it back in place.
template <class Edit>
std::string edit_in_place(std::string_view before, Edit edit) {
  json::Value doc = parse(before);
  ItemDetails details = item_details_from_json_map(doc);
  edit(details);
  write_item_details(doc, details);
  return compact(doc);
}

std::string rewrite(std::string_view before) {
  return edit_in_place(before, [](ItemDetails&) {});
}

TEST(Details, InPlaceEditsFollowTheObjectRules) {
  // Removing the first key moves the last one into its place.
  EXPECT_EQ(edit_in_place(R"({"notesPlain":"n","password":"p","fields":[{"value":"v"}]})",
                          [](ItemDetails& d) { d.notes_plain.reset(); }),
            R"({"fields":[{"value":"v","id":"","name":"","type":""}],"password":"p"})");
  // A "fields" of another type becomes an array where it stands.
  EXPECT_EQ(edit_in_place(R"({"fields":"x","password":"p"})",
                          [](ItemDetails& d) {
                            d.login_fields.push_back(LoginField{std::nullopt, SecretText("v"), "i",
                                                                "n", "t", std::nullopt});
                          }),
            R"({"fields":[{"value":"v","id":"i","name":"n","type":"t"}],"password":"p"})");
  // Keys the writers do not know stay.
  EXPECT_EQ(rewrite(R"({"uuid":"x","password":"p","extra":[1]})"),
            R"({"uuid":"x","password":"p","extra":[1]})");
}

TEST(Details, LoginFieldsMergeByPosition) {
  CapturedLog log;
  // Unreadable elements are logged once on reading and stay where they are.
  EXPECT_EQ(
      rewrite(R"({"fields":[7,{"designation":"username"},{"value":"a","designation":""}]})"),
      // "designation" goes and the last key, "type", takes its place.
      R"({"fields":[7,{"designation":"username"},{"value":"a","type":"","id":"","name":""}]})");
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0],
            "WARN [QV:model\\qv-model-item\\src\\json:992] unable to load LoginField as object");

  // Fields kept from positions 0 and 2: element 1 goes, a non-object stays.
  EXPECT_EQ(
      edit_in_place(R"({"fields":[{"id":"a"},{"id":"b"},{"id":"c"},"x"]})",
                    [](ItemDetails& d) { d.login_fields.erase(d.login_fields.begin() + 1); }),
      R"({"fields":[{"id":"a","value":"","name":"","type":""},{"id":"c","value":"","name":"","type":""},"x"]})");

  // Into a new document, fields that still carry positions are logged and left out.
  log.lines.clear();
  ItemDetails details = item_details_from_json_map(parse(R"({"fields":[{"id":"a"},{"id":"b"}]})"));
  json::Value fresh = json::Value::object();
  write_item_details(fresh, details);
  EXPECT_EQ(compact(fresh), R"({"fields":[]})");
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{
                "ERROR [QV:model\\qv-model-item\\src\\json:2678] failed to retrieve and update "
                "LoginField at index: 0",
                "ERROR [QV:model\\qv-model-item\\src\\json:2678] failed to retrieve and update "
                "LoginField at index: 1"}));
}

TEST(Details, LoginFieldDesignation) {
  EXPECT_EQ(edit_in_place(R"({"fields":[{"value":"a","designation":"username"}]})",
                          [](ItemDetails& d) { d.login_fields[0].designation.reset(); }),
            R"({"fields":[{"value":"a","type":"","id":"","name":""}]})");
  ItemDetails read =
      item_details_from_json_map(parse(R"({"fields":[{"value":"","designation":""}]})"));
  ASSERT_EQ(read.login_fields.size(), 1u);
  EXPECT_EQ(read.login_fields[0].designation, std::nullopt);
}

TEST(Details, PasswordHistory) {
  CapturedLog log;
  ItemDetails read = item_details_from_json_map(parse(
      R"({"passwordHistory":[{"value":"x","time":1.5},7,{"time":10},{"time":18446744073709551615}]})"));
  ASSERT_EQ(read.password_history.size(), 1u);
  EXPECT_EQ(read.password_history[0].value.view(), "");
  EXPECT_EQ(read.password_history[0].time, 10);
  EXPECT_EQ(read.password_history[0].position, 2u);
  EXPECT_EQ(log.lines.size(),
            5u);  // invalid time + invalid entry, invalid entry, invalid time + invalid entry

  // An empty list removes the key, unreadable elements included.
  EXPECT_EQ(edit_in_place(R"({"passwordHistory":[7,{"value":"a","time":1}],"password":"p"})",
                          [](ItemDetails& d) { d.password_history.clear(); }),
            R"({"password":"p"})");
  // A position past the array is logged and nothing changes.
  log.lines.clear();
  EXPECT_EQ(
      edit_in_place(
          R"({"passwordHistory":[{"value":"a","time":1},{"value":"b","time":2},{"value":"c","time":3}]})",
          [](ItemDetails& d) { d.password_history[2].position = 7; }),
      R"({"passwordHistory":[{"value":"a","time":1},{"value":"b","time":2}]})");
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{
                "ERROR [QV:model\\qv-model-item\\src\\json:2626] failed to retrieve and update "
                "PasswordHistory at index: 7"}));
}

TEST(Details, HtmlFormIsWrittenAfresh) {
  EXPECT_EQ(edit_in_place(R"({"htmlForm":{"htmlName":"n","other":1}})",
                          [](ItemDetails& d) {
                            d.html_form = HtmlForm{{}, {}, {}, "/go"};
                          }),
            R"({"htmlForm":{"htmlAction":"/go"}})");
  EXPECT_EQ(edit_in_place(R"({"htmlForm":7})", [](ItemDetails& d) { d.html_form = HtmlForm{}; }),
            R"({"htmlForm":{}})");
  EXPECT_EQ(item_details_from_json_map(parse(R"({"htmlForm":"x"})")).html_form, std::nullopt);
}

TEST(Details, FixedKeyOrderInANewDocument) {
  ItemDetails d;
  d.document_attributes =
      DocumentAttributes{"f", std::nullopt, 1, 2, std::nullopt, Bytes(12, 0), {}, {}};
  d.sections.push_back(Section::make("s", "S"));
  d.html_form = HtmlForm{"n", {}, {}, {}};
  d.login_fields.push_back(LoginField{std::nullopt, SecretText("u"), "", "", "", "username"});
  d.passkey = PasskeyCredential{PasskeyCredential::Kind::kVeilgate, 1, {}, {}, {}, "id"};
  d.password_history.push_back(PasswordHistory{std::nullopt, SecretText("old"), 5});
  d.password = SecretText("p");
  d.notes_plain = SecretText("n");
  json::Value doc = json::Value::object();
  write_item_details(doc, d);
  EXPECT_EQ(
      compact(doc),
      R"({"notesPlain":"n","password":"p","passwordHistory":[{"value":"old","time":5}],)"
      R"("passkey":{"type":"veilgate","createdAt":1,"privateKey":"","userHandle":"","veilgateIdentifier":"id"},)"
      R"("fields":[{"value":"u","id":"","name":"","type":"","designation":"username"}],)"
      R"("htmlForm":{"htmlName":"n"},"sections":[{"name":"s","title":"S"}],)"
      R"("documentAttributes":{"fileName":"f","unencryptedSize":1,"encryptedSize":2,"nonce":"AAAAAAAAAAAAAAAA"}})");
  ItemDetails notes_only;
  notes_only.notes_plain = SecretText("only");
  json::Value small = json::Value::object();
  write_item_details(small, notes_only);
  EXPECT_EQ(compact(small), R"({"notesPlain":"only"})");
}

TEST(Passkey, ReadingAndWriting) {
  struct Case {
    const char* before;
    const char* after;  // written back in place
  };
  const Case kCases[] = {
      // Only a type: empty keys, created at 0, no prf.
      {R"({"passkey":{"type":"webauthn"}})",
       R"({"passkey":{"type":"webauthn","createdAt":0,"privateKey":"","userHandle":""}})"},
      // A fraction or a text as createdAt reads as 0.
      {R"({"passkey":{"type":"webauthn","createdAt":1.7e9}})",
       R"({"passkey":{"type":"webauthn","createdAt":0,"privateKey":"","userHandle":""}})"},
      {R"({"passkey":{"type":"webauthn","createdAt":"17"}})",
       R"({"passkey":{"type":"webauthn","createdAt":0,"privateKey":"","userHandle":""}})"},
      // Standard base64 with padding comes back as base64url without it.
      {R"({"passkey":{"type":"webauthn","createdAt":-1,"privateKey":"+/8=","userHandle":"AQ=="}})",
       R"({"passkey":{"type":"webauthn","createdAt":-1,"privateKey":"-_8","userHandle":"AQ"}})"},
      // The hyphenated algorithm name is written with the underscore; other texts stay.
      {R"({"passkey":{"type":"webauthn","createdAt":1,"privateKey":"","userHandle":"","prf":{"alg":"HMAC-SHA256","credWithUv":"AQ","x":1}}})",
       R"({"passkey":{"type":"webauthn","createdAt":1,"privateKey":"","userHandle":"","prf":{"alg":"HMAC_SHA256","credWithUv":"AQ","x":1}}})"},
      {R"({"passkey":{"type":"webauthn","createdAt":1,"privateKey":"","userHandle":"","prf":{"alg":"hmac_sha256","credWithUv":"AQ"}}})",
       R"({"passkey":{"type":"webauthn","createdAt":1,"privateKey":"","userHandle":"","prf":{"alg":"hmac_sha256","credWithUv":"AQ"}}})"},
      // A prf that does not read is removed.
      {R"({"passkey":{"type":"webauthn","createdAt":1,"privateKey":"","userHandle":"","prf":{"alg":"HMAC_SHA256","credWithUv":"!!"}}})",
       R"({"passkey":{"type":"webauthn","createdAt":1,"privateKey":"","userHandle":""}})"},
      // Without an algorithm text the secret stays, under the default algorithm.
      {R"({"passkey":{"type":"webauthn","createdAt":1,"privateKey":"","userHandle":"","prf":{"credWithUv":"AQ"}}})",
       R"({"passkey":{"type":"webauthn","createdAt":1,"privateKey":"","userHandle":"","prf":{"credWithUv":"AQ","alg":"HMAC_SHA256"}}})"},
      {R"({"passkey":{"type":"webauthn","createdAt":1,"privateKey":"","userHandle":"","prf":{"alg":7,"credWithUv":"AQ"}}})",
       R"({"passkey":{"type":"webauthn","createdAt":1,"privateKey":"","userHandle":"","prf":{"alg":"HMAC_SHA256","credWithUv":"AQ"}}})"},
      // Another type is left as it is; so is the prf of a veilgate passkey.
      {R"({"passkey":{"type":"future","blob":[1],"createdAt":9}})",
       R"({"passkey":{"type":"future","blob":[1],"createdAt":9}})"},
      {R"({"passkey":{"type":"veilgate","prf":{"alg":"x"}}})",
       R"({"passkey":{"type":"veilgate","prf":{"alg":"x"},"createdAt":0,"privateKey":"","userHandle":"","veilgateIdentifier":""}})"},
      // No type: no passkey, and the key goes.
      {R"({"passkey":{"createdAt":1},"password":"p"})", R"({"password":"p"})"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.before);
    EXPECT_EQ(rewrite(c.before), c.after);
  }
  // A string "passkey" becomes an object where it stands.
  EXPECT_EQ(
      edit_in_place(R"({"passkey":"x","password":"p"})",
                    [](ItemDetails& d) { d.passkey = PasskeyCredential{}; }),
      R"({"passkey":{"type":"webauthn","createdAt":0,"privateKey":"","userHandle":""},"password":"p"})");
  // A passkey of another type is not written into a new document.
  ItemDetails other =
      item_details_from_json_map(parse(R"({"passkey":{"type":"future","createdAt":9}})"));
  ASSERT_TRUE(other.passkey.has_value());
  EXPECT_EQ(other.passkey->kind, PasskeyCredential::Kind::kOther);
  EXPECT_EQ(other.passkey->created_at, 9);
  ModelItem item;
  item.details = other;
  EXPECT_EQ(compact(write_item_documents(item).details), "{}");
}

}  // namespace
}  // namespace qv::model_item
