// The item operations as a host runs them: the built library
// loaded with dlopen, one service-account client signed in to the stand-in
// account server on loopback, requests and answers as JSON texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "qv/platform/emulation.h"
#include "qv/stand_in_account/account_server.h"
#include "qv/stand_in_account/vault_store.h"
#include "seeded_account.h"
#include "qv/stand_in_sdk_host/sdk_library.h"
#include "e2e_host.h"
#include "documented_examples.h"

namespace qv::invocations {
namespace {

using qv::invocations_e2e::read_file;

using nlohmann::json;
using stand_in_account::AccountServer;
using stand_in_account::VaultStore;
using stand_in_sdk_host::HostAnswer;
using stand_in_sdk_host::SdkLibrary;

constexpr std::string_view kEmail = "svc-robot@example.com";
// Well-formed identifiers that name nothing on the server.
constexpr std::string_view kVault = "vvvvvvvvvvvvvvvvvvvvvvvvvv";
constexpr std::string_view kItem = "iiiiiiiiiiiiiiiiiiiiiiiiii";
// The seeded vaults and items.
constexpr std::string_view kWork = "work0000000000000000000000";
// login_params callers create their items here and leave Work alone, because
// ItemsListNarrowsByState compares the titles of Work as a whole and an extra active item there
// would fail it.
constexpr std::string_view kHome = "home0000000000000000000000";
constexpr std::string_view kMail = "mail0000000000000000000000";    // Login, active
constexpr std::string_view kOld = "old00000000000000000000000";     // Login, archived
constexpr std::string_view kGone = "gone0000000000000000000000";    // Login, deleted
constexpr std::string_view kNote = "note0000000000000000000000";    // Secure note, active
constexpr std::string_view kReport = "report00000000000000000000";  // Document
constexpr std::string_view kOdd =
    "odd00000000000000000000000";  // in Home: a field the SDK can't edit
// ItemsGetAnswersTheDecryptedItem looks for these very texts: the value hunter2 among the item's
// fields, and notesPlain coming back as the item's notes.
constexpr const char* kLoginDetails =
    R"({"fields":[{"value":"ann","id":"username","name":"username","type":"T","designation":"username"},)"
    R"({"value":"hunter2","id":"password","name":"password","type":"P","designation":"password"}],)"
    R"("notesPlain":"the notes"})";

// Adds the quotes and escapes nothing, so the text must hold no quote, backslash or control
// character; the identifiers and messages passed here hold none.
std::string str(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Gives the whole answer text, so a comparison with it also fixes the error's name and the order
// of its keys. The messages go in unescaped, and a caller that expects several joins them itself
// with a semicolon and a space.
std::string invalid_input(std::string_view messages) {
  return R"({"name":"InvalidConfiguration","message":"invalid user input: encountered the following errors: )" +
         std::string(messages) + "\"}";
}

// One process-wide machine, server, library and client for the suite; the
// seeded vaults and items are put back before every test.
class Items : public ::testing::Test {
 protected:
  // The order matters. The host comes first because it makes the server and the library that the
  // other members borrow. The seeded account takes its key from the fixture's account for kEmail,
  // so the fixture must hold that account: seeded_ is set nowhere else and is used right after.
  // Signing in leaves client_id_ empty, with the test failing, if the library refuses the token.
  static void SetUpTestSuite() {
    host_ = new qv::invocations_e2e::HostSuite;
    server_ = host_->server.get();
    library_ = host_->library;
    const std::string fixture = read_file(QV_STAND_IN_ACCOUNT_FIXTURE);
    store_ = new VaultStore(*server_);
    const json accounts = json::parse(fixture)["accounts"];
    for (const json& a : accounts)
      if (a["email"] == kEmail)
        seeded_ = new item_ops::testing::SeededAccount(
            crypto::SymmetricKey::from_jwk_json(a["muk"].dump()).value());
    seeded_->add_vault(
        {.id = std::string(kWork), .type = "U", .attrs_json = R"({"name":"Work","type":"U"})"});
    seeded_->add_vault(
        {.id = std::string(kHome), .type = "U", .attrs_json = R"({"name":"Home","type":"U"})"});
    client_id_ = host_->sign_in(kEmail);
  }
  // The store was built on the host's server, so it goes before the host. Deleting the host
  // releases the signed-in client and then destroys the server; server_ and library_ are borrowed
  // pointers and are not deleted here. The library itself stays loaded.
  static void TearDownTestSuite() {
    delete store_;
    delete seeded_;
    delete host_;
    store_ = nullptr;
    server_ = nullptr;
  }

