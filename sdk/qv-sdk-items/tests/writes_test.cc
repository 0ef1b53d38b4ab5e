// Group keys, batch reads, item writes and vault creation against a scripted
// account server: the requests each operation sends, in order, and what it
// makes of the answers.
#include <gtest/gtest.h>

#include "qv/crypto_fixtures/key_hierarchy.h"
#include "qv/item_ops/batch.h"
#include "qv/item_ops/group_keys.h"
#include "qv/item_ops/updates.h"
#include "qv/item_ops/vault_create.h"
#include "qv/json/json.h"
#include "qv/timer/wall_clock.h"
#include "seeded_account.h"

namespace qv::item_ops {
namespace {

using testing::SeededVault;
using testing::Served;
using testing::vault_line;

constexpr std::string_view kVault = "vaultvaultvaultvaultvault1";
// Tests that read an item back compare its title with "Bank", so changing this text breaks the
// checks in the batch, listing and update tests together.
constexpr std::string_view kOverview =
    R"({"title":"Bank","url":"https://bank.example","tags":["t"]})";
constexpr std::string_view kDetails = R"({"fields":[],"sections":[],"notesPlain":"n"})";

std::string body_of(const k7::K7Request& r) {
  return std::string(r.request.body.begin(), r.request.body.end());
}

std::string text(const ItemApiError& e) { return item_api::to_text(e); }

// The last request sent for `line`.
k7::K7Request sent_for(const Served& s, std::string_view method_path) {
  // The log is searched from the back because tests often send the same line twice. After a batch
  // of three ids and then an empty one, this finds the body {"itemUuids":[]} and not the earlier
  // list.
  const std::vector<k7::K7Request> sent = s.sender->sent();
  for (auto it = sent.rbegin(); it != sent.rend(); ++it)
    if (testing::RoutedSender::line_of(*it) == method_path) return *it;
  // A fatal gtest assertion cannot be used in a function that returns a value, so the miss is
  // recorded as a non-fatal failure and a placeholder request is handed back to let the caller
  // continue.
  ADD_FAILURE() << "not sent: " << method_path;
  return k7::K7Request("GET", {});
}

// A JSON text with the tree read from it (the tree borrows the text).
struct Parsed {
  // The Reader must be given the member and not the parameter, which has been moved from by then.
  // Members are initialised in declaration order, so text has to stay declared above value.
  // Copying or moving a Parsed would leave the new tree pointing into the old object's text.
  explicit Parsed(std::string t)
      : text(std::move(t)), value(json::Reader(text).read_document().value()) {}
  std::string text;
  json::Value value;
};

// An account with one vault of type "U" to work on. The tests script further answers on top with
// sender->on, and a later answer for the same line takes the place of the earlier one, which lets
// one fixture run through a whole table of cases.
struct VaultFixture : Served {
  VaultFixture() {
    account.add_vault(SeededVault{std::string(kVault), "U", R"({"name":"Work","type":"U"})"});
    serve();
  }
  // One item record as the server would send it. The trashed code decides the state: "Y" reads as
  // archived, "D" as deleted and "N" as active; the tests also pass "YY" and "d", which are read
  // as active because they are neither of the two exact codes.
  std::string item(std::string_view id, std::string_view trashed = "N",
                   std::string_view overview = kOverview) const {
    return account.item_json(kVault, id, trashed, overview, kDetails);
  }
  SharedString vault() const { return shared_str_from_str(kVault); }
};

// ---- group keys ----

std::string group_line(std::string_view id) {
  // Used both to script the answer and to compare with the logged lines, so it has to match the
  // request's path and query character for character.
  return "GET /api/v2/group/" + std::string(id) + "?attrs=vault-access,pubkey";
}

std::string group_json(std::string_view id, std::string_view pub_key, std::string_view type = "O") {
  // The public key is spliced in as raw JSON, not as a quoted string, so a caller can pass an
  // object or the bare word null. The active keyset is named "ks-" plus the group id, and the
  // vault creation test expects that name as encryptedBy in the group's access record.
  return R"({"uuid":")" + std::string(id) + R"(","type":")" + std::string(type) +
         R"(","name":"n","desc":"d","createdAt":"2024-01-02T03:04:05Z",)"
         R"("updatedAt":"2024-01-02T03:04:05Z","activeKeysetUuid":"ks-)" +
         std::string(id) + R"(","attrVersion":1,"state":"A","permissions":0,"pubKey":)" +
         std::string(pub_key) + "}";
}

// The index picks a key pair from the fixture pool and kid names it. Groups in one test use
// different indexes and kids, so a swapped key shows up in the kid checks.
std::string public_jwk(std::size_t index, std::string_view kid) {
  return crypto_fixtures::rsa_public_jwk_json(
      crypto_fixtures::pooled_rsa_jwk_json(index, kid, crypto::JwkAlg::kRsaOaep256));
}

constexpr std::string_view kG1 = "groupgroupgroupgroupgroup1";
constexpr std::string_view kG2 = "groupgroupgroupgroupgroup2";

