// The 29 operations' parameter records read through the whole request.
#include "qv/sdk/invocation.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qv::sdk {
namespace {

// The name goes between quotes unescaped and the parameters go in as raw JSON, so a caller can
// pass broken text on purpose. The name comes first here, which matters: a unit name in object
// form is judged differently when the parameters come first.
std::string request(std::string_view name, std::string_view params) {
  return R"({"invocation":{"clientId":1,"parameters":{"name":")" + std::string(name) +
         R"(","parameters":)" + std::string(params) + "}}}";
}

// Goes through the outer reader, so a refusal carries the envelope's error and not the record's
// own message. std::get throws if the request is not an AuthenticatedCall, so this helper suits
// only names that read as one; ValidateSecretReference reads as an unauthenticated call even with
// a clientId.
json::Result<AuthenticatedInvocation> read_operation(std::string_view name,
                                                     std::string_view params) {
  auto inv = read_invoke_parameters(request(name, params));
  if (!inv) return Err(std::move(inv).error());
  return std::move(std::get<AuthenticatedCall>(inv->form).invocation);
}

// A macro and not a constant, because adjacent literals join at compile time and the case tables
// are constexpr arrays of const char*. The optional document is left out, and records that contain
// this item still read.
#define ITEM                                                                                        \
  R"({"id":"i","title":"T","category":"Login","vaultId":"v","fields":[],"sections":[],"notes":"",)" \
  R"("tags":[],"websites":[],"version":1,"files":[],"createdAt":"2024-01-02T03:04:05Z",)"           \
  R"("updatedAt":"2024-01-02T03:04:05Z"})"
// Leaves out maxViews and the optional limits of files. If it fell short of a required key, the
// rows that expect a refusal for another reason, such as recipients of [1], would still pass but
// no longer test that reason.
#define POLICY                                                                                       \
  R"({"maxExpiry":"OneDay","defaultExpiry":"OneHour","allowedTypes":[],"allowedRecipientTypes":[],)" \
  R"("files":{"allowed":false,"maxSize":0}})"