  // Overwrites the keysets, the two vaults and the five items it names, so a test may delete,
  // archive or edit any of them. It can also be called in the middle of a test to get the seeded
  // state back, as ItemsDeleteAllAnswersPerIdentifier does.
  void SetUp() override {
    store_->set_keysets(kEmail, seeded_->keysets_json());
    for (const auto& v : seeded_->vaults()) store_->put_vault(kEmail, v.id, seeded_->vault_json(v));
    put_item(kWork, kMail, "N", "001", R"({"title":"Mail","tags":["work"]})", kLoginDetails);
    put_item(kWork, kOld, "Y", "001", R"({"title":"Old"})", kLoginDetails);
    put_item(kWork, kGone, "D", "001", R"({"title":"Gone"})", kLoginDetails);
    put_item(kWork, kNote, "N", "003", R"({"title":"Recipe"})", R"({"notesPlain":"flour"})");
    put_item(
        kHome, kOdd, "N", "001", R"({"title":"Odd"})",
        R"({"sections":[{"name":"s","title":"S","fields":[{"t":"odd","n":"odd","k":"weirdkind","v":"x"}]}]})");
  }
  // The store outlives the test, so a refusal armed by one test and not used up would otherwise
  // hit a request of the next.
  void TearDown() override { store_->clear_failures(); }

  // Encrypts an item with the seeded account's key and stores it under its identifier. The trashed
  // letter is N for an active item, Y for an archived one and D for a deleted one. The arguments
  // all have the same type, so a swapped pair compiles; note that the category comes before the
  // overview here but last in item_json.
  static void put_item(std::string_view vault, std::string_view id, std::string_view trashed,
                       std::string_view category, std::string_view overview,
                       std::string_view details) {
    store_->put_item(kEmail, vault, id,
                     seeded_->item_json(vault, id, trashed, overview, details, category));
  }

  // Pastes the client id in without quotes, since the library hands it out as decimal digits and
  // the request carries it as a number. The parameters must already be a complete JSON text. It
  // reads the shared members and changes none of them, which lets ConcurrentInvokesOnOneClient
  // call it from several threads.
  static HostAnswer invoke(std::string_view operation, std::string_view parameters) {
    const std::string request = R"({"invocation":{"clientId":)" + client_id_ +
                                R"(,"parameters":{"name":")" + std::string(operation) +
                                R"(","parameters":)" + std::string(parameters) + "}}}";
    return library_->invoke(request);
  }
  // The answer's JSON, the test failing when the operation did.
  static json ok(std::string_view operation, std::string_view parameters) {
    // A failed expectation in a helper does not end the calling test, so a failure comes back as
    // JSON null. Callers that go on to index the answer first assert that it is an object. An
    // empty answer with code 0 also gives null, without failing the test.
    HostAnswer a = invoke(operation, parameters);
    EXPECT_EQ(a.code, 0) << operation << ": " << a.text;
    if (a.code != 0 || a.text.empty()) return nullptr;
    return json::parse(a.text);
  }

  static size_t requests() { return server_->authenticated_requests().size(); }
  // Authenticated requests whose target holds `part`.
  static int requests_to(std::string_view part) {
    // Counts over the server's whole log, which earlier tests have filled too, so a number means
    // something only against one taken before the call. The match is by substring: "/items" also
    // counts requests to "/items/batch", but not a path such as "/item/" followed by an
    // identifier.
    int n = 0;
    for (const auto& seen : server_->authenticated_requests())
      n += seen.target.find(part) != std::string::npos;
    return n;
  }

  // GoogleTest makes a new Items object for each test, so what must last for the suite is static.
  static qv::invocations_e2e::HostSuite* host_;
  static AccountServer* server_;
  static VaultStore* store_;
  static item_ops::testing::SeededAccount* seeded_;
  static SdkLibrary* library_;
  static std::string client_id_;
};

qv::invocations_e2e::HostSuite* Items::host_ = nullptr;
AccountServer* Items::server_ = nullptr;
VaultStore* Items::store_ = nullptr;
item_ops::testing::SeededAccount* Items::seeded_ = nullptr;
SdkLibrary* Items::library_ = nullptr;
std::string Items::client_id_;

// Makes n different identifiers of 26 characters by padding on the left with the letter a. With
// the prefix "x", number 7 becomes "x7" and gets 24 letters in front. The prefix and number
// together must not pass 26 characters, because the subtraction is unsigned and would wrap round
// to a huge count.
std::string id_list(size_t n, std::string_view first_prefix = "") {
  std::string out = "[";
  for (size_t i = 0; i < n; ++i) {
    std::string id = std::string(first_prefix) + std::to_string(i);
    id.insert(0, 26 - id.size(), 'a');
    if (i) out += ",";
    out += str(id);
  }
  return out + "]";
}

// Serves ItemsGet, ItemsDelete and ItemsArchive alike, since the three take the same two
// parameters.
std::string get_params(std::string_view vault, std::string_view item) {
  return R"({"vault_id":)" + str(vault) + R"(,"item_id":)" + str(item) + "}";
}

// Like invalid_input, this is the complete answer text and is compared whole.
std::string item_api_error(std::string_view message) {
  return R"({"name":"ItemApi","message":)" + str(message) + "}";
}

TEST_F(Items, ItemsGetAnswersTheDecryptedItem) {
  HostAnswer a = invoke("ItemsGet", get_params(kWork, kMail));
  ASSERT_EQ(a.code, 0) << a.text;
  json item = json::parse(a.text);
  EXPECT_EQ(item["id"], kMail);
  EXPECT_EQ(item["vaultId"], kWork);
  EXPECT_EQ(item["title"], "Mail");
  EXPECT_EQ(item["category"], "Login");
  EXPECT_EQ(item["tags"], json::array({"work"}));
  EXPECT_EQ(item["notes"], "the notes");
  EXPECT_EQ(item["version"], 5);
  bool password = false;
  // Looks through all the fields for the value, so the test does not depend on the order in which
  // the fields are answered.
  for (const json& f : item["fields"]) password |= f["value"] == "hunter2";
  EXPECT_TRUE(password) << a.text;
}

