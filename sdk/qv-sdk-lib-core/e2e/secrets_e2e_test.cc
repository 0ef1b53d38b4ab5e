// Secret references and Environment variables as a host reads them: the
// built library loaded with dlopen, one service-account client signed in to
// the stand-in account server on loopback, whose vaults and items are seeded
// as the account's own client would have stored them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <latch>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "qv/crypto/hash.h"
#include "qv/encoding/encoding.h"
#include "qv/item_files/file_content.h"
#include "qv/json/value.h"
#include "qv/json/writer.h"
#include "qv/model_item/documents.h"
#include "qv/platform/emulation.h"
#include "qv/stand_in_account/account_server.h"
#include "qv/stand_in_account/vault_store.h"
#include "qv/stand_in_sdk_host/sdk_library.h"
#include "documented_examples.h"
#include "e2e_host.h"
#include "seeded_account.h"

namespace qv::invocations {
namespace {

using qv::invocations_e2e::read_file;

using Json = nlohmann::json;
using stand_in_account::AccountServer;
using stand_in_account::VaultStore;
using stand_in_sdk_host::HostAnswer;
using stand_in_sdk_host::SdkLibrary;

// The main account of the suite. The fixture file must hold an entry with this address, because
// fixture_unlock_key throws when it finds none, and the vaults, items and keysets are stored under
// the same address that signs in.
constexpr std::string_view kEmail = "svc-robot@example.com";
// A second account, one of whose vaults has no name.
constexpr std::string_view kOtherEmail = "plain-robot@example.com";

// Vaults.
const std::string kWork = "work0work0work0work0work01";
// Two vaults whose names differ only in case, "Shared" and "SHARED". Names are matched without
// regard to case, so a reference to Shared fits both and has to fail as ambiguous.
const std::string kSharedLower = "shared0shared0shared0shar1";
const std::string kSharedUpper = "shared0shared0shared0shar2";
// The second account's.
const std::string kNamed = "named0named0named0named0n1";
// Every seeded identifier is 26 characters of lowercase letters and digits. The library refuses
// other shapes as badly formatted, so a new constant has to keep this form to reach the code under
// test.
const std::string kNamedItem = "nameditem0nameditem0named1";
// Its attribute record holds a type and no name, which a search by name has to cope with.
const std::string kUnnamed = "unnamed0unnamed0unnamed0u1";
// Holds 51 items, one more than fits in a single batch request.
const std::string kBulk = "bulk0bulk0bulk0bulk0bulk01";
// Vaults of type "D" are what the library treats as Environments. This one holds a single item
// whose fields are the variables.
const std::string kEnv = "envone0envone0envone0envo1";
// An Environment without an item, which reads as an empty list of variables and not as an error.
const std::string kEnvEmpty = "envnil0envnil0envnil0envn1";
// Holds two items. An Environment is expected to have at most one, so this one is reported as
// corrupted.
const std::string kEnvTwo = "envtwo0envtwo0envtwo0envt1";
// Its one item is stored with the trashed flag "Y", so the Environment is found but its item is
// refused as inactive.
const std::string kEnvArchived = "envold0envold0envold0envo1";
// Items of Work.
const std::string kGitHub = "github0github0github0gith1";
// Archived: stored with the trashed flag "Y", while the other items of Work have "N".
const std::string kOld = "old0old0old0old0old0old0o1";
// The pair is titled "Dup" and "dup", so a title search in either case finds both and is
// ambiguous.
const std::string kDupA = "dupa0dupa0dupa0dupa0dupa01";
const std::string kDupB = "dupb0dupb0dupb0dupb0dupb01";
const std::string kWithFile = "file0file0file0file0file01";
// Well-formed identifiers that name nothing.
const std::string kNoVault = "novault0novault0novault0n1";
// Used inside a vault that does exist, to tell a missing item from a missing vault.
const std::string kNoItem = "noitem0noitem0noitem0noit1";

// RFC 6238's example secret ("Hello!" and 0xdeadbeef).
constexpr std::string_view kTotpSecret = "JBFHX9CSUMMI2IFV";
// Several lines with a newline at the end, so a resolution that trimmed or cut the file content
// would not compare equal.
constexpr std::string_view kFileText = "-----BEGIN TOKEN-----\nabc\n-----END TOKEN-----\n";

// Gives the text as a JSON string, quotes and escapes included, because a successful answer is
// compared as raw text: the secret ann arrives as "ann" with its quotes.
std::string str(std::string_view text) { return Json(std::string(text)).dump(); }

// The seeded keysets must be made with the key that the signed-in client holds, so the key is
// taken from the same fixture as the account. An address missing from the fixture throws, which
// stops the suite in its set-up.
crypto::SymmetricKey fixture_unlock_key(std::string_view email) {
  auto all = Json::parse(read_file(QV_STAND_IN_ACCOUNT_FIXTURE));
  for (const auto& a : all["accounts"])
    if (a["email"] == email) return crypto::SymmetricKey::from_jwk_json(a["muk"].dump()).value();
  throw std::runtime_error("no fixture account");
}

// The six-digit code of the secret at `counter` (HMAC-SHA1, dynamic
// truncation), computed here rather than by the library's own code.
std::string hotp(std::string_view base32_secret, std::uint64_t counter) {
  // Lenient decoding gives no value on bad input. That is a mistake in the test data, so it throws
  // instead of giving a code that merely fails to match.
  auto key = encoding::base32_decode_lenient(base32_secret);
  if (!key) throw std::runtime_error("secret");
  std::array<std::uint8_t, 8> msg{};
  // Writes the counter as eight bytes, most significant first, by filling the array from its end:
  // counter 258 gives 1 in msg[6], 2 in msg[7] and zeros before them.
  for (int i = 7; i >= 0; --i, counter >>= 8) msg[i] = static_cast<std::uint8_t>(counter & 0xff);
  std::array<std::uint8_t, 20> mac{};
  crypto::PreparedHmac(crypto::Hash::kSha1, *key).sign(msg, mac);
  // The low four bits of the last byte choose where to read, so the offset is 0 to 15 and the last
  // byte read, at + 3, is at most 18 of the 20. A last byte of 0x5a gives offset 10 and reads
  // bytes 10 to 13.
  const int at = mac[19] & 0x0f;
  // Four bytes are joined most significant first, and the mask 0x7f clears the top bit, which
  // leaves a 31-bit number.
  const std::uint32_t bin = (std::uint32_t{mac[at]} & 0x7f) << 24 |
                            std::uint32_t{mac[at + 1]} << 16 | std::uint32_t{mac[at + 2]} << 8 |
                            mac[at + 3];
  char out[8];
  // Keeps the last six decimal digits with leading zeros: 1000042 becomes "000042". Without the
  // padding, codes that begin with zero would be too short. Six digits and the terminator fit in
  // the eight bytes.
  std::snprintf(out, sizeof out, "%06u", bin % 1000000);
  return out;
}

// The server, the seeded data and both signed-in clients are shared by all tests of the suite. The
// request log therefore grows from test to test, and tests that count requests mostly compare with
// a count taken just before the call.
class Secrets : public ::testing::Test {
 protected:
  // Runs once before the first test. The order matters: the store is built on the host's server,
  // seed() writes through the store, and the clients sign in when the data is already in place.
  static void SetUpTestSuite() {
    host_ = new qv::invocations_e2e::HostSuite;
    server_ = host_->server.get();
    library_ = host_->library;
    store_ = new VaultStore(*server_);
    seed();
    client_id_ = host_->sign_in(kEmail);
    other_id_ = host_->sign_in(kOtherEmail);
  }
  // store_ was built on the server that host_ owns, so it is deleted first. server_ is only a
  // borrowed pointer into host_ and is cleared, not deleted.
  static void TearDownTestSuite() {
    delete store_;
    store_ = nullptr;
    delete seeded_;
    seeded_ = nullptr;
    delete other_;
    other_ = nullptr;
    delete host_;
    server_ = nullptr;
  }