TEST(OperationRecords, AcceptAndRefuseByShapeAndKind) {
  struct Case {
    const char* name;
    const char* params;
    // True means that the request reads, not that its values make sense: an empty secret_reference
    // and empty ids are accepted.
    bool ok;
  };
  // Keys match exactly, so vaultId does not fill vault_id, while an unknown key is skipped if its
  // value is valid JSON. An operation's parameters must be an object: ["v","i"] is refused for
  // ItemsGet. Records nested inside may be arrays, and there the length counts: ["Login","v","t"]
  // is enough for ItemsCreate, but ["t"] is too short for VaultsCreate. A permission of
  // 4294967295, the largest 32-bit unsigned value, reads, while 1.0 is refused because it is not
  // an integer.
  static constexpr Case kCases[] = {
      {"SecretsResolve", R"({"secret_reference":""})", true},
      {"SecretsResolve", R"({"secret_references":["a"]})", false},
      {"SecretsResolveAll", R"({"secret_references":["a","a"]})", true},
      {"SecretsResolveAll", R"({"secret_reference":"a"})", false},
      {"ItemsGet", R"({"vault_id":"v","item_id":"i","x":{"bad":[}})",
       false},  // syntax still counts
      {"ItemsGet", R"({"vault_id":"v","item_id":"i","x":{"y":[1,{}]}})", true},
      {"ItemsGet", R"({})", false},
      {"ItemsGet", R"({"item_id":"i","item_id":"i"})", false},
      {"ItemsGet", R"(["v","i"])", false},
      {"ItemsGet", R"({"vaultId":"v","item_id":"i"})", false},
      {"ItemsGetAll", R"({"vault_id":"v","item_ids":[]})", true},
      {"ItemsGetAll", R"({"vault_id":"v","item_ids":"i"})", false},
      {"ItemsGetAll", R"({"vault_id":"v","item_ids":[null]})", false},
      {"ItemsCreate", R"({"params":["Login","v","t"]})", true},
      {"ItemsCreate", R"({"params":null})", false},
      {"ItemsCreateAll", R"({"vault_id":"v","params":[]})", true},
      {"ItemsCreateAll",
       R"({"vault_id":"v","params":{"category":"Login","vaultId":"v","title":"t"}})", false},
      {"ItemsCreateAll", R"({"vault_id":"v","params":[null]})", false},
      {"ItemsPut", "{\"item\":" ITEM "}", true},
      {"ItemsPut", R"({"item":{"id":"i"}})", false},
      {"ItemsDelete", R"({"vault_id":null,"item_id":"i"})", false},
      {"ItemsDeleteAll", R"({"vault_id":"v","item_ids":["a"]})", true},
      {"ItemsArchive", R"({"vault_id":"","item_id":""})", true},
      {"ItemsList", R"({"vault_id":"v","filters":[]})", true},
      {"ItemsList", R"({"vault_id":"v","filters":null})", false},
      {"ItemsList", R"({"vault_id":"v"})", false},
      {"ItemsFilesAttach", "{\"item\":" ITEM R"(,"file_params":["n",[1],"s","f"]})", true},
      {"ItemsFilesRead", R"({"vault_id":"v","item_id":"i","attr":["n","f",3]})", true},
      {"ItemsFilesRead", R"({"vault_id":"v","item_id":"i"})", false},
      {"ItemsFilesDelete", "{\"item\":" ITEM R"(,"section_id":"s","field_id":"f"})", true},
      {"ItemsFilesDelete", "{\"item\":" ITEM R"(,"sectionId":"s","field_id":"f"})", false},
      {"ItemsFilesReplaceDocument", "{\"item\":" ITEM R"(,"doc_params":{"name":"d","content":[]}})",
       true},
      {"ItemsSharesGetAccountPolicy", R"({"vault_id":"v","item_id":"i"})", true},
      {"ItemsSharesValidateRecipients", "{\"policy\":" POLICY R"(,"recipients":[]})", true},
      {"ItemsSharesValidateRecipients", "{\"policy\":" POLICY R"(,"recipients":[1]})", false},
      {"ItemsSharesCreate",
       "{\"item\":" ITEM ",\"policy\":" POLICY R"(,"params":{"oneTimeOnly":true}})", true},
      {"ItemsSharesCreate", "{\"item\":" ITEM ",\"policy\":" POLICY R"(,"params":null})", false},
      {"VaultsList", R"({})", true},
      {"VaultsList", R"({"params":[true]})", true},
      {"VaultsList", R"({"params":[]})", false},
      {"VaultsList", R"({"params":null,"params":null})", false},
      {"VaultsGetOverview", R"({"vaultId":"v"})", false},
      {"VaultsGet", R"({"vault_id":"v","vault_params":[null]})", true},
      {"VaultsGet", R"({"vault_id":"v","vault_params":null})", false},
      {"VaultsGrantGroupPermissions",
       R"({"vault_id":"v","group_permissions_list":[["g",4294967295]]})", true},
      {"VaultsGrantGroupPermissions", R"({"vault_id":"v","group_permissions_list":[["g",1.0]]})",
       false},
      {"VaultsGrantGroupPermissions", R"({"vault_id":"v","group_permissions_list":{}})", false},
      {"VaultsUpdateGroupPermissions", R"({"group_permissions_list":[["v","g",1]]})", true},
      {"VaultsUpdateGroupPermissions", R"({"group_permissions_list":[["v","g"]]})", false},
      {"VaultsRevokeGroupPermissions", R"(["v","g"])", false},
      {"VaultsRevokeGroupPermissions", R"({"vault_id":"v","group_id":"g"})", true},
      {"GroupsGet", R"({"group_id":"g","group_params":{}})", true},
      {"GroupsGet", R"({"group_id":"g","group_params":{"vaultPermissions":1}})", false},
      {"GroupsGet", R"({"group_id":"g"})", false},
      {"VaultsCreate", R"({"params":{"title":"","allow_admins_access":true}})", true},
      {"VaultsCreate", R"({"params":["t"]})", false},
      {"VaultsUpdate", R"({"vault_id":"v","params":[null,null]})", true},
      {"VaultsUpdate", R"({"vault_id":"v"})", false},
      {"VaultsDelete", R"({"vault_id":"v"})", true},
      {"EnvironmentsGetVariables", R"({"environment_id":5})", false},
      {"EnvironmentsGetVariables", R"({"environmentId":"e"})", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.params);
    auto op = read_operation(c.name, c.params);
    EXPECT_EQ(op.has_value(), c.ok) << (op ? "" : op.error().to_string());
  }
}