TEST_F(Items, ItemsGetRefusals) {
  // Archived and deleted items give the same message. Mail exists, but asking for it in Home finds
  // nothing, so the lookup is bound to the vault. In the last row neither the vault nor the item
  // exists, and the vault is what gets reported.
  const struct {
    std::string_view vault, item;
    std::string answer;
  } cases[] = {
      {kWork, kOld, item_api_error("item is not in an active state")},
      {kWork, kGone, item_api_error("item is not in an active state")},
      {kWork, kItem, item_api_error("item couldn't be found")},
      {kHome, kMail, item_api_error("item couldn't be found")},
      {kVault, kItem, item_api_error("vault couldn't be found")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.item));
    HostAnswer a = invoke("ItemsGet", get_params(c.vault, c.item));
    EXPECT_EQ(a.code, -1);
    EXPECT_EQ(a.text, c.answer);
  }
}

// The server's rate limit reaches the host as its own kind, whatever the
// operation's first request is.
TEST_F(Items, RateLimitIsItsOwnKind) {
  // Starts with a comma and ends with the closing brace, because it is appended to an object that
  // has been opened with its vault_id.
  const std::string ids = R"(,"item_ids":[")" + std::string(kMail) + R"("]})";
  const struct {
    const char* operation;
    std::string parameters;
  } cases[] = {
      {"ItemsGet", get_params(kWork, kMail)},
      {"ItemsGetAll", R"({"vault_id":)" + str(kWork) + ids},
      {"ItemsList", R"({"vault_id":)" + str(kWork) + R"(,"filters":[]})"},
      {"ItemsDelete", get_params(kWork, kMail)},
      {"ItemsDeleteAll", R"({"vault_id":)" + str(kWork) + ids},
      {"ItemsCreate",
       R"({"params":{"category":"Login","vaultId":)" + str(kWork) + R"(,"title":"t"}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    // Armed again for each case, since the operation before it has used up its single refusal.
    store_->fail_next(429, 1);
    HostAnswer a = invoke(c.operation, c.parameters);
    EXPECT_EQ(a.code, -1);
    EXPECT_EQ(json::parse(a.text)["name"], "RateLimitExceeded") << a.text;
  }
  store_->fail_next(0, 0);
}

// Keeps the order of the identifiers, which the tests rely on where answers are matched by
// position.
std::string ids_json(std::initializer_list<std::string_view> ids) {
  json out = json::array();
  for (auto id : ids) out.push_back(id);
  return out.dump();
}

TEST_F(Items, ItemsGetAllAnswersOneElementPerItem) {
  // The unknown identifier stands between two stored ones, so the checks below show that each
  // answer sits at the index of its request and that a missing item does not shift or stop the
  // others.
  json a = ok("ItemsGetAll", R"({"vault_id":)" + str(kWork) + R"(,"item_ids":)" +
                                 ids_json({kMail, kItem, kNote}) + "}");
  ASSERT_TRUE(a.is_object());
  const json& r = a["individualResponses"];
  ASSERT_EQ(r.size(), 3u) << a.dump();
  EXPECT_EQ(r[0]["content"]["title"], "Mail");
  EXPECT_TRUE(r[0]["error"].is_null());
  EXPECT_TRUE(r[1]["content"].is_null());
  EXPECT_EQ(r[1]["error"], json({{"type", "itemNotFound"}}));
  EXPECT_EQ(r[2]["content"]["title"], "Recipe");

  // One archived item fails the whole call.
  HostAnswer refused = invoke("ItemsGetAll", R"({"vault_id":)" + str(kWork) + R"(,"item_ids":)" +
                                                 ids_json({kMail, kOld}) + "}");
  // Unlike an unknown identifier, which becomes one element's error, an inactive item leaves no
  // individual responses at all.
  EXPECT_EQ(refused.code, -1);
  EXPECT_EQ(refused.text, item_api_error("item is not in an active state"));
}

TEST_F(Items, ItemsGetAllOfFiftySendsOneBatch) {
  // The fifty generated identifiers name nothing stored, yet each still gets a response; the point
  // here is that they all travel in one batch request.
  const int before = requests_to("/items/batch");
  json a = ok("ItemsGetAll",
              R"({"vault_id":)" + str(kWork) + R"(,"item_ids":)" + id_list(50, "x") + "}");
  ASSERT_TRUE(a.is_object());
  EXPECT_EQ(a["individualResponses"].size(), 50u);
  EXPECT_EQ(requests_to("/items/batch"), before + 1);
}

TEST_F(Items, ItemsListNarrowsByState) {
  // With no filter, active items alone are listed. Within one filter the states add up, but
  // several filters must all accept an item: the fourth case asks for active only and then
  // archived only, and nothing passes both. The deleted item Gone appears in none of the lists.
  const struct {
    const char* filters;
    std::vector<std::string> titles;
  } cases[] = {
      {"[]", {"Mail", "Recipe"}},
      {R"([{"type":"ByState","content":{"active":false,"archived":true}}])", {"Old"}},
      {R"([{"type":"ByState","content":{"active":true,"archived":true}}])",
       {"Mail", "Recipe", "Old"}},
      {R"([{"type":"ByState","content":{"active":true,"archived":false}},)"
       R"({"type":"ByState","content":{"active":false,"archived":true}}])",
       {}},
      {R"([{"type":"ByState","content":{"active":false,"archived":false}}])", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filters);
    json list =
        ok("ItemsList", R"({"vault_id":)" + str(kWork) + R"(,"filters":)" + c.filters + "}");
    ASSERT_TRUE(list.is_array());
    std::vector<std::string> titles;
    for (const json& o : list) {
      titles.push_back(o["title"]);
      EXPECT_EQ(o["vaultId"], kWork);
      EXPECT_EQ(o["state"], o["title"] == "Old" ? "archived" : "active");
    }
    // Both sides are sorted because the test makes no claim about the order of the listing.
    std::sort(titles.begin(), titles.end());
    std::vector<std::string> expected = c.titles;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(titles, expected);
  }
}

// Returns the parameters as text for pasting into a request; tests that need more keys parse it
// and add them. The extra braces around the field matter: they make the array hold one object with
// four keys, where one pair fewer would spread those keys over the array.
std::string login_params(std::string_view vault, std::string_view title) {
  return json{
      {"category", "Login"},
      {"vaultId", vault},
      {"title", title},
      {"fields",
       json::array(
           {{{"id", "username"}, {"title", "username"}, {"fieldType", "Text"}, {"value", "ann"}}})},
      {"notes", "created"}}
      .dump();
}

TEST_F(Items, CreatedItemsReadBackAndEdit) {
  json created = ok("ItemsCreate", R"({"params":)" + login_params(kHome, "Bank") + "}");
  ASSERT_TRUE(created.is_object());
  EXPECT_EQ(created["title"], "Bank");
  EXPECT_EQ(created["createdAt"], created["updatedAt"]);
  const std::string id = created["id"];
  EXPECT_EQ(id.size(), 26u);

  json read = ok("ItemsGet", get_params(kHome, id));
  // Compares the whole item, so what ItemsCreate answers must equal what a later read decrypts,
  // times and version included.
  EXPECT_EQ(read, created);

  // The copy keeps the version that ItemsCreate answered. ItemsPut accepts it for that reason and
  // answers the next version, while created itself stays as it was for the stale attempt further
  // down.
  json edited = created;
  edited["title"] = "Bank (joint)";
  json put = ok("ItemsPut", R"({"item":)" + edited.dump() + "}");
  ASSERT_TRUE(put.is_object());
  EXPECT_EQ(put["title"], "Bank (joint)");
  EXPECT_EQ(put["version"], created["version"].get<int>() + 1);
  EXPECT_EQ(ok("ItemsGet", get_params(kHome, id))["title"], "Bank (joint)");

  // The submitted item is now one version behind, and its category changed too.
  json stale = created;
  stale["category"] = "Password";
  HostAnswer refused = invoke("ItemsPut", R"({"item":)" + stale.dump() + "}");
  // Both failed checks are named in one answer, the category before the version.
  EXPECT_EQ(refused.text,
            invalid_input("can't update the item's category; The submitted item is not up to "
                          "date. Refetch the item and retry the request."));

  HostAnswer deleted = invoke("ItemsDelete", get_params(kHome, id));
  EXPECT_EQ(deleted.code, 0) << deleted.text;
  // Success without a value is an answer with no buffer: length and capacity are both zero, so the
  // host has nothing to free.
  EXPECT_EQ(deleted.len, 0u);
  EXPECT_EQ(deleted.cap, 0u);
  // A deleted item is still known to the server, so reading it reports its state and not that it
  // couldn't be found.
  EXPECT_EQ(invoke("ItemsGet", get_params(kHome, id)).text,
            item_api_error("item is not in an active state"));
}

// Every failed guard is named, in order, and nothing is written.
TEST_F(Items, ItemsPutOfAnItemWithAFieldTheSdkCannotEdit) {
  json odd = ok("ItemsGet", get_params(kHome, kOdd));
  ASSERT_TRUE(odd.is_object());
  // The host leaves out the field it cannot send back; the stored item
  // still holds it.
  json fields = json::array();
  for (const json& f : odd["fields"])
    if (f["id"] != "odd") fields.push_back(f);
  // Makes sure that exactly one field was left out. Otherwise the refusal below would not be about
  // the uneditable field.
  ASSERT_EQ(fields.size() + 1, odd["fields"].size()) << odd.dump();
  odd["fields"] = fields;
  odd["category"] = "Password";
  // Taken after the ItemsGet above, so just the requests of the refused ItemsPut could change it.
  const int writes = requests_to("/items");
  // The first message ends in a comma of its own, which is why the joined text reads comma,
  // semicolon.
  EXPECT_EQ(invoke("ItemsPut", json{{"item", odd}}.dump()).text,
            invalid_input("cannot update item " + std::string(kOdd) +
                          ". Editing is not supported for unsupported fields,; can't update the "
                          "item's category"));
  EXPECT_EQ(requests_to("/items"), writes);
}

TEST_F(Items, ItemsCreateAllAnswersPerRecord) {
  json refused = json::parse(login_params(kHome, "Two"));
  refused["tags"] = json::array({""});  // fails the item's rules
  json params = json::array({json::parse(login_params(kHome, "One")), refused,
                             json::parse(login_params(kHome, "Three"))});
  json a =
      ok("ItemsCreateAll", R"({"vault_id":)" + str(kHome) + R"(,"params":)" + params.dump() + "}");
  ASSERT_TRUE(a.is_object());
  const json& r = a["individualResponses"];
  ASSERT_EQ(r.size(), 3u) << a.dump();
  // The refused record in the middle keeps its place in the answer, and the valid ones on either
  // side of it are still created.
  EXPECT_EQ(r[0]["content"]["title"], "One");
  EXPECT_EQ(r[1]["error"], json({{"type", "internal"}, {"message", "failed to convert to Item"}}));
  EXPECT_TRUE(r[1]["content"].is_null());
  EXPECT_EQ(r[2]["content"]["title"], "Three");
  // The records written together share one creation time.
  EXPECT_EQ(r[0]["content"]["createdAt"], r[2]["content"]["createdAt"]);
}

// A hundred records go in one patch; the server's refusal of one of them is
// that record's error.
TEST_F(Items, ItemsCreateAllOfAHundredSendsOnePatch) {
  json params = json::array();
  for (int i = 0; i < 100; ++i)
    params.push_back(json::parse(login_params(kHome, "n" + std::to_string(i))));
  const int before = requests_to("/items");
  // The index counts from zero, so this refuses the record titled n7. The checks below find the
  // error at index 7 and n8 right after it: a refusal neither shifts the other answers nor undoes
  // their writes.
  store_->fail_record_in_next_patch(7, 106);
  json a =
      ok("ItemsCreateAll", R"({"vault_id":)" + str(kHome) + R"(,"params":)" + params.dump() + "}");
  ASSERT_TRUE(a.is_object());
  const json& r = a["individualResponses"];
  ASSERT_EQ(r.size(), 100u);
  EXPECT_EQ(r[7], json({{"content", nullptr}, {"error", {{"type", "itemStatusTooBig"}}}}));
  EXPECT_EQ(r[8]["content"]["title"], "n8");
  EXPECT_EQ(requests_to("/items"), before + 1);
}

// Preparation failures are answered per record; with none left nothing is
// written. ItemsCreate of the same record names its rule.
TEST_F(Items, ItemsCreateAllWithEveryRecordRefused) {
  json bad = json::parse(login_params(kHome, "Bad"));
  bad["tags"] = json::array({""});
  const int patches = requests_to("/items");
  json a = ok("ItemsCreateAll", R"({"vault_id":)" + str(kHome) + R"(,"params":)" +
                                    json::array({bad, bad}).dump() + "}");
  const json refused = {
      {"content", nullptr},
      {"error", {{"type", "internal"}, {"message", "failed to convert to Item"}}}};
  // Two copies of the same bad record give two equal errors; the answer is compared whole, so it
  // may hold nothing else.
  EXPECT_EQ(a, json({{"individualResponses", {refused, refused}}}));
  EXPECT_EQ(requests_to("/items"), patches);

  HostAnswer one = invoke("ItemsCreate", R"({"params":)" + bad.dump() + "}");
  EXPECT_EQ(one.code, -1);
  EXPECT_EQ(json::parse(one.text)["name"], "InvalidConfiguration") << one.text;
  EXPECT_NE(one.text, invalid_input("failed to convert to Item"));
}

// The write fails after the upload: the write's error is answered and the
// uploaded file stays on the server.
TEST_F(Items, ItemsCreateWhoseWriteIsRefused) {
  json params = json::parse(login_params(kHome, "With file"));
  params["sections"] = json::array({{{"id", "files"}, {"title", "Files"}}});
  params["files"] = json::array({{{"name", "a.txt"},
                                  {"content", json::array({1, 2})},
                                  {"sectionId", "files"},
                                  {"fieldId", "scan"}}});
  const size_t files = store_->file_count();
  // ItemsCreate writes a single record, so index 0 is the item itself. The refusal applies to the
  // next patch alone, which lets the same parameters succeed further down.
  store_->fail_record_in_next_patch(0, 101);
  HostAnswer a = invoke("ItemsCreate", R"({"params":)" + params.dump() + "}");
  EXPECT_EQ(a.code, -1);
  EXPECT_EQ(json::parse(a.text)["name"], "ItemApi") << a.text;
  // One more file than before shows that the upload came ahead of the refused write and was not
  // taken back.
  EXPECT_EQ(store_->file_count(), files + 1);

  // Created for real, its times are equal and whole seconds.
  json created = ok("ItemsCreate", R"({"params":)" + params.dump() + "}");
  ASSERT_TRUE(created.is_object());
  EXPECT_EQ(created["createdAt"], created["updatedAt"]);
  EXPECT_EQ(created["createdAt"].get<std::string>().find('.'), std::string::npos)
      << created["createdAt"];
  ASSERT_EQ(created["files"].size(), 1u);
  EXPECT_EQ(created["files"][0]["fieldId"], "scan");
}

TEST_F(Items, ArchivedItemsCannotBeChanged) {
  // The archived item can't be fetched through ItemsGet, so the test takes the active Mail and
  // gives it the identifier and title of Old.
  HostAnswer stored = invoke("ItemsGet", get_params(kWork, kMail));
  ASSERT_EQ(stored.code, 0) << stored.text;
  json item = json::parse(stored.text);
  item["id"] = kOld;
  item["title"] = "Old";
  const std::string inactive = item_api_error("item is not in an active state");
  EXPECT_EQ(invoke("ItemsPut", json{{"item", item}}.dump()).text, inactive);
  // The section and field named here exist nowhere in the item. The answer is still about its
  // state, so that check comes before the lookup of the file.
  EXPECT_EQ(invoke("ItemsFilesDelete",
                   json{{"item", item}, {"section_id", "s"}, {"field_id", "f"}}.dump())
                .text,
            inactive);
  EXPECT_EQ(invoke("ItemsFilesRead", json{{"vault_id", kWork},
                                          {"item_id", kOld},
                                          {"attr", {{"name", "n"}, {"id", "f"}, {"size", 1}}}}
                                         .dump())
                .text,
            inactive);
}

TEST_F(Items, ArchivingAndDeletingAStoredItem) {
  // Archiving an archived item writes it again; deleting it then succeeds.
  for (const char* op : {"ItemsArchive", "ItemsDelete"}) {
    // Archive runs before delete because a deleted item is refused, as the last check of this test
    // shows with Gone.
    HostAnswer a = invoke(op, get_params(kWork, kOld));
    EXPECT_EQ(a.code, 0) << op << ": " << a.text;
    EXPECT_EQ(a.len, 0u);
  }
  // Read straight from the store, since ItemsGet answers an archived and a deleted item with the
  // same message and could not tell them apart.
  EXPECT_EQ(json::parse(*store_->item(kEmail, kWork, kOld))["trashed"], "D");
  EXPECT_EQ(invoke("ItemsDelete", get_params(kWork, kGone)).text,
            item_api_error("item is not in an active state"));
}

TEST_F(Items, ItemsDeleteAllAnswersPerIdentifier) {
  json a = ok("ItemsDeleteAll", R"({"vault_id":)" + str(kWork) + R"(,"item_ids":)" +
                                    ids_json({kMail, kNote, kItem}) + "}");
  ASSERT_TRUE(a.is_object());
  // Here the responses are an object keyed by identifier, while ItemsGetAll and ItemsCreateAll
  // answer an array in request order. A successful delete has both content and error null.
  const json expected = {
      {std::string(kMail), {{"content", nullptr}, {"error", nullptr}}},
      {std::string(kNote), {{"content", nullptr}, {"error", nullptr}}},
      {std::string(kItem), {{"content", nullptr}, {"error", {{"type", "itemNotFound"}}}}}};
  EXPECT_EQ(a["individualResponses"], expected);
  EXPECT_EQ(json::parse(*store_->item(kEmail, kWork, kMail))["trashed"], "D");

  // One archived item among them fails the whole call and deletes nothing.
  SetUp();
  // The first half deleted Mail, so it must be active again here: then the archived Old is the one
  // reason for the refusal, and the check that Mail still reads N means something.
  HostAnswer refused = invoke("ItemsDeleteAll", R"({"vault_id":)" + str(kWork) + R"(,"item_ids":)" +
                                                    ids_json({kMail, kOld}) + "}");
  EXPECT_EQ(refused.text, item_api_error("item is not in an active state"));
  EXPECT_EQ(json::parse(*store_->item(kEmail, kWork, kMail))["trashed"], "N");
}

TEST_F(Items, ItemsDeleteAllOfFiftySendsOneFetchAndOnePatch) {
  const int fetches = requests_to("/items/batch");
  // Batch fetches match "/items" too, so patches are what is left after taking them away. With 5
  // matches of which 3 are fetches, writes is 2; after the call there should be 7 and 4, which
  // leaves 3. The identifiers name nothing stored, and one patch is expected all the same.
  const int writes = requests_to("/items") - fetches;
  json a = ok("ItemsDeleteAll",
              R"({"vault_id":)" + str(kWork) + R"(,"item_ids":)" + id_list(50, "x") + "}");
  ASSERT_TRUE(a.is_object());
  EXPECT_EQ(a["individualResponses"].size(), 50u);
  EXPECT_EQ(requests_to("/items/batch"), fetches + 1);
  EXPECT_EQ(requests_to("/items") - requests_to("/items/batch"), writes + 1);
}

// A delete or archive that the server refuses for the item is reported,
// not answered as done.
TEST_F(Items, RefusedStateChangeIsReported) {
  for (const char* op : {"ItemsDelete", "ItemsArchive"}) {
    // The refusal is tied to the item's identifier and has to be armed for each operation. Mail
    // stays active after the refused delete, so the archive starts from the same state.
    store_->fail_item_in_next_patch(std::string(kMail), 101);
    HostAnswer a = invoke(op, get_params(kWork, kMail));
    EXPECT_EQ(a.code, -1) << op;
    EXPECT_EQ(json::parse(a.text)["name"], "ItemApi") << a.text;
    EXPECT_EQ(json::parse(*store_->item(kEmail, kWork, kMail))["trashed"], "N");
  }
}

TEST_F(Items, FilesAttachReadAndDelete) {
  // This copy is kept unchanged, so that after the attach it can serve as the outdated item.
  json note = ok("ItemsGet", get_params(kWork, kNote));
  ASSERT_TRUE(note.is_object());
  const json file_params = {{"name", "recipe.txt"},
                            {"content", json::array({104, 105})},
                            {"sectionId", "files"},
                            {"fieldId", "scan"}};
  json attached = ok("ItemsFilesAttach", json{{"item", note}, {"file_params", file_params}}.dump());
  ASSERT_TRUE(attached.is_object());
  ASSERT_EQ(attached["files"].size(), 1u) << attached.dump();
  // A reference into attached, which must therefore stay alive and unmodified until the last read
  // of this test.
  const json& file = attached["files"][0];
  EXPECT_EQ(file["sectionId"], "files");
  EXPECT_EQ(file["fieldId"], "scan");
  EXPECT_EQ(file["attributes"]["name"], "recipe.txt");

  // The name and size given here do not match the stored file, and the content still comes back:
  // the file is found by the id in its attributes.
  json content = ok("ItemsFilesRead",
                    json{{"vault_id", kWork},
                         {"item_id", kNote},
                         {"attr", {{"name", "x"}, {"id", file["attributes"]["id"]}, {"size", 0}}}}
                        .dump());
  EXPECT_EQ(content, json::array({104, 105}));

  // A field id that is taken is refused before anything is uploaded.
  const size_t files = store_->file_count();
  HostAnswer again =
      invoke("ItemsFilesAttach", json{{"item", attached}, {"file_params", file_params}}.dump());
  EXPECT_EQ(again.text,
            invalid_input("field or file with provided field/section ID already exists"));
  EXPECT_EQ(store_->file_count(), files);

  // The old copy of the item is refused: it is no longer the stored item.
  HostAnswer stale =
      invoke("ItemsFilesDelete",
             json{{"item", note}, {"section_id", "files"}, {"field_id", "scan"}}.dump());
  EXPECT_EQ(stale.text,
            invalid_input("cannot update items through other functions than Items.Put"));
  // The section is looked up first and then the field in it, each with its own message. The
  // refused calls change nothing, so attached is still current for the real removal after them.
  const struct {
    const char* section;
    const char* field;
    std::string answer;
  } refusals[] = {
      {"nowhere", "scan", invalid_input("no section found with given section ID")},
      {"files", "other", invalid_input("no file field found with given section and field IDs")},
  };
  for (const auto& r : refusals)
    EXPECT_EQ(
        invoke("ItemsFilesDelete",
               json{{"item", attached}, {"section_id", r.section}, {"field_id", r.field}}.dump())
            .text,
        r.answer);
  json removed = ok("ItemsFilesDelete",
                    json{{"item", attached}, {"section_id", "files"}, {"field_id", "scan"}}.dump());
  ASSERT_TRUE(removed.is_object());
  EXPECT_TRUE(removed["files"].empty());
  // Uses the file's true attributes, so the refusal comes from the item no longer holding the
  // file.
  EXPECT_EQ(
      invoke("ItemsFilesRead",
             json{{"vault_id", kWork}, {"item_id", kNote}, {"attr", file["attributes"]}}.dump())
          .text,
      invalid_input("document not found in item"));
}

// A field id that any field holds is refused before the upload; only file
// fields are removed; files change only through the file operations.
TEST_F(Items, FileGuardsOnAnItemWithSections) {
  json params = json::parse(login_params(kHome, "Safe"));
  params["sections"] = json::array({{{"id", "extra"}, {"title", "Extra"}}});
  // Puts one field inside a section; together with the username and password outside any section,
  // the loop below covers both places where an identifier can be taken.
  params["fields"].push_back({{"id", "pin"},
                              {"title", "pin"},
                              {"sectionId", "extra"},
                              {"fieldType", "Text"},
                              {"value", "1234"}});
  params["fields"].push_back(
      {{"id", "password"}, {"title", "password"}, {"fieldType", "Concealed"}, {"value", "pw"}});
  json item = ok("ItemsCreate", json{{"params", params}}.dump());
  ASSERT_TRUE(item.is_object());

  // A field in a section, and the Login's own fields outside any section.
  for (const char* field_id : {"pin", "username", "password"}) {
    SCOPED_TRACE(field_id);
    const size_t files = store_->file_count();
    // The section "other" is not in the item, so the clash is on the field id alone: it must be
    // unique over the whole item and not just within its section.
    HostAnswer taken = invoke("ItemsFilesAttach", json{{"item", item},
                                                       {"file_params",
                                                        {{"name", "a.txt"},
                                                         {"content", json::array({1})},
                                                         {"sectionId", "other"},
                                                         {"fieldId", field_id}}}}
                                                      .dump());
    EXPECT_EQ(taken.text,
              invalid_input("field or file with provided field/section ID already exists"));
    EXPECT_EQ(store_->file_count(), files);
  }
  // The field pin does exist in this section. It is refused because it holds text and not a file.
  EXPECT_EQ(invoke("ItemsFilesDelete",
                   json{{"item", item}, {"section_id", "extra"}, {"field_id", "pin"}}.dump())
                .text,
            invalid_input("no file field found with given section and field IDs"));

  // A new section goes after the others, with no title.
  json attached = ok("ItemsFilesAttach", json{{"item", item},
                                              {"file_params",
                                               {{"name", "a.txt"},
                                                {"content", json::array({1})},
                                                {"sectionId", "later"},
                                                {"fieldId", "scan"}}}}
                                             .dump());
  ASSERT_TRUE(attached.is_object());
  ASSERT_FALSE(attached["sections"].empty());
  EXPECT_EQ(attached["sections"].back(), json({{"id", "later"}, {"title", ""}}));
  EXPECT_EQ(attached["sections"].front()["id"], "extra");

  // Keeps the current version and changes nothing but the files, so the refusal can't come from
  // the check for an outdated item.
  json without_files = attached;
  without_files["files"] = json::array();
  EXPECT_EQ(invoke("ItemsPut", json{{"item", without_files}}.dump()).text,
            invalid_input("cannot modify files or documents through this function. Use the "
                          "functions under items.files instead."));
}

TEST_F(Items, DocumentReplacement) {
  json created =
      ok("ItemsCreate", json{{"params",
                              {{"category", "Document"},
                               {"vaultId", kHome},
                               {"title", "Passport"},
                               {"document", {{"name", "a.pdf"}, {"content", json::array()}}}}}}
                            .dump());
  ASSERT_TRUE(created.is_object());
  json empty = ok(
      "ItemsFilesRead",
      json{{"vault_id", kHome}, {"item_id", created["id"]}, {"attr", created["document"]}}.dump());
  // An empty file reads back as an empty array. It is not an empty answer, which ok would turn
  // into null and this comparison would reject.
  EXPECT_EQ(empty, json::array());
  json replaced = ok("ItemsFilesReplaceDocument",
                     json{{"item", created},
                          {"doc_params", {{"name", "b.pdf"}, {"content", json::array({1, 2, 3})}}}}
                         .dump());
  ASSERT_TRUE(replaced.is_object());
  EXPECT_EQ(replaced["document"]["name"], "b.pdf");
  // Reads through the attributes that the replacement answered, not those of the created document.
  EXPECT_EQ(ok("ItemsFilesRead",
               json{{"vault_id", kHome}, {"item_id", created["id"]}, {"attr", replaced["document"]}}
                   .dump()),
            json::array({1, 2, 3}));
}

// Several host threads on one client: every answer is that thread's item.
TEST_F(Items, ConcurrentInvokesOnOneClient) {
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      // Even threads ask for Mail and odd ones for Recipe, so an answer handed to the wrong thread
      // has the wrong title and is not counted.
      const bool mail = t % 2 == 0;
      for (int i = 0; i < 5; ++i) {
        HostAnswer a = invoke("ItemsGet", get_params(kWork, mail ? kMail : kNote));
        // The code is tested before parsing, so a failed call just goes uncounted.
        if (a.code == 0 && json::parse(a.text)["title"] == (mail ? "Mail" : "Recipe")) ++good;
      }
    });
  for (auto& t : threads) t.join();
  // Eight threads with five calls each make 40.
  EXPECT_EQ(good.load(), 40);
}