  // Registers the vault with the seeded account only. It reaches the server in the loop of seed()
  // that stores the result of vaults(), so vaults have to be added before that loop runs.
  static void add_vault(const std::string& id, std::string type, std::string attrs) {
    seeded_->add_vault({.id = id, .type = std::move(type), .attrs_json = std::move(attrs)});
  }
  static void put_item(const std::string& vault, const std::string& id, std::string_view trashed,
                       std::string_view title, std::string_view details,
                       std::string_view category = "001") {
    // The title goes through Json so that quotes in it are escaped, whereas details must already
    // be valid JSON text. The item is stored for the main account; the second account's item is
    // stored directly in seed().
    store_->put_item(
        kEmail, vault, id,
        seeded_->item_json(vault, id, trashed, Json{{"title", title}}.dump(), details, category));
  }

  // A file stored on the server as the account's client uploads one, and
  // the attributes that its item keeps.
  static std::string seed_file(std::string_view file_id, std::string_view name,
                               std::string_view content) {
    // Uses the library's own upload encryption, so the stored bytes and the keys in the attributes
    // belong together.
    auto sealed = item_files::encrypt_file_for_upload(name, SecretBuffer(content)).value();
    // Ties the attributes to the stored file: the item will carry the same identifier under which
    // put_file keeps the bytes. Without it a reader starting from the item could not find the
    // content.
    sealed.attributes.document_id = SharedString::copy_of(file_id);
    store_->put_file(file_id, std::string(sealed.encrypted.begin(), sealed.encrypted.end()));
    qv::json::Value attrs = qv::json::Value::object();
    model_item::write_document_attributes(attrs, sealed.attributes);
    return qv::json::to_json(attrs);
  }