TEST(OperationRecords, KeepWhatTheOperationsTellApart) {
  auto absent = read_operation("VaultsList", "{}");
  auto empty = read_operation("VaultsList", R"({"params":{}})");
  ASSERT_TRUE(absent && empty);
  // Leaving params out gives no record at all, while {} gives a record whose decrypt_details is
  // unset. A reader that folded the two into one would still pass the table above.
  EXPECT_FALSE(std::get<VaultsListParams>(*absent).params.has_value());
  ASSERT_TRUE(std::get<VaultsListParams>(*empty).params.has_value());
  EXPECT_FALSE(std::get<VaultsListParams>(*empty).params->decrypt_details.has_value());

  // The outer key comes after the list, and each level has its own vault_id. With w inside and v
  // outside, a reader that carried one id over to the other level would be caught.
  auto all = read_operation("ItemsCreateAll", R"({"params":[["Login","w","t"]],"vault_id":"v"})");
  ASSERT_TRUE(all);
  const auto& create = std::get<ItemsCreateAllParams>(*all);
  EXPECT_EQ(create.vault_id, "v");
  EXPECT_EQ(create.params.at(0).vault_id, "w");

  // The index picks the operation in the array form only.
  auto by_index = read_invoke_parameters(
      R"({"invocation":{"clientId":2,"parameters":[2,{"vault_id":"v","item_id":"i"}]}})");
  ASSERT_TRUE(by_index);
  // index() is the position of the alternative in the variant and the request asked for 2, so the
  // order of the alternatives is tied to the numbers clients send. Moving this one would break the
  // match.
  EXPECT_EQ(std::get<AuthenticatedCall>(by_index->form).invocation.index(), 2u);
  EXPECT_FALSE(read_invoke_parameters(
      R"({"invocation":{"clientId":2,"parameters":{"name":2,"parameters":{"vault_id":"v","item_id":"i"}}}})"));
}

