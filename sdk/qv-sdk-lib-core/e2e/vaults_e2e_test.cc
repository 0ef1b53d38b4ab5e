// The vault, group and share operations as a host runs them: the built
// library loaded with dlopen, one service-account client signed in to the
// stand-in account server on loopback, whose account holds real keys
// (keysets, vaults sealed with their vault keys, an item), groups with RSA
// keys, and routes that keep what the client wrote.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "qv/crypto_fixtures/key_hierarchy.h"
#include "qv/platform/emulation.h"
#include "qv/stand_in_account/account_server.h"
#include "qv/stand_in_account/group_routes.h"
#include "qv/stand_in_account/item_shares.h"
#include "qv/stand_in_account/vault_store.h"
#include "qv/stand_in_account/vault_writes.h"
#include "qv/stand_in_sdk_host/sdk_library.h"
#include "e2e_host.h"
#include "documented_examples.h"
#include "seeded_account.h"

namespace qv::invocations {
namespace {

using qv::invocations_e2e::read_file;

using json = nlohmann::ordered_json;
using stand_in_account::AccountServer;
using stand_in_account::GroupRoutes;
using stand_in_account::ItemShares;
using stand_in_account::VaultStore;
using stand_in_account::VaultWrites;
using stand_in_sdk_host::HostAnswer;
using stand_in_sdk_host::SdkLibrary;

// Has to be an address in the fixture file: the unlock key and the user identifier are both looked
// up by it, and both lookups throw when it is absent.
constexpr std::string_view kEmail = "svc-robot@example.com";
// The first letters matter. Vaults are listed in the order of their identifiers, so d, p and t put
// the Environment first, this vault second and the team vault last, and tests use those positions.
const std::string kPersonal = "ppppppppppppppppppppppppp1";
const std::string kTeam = "tttttttttttttttttttttttt22";  // has no description
// A vault of type "D". It can be listed, but reading or deleting it as a vault is refused.
const std::string kEnvironment = "dddddddddddddddddddddddd33";
// Well formed but not seeded, so requests with it get past the format check and fail at the
// server. It serves as an unknown group too.
const std::string kUnknownVault = "vvvvvvvvvvvvvvvvvvvvvvvvvv";
const std::string kItem = "login1login1login1login1lo";
const std::string kFileItem = "files1files1files1files1fi";  // one file in a section
const std::string kFileId = "filefilefilefilefilefilefi";
const std::string kGroupA = "groupagroupagroupagroupa1a";  // key alg RSA-OAEP
const std::string kGroupB = "groupbgroupbgroupbgroupb2b";  // key alg RSA-OAEP-256
// Its record has no public key, so a vault key cannot be wrapped for it.
const std::string kKeylessGroup = "groupcgroupcgroupcgroupc3c";
// Named in the preflight answer as mandatory, so a newly created vault is shared with it without
// the caller asking.
const std::string kMandatoryGroup = "groupmgroupmgroupmgroupm4m";
// Times are in seconds: at most 604800, which is seven days, and 86400, one day, when none is
// asked for. Files are not allowed, so tests that share a file change their own copy of the
// policy.
constexpr std::string_view kPolicy =
    R"({"allowedTypes":["A","P"],"allowedRecipientTypes":["E","D"],"maxExpiry":604800,)"
    R"("defaultExpiry":86400,"maxViews":null,"files":{"allowed":false,"maxSize":0}})";

// Gives a quoted and escaped JSON string, for building JSON text by hand.
std::string str(std::string_view text) { return json(std::string(text)).dump(); }

// The account's unlock key as the fixture (and so its token) has it.
crypto::SymmetricKey fixture_unlock_key() {
  auto all = json::parse(read_file(QV_STAND_IN_ACCOUNT_FIXTURE));
  for (const auto& a : all["accounts"])
    if (a["email"] == kEmail) return crypto::SymmetricKey::from_jwk_json(a["muk"].dump()).value();
  throw std::runtime_error("no fixture account");
}

// The fixture's identifier for the signed-in user. It is used both to seed the user as an accessor
// of each vault and to check who comes first on a created one.
std::string user_uuid() {
  auto all = json::parse(read_file(QV_STAND_IN_ACCOUNT_FIXTURE));
  for (const auto& a : all["accounts"])
    if (a["email"] == kEmail) return a["userUuid"].get<std::string>();
  throw std::runtime_error("no fixture account");
}

std::string group_json(const std::string& id, const std::string& public_jwk,
                       std::string_view type = "M") {
  // Shared defaults of the group records. The codes show up translated in the answers: type "M"
  // reads as teamMembers and state "A" as active.
  json g =
      json::parse(R"({"name":"Ops","desc":"the ops team",)"
                  R"("createdAt":"2024-01-02T03:04:05Z","updatedAt":"2024-01-02T03:04:05Z",)"
                  R"("activeKeysetUuid":"keyset1","attrVersion":1,"state":"A","permissions":0,)"
                  R"("vaultAccess":[]})");
  g["uuid"] = id;
  g["type"] = type;
  // An empty key leaves the member out altogether instead of storing an empty one, which is how
  // the group without a key is made.
  if (!public_jwk.empty()) g["pubKey"] = json::parse(public_jwk);
  return g.dump();
}

std::string invalid_input(std::string_view message) {
  // The json type of this file keeps insertion order, so the dump has name before message, as in
  // the library's answers that are compared as text.
  return json{
      {"name", "InvalidConfiguration"},
      {"message", "invalid user input: encountered the following errors: " + std::string(message)}}
      .dump();
}

std::string error(std::string_view name, std::string_view message) {
  return json{{"name", name}, {"message", message}}.dump();
}

// All tests share one server, one client and the records of what was written. Those records grow
// through the suite, so tests take a count first and look only at what came after it, or at the
// last entry.
class VaultOperations : public ::testing::Test {
 protected:
  // Builds the routes on the host's server, then stores keysets, vaults, items and groups, and
  // signs in last, when everything a client may ask for is there.
  static void SetUpTestSuite() {
    host_ = new qv::invocations_e2e::HostSuite;
    server_ = host_->server.get();
    library_ = host_->library;
    store_ = new VaultStore(*server_);
    groups_ = new GroupRoutes(*server_);
    // Names one mandatory group and no administrator groups. This is why a created vault ends up
    // with exactly two accessors, the creator and this group.
    const std::string mandatory_preflight =
        R"({"mandatoryGroupUuids":[)" + str(kMandatoryGroup) +
        R"(],"adminGroupUuids":[],"enableAdminGroupsByDefault":false})";
    writes_ = new VaultWrites(*server_, mandatory_preflight);
    shares_ = new ItemShares(*server_, std::string(kPolicy), {"blocked.example"});

    seeded_ = new item_ops::testing::SeededAccount(fixture_unlock_key());
    // The only vault seeded with a description, so it can show that an update without one keeps
    // the old text.
    seeded_->add_vault({.id = kPersonal,
                        .type = "P",
                        .attrs_json = R"({"name":"Private","desc":"mine","type":"P"})"});
    seeded_->add_vault(
        {.id = kTeam, .type = "U", .attrs_json = R"({"name":"Team","type":"U","avatar":"t.png"})"});
    seeded_->add_vault(
        {.id = kEnvironment, .type = "D", .attrs_json = R"({"name":"Env","type":"D"})"});
    store_->set_keysets(kEmail, seeded_->keysets_json());
    for (const auto& v : seeded_->vaults()) {
      // The seeded record is extended here with the list of accessors, which is returned when a
      // vault is read with them.
      json record = json::parse(seeded_->vault_json(v));
      // Two accessors: the user and a group.
      json access = json::array();
      // The user gets 1048575, which is 2 to the power of 20 minus 1 and so has the low twenty
      // bits set, and the group gets 32, a single bit. Two different values show whether
      // permissions end up with the right accessor.
      for (const auto& [type, uuid, acl] :
           {std::tuple{"user", user_uuid(), 1048575}, std::tuple{"group", kGroupA, 32}}) {
        // Both entries reuse the vault key sealed for the user's primary keyset. The group's entry
        // is therefore there to be listed; the tests do not open the key through it.
        access.push_back(
            {{"vaultUuid", v.id},
             {"accessorType", type},
             {"accessorUuid", uuid},
             {"acl", acl},
             {"leaseTimeout", 0},
             {"vaultKeySN", 1},
             {"encryptedBy", seeded_->primary()},
             {"encVaultKey", json::parse(record["combinedAccess"]["encVaultKey"].dump())}});
      }
      record["access"] = access;
      store_->put_vault(kEmail, v.id, record.dump());
    }
    // The username "ann" sits in the details of the item, where the sharing test later looks for
    // it in the opened copy.
    store_->put_item(kEmail, kTeam, kItem,
                     seeded_->item_json(kTeam, kItem, "N", R"({"title":"Mail","ainfo":"ann"})",
                                        R"({"fields":[{"value":"ann","id":"u","name":"u",)"
                                        R"("type":"T","designation":"username"}]})"));

    // One key record fills both the signing and the encryption key of the file. No file content is
    // stored in this suite; the tests follow the file's record and its sizes.
    const std::string file_key =
        R"({"kty":"oct","kid":"k","alg":"A256GCM","k":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",)"
        R"("ext":true,"key_ops":["encrypt","decrypt"]})";
    // The encrypted size of 33 is what the policy's file limit is compared with, not the
    // unencrypted 5.
    store_->put_item(kEmail, kTeam, kFileItem,
                     seeded_->item_json(
                         kTeam, kFileItem, "N", R"({"title":"Report"})",
                         R"({"sections":[{"name":"s","title":"Files","fields":[{"t":"report.txt",)"
                         R"("n":"f","k":"file","v":{"fileName":"report.txt","documentId":")" +
                             kFileId +
                             R"(","unencryptedSize":5,"encryptedSize":33,)"
                             R"("nonce":"AAAAAAAAAAAAAAAA","signingKey":)" +
                             file_key + R"(,"encryptionKey":)" + file_key + "}}]}]}"));