  static void seed() {
    // The second account is seeded on its own, so that its unnamed vault does not appear in the
    // main account's listing, where it would change the answers for names that match nothing.
    other_ = new item_ops::testing::SeededAccount(fixture_unlock_key(kOtherEmail));
    other_->add_vault({.id = kNamed, .type = "U", .attrs_json = R"({"name":"Named","type":"U"})"});
    other_->add_vault({.id = kUnnamed, .type = "U", .attrs_json = R"({"type":"U"})"});
    store_->set_keysets(kOtherEmail, other_->keysets_json());
    for (const auto& v : other_->vaults())
      store_->put_vault(kOtherEmail, v.id, other_->vault_json(v));
    store_->put_item(kOtherEmail, kNamed, kNamedItem,
                     other_->item_json(kNamed, kNamedItem, "N", R"({"title":"Key"})",
                                       R"({"password":"named"})", "005"));

    seeded_ = new item_ops::testing::SeededAccount(fixture_unlock_key(kEmail));
    add_vault(kWork, "U", R"({"name":"Work","type":"U"})");
    add_vault(kSharedLower, "U", R"({"name":"Shared","type":"U"})");
    add_vault(kSharedUpper, "U", R"({"name":"SHARED","type":"U"})");
    add_vault(kBulk, "U", R"({"name":"Bulk","type":"U"})");
    add_vault(kEnv, "D", R"({"name":"Production","type":"D"})");
    add_vault(kEnvEmpty, "D", R"({"name":"Empty env","type":"D"})");
    add_vault(kEnvTwo, "D", R"({"name":"Broken env","type":"D"})");
    add_vault(kEnvArchived, "D", R"({"name":"Old env","type":"D"})");
    // Taken once all the vaults above are registered. The vault records are then stored for the
    // same address, and the items follow.
    store_->set_keysets(kEmail, seeded_->keysets_json());
    for (const auto& v : seeded_->vaults()) store_->put_vault(kEmail, v.id, seeded_->vault_json(v));

    // The fields are laid out for the lookup cases: pin is in an untitled section, and "recovery"
    // appears in both Security and API, so it is ambiguous unless the reference names a section.
    // Security has the name "sec" and API the name "api", which lets a section be addressed by
    // either its title or its name.
    put_item(
        kWork, kGitHub, "N", "GitHub",
        R"({"fields":[{"value":"ann","id":"username","name":"username","type":"T","designation":"username"},)"
        R"({"value":"hunter2","id":"password","name":"password","type":"P","designation":"password"}],)"
        R"("notesPlain":"rotate yearly","sections":[)"
        R"({"name":"","title":"","fields":[{"t":"pin","n":"pin1","k":"concealed","v":"4321"}]},)"
        R"({"name":"sec","title":"Security","fields":[)"
        R"({"t":"one-time password","n":"TOTP_gh","k":"concealed","v":")" +
            std::string(kTotpSecret) +
            R"("},)"
            R"({"t":"recovery","n":"rec","k":"string","v":"r-1 r-2"}]},)"
            R"({"name":"api","title":"API","fields":[{"t":"recovery","n":"apirec","k":"string","v":"api-r"}]}]})");
    put_item(kWork, kOld, "Y", "Old", R"({"password":"old-pass"})", "005");
    put_item(kWork, kDupA, "N", "Dup", R"({"password":"a"})", "005");
    put_item(kWork, kDupB, "N", "dup", R"({"password":"b"})", "005");
    // The attributes returned here are placed as the value of the item's file field just below,
    // which makes token.pem resolvable like any other field.
    const std::string attrs = seed_file("tokenfile0tokenfile0token1", "token.pem", kFileText);
    put_item(
        kWork, kWithFile, "N", "Deploy",
        R"({"sections":[{"name":"files","title":"Files","fields":[{"t":"token.pem","n":"f1","k":"file","v":)" +
            attrs + "}]}]}",
        "003");
    put_item(kSharedLower, "sharedlowerlogin0sharedlo1", "N", "Key", R"({"password":"lower"})",
             "005");
    put_item(kSharedUpper, "sharedupperlogin0sharedup1", "N", "Key", R"({"password":"upper"})",
             "005");
    // Item n has the title "bulk n" and the password "pn", so a test can work out the expected
    // answer from the number alone and would notice answers that were swapped.
    for (int n = 0; n < 51; ++n)
      put_item(kBulk, bulk_id(n), "N", "bulk " + std::to_string(n),
               Json{{"password", "p" + std::to_string(n)}}.dump(), "005");