TEST(Envelope, ArrayFormEndings) {
  // This text is 96 characters long and follows a bracket in column 1, so it fills columns 2 to
  // 97. A comma after it is in column 98, what follows the comma in column 99, and an input that
  // ends early reports column 97.
  const std::string inv =
      R"({"parameters":{"name":"ValidateSecretReference","parameters":{"secret_reference":"qv://v/i/f"}}})";
  struct Case {
    std::string text;
    std::string error;  // empty: reads
  };
  // A comma at the very end counts as trailing characters and is reported at the comma; with a
  // second element the report moves to that element. Only a comma directly before the bracket is
  // called a trailing comma. The columns come from inv.size(), so the inner text can change
  // freely.
  const Case kCases[] = {
      {"[" + inv + "]", ""},
      {"[" + inv + ",", "trailing characters at line 1 column " + std::to_string(inv.size() + 2)},
      {"[" + inv + ",]", "trailing comma at line 1 column " + std::to_string(inv.size() + 3)},
      {"[" + inv + ",{}]",
       "trailing characters at line 1 column " + std::to_string(inv.size() + 3)},
      {"[" + inv, "EOF while parsing a list at line 1 column " + std::to_string(inv.size() + 1)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    auto r = read_invoke_parameters(c.text);
    EXPECT_EQ(r ? std::string() : r.error().to_string(), c.error);
  }
}

// Parameters that come before the name are set aside as a copy and read once
// the name is known: in that copy a unit name may be given as {"Name":{}} as
// well as {"Name":null}. Read in place it needs null.
TEST(OperationRecords, UnitNamesInParametersSetAside) {
  struct Case {
    const char* name;
    const char* params;  // '@' stands for the value of a unit name's object form
  };
  // Each row marks one unit name in a different kind of place: a category, a nested field type, an
  // expiry, a list element and a share parameter. Only the first marker is replaced, so a row
  // needs exactly one.
  static constexpr Case kCases[] = {
      {"ItemsCreate", R"({"params":{"category":{"Login":@},"vaultId":"v","title":"t"}})"},
      {"ItemsPut",
       R"({"item":{"id":"i","title":"T","category":"Login","vaultId":"v","sections":[],"notes":"",)"
       R"("fields":[{"id":"f","title":"T","fieldType":{"Totp":@},"value":"otpauth://totp/x"}],)"
       R"("tags":[],"websites":[],"version":1,"files":[],"createdAt":"2024-01-02T03:04:05Z",)"
       R"("updatedAt":"2024-01-02T03:04:05Z"}})"},
      {"ItemsSharesValidateRecipients",
       R"({"recipients":[],"policy":{"maxExpiry":{"OneDay":@},"defaultExpiry":"OneHour",)"
       R"("allowedTypes":[],"allowedRecipientTypes":[],"files":{"allowed":false,"maxSize":0}}})"},
      {"ItemsSharesValidateRecipients",
       R"({"recipients":[],"policy":{"maxExpiry":"OneDay","defaultExpiry":"OneHour",)"
       R"("allowedTypes":[{"Public":@}],"allowedRecipientTypes":[],)"
       R"("files":{"allowed":false,"maxSize":0}}})"},
      {"ItemsSharesCreate", "{\"item\":" ITEM ",\"policy\":" POLICY
                            R"(,"params":{"expireAfter":{"OneDay":@},"oneTimeOnly":true}})"},
  };
  // Works on a copy. Without a marker, find gives npos and replace throws std::out_of_range, so
  // such a row fails loudly instead of testing nothing.
  const auto with = [](std::string_view params, std::string_view unit) {
    std::string out(params);
    out.replace(out.find('@'), 1, unit);
    return out;
  };
  const auto held = [](std::string_view name, std::string_view params) {
    return R"({"invocation":{"clientId":1,"parameters":{"parameters":)" + std::string(params) +
           R"(,"name":")" + std::string(name) + R"("}}})";
  };
  // A long request reads its text without a tree of the whole value.
  const auto long_form = [](std::string text) { return text + std::string(70000, ' '); };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.params);
    const std::string empty = with(c.params, "{}");
    const std::string null = with(c.params, "null");
    auto expected = read_operation(c.name, null);
    ASSERT_TRUE(expected) << expected.error().to_string();
    for (const std::string& text : {held(c.name, empty), long_form(held(c.name, empty))}) {
      auto inv = read_invoke_parameters(text);
      ASSERT_TRUE(inv) << inv.error().to_string();
      // Compared as written JSON, which takes in each field the writer puts out and needs no
      // equality operator on the records.
      EXPECT_EQ(json::to_json(std::get<AuthenticatedCall>(inv->form).invocation),
                json::to_json(*expected));
    }
    for (const std::string& text : {request(c.name, empty), long_form(request(c.name, empty))}) {
      auto inv = read_invoke_parameters(text);
      ASSERT_FALSE(inv);
      // message() is the text without line and column, which would differ from row to row.
      EXPECT_EQ(inv.error().message(),
                "data did not match any variant of untagged enum Invocation");
    }
    // The operation's own reader tells why.
    auto in_place = json::from_json<AuthenticatedInvocation>(R"({"name":")" + std::string(c.name) +
                                                             R"(","parameters":)" + empty + "}");
    ASSERT_FALSE(in_place);
    // Trying the forms of Invocation hides the cause behind one general message. Reading the
    // operation directly shows that the {} was refused, and not some other slip in the row.
    EXPECT_EQ(in_place.error().message(), "invalid type: map, expected unit");
  }
}