    // The groups take different keys from the pool, so a vault key wrapped for the wrong group
    // cannot be opened. Group A uses RSA-OAEP and group B RSA-OAEP-256, which covers both ways of
    // wrapping.
    const std::string key_a =
        crypto_fixtures::pooled_rsa_jwk_json(0, "group-a-key", crypto::JwkAlg::kRsaOaep);
    const std::string key_b =
        crypto_fixtures::pooled_rsa_jwk_json(1, "group-b-key", crypto::JwkAlg::kRsaOaep256);
    const std::string key_m =
        crypto_fixtures::pooled_rsa_jwk_json(2, "group-m-key", crypto::JwkAlg::kRsaOaep256);
    // The group records carry the public half only, which is all a client needs to wrap a vault
    // key.
    groups_->put_group(kGroupA, group_json(kGroupA, crypto_fixtures::rsa_public_jwk_json(key_a)));
    groups_->put_group(kGroupB, group_json(kGroupB, crypto_fixtures::rsa_public_jwk_json(key_b)));
    groups_->put_group(kKeylessGroup, group_json(kKeylessGroup, ""));
    groups_->put_group(
        kMandatoryGroup,
        group_json(kMandatoryGroup, crypto_fixtures::rsa_public_jwk_json(key_m), "A"));
    groups_->set_private_key(kGroupA, key_a);
    groups_->set_private_key(kGroupB, key_b);