    // Covers the edge cases of reading variables: a value with a quote that must be escaped, the
    // name REGION in two sections, a section without fields, and PORT, which has no value at all.
    put_item(
        kEnv, "envitem0envitem0envitem0e1", "N", "Production",
        R"({"sections":[{"name":"","title":"","fields":[)"
        R"({"t":"DB_PASSWORD","n":"a","k":"concealed","v":"s3cr\"et"},)"
        R"({"t":"REGION","n":"b","k":"string","v":"eu-1"}]},)"
        R"({"name":"x","title":"Empty","fields":[]},)"
        R"({"name":"y","title":"More","fields":[{"t":"REGION","n":"c","k":"string","v":"us-2"},)"
        R"({"t":"PORT","n":"d","k":"string"}]}]})",
        "003");
    put_item(kEnvTwo, "envtwoa0envtwoa0envtwoa0e1", "N", "One", "{}", "003");
    put_item(kEnvTwo, "envtwob0envtwob0envtwob0e1", "N", "Two", "{}", "003");
    put_item(kEnvArchived, "envolditem0envolditem0env1", "Y", "Old", "{}", "003");
  }

  // Pads with x to the 26 characters an identifier needs: 7 gives "bulk7" and 21 x, 50 gives
  // "bulk50" and 20 x. Numbers from 0 to 50 stay distinct, since x is never a digit.
  static std::string bulk_id(int n) {
    std::string id = "bulk" + std::to_string(n);
    return id + std::string(26 - id.size(), 'x');
  }

  static HostAnswer invoke(std::string_view operation, const Json& parameters,
                           const std::string& client_id = client_id_) {
    // sign_in returned the client identifier as JSON text, so it is parsed into the request.
    // Putting it in as a string would quote it a second time.
    const Json request = {{"invocation",
                           {{"clientId", Json::parse(client_id)},
                            {"parameters", {{"name", operation}, {"parameters", parameters}}}}}};
    return library_->invoke(request.dump());
  }
  static HostAnswer resolve(std::string_view reference, const std::string& client = client_id_) {
    // Keeps the answer as it came, code and text, so that callers can check failures as well as
    // successes.
    return invoke("SecretsResolve", {{"secret_reference", reference}}, client);
  }
  static HostAnswer resolve_all(const std::vector<std::string>& references) {
    return invoke("SecretsResolveAll", {{"secret_references", references}});
  }
  static HostAnswer variables(std::string_view id) {
    return invoke("EnvironmentsGetVariables", {{"environment_id", id}});
  }

  // Authenticated requests whose method and target start as given.
  static int requests(std::string_view method, std::string_view target_prefix) {
    // Matches a prefix, so query strings are ignored. "/api/v1/vaults" counts the listing but not
    // "/api/v1/vault/" followed by an identifier, because the final s has to match too.
    int n = 0;
    for (const auto& r : server_->authenticated_requests())
      n += r.method == method && r.target.rfind(target_prefix, 0) == 0;
    return n;
  }

  // Static because googletest creates a new fixture object for each test, while this state has to
  // outlive them all.
  static qv::invocations_e2e::HostSuite* host_;
  static AccountServer* server_;
  static VaultStore* store_;
  static item_ops::testing::SeededAccount* seeded_;
  static item_ops::testing::SeededAccount* other_;
  static SdkLibrary* library_;
  // Holds JSON text, as sign_in returns it. As a default argument it is read at each call, so the
  // helpers pick up the value set during set-up.
  static std::string client_id_;
  static std::string other_id_;
};