// The names of the operation and of the recipe's generator need null in
// their object form whichever comes first; inside a recipe's settings the
// rule of the copy holds as it does for every record.
TEST(OperationRecords, NamesNeedNullInEitherOrder) {
  const std::string random = R"({"includeDigits":true,"includeSymbols":false,"length":9})";
  // The marker sits in a unit name inside the settings, one level below the recipe's type name,
  // which sets the two rules against each other.
  const std::string memorable =
      R"({"separatorType":{"digits":@},"capitalize":true,"wordListType":"syllables","wordCount":4})";
  // The tag is raw JSON, so a caller passes either a quoted name or an object. With body_first the
  // recipe meets its settings before it knows their type.
  const auto recipe = [](std::string_view tag, std::string_view body, bool body_first) {
    const std::string t = R"("type":)" + std::string(tag);
    const std::string b = R"("parameters":)" + std::string(body);
    return R"({"recipe":{)" + (body_first ? b + "," + t : t + "," + b) + "}}";
  };
  const auto generate = [](const std::string& params, bool params_first) {
    const std::string n = R"("name":"GeneratePassword")";
    const std::string p = R"("parameters":)" + params;
    return R"({"invocation":{"parameters":{)" + (params_first ? p + "," + n : n + "," + p) + "}}}";
  };
  const auto with = [](std::string text, std::string_view unit) {
    text.replace(text.find('@'), 1, unit);
    return text;
  };
  struct Case {
    std::string text;
    bool reads;
  };
  std::vector<Case> cases;
  // Two levels with two orders each give four layouts of four rows, 16 in all. The ItemsGet rows
  // below bring that to 20, and the last loop reads each one both short and padded, 40 reads.
  for (bool params_first : {false, true}) {
    for (bool body_first : {false, true}) {
      cases.push_back(
          {generate(recipe(R"({"Random":null})", random, body_first), params_first), true});
      // The generator's name is strict: {} is refused in each of the four layouts, even where the
      // operation's parameters were set aside.
      cases.push_back(
          {generate(recipe(R"({"Random":{}})", random, body_first), params_first), false});
      // Settings held by the recipe, the operation or both take the empty map.
      cases.push_back(
          {generate(recipe(R"("Memorable")", with(memorable, "{}"), body_first), params_first),
           params_first || body_first});
      // The null form is the control. It reads in each layout, so the one refusal above, with both
      // names first, is due to the {}.
      cases.push_back(
          {generate(recipe(R"("Memorable")", with(memorable, "null"), body_first), params_first),
           true});
    }
  }
  const std::string get = R"({"vault_id":"v","item_id":"i"})";
  for (const auto& [name, reads] : {std::pair<std::string, bool>{R"({"ItemsGet":null})", true},
                                    std::pair<std::string, bool>{R"({"ItemsGet":{}})", false}}) {
    cases.push_back({R"({"invocation":{"clientId":1,"parameters":{"name":)" + name +
                         R"(,"parameters":)" + get + "}}}",
                     reads});
    cases.push_back({R"({"invocation":{"clientId":1,"parameters":{"parameters":)" + get +
                         R"(,"name":)" + name + "}}}",
                     reads});
  }
  for (const Case& c : cases) {
    for (const std::string& text : {c.text, c.text + std::string(70000, ' ')}) {
      SCOPED_TRACE(c.text + (text.size() > c.text.size() ? " (long)" : ""));
      auto inv = read_invoke_parameters(text);
      EXPECT_EQ(inv ? std::string() : std::string(inv.error().message()),
                c.reads ? "" : "data did not match any variant of untagged enum Invocation");
    }
  }
}