TEST(GroupKeys, OneRequestPerIdInOrderAndTheFirstFailureEnds) {
  Served s;
  s.sender->on(group_line(kG1), group_json(kG1, public_jwk(0, "k1")));
  s.sender->on(group_line(kG2), group_json(kG2, public_jwk(1, "k2"), "R"));
  const auto ids = [](std::initializer_list<std::string_view> l) {
    std::vector<SharedString> out;
    for (auto id : l) out.push_back(shared_str_from_str(id));
    return out;
  };
  // The second group is asked for twice on purpose. Three ids give three results and three
  // requests, so a repeated id is neither merged nor answered from an earlier fetch.
  auto groups = item_api_fetch_group_keys(ids({kG2, kG1, kG2}), *s.api).value();
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].group.uuid.view(), kG2);
  // The scripted type "R" is what maps to kRecovery; the first group keeps the helper's default
  // "O".
  EXPECT_EQ(groups[0].group.type, sdk::GroupType::kRecovery);
  EXPECT_EQ(groups[0].public_key.kid().as_str(), "k2");
  EXPECT_EQ(groups[1].public_key.kid().as_str(), "k1");
  EXPECT_EQ(s.sender->lines(),
            (std::vector<std::string>{group_line(kG2), group_line(kG1), group_line(kG2)}));
  // With no ids the call succeeds with an empty list and sends nothing, which is why the request
  // count below is still 3.
  EXPECT_TRUE(item_api_fetch_group_keys({}, *s.api).value().empty());
  EXPECT_EQ(s.sender->lines().size(), 3u);

  constexpr std::string_view kBad = "groupgroupgroupgroupgroup3";
  struct Case {
    std::string answer;  // empty: not served (404)
    const char* message;
  };
  // Three ways for one group to fail: a null key, a 404 whose message gets the "error getting
  // group: " prefix, and an RSA key whose alg names a symmetric cipher and so cannot be converted.
  const Case kCases[] = {
      {group_json(kBad, "null"), "missing group pubkey"},
      {"", "error getting group: resource not found"},
      {group_json(kBad, R"({"kty":"RSA","kid":"x","alg":"A256GCM","e":"AQAB","n":"AQAB"})"),
       "failed to convert public key"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    Served f;
    f.sender->on(group_line(kG1), group_json(kG1, public_jwk(0, "k1")));
    if (!c.answer.empty()) f.sender->on(group_line(kBad), c.answer);
    // The failing id sits between two good ones. The first is fetched and the second fails, which
    // makes two requests; a third would mean that the loop went on after the error. The group
    // already fetched is not returned, since the whole call is an error.
    auto failed = item_api_fetch_group_keys(ids({kG1, kBad, kG1}), *f.api);
    ASSERT_FALSE(failed);
    EXPECT_EQ(text(failed.error()), c.message);
    EXPECT_EQ(f.sender->lines().size(), 2u);  // nothing after the failing group
  }
}

// ---- batch retrieval and listing ----

std::string batch_line() { return "POST /api/v3/vault/" + std::string(kVault) + "/items/batch"; }
std::string overviews_line() {
  return "GET /api/v1/vault/" + std::string(kVault) + "/items/overviews";
}
std::vector<SharedString> ids_of(std::initializer_list<std::string_view> l) {
  std::vector<SharedString> out;
  for (auto id : l) out.push_back(shared_str_from_str(id));
  return out;
}

// Item keys can only be opened once the vault and the keysets are known, yet the batch request
// goes out first and those two follow it.
TEST(ItemsBatch, RequestFirstThenTheVaultAndNullEntriesKept) {
  VaultFixture f;
  // The middle entry is null, the server's answer for an item it does not give. It must stay in
  // place as an empty entry so that result n still belongs to requested id n.
  f.sender->on(batch_line(), R"({"contentVersion":7,"batchComplete":true,"items":[)" +
                                 f.item("i1") + ",null," + f.item("i3", "YY") + "]}");
  auto items =
      item_api_get_items_batch(*f.api, f.vault(), ids_of({"i1", "i2", "i3"}), false).value();
  ASSERT_EQ(items.size(), 3u);
  // Stops the test here if either entry is empty, because the checks below dereference both.
  ASSERT_TRUE(items[0] && items[2]);
  EXPECT_FALSE(items[1]);
  EXPECT_EQ(items[0]->id.view(), "i1");
  EXPECT_EQ(items[0]->overview.title, "Bank");
  EXPECT_EQ(items[2]->state, model_item::ItemState::kActive);
  EXPECT_EQ(body_of(sent_for(f, batch_line())), R"({"itemUuids":["i1","i2","i3"]})");
  EXPECT_EQ(f.sender->lines(), (std::vector<std::string>{batch_line(), vault_line(kVault),
                                                         std::string(testing::kKeysetsLine)}));

  // An empty list is still asked for.
  f.sender->on(batch_line(), R"([7,[]])");
  // This answer uses the array form, where position replaces the member name: 7 is the content
  // version and [] the items.
  EXPECT_TRUE(item_api_get_items_batch(*f.api, f.vault(), {}, false).value().empty());
  EXPECT_EQ(body_of(sent_for(f, batch_line())), R"({"itemUuids":[]})");
}