qv::invocations_e2e::HostSuite* Secrets::host_ = nullptr;
AccountServer* Secrets::server_ = nullptr;
VaultStore* Secrets::store_ = nullptr;
item_ops::testing::SeededAccount* Secrets::seeded_ = nullptr;
item_ops::testing::SeededAccount* Secrets::other_ = nullptr;
std::string Secrets::other_id_;
SdkLibrary* Secrets::library_ = nullptr;
std::string Secrets::client_id_;

// The error object as the library writes it: "name", then "message".
std::string sdk_error(std::string_view name, std::string_view message) {
  // Joined by hand because this Json type sorts its keys and would write message before name. The
  // answers are compared as text, so the order counts.
  return R"({"name":)" + str(name) + R"(,"message":)" + str(message) + "}";
}
// All failures of a single resolution share this error name and prefix; only the message after the
// colon differs.
std::string resolving_error(std::string_view message) {
  return sdk_error("ResolvingSecretReference",
                   "error resolving secret reference: " + std::string(message));
}

struct ResolveCase {
  std::string reference;
  std::string secret;  // empty: `error` is the answer's message
  // Decides which branch the loop takes: left out, the case expects code 0 and the secret; given,
  // it expects code -1 and this message after the common prefix.
  std::string error = {};
};

// One reference at a time: the vault by identifier or by name, the item by
// identifier or by title, then the field among the item's candidates.
TEST_F(Secrets, ResolvesFieldsSectionsAndFiles) {
  // The second case shows that vault name, title and field label ignore case. The ambiguity cases
  // rest on the seeded pairs Shared/SHARED, Dup/dup and the two recovery fields. In "Nothing/pin"
  // the field exists in the item, but a section that is named has to exist as well. The TOTP
  // attribute has no effect on a file field, yet is refused on the plain concealed field pin.
  const std::vector<ResolveCase> cases = {
      {"qv://Work/GitHub/username", "ann"},
      {"qv://work/github/PASSWORD", "hunter2"},
      {"qv://" + kWork + "/" + kGitHub + "/password", "hunter2"},
      {"qv://" + kWork + "/GitHub/notes", "rotate yearly"},
      {"qv://Work/" + kGitHub + "/notesPlain", "rotate yearly"},
      // An untitled section's field is found first; titled sections after.
      {"qv://Work/GitHub/pin", "4321"},
      {"qv://Work/GitHub/Security/recovery", "r-1 r-2"},
      {"qv://Work/GitHub/sec/rec", "r-1 r-2"},
      {"qv://Work/GitHub/API/recovery", "api-r"},
      {"qv://Work/GitHub/recovery", "", "more than one field matched the secret reference"},
      // Without the attribute the stored text, not a code.
      {"qv://Work/GitHub/one-time password", std::string(kTotpSecret)},
      {"qv://Work/Deploy/token.pem", std::string(kFileText)},
      {"qv://Work/Deploy/Files/f1?attribute=totp", std::string(kFileText)},
      {"qv://Shared/Key/password", "", "more than one vault matched the secret reference query"},
      {"qv://Nowhere/GitHub/password", "", "no vault matched the secret reference query"},
      {"qv://Work/Nothing/password", "", "no item matched the secret reference query"},
      {"qv://Work/Dup/password", "", "more than one item matched the secret reference query"},
      {"qv://Work/GitHub/nothing", "", "the specified field cannot be found within the item"},
      {"qv://Work/GitHub/Nothing/pin", "", "no section matched the secret reference"},
      {"qv://Work/GitHub/pin?attribute=totp", "",
       "TOTP attribute can only be applied to TOTP-type fields"},
      // Archived items are not found by title, and refused by identifier.
      {"qv://Work/Old/password", "", "no item matched the secret reference query"},
      {"qv://Work/" + kOld + "/password", "", "item is not in an active state"},
      // By vault identifier that failure is dropped and the name search decides.
      {"qv://" + kWork + "/" + kOld + "/password", "",
       "no vault matched the secret reference query"},
      // A vault identifier whose item is missing is searched as a name.
      {"qv://" + kWork + "/" + kNoItem + "/password", "",
       "no vault matched the secret reference query"},
      {"qv://" + kNoVault + "/" + kGitHub + "/password", "",
       "no vault matched the secret reference query"},
      {"Work/GitHub/password", "",
       "the secret reference could not be parsed: secret reference is not prefixed with "
       "\"qv://\""},
      {"qv://Work/GitHub", "",
       "the secret reference could not be parsed: secret reference has invalid format - must be "
       "\"qv://<vault>/<item>/[section/]field[?attribute=<attribute-value>]\""},
  };
  for (const ResolveCase& c : cases) {
    // Names the reference in a failure message. The checks below do not stop the loop, so one
    // wrong case leaves the others to be tested.
    SCOPED_TRACE(c.reference);
    HostAnswer a = resolve(c.reference);
    if (c.error.empty()) {
      EXPECT_EQ(a.code, 0) << a.text;
      EXPECT_EQ(a.text, str(c.secret));
    } else {
      EXPECT_EQ(a.code, -1);
      EXPECT_EQ(a.text, resolving_error(c.error));
    }
  }
}