// The request hosts send most, in its compact form and in the texts around
// it: each reads as its records say, whatever way it is read.
TEST(Envelope, ValidateSecretReferenceRequests) {
  // Ends right where the reference belongs, at column 95, which is why the bare head in the table
  // reports its end of input there.
  const std::string head =
      R"({"invocation":{"parameters":{"name":"ValidateSecretReference","parameters":{"secret_reference":)";
  // The argument is raw JSON, so it can also carry whitespace, a second key or a wrong type. The
  // four braces close the inner parameters, the operation, the invocation and the request.
  auto compact = [&](std::string_view reference) { return head + std::string(reference) + "}}}}"; };
  // 133 characters: 95 of head, 34 of quoted reference and 4 braces. An extra brace is therefore
  // reported at column 134, an x after a blank at 135, and cutting the last brace gives an end of
  // input at 132.
  const std::string plain = compact(R"("qv://Private/Bank Login/password")");
  struct Case {
    std::string text;
    std::string reference;  // read when `error` is empty
    std::string error;
  };
  const Case kCases[] = {
      {plain, "qv://Private/Bank Login/password", ""},
      {compact(R"("")"), "", ""},
      {compact(R"("qv://v/i/s/f?attribute=totp")"), "qv://v/i/s/f?attribute=totp", ""},
      {compact(R"(" qv:// x ")"), " qv:// x ", ""},
      {compact(" \n\"qv://v/i/f\"\t"), "qv://v/i/f", ""},
      {head, "", "EOF while parsing a value at line 1 column 95"},
      {compact(R"("qv:\/\/v\/i\/f")"), "qv://v/i/f", ""},
      {compact(R"("qv://v/\u00e9/f")"), "qv://v/\xC3\xA9/f", ""},
      {compact("\"qv://v/\xC3\xA9/f\""), "qv://v/\xC3\xA9/f", ""},
      {compact("\"qv://v/\x7F/f\""), "qv://v/\x7F/f", ""},
      {" \t\r\n{ \"invocation\" :\n{\"parameters\" : { \"name\" : \"ValidateSecretReference\" , "
       "\"parameters\" :\t{ \"secret_reference\" : \"qv://v/i/f\" } } }\r\n} \n",
       "qv://v/i/f", ""},
      {R"({"invocation":{"clientId":1,"parameters":{"name":"ValidateSecretReference","parameters":{"secret_reference":"qv://v/i/f"}}}})",
       "qv://v/i/f", ""},
      {R"({"invocation":{"parameters":{"parameters":{"secret_reference":"qv://v/i/f"},"name":"ValidateSecretReference"}}})",
       "qv://v/i/f", ""},
      {R"({"invocation":{"parameters":{"name":"ValidateSecretReferenc\u0065","parameters":{"secret_reference":"qv://v/i/f"}}}})",
       "qv://v/i/f", ""},
      {compact(R"("qv://v/i/f","x":[1])"), "qv://v/i/f", ""},
      {R"({"x":0,"invocation":{"parameters":{"name":"ValidateSecretReference","parameters":{"secret_reference":"qv://v/i/f"}}}})",
       "qv://v/i/f", ""},
      {plain + " x", "", "trailing characters at line 1 column 135"},
      {plain + "}", "", "trailing characters at line 1 column 134"},
      {plain.substr(0, plain.size() - 1), "", "EOF while parsing an object at line 1 column 132"},
      {compact("\"qv://v/\x01/f\""), "",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 104"},
      {compact(R"("a","secret_reference":"b")"), "",
       "data did not match any variant of untagged enum Invocation at line 1 column 125"},
      {compact("1"), "",
       "data did not match any variant of untagged enum Invocation at line 1 column 100"},
      {compact(R"("qv://v/i/f")") + "\f", "", "trailing characters at line 1 column 112"},
      {"\f" + plain, "", "expected value at line 1 column 1"},
      {R"({"invocation":{"parameters":{"name":"GeneratePassword","parameters":{"secret_reference":"qv://v/i/f"}}}})",
       "", "data did not match any variant of untagged enum Invocation at line 1 column 104"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    auto r = read_invoke_parameters(c.text);
    if (!c.error.empty()) {
      // A wrongly accepted text yields the word read, which matches no expected error and shows up
      // plainly in the failure.
      EXPECT_EQ(r ? std::string("read") : r.error().to_string(), c.error);
      continue;
    }
    ASSERT_TRUE(r) << r.error().to_string();
    // Two variants are nested: the form first, then the operation. The row with a clientId must
    // end here too, so the operation and not the id decides the form. get_if returns a pointer
    // into r, which has to stay alive until the last check.
    const auto* u = std::get_if<UnauthenticatedInvocation>(&r->form);
    ASSERT_NE(u, nullptr);
    const auto* v = std::get_if<ValidateSecretReferenceInvocation>(u);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->secret_reference, c.reference);
  }
}

}  // namespace
}  // namespace qv::sdk