    client_id_ = host_->sign_in(kEmail);
  }
  // The routes and the store were built on the server owned by host_, so they are deleted before
  // it.
  static void TearDownTestSuite() {
    delete shares_;
    delete writes_;
    delete groups_;
    delete store_;
    delete seeded_;
    delete host_;
  }

  static HostAnswer invoke(std::string_view operation, const json& parameters) {
    // client_id_ is already JSON text and goes in unquoted. The operation name is inserted without
    // escaping, so it has to be a plain name.
    const std::string request = R"({"invocation":{"clientId":)" + client_id_ +
                                R"(,"parameters":{"name":")" + std::string(operation) +
                                R"(","parameters":)" + parameters.dump() + "}}}";
    return library_->invoke(request);
  }
  // The answer's JSON, failing the test when the operation failed.
  static json ok(std::string_view operation, const json& parameters) {
    HostAnswer a = invoke(operation, parameters);
    EXPECT_EQ(a.code, 0) << operation << ": " << a.text;
    // Some operations succeed with an empty text, which json::parse would reject by throwing. A
    // null value is returned for that and for failures, so the caller's own comparisons then fail
    // instead of ending the test with an exception.
    if (a.code != 0 || a.text.empty()) return json();
    return json::parse(a.text);
  }
  static std::vector<std::string> targets_since(size_t from) {
    // Gives "METHOD target" for each request from the given position of the log, usually one taken
    // with requests() before the calls. The position stays valid because the log only grows during
    // a test.
    std::vector<std::string> out;
    auto seen = server_->authenticated_requests();
    for (size_t i = from; i < seen.size(); ++i)
      out.push_back(seen[i].method + " " + seen[i].target);
    return out;
  }
  static size_t requests() { return server_->authenticated_requests().size(); }
  // The attribute record of an update, opened with the key the account was
  // seeded with.
  static json opened_attributes(const std::string& body, const std::string& vault) {
    json sent = json::parse(body);
    // A record that does not open gives null instead of throwing, so a body sealed with the wrong
    // key shows up as a failed comparison.
    auto plain = seeded_->vault_key(vault).decrypt_jweb_json(sent["encAttrs"].dump());
    if (!plain) return json();
    return json::parse(std::string(plain->view()));
  }

  // Static so that the tests, each with its own fixture object, work on the same server and data.
  static qv::invocations_e2e::HostSuite* host_;
  static AccountServer* server_;
  static VaultStore* store_;
  static GroupRoutes* groups_;
  static VaultWrites* writes_;
  static ItemShares* shares_;
  static item_ops::testing::SeededAccount* seeded_;
  static SdkLibrary* library_;
  static std::string client_id_;
};

qv::invocations_e2e::HostSuite* VaultOperations::host_ = nullptr;
AccountServer* VaultOperations::server_ = nullptr;
VaultStore* VaultOperations::store_ = nullptr;
GroupRoutes* VaultOperations::groups_ = nullptr;
VaultWrites* VaultOperations::writes_ = nullptr;
ItemShares* VaultOperations::shares_ = nullptr;
item_ops::testing::SeededAccount* VaultOperations::seeded_ = nullptr;
SdkLibrary* VaultOperations::library_ = nullptr;
std::string VaultOperations::client_id_;

// Every identifier and guard is checked before anything is sent.
TEST_F(VaultOperations, InputIsCheckedBeforeAnythingIsSent) {
  const std::string bad_id = invalid_input("the provided ID is not in a valid format");
  // The right length but in uppercase, so it can be refused only for its letters.
  const std::string upper = "PPPPPPPPPPPPPPPPPPPPPPPPP1";
  struct Case {
    const char* operation;
    json parameters;
    std::string answer;
  };
  // The rows break the format in different ways: uppercase letters, one character too few, one too
  // many, and a single letter. In the grant with two groups the first is valid and the second is
  // not, so the whole list has to be checked before the first grant goes out.
  const std::vector<Case> cases = {
      {"VaultsGetOverview", {{"vault_id", upper}}, bad_id},
      {"VaultsGet", {{"vault_id", kPersonal.substr(1)}, {"vault_params", json::object()}}, bad_id},
      {"VaultsUpdate", {{"vault_id", kPersonal + "x"}, {"params", {{"title", "t"}}}}, bad_id},
      {"GroupsGet", {{"group_id", "g"}, {"group_params", {{"vaultPermissions", true}}}}, bad_id},
      {"VaultsGrantGroupPermissions",
       {{"vault_id", upper},
        {"group_permissions_list", {{{"groupId", kGroupA}, {"permissions", 1}}}}},
       bad_id},
      {"VaultsGrantGroupPermissions",
       {{"vault_id", kTeam},
        {"group_permissions_list",
         {{{"groupId", kGroupA}, {"permissions", 1}}, {{"groupId", "G"}, {"permissions", 1}}}}},
       bad_id},
      // The second group's permissions are 0: the message names it.
      {"VaultsGrantGroupPermissions",
       {{"vault_id", kTeam},
        {"group_permissions_list",
         {{{"groupId", kGroupA}, {"permissions", 1}}, {{"groupId", kGroupB}, {"permissions", 0}}}}},
       invalid_input("assigned permissions for group " + kGroupB + " can't be 0")},
  };
  // Compared after the loop. Any request sent for a refused call, even one that just reads, would
  // raise the count.
  const size_t before = requests();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + " " + c.parameters.dump());
    HostAnswer a = invoke(c.operation, c.parameters);
    EXPECT_EQ(a.code, -1);
    EXPECT_EQ(a.text, c.answer);
  }
  EXPECT_EQ(requests(), before);
}