// A vault given by identifier is read without listing the vaults; a name
// lists them, and a vault without a name in the listing does not stop it.
TEST_F(Secrets, TheVaultListingIsOnlyAskedForNames) {
  // Counted before the call because earlier tests also listed vaults.
  const int listed = requests("GET", "/api/v1/vaults");
  ASSERT_EQ(resolve("qv://" + kWork + "/" + kGitHub + "/username").code, 0);
  EXPECT_EQ(requests("GET", "/api/v1/vaults"), listed);
  // The item is still given by identifier, so the single extra listing comes from the vault name
  // alone.
  HostAnswer by_name = resolve("qv://WORK/" + kGitHub + "/username");
  EXPECT_EQ(by_name.text, str("ann"));
  EXPECT_EQ(requests("GET", "/api/v1/vaults"), listed + 1);
}

// A vault without a name is passed over in the name search: the others
// are still found, and its missing name is the answer only when nothing
// else matched (it might have been the one).
TEST_F(Secrets, AVaultWithoutANameDoesNotHideTheOthers) {
  // The unnamed vault is in the same listing as Named, and the match is found all the same.
  HostAnswer found = resolve("qv://named/Key/password", other_id_);
  EXPECT_EQ(found.code, 0) << found.text;
  EXPECT_EQ(found.text, str("named"));
  HostAnswer missing = resolve("qv://Elsewhere/Key/password", other_id_);
  EXPECT_EQ(missing.code, -1);
  EXPECT_EQ(missing.text, resolving_error("vault name is missing in the vault attributes"));
  HostAnswer all = invoke(
      "SecretsResolveAll",
      {{"secret_references", {"qv://Named/Key/password", "qv://Elsewhere/Key/x"}}}, other_id_);
  ASSERT_EQ(all.code, 0) << all.text;
  // With many references the same situation is reported differently: the entry says vaultNotFound,
  // where the single resolution reports the missing name.
  EXPECT_EQ(Json::parse(all.text)["individualResponses"]["qv://Elsewhere/Key/x"]["error"]["type"],
            "vaultNotFound");
}

TEST_F(Secrets, TotpAttributeGivesTheCurrentCode) {
  // Both spellings of the attribute have to give the same kind of code.
  for (std::string_view attribute : {"totp", "otp"}) {
    SCOPED_TRACE(attribute);
    // The clock is read on both sides of the call because a new 30-second step may begin while it
    // runs. Checking one time only would fail now and then.
    const auto before = std::chrono::system_clock::now();
    HostAnswer a =
        resolve("qv://Work/GitHub/one-time password?attribute=" + std::string(attribute));
    const auto after = std::chrono::system_clock::now();
    ASSERT_EQ(a.code, 0) << a.text;
    // Turns a time into its step by whole division: second 59 is step 1 and second 60 is step 2.
    auto step = [](auto t) {
      return static_cast<std::uint64_t>(
                 std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count()) /
             30;
    };
    // Holds one code when both times fall in the same step, and the codes of both steps when the
    // call crossed a boundary.
    std::set<std::string> expected = {str(hotp(kTotpSecret, step(before))),
                                      str(hotp(kTotpSecret, step(after)))};
    EXPECT_TRUE(expected.count(a.text)) << a.text;
  }
}

Json parsed(const HostAnswer& a) { return Json::parse(a.text); }

// A success entry reports the identifiers that were found, even when the reference used names, and
// carries an explicit null error. Comparing whole objects requires that null to be present.
Json content(std::string_view secret, std::string_view item, std::string_view vault) {
  return {{"content", {{"secret", secret}, {"itemId", item}, {"vaultId", vault}}},
          {"error", nullptr}};
}
Json failure(std::string_view type, std::optional<std::string> message = std::nullopt) {
  Json e = {{"type", type}};
  // The message is left out unless given, because an absent member and a null one are not equal in
  // the comparison.
  if (message) e["message"] = *message;
  return {{"content", nullptr}, {"error", e}};
}