TEST(ItemsBatch, StatesAndAnswerFailures) {
  VaultFixture f;
  const std::string deserializing =
      "when deserializing HTTP responses into the corresponding types in authenticated requests: ";
  struct Case {
    std::string answer;
    bool include_archived;
    std::string message;  // empty: read
  };
  // An archived item is refused unless the caller includes archived ones, while a deleted item is
  // refused even then. The lower-case "d" is no known code and reads as active. The last answer
  // lacks contentVersion, and the reader's detailed message is replaced by a redacted text on its
  // way through the sender.
  const Case kCases[] = {
      {R"({"contentVersion":1,"items":[)" + f.item("a", "Y") + "]}", false,
       "item is not in an active state"},
      {R"({"contentVersion":1,"items":[)" + f.item("a", "Y") + "]}", true, ""},
      {R"({"contentVersion":1,"items":[)" + f.item("a", "D") + "]}", true,
       "item is not in an active state"},
      {R"({"contentVersion":1,"items":[)" + f.item("a", "d") + "]}", false, ""},
      {R"({"items":[],"batchComplete":true})", false, deserializing + "<redacted json data error>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.answer);
    f.sender->on(batch_line(), c.answer);
    auto r = item_api_get_items_batch(*f.api, f.vault(), ids_of({"a"}), c.include_archived);
    if (c.message.empty()) {
      EXPECT_TRUE(r) << text(r.error());
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(text(r.error()), c.message);
    }
  }
}

// Calls the JSON reader directly, where the full message with its position is still visible;
// through the API the same failure carries only the redacted text.
TEST(ItemsBatch, AnswerReader) {
  struct Case {
    const char* text;
    const char* message;  // empty: read
  };
  // The content version is an unsigned 32-bit number: 4294967295 is read and 4294967296 is refused
  // at column 28, its last digit. A missing member is reported at the closing brace, such as
  // column 33 of the second text. batchComplete may be left out, and the array form takes exactly
  // two elements.
  const Case kCases[] = {
      {R"({"items":[null],"batchComplete":true,"contentVersion":4294967295})", ""},
      {R"({"items":[],"batchComplete":true})",
       "missing field `contentVersion` at line 1 column 33"},
      {R"({"contentVersion":1})", "missing field `items` at line 1 column 20"},
      {R"({"contentVersion":4294967296,"items":[]})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 28"},
      {"[7,[]]", ""},
      {"[7]",
       "invalid length 1, expected struct VaultItemsBatchResponse with 2 elements at line 1 column "
       "3"},
      {"[7,[],1]", "trailing characters at line 1 column 7"},
      {R"({"contentVersion":1,"items":[]} x)", "trailing characters at line 1 column 33"},
      {R"("x")",
       R"(invalid type: string "x", expected struct VaultItemsBatchResponse at line 1 column 3)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    auto r = json::from_json<VaultItemsBatchResponse>(c.text);
    // A successful read is turned into an empty string, so one comparison covers both outcomes and
    // prints the reader's message when a text is refused unexpectedly.
    EXPECT_EQ(r ? std::string() : r.error().to_string(), c.message);
  }
}

TEST(ItemsBatch, AnUnknownVaultIsNoticedAfterTheAnswer) {
  Served s;
  // No vault is added to this account, so the batch answer arrives but the vault lookup after it
  // finds nothing. The lookup takes place even though the id list and the answer are both empty.
  s.serve();
  s.sender->on("POST /api/v3/vault/nosuchvault/items/batch", R"({"contentVersion":1,"items":[]})");
  auto r = item_api_get_items_batch(*s.api, shared_str_from_str("nosuchvault"), {}, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(text(r.error()), "vault couldn't be found");
  EXPECT_EQ(s.sender->lines().front(), "POST /api/v3/vault/nosuchvault/items/batch");
}

// Unlike a batch read, listing refuses no item for its state: deleted, active and archived entries
// all come back, in the answer's order. The batchComplete value of false does not turn the answer
// into an error.
TEST(ListItems, EveryStateInTheAnswersOrder) {
  VaultFixture f;
  f.sender->on(overviews_line(), R"({"contentVersion":7,"batchComplete":false,"items":[)" +
                                     f.item("i1", "D") + "," + f.item("i2") + "," +
                                     f.item("i3", "Y") + "]}");
  auto entries = item_api_list_items(*f.api, f.vault()).value();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].state, model_item::ItemState::kDeleted);
  EXPECT_EQ(entries[1].state, model_item::ItemState::kActive);
  EXPECT_EQ(entries[2].state, model_item::ItemState::kArchived);
  EXPECT_EQ(entries[1].id.view(), "i2");
  EXPECT_EQ(entries[1].vault_id.view(), kVault);
  EXPECT_EQ(entries[1].template_id.view(), "001");
  EXPECT_EQ(entries[1].overview.title, "Bank");
  // 7200 seconds are two hours, so the zone offset of the creation time is kept with the entry and
  // not folded into UTC.
  EXPECT_EQ(entries[1].created_at.offset_seconds, 7200);
  EXPECT_EQ(f.sender->lines().front(), overviews_line());

  struct Case {
    std::string overview;
    const char* message;
  };
  // The first two overviews decrypt correctly but are not one JSON object: an array, and an object
  // with text after it. The empty one is a marker for the loop, which replaces the sealed overview
  // so that decryption itself fails.
  const Case kCases[] = {
      {"[]", "error deserializing item during item listing"},
      {"{} x", "error deserializing item during item listing"},
      {"", "error decrypting item overview when listing items"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.overview);
    std::string record = f.item("i9", "N", c.overview);
    if (c.overview.empty()) {  // sealed with a key the vault does not have
      const crypto::SymmetricKey other = crypto::SymmetricKey::generate().value();
      auto sealed = other.encrypt_to_jweb(crypto::as_bytes(std::string_view("{}"))).value();
      std::string wrong;
      json::Writer w(wrong);
      sealed.write_json(w);
      // The added 14 is the length of "encOverview": with its quotes and colon, so at points to
      // the first character of the sealed value.
      const std::size_t at = record.find(R"("encOverview":)") + 14;
      // Relies on encDetails following encOverview directly in the fixture's record. The replaced
      // range then ends just before the comma, and the record stays valid JSON.
      const std::size_t end = record.find(R"(,"encDetails")");
      record.replace(at, end - at, wrong);
    }
    // A good item stands in front of the bad one to show that a single unreadable overview fails
    // the whole listing and not just its own entry.
    f.sender->on(overviews_line(), R"({"contentVersion":7,"batchComplete":true,"items":[)" +
                                       f.item("i1") + "," + record + "]}");
    auto r = item_api_list_items(*f.api, f.vault());
    ASSERT_FALSE(r);
    EXPECT_EQ(text(r.error()), c.message);
  }
}

// ---- item updates ----

std::string patch_line(std::uint32_t content_version) {
  return "PATCH /api/v3/vault/" + std::string(kVault) + "/" + std::to_string(content_version) +
         "/items";
}

// An item as a read gives it.
model_item::ModelItem read_item(VaultFixture& f, std::string_view id,
                                std::string_view trashed = "N") {
  f.sender->on(batch_line(), R"({"contentVersion":7,"items":[)" + f.item(id, trashed) + "]}");
  auto items = item_api_get_items_batch(*f.api, f.vault(), ids_of({id}), true).value();
  return std::move(*items.at(0));
}

TEST(UpdateItems, OnePatchNamingTheContentVersionWithRecordsInOrder) {
  VaultFixture f;
  std::vector<model_item::ModelItem> items;
  items.push_back(read_item(f, "i1"));
  items.push_back(read_item(f, "i2"));
  items[1].favorite = true;
  // The member "x" is unknown to the reader and is skipped. The 7 in the line comes from the
  // vault's record; the test with content version zero changes that record and sees the path
  // change with it.
  f.sender->on(patch_line(7), R"({"contentVersion":8,"updatedItems":{"i1":6,"i2":6},"x":[]})");
  const std::size_t before = f.sender->lines().size();
  auto answer = item_api_update_items(*f.api, f.vault(), items).value();
  EXPECT_EQ(answer.content_version, 8);
  ASSERT_TRUE(answer.updated_items);
  EXPECT_EQ(answer.updated_items->at(shared_str_from_str("i2")), 6);
  EXPECT_FALSE(answer.failed_items);
  // The vault's record is fetched afresh, not taken from the cache.
  const std::vector<std::string> lines = f.sender->lines();
  // Only the requests sent since before are compared. The vault is fetched again to learn its
  // current content version, while the keysets from the earlier reads are not asked for again.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + before, lines.end()),
            (std::vector<std::string>{vault_line(kVault), patch_line(7)}));

  const Parsed parsed(body_of(sent_for(f, patch_line(7))));
  const json::Value& body = parsed.value;
  ASSERT_EQ(body.elements().size(), 2u);
  std::vector<std::string> keys;
  for (const json::Member& m : body.elements()[0].members()) keys.emplace_back(m.key());
  // The member order is checked as well as the names. No faveIndex appears here because the first
  // item is not a favourite; the second one is, and carries faveIndex 1000.
  EXPECT_EQ(keys,
            (std::vector<std::string>{"uuid", "itemVersion", "encOverview", "encDetails", "trashed",
                                      "templateUuid", "createdAt", "updatedAt", "encryptedBy"}));
  EXPECT_EQ(body.elements()[0].find("trashed")->as_string(), "N");
  // The record carries the version the item was read with, 5, and leaves it to the server to
  // assign the next one, 6 in the scripted answer.
  EXPECT_EQ(body.elements()[0].find("itemVersion")->as_i64(), 5);
  EXPECT_EQ(body.elements()[1].find("faveIndex")->as_u64(), 1000u);
  // The overview is sealed with the vault's key.
  auto sealed =
      crypto::JweB::from_json_bytes(json::raw_text(*body.elements()[0].find("encOverview")));
  ASSERT_TRUE(sealed);
  // Unlocks the vault from its wrapped key independently of the update call, so the decryption
  // below proves that the overview was sealed with a key a reader of this vault can reach.
  auto chain =
      item_api_unlock_vault(f.account.wrapped_vault_key(kVault), f.vault(), *f.api).value();
  const Parsed overview(std::string(chain.keychain.decrypt_jweb(*sealed, kVault).value().view()));
  EXPECT_EQ(overview.value.find("title")->as_string(), "Bank");
}