TEST_F(VaultOperations, ListsVaultsWithOrWithoutTheirDetails) {
  // Without parameters the details are decrypted; a parameters record
  // decrypts them only when its flag is true.
  const struct {
    json parameters;
    bool decrypted;
  } kCases[] = {
      {json::object(), true},
      {{{"params", nullptr}}, true},
      {{{"params", {{"decryptDetails", true}}}}, true},
      {{{"params", json::object()}}, false},
      {{{"params", {{"decryptDetails", nullptr}}}}, false},
      {{{"params", {{"decryptDetails", false}}}}, false},
  };
  // The entry at position 1 is the personal vault, the only one with a description, so a decrypted
  // text can be told from an empty one.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.parameters.dump());
    json listed = ok("VaultsList", c.parameters);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[1]["title"], c.decrypted ? "Private" : "[Encrypted]");
    EXPECT_EQ(listed[1]["description"], c.decrypted ? "mine" : "[Encrypted]");
  }
  // The same vaults in both forms: an empty parameters record leaves the details sealed, no record
  // at all decrypts them.
  json plain = ok("VaultsList", {{"params", json::object()}});
  json detailed = ok("VaultsList", json::object());
  // In the order of the vault ids; an Environment is listed as unsupported.
  const std::vector<std::tuple<std::string, std::string, std::string, std::string>> want = {
      {kEnvironment, "Env", "", "unsupported"},
      {kPersonal, "Private", "mine", "personal"},
      {kTeam, "Team", "", "userCreated"},
  };
  // Identifiers are readable in both forms, whereas title and description are replaced by the
  // marker when not decrypted.
  for (size_t i = 0; i < want.size(); ++i) {
    const auto& [id, title, description, type] = want[i];
    SCOPED_TRACE(id);
    EXPECT_EQ(detailed[i]["id"], id);
    EXPECT_EQ(detailed[i]["title"], title);
    EXPECT_EQ(detailed[i]["description"], description);
    EXPECT_EQ(detailed[i]["vaultType"], type);
    // These numbers come from the seeded vault record and are passed on as they stand. Nothing is
    // counted: the team vault holds two items here and still reports 3.
    EXPECT_EQ(detailed[i]["activeItemCount"], 3);
    EXPECT_EQ(detailed[i]["contentVersion"], 7);
    EXPECT_EQ(detailed[i]["attributeVersion"], 2);
    EXPECT_EQ(detailed[i]["createdAt"], "2024-01-02T03:04:05Z");
    EXPECT_EQ(plain[i]["id"], id);
    EXPECT_EQ(plain[i]["title"], "[Encrypted]");
    EXPECT_EQ(plain[i]["description"], "[Encrypted]");
  }
}

TEST_F(VaultOperations, ReadsOneVaultWithOrWithoutItsAccessors) {
  // Position in the request log, so that the last check sees only the three reads of this test.
  const size_t from = requests();
  json overview = ok("VaultsGetOverview", {{"vault_id", kPersonal}});
  EXPECT_EQ(overview["title"], "Private");
  EXPECT_EQ(overview["description"], "mine");
  EXPECT_EQ(overview["vaultType"], "personal");
  EXPECT_EQ(overview["updatedAt"], "2024-02-03T03:05:06Z");

  json without =
      ok("VaultsGet", {{"vault_id", kPersonal}, {"vault_params", {{"accessors", false}}}});
  EXPECT_EQ(without["title"], "Private");
  // Holds when the member is null and also when it is missing, since indexing a json object that
  // is not const adds a null member.
  EXPECT_TRUE(without["access"].is_null());
  json with = ok("VaultsGet", {{"vault_id", kPersonal}, {"vault_params", {{"accessors", true}}}});
  // Stops the test when the list is shorter, before its entries are read. The order is that of the
  // stored record, user first.
  ASSERT_EQ(with["access"].size(), 2u);
  EXPECT_EQ(with["access"][0]["accessorType"], "user");
  EXPECT_EQ(with["access"][1]["accessorUuid"], kGroupA);
  EXPECT_EQ(with["access"][1]["permissions"], 32);

  const std::string vault = "GET /api/v3/vault/" + kPersonal;
  // Each operation makes exactly one request, and the accessors are asked for only when the flag
  // is true.
  EXPECT_EQ(
      targets_since(from),
      (std::vector<std::string>{vault + "?attrs=combined-access", vault + "?attrs=combined-access",
                                vault + "?attrs=accessors,combined-access"}));
}