// Many references at once: one entry per distinct text, each with its own
// outcome, and only whole-call failures fail the call.
TEST_F(Secrets, ResolveAllAnswersEachReference) {
  const std::string by_ids = "qv://" + kWork + "/" + kGitHub + "/username";
  // Eleven references with ten distinct texts. Successes and failures are mixed on purpose: a
  // reference that cannot even be parsed must not spoil the others.
  const std::vector<std::string> refs = {
      "qv://Work/GitHub/password",
      "qv://Work/GitHub/password",  // twice: one entry
      by_ids,
      "qv://Work/Deploy/token.pem",
      "qv://Shared/Key/password",
      "qv://Nowhere/Key/password",
      "qv://Work/Nothing/password",
      "qv://Work/Dup/password",
      "qv://Work/GitHub/nothing",
      "qv://Work/GitHub/pin?attribute=totp",
      "not a reference",
  };
  HostAnswer a = resolve_all(refs);
  ASSERT_EQ(a.code, 0) << a.text;
  const Json expected = {
      {"individualResponses",
       {
           {"qv://Work/GitHub/password", content("hunter2", kGitHub, kWork)},
           {by_ids, content("ann", kGitHub, kWork)},
           {"qv://Work/Deploy/token.pem", content(kFileText, kWithFile, kWork)},
           {"qv://Shared/Key/password", failure("tooManyVaults")},
           {"qv://Nowhere/Key/password", failure("vaultNotFound")},
           {"qv://Work/Nothing/password", failure("itemNotFound")},
           {"qv://Work/Dup/password", failure("tooManyItems")},
           {"qv://Work/GitHub/nothing", failure("fieldNotFound")},
           {"qv://Work/GitHub/pin?attribute=totp", failure("incompatibleTOTPQueryParameterField")},
           {"not a reference",
            failure("parsing", "secret reference is not prefixed with \"qv://\"")},
       }}};
  // Compares the whole object, so a missing or an additional entry fails too. Member order does
  // not matter here.
  EXPECT_EQ(parsed(a), expected);
}

TEST_F(Secrets, ResolveAllFetchesItemsInBatchesOfFifty) {
  std::vector<std::string> refs;
  // The items are given by identifier and the vault by name, which costs one listing for the
  // entire call.
  for (int n = 0; n < 51; ++n) refs.push_back("qv://Bulk/" + bulk_id(n) + "/password");
  const int batches = requests("POST", "/api/v3/vault/" + kBulk + "/items/batch");
  const int listings = requests("GET", "/api/v1/vaults");
  HostAnswer a = resolve_all(refs);
  ASSERT_EQ(a.code, 0) << a.text.substr(0, 300);
  const Json answer = parsed(a)["individualResponses"];
  ASSERT_EQ(answer.size(), 51u);
  for (int n = 0; n < 51; ++n)
    EXPECT_EQ(answer[refs[n]], content("p" + std::to_string(n), bulk_id(n), kBulk)) << n;
  // 51 items make two batch requests, one of 50 and one of 1, and the 51 references share one
  // vault listing.
  EXPECT_EQ(requests("POST", "/api/v3/vault/" + kBulk + "/items/batch"), batches + 2);
  EXPECT_EQ(requests("GET", "/api/v1/vaults"), listings + 1);

  // An empty list still lists the vaults once.
  HostAnswer none = resolve_all({});
  EXPECT_EQ(none.text, R"({"individualResponses":{}})");
  EXPECT_EQ(requests("GET", "/api/v1/vaults"), listings + 2);
}

// Failures of whole calls: the listing, or an archived item in a batch.
TEST_F(Secrets, ResolveAllFailsAsAWholeOnlyForItsRequests) {
  // Both references are in Work. The one to pin would succeed by itself, but the archived item
  // fails the call and no partial answer comes back.
  HostAnswer archived = resolve_all({"qv://Work/" + kOld + "/password", "qv://Work/GitHub/pin"});
  EXPECT_EQ(archived.code, -1);
  EXPECT_EQ(archived.text, resolving_error("item is not in an active state"));

  // Set right before the call, because it is the library's next request that fails. Here that is
  // the vault listing, which the expected message reflects.
  store_->fail_next(429, 1);
  HostAnswer limited = resolve_all({"qv://Work/GitHub/pin"});
  EXPECT_EQ(limited.code, -1);
  EXPECT_EQ(limited.text, resolving_error("performing a vault operation: rate limit exceeded"));

  // The single resolution turns item-service errors into its own kind too.
  store_->fail_next(500, 1);
  HostAnswer broken = resolve("qv://Work/GitHub/pin");
  EXPECT_EQ(broken.code, -1);
  EXPECT_EQ(broken.text, resolving_error("unable to retrieve vaults: internal server error"));
}