TEST(UpdateItems, EmptyListsContentVersionZeroAndAnswerFailures) {
  VaultFixture f;
  std::string record = f.account.vault_json(f.account.vault(kVault));
  // The 18 characters replaced are "contentVersion":7 with its quotes. Zero is an ordinary version
  // and must appear in the path as 0, not be taken for a missing value.
  record.replace(record.find(R"("contentVersion":7)"), 18, R"("contentVersion":0)");
  f.sender->on(vault_line(kVault), record);
  f.sender->on(patch_line(0), R"({"contentVersion":1})");
  // An empty item list is still sent, as the body []. Both maps are missing from the answer, which
  // leaves both optionals empty and is no error.
  auto answer = item_api_update_items(*f.api, f.vault(), {}).value();
  EXPECT_FALSE(answer.updated_items || answer.failed_items);
  EXPECT_EQ(body_of(sent_for(f, patch_line(0))), "[]");
  EXPECT_EQ(f.sender->count(std::string(testing::kKeysetsLine)), 1);

  const std::string deserializing =
      "when deserializing HTTP responses into the corresponding types in authenticated requests: ";
  struct Case {
    const char* answer;
    std::string message;
  };
  // An item version must fit a signed 32-bit number, so 2147483648, one above the maximum, is
  // refused. Null for a map is accepted like a missing one, and in the array form the three values
  // stand by position.
  const Case kCases[] = {
      {R"({"updatedItems":{}})", deserializing + "<redacted json data error>"},
      {R"({"contentVersion":1,"updatedItems":{"a":2147483648}})",
       deserializing + "<redacted json data error>"},
      {R"({"contentVersion":1,"updatedItems":null,"failedItems":null})", ""},
      {R"([1,{"a":1,"a":2},null])", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.answer);
    f.sender->on(patch_line(0), c.answer);
    auto r = item_api_update_items(*f.api, f.vault(), {});
    if (c.message.empty()) {
      EXPECT_TRUE(r) << text(r.error());
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(text(r.error()), c.message);
    }
  }
  // A repeated id keeps the value read last.
  f.sender->on(patch_line(0), R"([1,{"a":1,"a":2},null])");
  EXPECT_EQ(
      item_api_update_items(*f.api, f.vault(), {})->updated_items->at(shared_str_from_str("a")), 2);

  // A vault the account cannot write to is refused before anything is sent.
  f.sender->on(vault_line(kVault), R"({"uuid":"v","type":"D"})");
  auto refused = item_api_update_items(*f.api, f.vault(), {});
  ASSERT_FALSE(refused);
}