TEST_F(VaultOperations, ReadingAVaultThatIsNotOne) {
  struct Case {
    const char* operation;
    json parameters;
    std::string answer;
  };
  // The Environment does exist and is refused for its type, with another message than the unknown
  // vault gets. An unknown group fails under its own error name.
  const std::vector<Case> cases = {
      {"VaultsGetOverview",
       {{"vault_id", kUnknownVault}},
       error("ItemApi", "vault couldn't be found")},
      {"VaultsGet",
       {{"vault_id", kEnvironment}, {"vault_params", json::object()}},
       error("ItemApi", "bad input passed by the user: ID does not correspond to a vault")},
      {"VaultsUpdate",
       {{"vault_id", kUnknownVault}, {"params", {{"title", "t"}}}},
       error("ItemApi", "vault couldn't be found")},
      {"GroupsGet",
       {{"group_id", kUnknownVault}, {"group_params", json::object()}},
       error("GettingGroup", "error getting group: resource not found")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    HostAnswer a = invoke(c.operation, c.parameters);
    EXPECT_EQ(a.code, -1);
    EXPECT_EQ(a.text, c.answer);
  }
  // The failed update must not have been sent. Other tests may have written before this one, so
  // the list can be non-empty, and only its last entry is checked.
  EXPECT_TRUE(writes_->attribute_updates().empty() ||
              writes_->attribute_updates().back().vault != kUnknownVault);
}

TEST_F(VaultOperations, UpdatesKeepWhatIsNotGivenAndSendTheVersionRead) {
  struct Case {
    std::string vault;
    json params;
    json record;  // the sealed attribute record
    std::string title, description;
  };
  // Each record lists all six members, and what is not set is null instead of being left out. The
  // avatar of the team vault was not among the parameters, so it can only come from the record
  // that was read.
  const std::vector<Case> cases = {
      // A vault without a description, only a new title: desc is null. Its
      // own type code stays in the record.
      {kTeam,
       {{"title", "Team 2"}},
       {{"uuid", kTeam},
        {"name", "Team 2"},
        {"desc", nullptr},
        {"type", "U"},
        {"avatar", "t.png"},
        {"color", nullptr}},
       "Team 2",
       ""},
      // Nothing given: the current values are written again.
      {kPersonal,
       json::object(),
       {{"uuid", kPersonal},
        {"name", "Private"},
        {"desc", "mine"},
        {"type", "P"},
        {"avatar", nullptr},
        {"color", nullptr}},
       "Private",
       "mine"},
      {kPersonal,
       {{"description", "ours"}},
       {{"uuid", kPersonal},
        {"name", "Private"},
        {"desc", "ours"},
        {"type", "P"},
        {"avatar", nullptr},
        {"color", nullptr}},
       "Private",
       "ours"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    json answer = ok("VaultsUpdate", {{"vault_id", c.vault}, {"params", c.params}});
    EXPECT_EQ(answer["title"], c.title);
    EXPECT_EQ(answer["description"], c.description);
    EXPECT_EQ(answer["attributeVersion"], 2);  // as fetched
    EXPECT_EQ(answer["access"].size(), 2u);
    // The newest write is the one just made, as the tests of the suite run one after another.
    const VaultWrites::Write sent = writes_->attribute_updates().back();
    EXPECT_EQ(sent.vault, c.vault);
    json body = json::parse(sent.body);
    // Collects the member names in the order they were sent, which this json type preserves, so
    // that additional members in the body are noticed as well.
    std::vector<std::string> keys;
    for (const auto& [k, v] : body.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"uuid", "type", "encAttrs", "attrVersion"}));
    EXPECT_EQ(body["uuid"], c.vault);
    EXPECT_EQ(body["type"], "U");  // whatever the vault's type
    EXPECT_EQ(body["attrVersion"], 2);
    // Opened with the key the vault was seeded with, which proves that the update was sealed with
    // the vault's key. Members are compared in order, so the order of the record counts too.
    EXPECT_EQ(opened_attributes(sent.body, c.vault), c.record);
  }
}

TEST_F(VaultOperations, CreatesAVaultForTheUserAndTheMandatoryGroup) {
  // Earlier creations may be on record, so the test expects one more than before and not a fixed
  // number.
  const size_t before = writes_->creations().size();
  json vault = ok("VaultsCreate", {{"params", {{"title", "Fresh"}}}});
  ASSERT_EQ(writes_->creations().size(), before + 1);
  json body = json::parse(writes_->creations().back().body);
  // The identifier in the answer is the one in the body the client sent.
  EXPECT_EQ(vault["id"], body["uuid"]);
  EXPECT_EQ(vault["title"], "Fresh");
  // No description was given, and the answer has an empty text for it, not null.
  EXPECT_EQ(vault["description"], "");
  EXPECT_EQ(vault["vaultType"], "userCreated");
  EXPECT_EQ(vault["activeItemCount"], 0);
  EXPECT_EQ(vault["contentVersion"], 1);
  EXPECT_EQ(vault["attributeVersion"], 1);
  // One answer record per record sent: the creator first, then the group.
  ASSERT_EQ(body["access"].size(), 2u);
  ASSERT_EQ(vault["access"].size(), 2u);
  EXPECT_EQ(vault["access"][0]["accessorType"], "user");
  EXPECT_EQ(vault["access"][0]["accessorUuid"], user_uuid());
  EXPECT_EQ(vault["access"][1]["accessorType"], "group");
  EXPECT_EQ(vault["access"][1]["accessorUuid"], kMandatoryGroup);
  for (size_t i = 0; i < 2; ++i) {
    // Ties each accessor to the new vault and checks that the answer reports the same permissions
    // that were sent, entry by entry.
    EXPECT_EQ(vault["access"][i]["vaultUuid"], body["uuid"]);
    EXPECT_EQ(vault["access"][i]["permissions"], body["access"][i]["acl"]);
  }
}