// Several host threads on one client: each answer is its own.
TEST_F(Secrets, ConcurrentResolutionsOnOneClient) {
  constexpr int kThreads = 6;
  std::atomic<int> right{0};
  // Holds the threads until all six have started, so that their calls really overlap.
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int round = 0; round < 3; ++round) {
        // Six threads of three rounds give the numbers 0 to 17, each used once, so an answer
        // delivered to the wrong thread would show another password.
        const int n = (t * 3 + round) % 51;
        HostAnswer one = resolve("qv://Bulk/bulk " + std::to_string(n) + "/password");
        HostAnswer env = variables(kEnvEmpty);
        // Adds 1 only when both answers are exact. The threads just count, and the single check is
        // made after they have finished.
        right += one.text == str("p" + std::to_string(n)) && env.text == R"({"variables":[]})";
      }
    });
  }
  // The threads hold references to the local counter and latch, so they must end before this test
  // returns.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(right.load(), kThreads * 3);
}

std::string item_api_error(std::string_view message) { return sdk_error("ItemApi", message); }

TEST_F(Secrets, EnvironmentVariablesOfAFullClient) {
  HostAnswer a = variables(kEnv);
  ASSERT_EQ(a.code, 0) << a.text;
  // Variables keep the order of sections and fields, and both REGION entries stay. Only the
  // concealed field is masked, and PORT without a value reads as an empty string.
  EXPECT_EQ(a.text, R"({"variables":[{"name":"DB_PASSWORD","value":"s3cr\"et","masked":true},)"
                    R"({"name":"REGION","value":"eu-1","masked":false},)"
                    R"({"name":"REGION","value":"us-2","masked":false},)"
                    R"({"name":"PORT","value":"","masked":false}]})");
  EXPECT_EQ(variables(kEnvEmpty).text, R"({"variables":[]})");
}

TEST_F(Secrets, EnvironmentVariablesErrors) {
  struct Case {
    std::string id;
    std::string answer;
  };
  // Each row fails at a different point: a vault that is not of type "D", an unknown vault, two
  // items where one is expected, an archived item, and an identifier refused for its uppercase
  // letters.
  const std::vector<Case> cases = {
      {kWork, item_api_error("provided ID does not correspond to an Environment")},
      {kNoVault, item_api_error("Environment was not found")},
      {kEnvTwo,
       item_api_error("An unexpected error occurred as the Environment appears to be corrupted")},
      {kEnvArchived, item_api_error("item is not in an active state")},
      {"ENVONE0ENVONE0ENVONE0ENVO1",
       R"({"name":"InvalidConfiguration","message":"invalid user input: encountered the following errors: the provided ID is not in a valid format"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    HostAnswer a = variables(c.id);
    EXPECT_EQ(a.code, -1);
    EXPECT_EQ(a.text, c.answer);
  }
  // The corrupted Environment is refused before any item is read.
  EXPECT_EQ(requests("GET", "/api/v1/vault/" + kEnvTwo + "/item/"), 0);

  // Unlike secret resolution, which wraps this status in its own error kind, reading an
  // Environment reports a rate limit under a name of its own.
  store_->fail_next(429, 1);
  HostAnswer limited = variables(kEnv);
  EXPECT_EQ(limited.text, sdk_error("RateLimitExceeded",
                                    "performing an Environment operation: rate limit exceeded"));
  store_->fail_next(500, 1);
  EXPECT_EQ(variables(kEnv).text,
            item_api_error("An unexpected error occurred while processing the request"));
}

// The documented examples of secret references, Environments and the files
// of an item hold.
TEST_F(Secrets, DocumentedExamples) {
  // Runs against the client already signed in, with the service-account token of that same
  // account. The list names the operations whose examples are checked here.
  qv::invocations_e2e::expect_documented_examples(
      *library_, client_id_, server_->service_account_token(kEmail),
      {"SecretsResolve", "SecretsResolveAll", "EnvironmentsGetVariables", "ItemsFilesRead",
       "ItemsFilesDelete"});
}

}  // namespace
}  // namespace qv::invocations