TEST(UpdateItems, AnswerReader) {
  struct Case {
    const char* text;
    const char* message;  // empty: read
  };
  // The content version is signed here, so -1 is read, unlike the unsigned one in a batch answer.
  // In the object form both maps may be left out, but the array form needs its three elements, so
  // [1] is too short.
  const Case kCases[] = {
      {R"({"contentVersion":-1,"failedItems":{"a":104,"b":7},"x":{}})", ""},
      {R"({"updatedItems":{}})", "missing field `contentVersion` at line 1 column 19"},
      {R"({"contentVersion":1,"updatedItems":{"a":2147483648}})",
       "invalid value: integer `2147483648`, expected i32 at line 1 column 50"},
      {R"({"contentVersion":1,"updatedItems":{"a":"1"}})",
       R"(invalid type: string "1", expected i32 at line 1 column 43)"},
      {"[1]",
       "invalid length 1, expected struct PatchVaultItemsResponse with 3 elements at line 1 column "
       "3"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    auto r = read_patch_answer(c.text);
    EXPECT_EQ(r ? std::string() : r.error().to_string(), c.message);
  }
  auto read = read_patch_answer(R"({"contentVersion":-1,"failedItems":{"a":104,"b":7}})").value();
  ASSERT_TRUE(read.failed_items);
  // Failure codes are mapped one by one: 104 means a version mismatch, and a number without a kind
  // of its own, such as 7, becomes kOther.
  EXPECT_EQ(read.failed_items->at(shared_str_from_str("a")),
            item_api::ItemFailureKind::kIncorrectItemVersion);
  EXPECT_EQ(read.failed_items->at(shared_str_from_str("b")), item_api::ItemFailureKind::kOther);
}

TEST(SetItemsState, ArchivesWithTheServersVersions) {
  VaultFixture f;
  std::vector<model_item::ModelItem> items;
  items.push_back(read_item(f, "i1", "Y"));  // already archived: written again
  items.push_back(read_item(f, "i2"));
  f.sender->on(patch_line(7), R"({"contentVersion":8,"updatedItems":{"i1":9,"i2":10}})");
  // The items are handed over and come back with the new state and the versions the server
  // assigned: the second takes 10 from updatedItems, not the version it was read with plus one.
  auto done = item_api_set_items_state(*f.api, f.vault(), std::move(items),
                                       model_item::ItemState::kArchived)
                  .value();
  ASSERT_EQ(done.items.size(), 2u);
  EXPECT_EQ(done.items[1].version, 10u);
  EXPECT_EQ(done.items[1].state, model_item::ItemState::kArchived);
  const Parsed parsed(body_of(sent_for(f, patch_line(7))));
  const json::Value& body = parsed.value;
  for (const json::Value& record : body.elements())
    EXPECT_EQ(record.find("trashed")->as_string(), "Y");

  // The vector was moved from above, so it is cleared to give it a known state before it is filled
  // again.
  items.clear();
  items.push_back(read_item(f, "i1"));
  // HTTP reports success here and the refusal is only in failedItems. Code 104 for one item
  // becomes a conflict error for the whole call, so the caller gets no items back.
  f.sender->on(patch_line(7), R"({"contentVersion":8,"updatedItems":{},"failedItems":{"i1":104}})");
  auto failed = item_api_set_items_state(*f.api, f.vault(), std::move(items),
                                         model_item::ItemState::kDeleted);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, item_api::ItemApiErrorKind::kConflict);
  EXPECT_EQ(text(failed.error()),
            "data conflict occurred on the server: race condition when updating items in the same "
            "vault");
}