TEST_F(VaultOperations, DeletesAVaultButNotAnEnvironment) {
  // Refused by type. The list of deletions checked below has no entry for it, so no delete request
  // was recorded.
  EXPECT_EQ(invoke("VaultsDelete", {{"vault_id", kEnvironment}}).text,
            error("ItemApi", "ID does not correspond to a vault"));
  // The deletion is recorded while the seeded vault stays in the store, so later tests can still
  // read the items of kTeam.
  HostAnswer deleted = invoke("VaultsDelete", {{"vault_id", kTeam}});
  EXPECT_EQ(deleted.code, 0);
  EXPECT_EQ(deleted.text, "");
  std::vector<std::string> ids;
  for (const VaultWrites::Write& w : writes_->deletions()) ids.push_back(w.vault);
  // Compares the full list, not just its end, so this test relies on no earlier test having
  // deleted a vault.
  EXPECT_EQ(ids, std::vector<std::string>{kTeam});
}

TEST_F(VaultOperations, ReadsAGroupWithOrWithoutItsVaultPermissions) {
  const size_t queries = groups_->group_queries().size();
  json plain = ok("GroupsGet", {{"group_id", kGroupA}, {"group_params", json::object()}});
  json with =
      ok("GroupsGet", {{"group_id", kGroupA}, {"group_params", {{"vaultPermissions", true}}}});
  EXPECT_EQ(plain["id"], kGroupA);
  EXPECT_EQ(plain["title"], "Ops");
  EXPECT_EQ(plain["description"], "the ops team");
  EXPECT_EQ(plain["groupType"], "teamMembers");
  EXPECT_EQ(plain["state"], "active");
  // An empty array, as seeded: the group has access to no vault, which differs from not having
  // asked.
  EXPECT_EQ(with["vaultAccess"], json::array());
  // Shows what was asked of the server: nothing extra for the plain read, and vault access only
  // when the flag is set.
  auto q = groups_->group_queries();
  ASSERT_EQ(q.size(), queries + 2);
  EXPECT_EQ(q[queries], "");
  EXPECT_EQ(q[queries + 1], "attrs=vault-access");
}

// Each group's copy of the vault key opens with the group's private key and
// is the vault's key.
TEST_F(VaultOperations, GrantsWrapTheVaultKeyToEachGroup) {
  const size_t before = groups_->grants().size();
  HostAnswer a =
      invoke("VaultsGrantGroupPermissions", {{"vault_id", kPersonal},
                                             {"group_permissions_list",
                                              {{{"groupId", kGroupA}, {"permissions", 32}},
                                               {{"groupId", kGroupB}, {"permissions", 1048575}}}}});
  ASSERT_EQ(a.code, 0) << a.text;
  EXPECT_EQ(a.text, "");
  // The keys of both groups are fetched with one query, in the order in which the groups were
  // given.
  EXPECT_EQ(groups_->key_queries().back(), "uuids=" + kGroupA + "," + kGroupB);
  auto grants = groups_->grants();
  ASSERT_EQ(grants.size(), before + 2);
  const crypto::SymmetricKey& key = seeded_->vault_key(kPersonal);
  const std::vector<std::pair<std::string, uint64_t>> want = {{kGroupA, 32}, {kGroupB, 1048575}};
  for (size_t i = 0; i < want.size(); ++i) {
    // Grants arrive in the order of the request, so entry i after the old ones belongs to group i.
    const GroupRoutes::Grant& g = grants[before + i];
    SCOPED_TRACE(g.record);
    EXPECT_EQ(g.vault, kPersonal);
    EXPECT_EQ(g.group, want[i].first);
    EXPECT_EQ(g.acl, want[i].second);
    ASSERT_EQ(g.error, "");
    json opened = json::parse(g.vault_key_jwk);
    auto reread = crypto::SymmetricKey::from_jwk_json(g.vault_key_jwk);
    ASSERT_TRUE(reread.has_value()) << g.vault_key_jwk;
    // Compares the raw key bytes and not the JSON, whose other members may differ without the key
    // being another one.
    EXPECT_TRUE(
        std::equal(reread->raw().begin(), reread->raw().end(), key.raw().begin(), key.raw().end()));
    EXPECT_EQ(opened["kty"], "oct");
    json record = json::parse(g.record);
    EXPECT_EQ(record["accessorType"], "group");
    EXPECT_EQ(record["vaultKeySN"], 1);
    EXPECT_EQ(record["leaseTimeout"], 0);
  }
}

TEST_F(VaultOperations, AGrantToAGroupWithoutAKeyWritesNothing) {
  // Group A has a key and could be granted by itself. The count staying the same shows that all
  // keys are checked before the first grant is written.
  const size_t before = groups_->grants().size();
  HostAnswer a =
      invoke("VaultsGrantGroupPermissions", {{"vault_id", kPersonal},
                                             {"group_permissions_list",
                                              {{{"groupId", kGroupA}, {"permissions", 1}},
                                               {{"groupId", kKeylessGroup}, {"permissions", 1}}}}});
  EXPECT_EQ(a.text, invalid_input("group not found for id " + kKeylessGroup));
  EXPECT_EQ(groups_->grants().size(), before);
}