// The documented examples of the configuration, the operations that need
// no client and the item operations hold.
TEST_F(Items, DocumentedExamples) {
  // Stored here and not in SetUp, where a third active item in Work would break the titles
  // expected by ItemsListNarrowsByState.
  put_item(
      kWork, kReport, "N", "006", R"({"title":"Report"})",
      R"({"documentAttributes":{"fileName":"old.txt","documentId":"oldfile0oldfile0oldfile0o1",)"
      R"("unencryptedSize":3,"encryptedSize":35,"nonce":"AAAAAAAAAAAAAAAA"}})");
  // The sections run in the order given, on one account that is not reset in between, so what the
  // archive and delete examples change stays changed for any section placed after them. A name
  // without an example under its heading fails the test.
  qv::invocations_e2e::expect_documented_examples(
      *library_, client_id_, server_->service_account_token(kEmail),
      {"Configuration", "GeneratePassword", "ValidateSecretReference", "Unknown client", "ItemsGet",
       "ItemsGetAll", "ItemsList", "ItemsCreate", "ItemsCreateAll", "ItemsFilesAttach",
       "ItemsFilesReplaceDocument", "ItemsPut", "ItemsArchive", "ItemsDelete", "ItemsDeleteAll"});
}

}  // namespace
}  // namespace qv::invocations