// Item by item: a refused item is its outcome, not the call's failure; an
// item the answer does not name fails the call.
TEST(SetItemsState, EachItemIsAnsweredOnItsOwn) {
  VaultFixture f;
  std::vector<model_item::ModelItem> items;
  items.push_back(read_item(f, "i1"));
  items.push_back(read_item(f, "i2"));
  f.sender->on(patch_line(7),
               R"({"contentVersion":8,"updatedItems":{"i2":6},"failedItems":{"i1":106}})");
  // The items are passed without a move and are used again by the second call. Outcomes follow the
  // order of the input, not of the answer: i1 comes first with its failure 106, then i2 with its
  // new version 6.
  auto done =
      item_api_set_items_state_each(*f.api, f.vault(), items, model_item::ItemState::kDeleted)
          .value();
  ASSERT_EQ(done.size(), 2u);
  EXPECT_EQ(std::get<item_api::PatchFailureStatus>(done[0]),
            item_api::ItemFailureKind::kItemTooBig);
  EXPECT_EQ(std::get<std::int32_t>(done[1]), 6);
  const Parsed parsed(body_of(sent_for(f, patch_line(7))));
  for (const json::Value& record : parsed.value.elements())
    EXPECT_EQ(record.find("trashed")->as_string(), "D");

  // i1 is in neither map now, so its outcome is unknown. The call fails as a whole although i2 was
  // updated.
  f.sender->on(patch_line(7), R"({"contentVersion":8,"updatedItems":{"i2":6}})");
  auto missing =
      item_api_set_items_state_each(*f.api, f.vault(), items, model_item::ItemState::kDeleted);
  ASSERT_FALSE(missing);
  EXPECT_EQ(text(missing.error()), "item was not found in the server response");
}

TEST(PutItem, TheStoredItemTakesTheEditAndTheNewVersion) {
  VaultFixture f;
  model_item::ModelItem stored = read_item(f, "i1");
  // An explicit copy, so that the edit changes only this item and the stored one still holds the
  // old title when both are passed in.
  model_item::ModelItem edited = model_item::ModelItem(stored);
  edited.overview.title = "Renamed";
  f.sender->on(patch_line(7), R"({"contentVersion":8,"updatedItems":{"i1":-1}})");
  // The clock is read on both sides of the call because the scripted answer holds no time and
  // updated_at comes from the local clock. Times are in whole seconds, so both bounds are
  // inclusive.
  const auto before = static_cast<std::int64_t>(timer::unix_time_now_secs());
  auto written = item_api_put_item(*f.api, f.vault(), std::move(edited), std::move(stored)).value();
  const auto after = static_cast<std::int64_t>(timer::unix_time_now_secs());
  EXPECT_EQ(written.overview.title, "Renamed");
  // The answer's -1 is widened from a signed 32-bit to an unsigned 64-bit number and becomes
  // 18446744073709551615; a zero-extended value would be 4294967295.
  EXPECT_EQ(written.version, static_cast<std::uint64_t>(std::int64_t{-1}));  // sign-extended
  EXPECT_GE(written.updated_at, before);
  EXPECT_LE(written.updated_at, after);

  stored = read_item(f, "i1");
  // The answer names only another item, so the write cannot be confirmed and the call fails
  // instead of returning the item with its old version.
  f.sender->on(patch_line(7), R"({"contentVersion":8,"updatedItems":{"other":1}})");
  auto missing =
      item_api_put_item(*f.api, f.vault(), model_item::ModelItem(stored), std::move(stored));
  ASSERT_FALSE(missing);
  EXPECT_EQ(text(missing.error()), "item was not found in the server response");
}