// Policy, recipients and the share, as a host would chain them; the
// stand-in opens the shared copy with the secret from the link alone.
TEST_F(VaultOperations, SharesAnItemThatTheLinkOpens) {
  json policy = ok("ItemsSharesGetAccountPolicy", {{"vault_id", kTeam}, {"item_id", kItem}});
  // The policy's 604800 seconds appear to the host as a named duration. The policy object is
  // passed back to the library unchanged in the calls below.
  EXPECT_EQ(policy["maxExpiry"], "SevenDays");
  // A repeated address is dropped; the order is kept.
  json recipients =
      ok("ItemsSharesValidateRecipients",
         {{"policy", policy}, {"recipients", {"ann@ok.example", "ann@ok.example", "ok.example"}}});
  ASSERT_EQ(recipients.size(), 2u);
  EXPECT_EQ(invoke("ItemsSharesValidateRecipients",
                   {{"policy", policy}, {"recipients", {"bob@blocked.example"}}})
                .text,
            error("ItemApi",
                  "bad input passed by the user: recipient list contained recipients "
                  "that are not permitted by account policy"));
  json item = ok("ItemsGet", {{"vault_id", kTeam}, {"item_id", kItem}});
  ASSERT_EQ(item["title"], "Mail");

  // Files allowed for an item without files: an empty file list, and the
  // top-level limits (not the file policy's view limit).
  json files_allowed = policy;
  files_allowed["files"]["allowed"] = true;
  // A value that must not turn up in the share: the third case below expects no view limit at all.
  files_allowed["files"]["maxViews"] = 9;
  struct Case {
    json policy, params;
    std::string type;
    uint64_t expiry;
    json max_views, file_references, recipients;
  };
  // A null value. Members missing from the body are read as null further down, so this stands for
  // "not sent".
  const json none;
  // Without recipients the share is of type "P" and lasts the default 86400 seconds. With
  // recipients it is of type "A"; the thirty days asked for, 2592000 seconds, are cut to the
  // policy's limit of 604800, and one-time use becomes a view limit of 1.
  const std::vector<Case> cases = {
      {policy, {{"oneTimeOnly", false}}, "P", 86400, none, none, none},
      {policy,
       {{"recipients", recipients}, {"expireAfter", "ThirtyDays"}, {"oneTimeOnly", true}},
       "A",
       604800,
       1,
       none,
       json::array({{{"type", "E"}, {"email", "ann@ok.example"}},
                    {{"type", "D"}, {"domain", "ok.example"}}})},
      {files_allowed, {{"oneTimeOnly", false}}, "P", 86400, none, json::array(), none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    HostAnswer a =
        invoke("ItemsSharesCreate", {{"item", item}, {"policy", c.policy}, {"params", c.params}});
    ASSERT_EQ(a.code, 0) << a.text;
    const std::string link = json::parse(a.text).get<std::string>();
    EXPECT_EQ(link.rfind(server_->base_url() + "s/", 0), 0u) << link;
    auto opened = shares_->open(link);
    ASSERT_TRUE(opened.opened) << opened.error;
    EXPECT_EQ(json::parse(opened.opened->overview)["title"], "Mail");
    EXPECT_NE(opened.opened->details.find("ann"), std::string::npos);
    // The last recorded share is the one just created.
    json body = json::parse(shares_->created().back());
    EXPECT_EQ(body["vaultUuid"], kTeam);
    EXPECT_EQ(body["itemUuid"], kItem);
    EXPECT_EQ(body["type"], c.type);
    EXPECT_EQ(body["expiry"], c.expiry);
    // Asks whether the member exists before reading it, so that a share without a limit compares
    // equal to null.
    EXPECT_EQ(body.contains("maxViews") ? body["maxViews"] : json(), c.max_views);
    EXPECT_EQ(body["fileReferences"], c.file_references);
    EXPECT_EQ(body.contains("recipients") ? body["recipients"] : json(), c.recipients);
    // Counts the characters after the '#', the part of the link that holds the secret.
    EXPECT_EQ(link.size() - link.find('#') - 1, 43u);
    // The secret went to the server only sealed with the vault key.
    auto secret = seeded_->vault_key(kTeam).decrypt_jweb_json(body["encShareSecret"].dump());
    ASSERT_TRUE(secret.has_value());
    // Opening the sealed copy with the vault key gives back the very text found after the '#', so
    // link and stored copy hold the same secret.
    EXPECT_EQ(std::string(secret->view()), link.substr(link.find('#') + 1));
  }
}

TEST_F(VaultOperations, SharingRefusesBeforeSending) {
  json policy = ok("ItemsSharesGetAccountPolicy", {{"vault_id", kTeam}, {"item_id", kItem}});
  json item = ok("ItemsGet", {{"vault_id", kTeam}, {"item_id", kItem}});
  json with_file = item;
  // The file is added to the host's copy of an item that has none, together with the section it
  // points to. The policy forbids files, so the presence of one is enough for a refusal.
  with_file["files"] = json::array({{{"attributes", {{"name", "a.txt"}, {"id", "f1"}, {"size", 1}}},
                                     {"sectionId", "s"},
                                     {"fieldId", "f"}}});
  with_file["sections"].push_back({{"id", "s"}, {"title", "Files"}});
  json bad_vault = item;
  bad_vault["vaultId"] = "nope";
  struct Case {
    json item;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {with_file, invalid_input("cannot share items with files. Consult your Quorvane admin to "
                                "review account policies.")},
      {bad_vault, invalid_input("The item creation parameters contained an invalid vault id")},
  };
  const size_t before = shares_->created().size();
  for (const Case& c : cases) {
    HostAnswer a =
        invoke("ItemsSharesCreate",
               {{"item", c.item}, {"policy", policy}, {"params", {{"oneTimeOnly", false}}}});
    EXPECT_EQ(a.text, c.answer);
  }
  // Neither refused call may leave a share behind.
  EXPECT_EQ(shares_->created().size(), before);
}

// An item with a file: the host's copy carries no file keys, so the stored
// item is read and its file records go with the share.
TEST_F(VaultOperations, SharesAnItemWithAFileUnderTheFilePolicy) {
  json policy = ok("ItemsSharesGetAccountPolicy", {{"vault_id", kTeam}, {"item_id", kFileItem}});
  json item = ok("ItemsGet", {{"vault_id", kTeam}, {"item_id", kFileItem}});
  // Checked before the file entry is changed below; without a file in the item the other cases
  // would prove nothing.
  ASSERT_EQ(item["files"].size(), 1u) << item.dump();
  json files_allowed = policy;
  files_allowed["files"]["allowed"] = true;
  // The limit includes the size itself: 33 passes with a limit of 33 and is refused with 32.
  files_allowed["files"]["maxSize"] = 33;  // the file's encrypted size
  json too_small = files_allowed;
  too_small["files"]["maxSize"] = 32;
  json authenticated_only = files_allowed;
  // A file policy may be narrower than the account's. With only authenticated shares allowed for
  // files, the public share fails and the one with a recipient goes through.
  authenticated_only["files"]["allowedTypes"] = json::array({"Authenticated"});
  json changed_file = item;
  // The host may not alter files while sharing. A changed name no longer agrees with the stored
  // item and is refused.
  changed_file["files"][0]["attributes"]["name"] = "other.txt";
  const json public_share = {{"oneTimeOnly", false}};
  const json for_ann = {
      {"recipients", {{{"type", "Email"}, {"parameters", {{"email", "ann@ok.example"}}}}}},
      {"oneTimeOnly", false}};
  struct Case {
    const char* name;
    json item, policy, params;
    std::string answer;  // empty: shared
  };
  const std::vector<Case> cases = {
      {"shared", item, files_allowed, public_share, ""},
      {"file policy types", item, authenticated_only, public_share,
       error("ItemApi", "bad input passed by the user: forbidden recipient type")},
      {"file policy types, with a recipient", item, authenticated_only, for_ann, ""},
      {"too large", item, too_small, public_share,
       error("ItemApi", "failed to acquire file uuids: FileTooLarge")},
      {"files changed", changed_file, files_allowed, public_share,
       invalid_input("cannot modify files or documents through this function. Use the functions "
                     "under items.files instead.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken for each case, because the successful ones add to the list.
    const size_t before = shares_->created().size();
    HostAnswer a =
        invoke("ItemsSharesCreate", {{"item", c.item}, {"policy", c.policy}, {"params", c.params}});
    if (!c.answer.empty()) {
      EXPECT_EQ(a.text, c.answer);
      EXPECT_EQ(shares_->created().size(), before);
      continue;
    }
    ASSERT_EQ(a.code, 0) << a.text;
    json body = json::parse(shares_->created().back());
    // The reference is the document identifier kept in the stored item's file field.
    EXPECT_EQ(body["fileReferences"], json::array({{{"fileUuid", kFileId}}}));
    auto opened = shares_->open(json::parse(a.text).get<std::string>());
    ASSERT_TRUE(opened.opened) << opened.error;
    // The opened details contain the file's identifier too, so a recipient can match the file
    // record to the reference.
    EXPECT_NE(opened.opened->details.find(kFileId), std::string::npos);
  }
}

// Several host threads on one client: every answer is whole and right.
TEST_F(VaultOperations, ConcurrentInvokesOnOneClient) {
  // Four threads of three rounds make twelve calls. Threads 0 and 2 list the vaults, threads 1 and
  // 3 read one, so two different operations run side by side on the same client.
  constexpr int kThreads = 4, kRounds = 3;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&wrong, t] {
      for (int r = 0; r < kRounds; ++r) {
        HostAnswer a = (t % 2 == 0) ? invoke("VaultsList", {{"params", {{"decryptDetails", true}}}})
                                    : invoke("VaultsGetOverview", {{"vault_id", kPersonal}});
        // A failed call is counted and skipped, since its text is an error object and not the
        // expected answer.
        if (a.code != 0) {
          ++wrong;
          continue;
        }
        json answer = json::parse(a.text);
        // The size is checked first, so position 1 is read only when the list is complete.
        const bool right = (t % 2 == 0) ? answer.size() == 3 && answer[1]["title"] == "Private"
                                        : answer["title"] == "Private";
        if (!right) ++wrong;
      }
    });
  }
  // All threads have to finish before the counter, which they hold by reference, is read and goes
  // out of scope.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

// The documented examples of sharing, vaults and groups hold.
TEST_F(VaultOperations, DocumentedExamples) {
  // Declared last, and googletest runs the tests of a suite in the order of declaration unless
  // told to shuffle. The list names VaultsDelete, while the deletion test above expects a single
  // recorded deletion, so moving this test ahead of it could upset that check.
  qv::invocations_e2e::expect_documented_examples(
      *library_, client_id_, server_->service_account_token(kEmail),
      {"ItemsSharesGetAccountPolicy", "ItemsSharesValidateRecipients", "ItemsSharesCreate",
       "VaultsList", "VaultsGetOverview", "VaultsGet", "VaultsCreate", "VaultsUpdate",
       "VaultsDelete", "GroupsGet", "VaultsGrantGroupPermissions", "VaultsUpdateGroupPermissions",
       "VaultsRevokeGroupPermissions"});
}

}  // namespace
}  // namespace qv::invocations