// ---- vault creation ----

constexpr std::string_view kAccountLine = "GET /api/v3/account?attrs=me";
constexpr std::string_view kPreflightLine = "GET /api/v1/vault/preflight/create?type=U";
constexpr std::string_view kCreateLine = "POST /api/v2/vault";

// The uuid under "me" is the user creating the vault, and the creation test expects it as the
// accessorUuid of the first access record.
std::string account_json() {
  return R"({"uuid":"acc","avatar":"","name":"Acme","state":"A","type":"B","attrVersion":1,)"
         R"("baseAttachmentURL":"https://files.example/","baseAvatarURL":"https://avatars.example/",)"
         R"("createdAt":"2023-05-06T07:08:09Z","me":{"uuid":"useruseruseruseruseruserus",)"
         R"("email":"jane@example.com","name":"Jane","state":"A","attrVersion":3,"avatar":"",)"
         R"("createdAt":"2024-01-02T03:04:05Z","preferences":0,"type":"R"}})";
}

// Both lists are passed as JSON array text. The rest starts with its own comma, so passing an
// empty string gives a valid object that lacks the required enableAdminGroupsByDefault.
std::string preflight_json(std::string_view mandatory, std::string_view admins,
                           std::string_view rest = R"(,"enableAdminGroupsByDefault":true)") {
  return R"({"mandatoryGroupUuids":)" + std::string(mandatory) + R"(,"adminGroupUuids":)" +
         std::string(admins) + std::string(rest) + "}";
}

// Scripts the whole creation sequence. Both groups are served whether or not the preflight names
// them, so a count of 0 for a group's line means that it was never asked for, not that its answer
// was absent.
struct CreationFixture : Served {
  CreationFixture(std::string preflight) {
    serve();
    sender->on(std::string(kAccountLine), account_json());
    sender->on(std::string(kPreflightLine), std::move(preflight));
    sender->on(group_line(kG1), group_json(kG1, public_jwk(0, "k1"), "O"));
    sender->on(group_line(kG2), group_json(kG2, public_jwk(1, "k2"), "A"));
    sender->on(std::string(kCreateLine), R"({"success":true})");
  }
};

TEST(CreateVault, GathersThenPostsOnce) {
  const std::string two = "[\"" + std::string(kG1) + "\",\"" + std::string(kG2) + "\"]";
  CreationFixture f(
      preflight_json(two, "[]", R"(,"enableAdminGroupsByDefault":false,"iconSet":null)"));
  auto vault = item_api_create_vault(*f.api, "Work", "about", false).value();
  // Everything that can fail beforehand, down to the group keys, is fetched ahead of the single
  // POST. The groups are asked for in the order the preflight lists them.
  EXPECT_EQ(f.sender->lines(),
            (std::vector<std::string>{std::string(kAccountLine), std::string(kPreflightLine),
                                      std::string(testing::kKeysetsLine), group_line(kG1),
                                      group_line(kG2), std::string(kCreateLine)}));
  const Parsed parsed(body_of(sent_for(f, kCreateLine)));
  const json::Value& body = parsed.value;
  std::vector<std::string> keys;
  for (const json::Member& m : body.members()) keys.emplace_back(m.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"uuid", "type", "encAttrs", "access"}));
  // The scripted answer holds only a success flag, so the new vault's uuid is chosen on the
  // client; the one sent and the one returned must be the same.
  EXPECT_EQ(body.find("uuid")->as_string(), vault.uuid.view());
  EXPECT_EQ(body.find("type")->as_string(), "U");
  const auto& access = body.find("access")->elements();
  // One record for the creator plus one for each of the two mandatory groups. Each names the
  // keyset that can open its copy of the vault key: the account's primary keyset, or the group's
  // active one.
  ASSERT_EQ(access.size(), 3u);
  EXPECT_EQ(access[0].find("accessorUuid")->as_string(), "useruseruseruseruseruserus");
  EXPECT_EQ(access[0].find("encryptedBy")->as_string(), f.account.primary());
  EXPECT_EQ(access[1].find("accessorUuid")->as_string(), kG1);
  EXPECT_EQ(access[1].find("encryptedBy")->as_string(), "ks-" + std::string(kG1));
  EXPECT_EQ(access[2].find("accessorUuid")->as_string(), kG2);
  keys.clear();
  for (const json::Member& m : access[1].members()) keys.emplace_back(m.key());
  EXPECT_EQ(keys,
            (std::vector<std::string>{"vaultUuid", "accessorType", "accessorUuid", "acl",
                                      "leaseTimeout", "vaultKeySN", "encryptedBy", "encVaultKey"}));
  // The creator's record opens with the account's own keyset.
  auto sealed =
      crypto::JweB::from_json_bytes(json::raw_text(*access[0].find("encVaultKey"))).value();
  auto chain = crypto::Keychain::from_keysets(f.account.hierarchy().unlock_key(),
                                              f.account.hierarchy().records())
                   .value();
  auto key = chain.primary_keyset().value()->decrypt_symmetric_key(sealed).value();
  // The key unwrapped from the creator's record has the same kid as the encrypted attributes, so
  // the key that was shared is also the one the attributes were sealed with.
  EXPECT_EQ(key.kid(), vault.enc_attrs.kid);
}

TEST(CreateVault, PreflightReader) {
  struct Case {
    std::string text;
    const char* message;  // empty: read
  };
  // iconSet may be missing from the object form, and unknown members are skipped. The array form
  // has no names to tell what was left out, so it needs four elements, with null for the icon set;
  // three are refused at column 12, the closing bracket.
  const Case kCases[] = {
      {preflight_json("[]", "[]", R"(,"enableAdminGroupsByDefault":false,"iconSet":null)"), ""},
      {preflight_json("[]", "[]", R"(,"enableAdminGroupsByDefault":false,"x":[1])"), ""},
      {preflight_json("[]", "[]", ""),
       "missing field `enableAdminGroupsByDefault` at line 1 column 47"},
      {R"([[],[],true,null])", ""},
      {R"([[],[],true])",
       "invalid length 3, expected struct VaultCreationPreflightData with 4 elements at line 1 "
       "column 12"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    auto r = json::from_json<VaultCreationPreflightData>(c.text);
    EXPECT_EQ(r ? std::string() : r.error().to_string(), c.message);
  }
}

// The preflight is the same in both halves and allows administrator groups by default; only the
// caller's last argument differs. With true there are three access records: the creator, the
// mandatory group and the administrator group.
TEST(CreateVault, AdministratorGroupsOnlyWhenAllowed) {
  const std::string one = "[\"" + std::string(kG1) + "\"]";
  const std::string other = "[\"" + std::string(kG2) + "\"]";
  {
    CreationFixture f(preflight_json(one, other));
    ASSERT_TRUE(item_api_create_vault(*f.api, "Work", std::nullopt, false));
    EXPECT_EQ(f.sender->count(group_line(kG2)), 0);
  }
  {
    CreationFixture f(preflight_json(one, other));
    ASSERT_TRUE(item_api_create_vault(*f.api, "Work", std::nullopt, true));
    EXPECT_EQ(f.sender->count(group_line(kG2)), 1);
    const Parsed parsed(body_of(sent_for(f, kCreateLine)));
    const json::Value& body = parsed.value;
    EXPECT_EQ(body.find("access")->elements().size(), 3u);
  }
}

TEST(CreateVault, FailuresBeforeThePostSendNothing) {
  const std::string one = "[\"" + std::string(kG1) + "\"]";
  const std::string missing_admin = "[\"groupgroupgroupgroupgroup9\"]";
  struct Case {
    const char* name;
    std::string preflight;
    bool allow_admins;
    std::string message;
  };
  // The cases stop at different stages: no group to share with, a group the fixture does not serve
  // and so answers with 404, and a preflight that cannot be decoded. In the second one the
  // mandatory group is valid, so the failure comes from the administrator group alone.
  const Case kCases[] = {
      {"no groups", preflight_json("[]", "[]"), false, "Unable to generate Vault Creation Request"},
      {"admin group missing", preflight_json(one, missing_admin), true,
       "error getting group: resource not found"},
      {"preflight lacks a member", preflight_json(one, "[]", ""), false,
       "when deserializing HTTP responses into the corresponding types in authenticated requests: "
       "<redacted json data error>"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CreationFixture f(c.preflight);
    auto r = item_api_create_vault(*f.api, "Work", std::nullopt, c.allow_admins);
    ASSERT_FALSE(r);
    EXPECT_EQ(text(r.error()), c.message);
    EXPECT_EQ(f.sender->count(std::string(kCreateLine)), 0);
  }
  CreationFixture refused(preflight_json(one, "[]"));
  // Here the POST does go out and is answered, but success is false. The body's flag decides, so
  // the call reports an error and returns no vault.
  refused.sender->on(std::string(kCreateLine), R"({"success":false})");
  auto r = item_api_create_vault(*refused.api, "Work", std::nullopt, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(text(r.error()), "unexpected success response from server");
}

}  // namespace
}  // namespace qv::item_ops
