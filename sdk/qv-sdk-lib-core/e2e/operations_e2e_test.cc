// The authenticated operations as a host runs them: the built library
// loaded with dlopen, one service-account client signed in to the stand-in
// account server on loopback, requests and answers as JSON texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "qv/platform/emulation.h"
#include "qv/stand_in_account/account_server.h"
#include "qv/stand_in_sdk_host/sdk_library.h"
#include "e2e_host.h"

namespace qv::invocations {
namespace {

using stand_in_account::AccountServer;
using stand_in_sdk_host::HostAnswer;
using stand_in_sdk_host::SdkLibrary;

constexpr std::string_view kEmail = "svc-robot@example.com";
// Well-formed identifiers that name nothing on the server.
constexpr std::string_view kVault = "vvvvvvvvvvvvvvvvvvvvvvvvvv";
constexpr std::string_view kItem = "iiiiiiiiiiiiiiiiiiiiiiiiii";

std::string str(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string invalid_input(std::string_view messages) {
  return R"({"name":"InvalidConfiguration","message":"invalid user input: encountered the following errors: )" +
         std::string(messages) + "\"}";
}

const std::string kBadId = invalid_input("the provided ID is not in a valid format");
const std::string kBadVaultInItem =
    invalid_input("The item creation parameters contained an invalid vault id");

// One process-wide machine, server, library and client for the suite.
class Operations : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    host_ = new qv::invocations_e2e::HostSuite;
    server_ = host_->server.get();
    library_ = host_->library;
    client_id_ = host_->sign_in(kEmail);
  }
  static void TearDownTestSuite() {
    delete host_;
    server_ = nullptr;
  }

  static HostAnswer invoke(std::string_view operation, std::string_view parameters) {
    const std::string request = R"({"invocation":{"clientId":)" + client_id_ +
                                R"(,"parameters":{"name":")" + std::string(operation) +
                                R"(","parameters":)" + std::string(parameters) + "}}}";
    return library_->invoke(request);
  }

  static size_t requests() { return server_->authenticated_requests().size(); }

  static qv::invocations_e2e::HostSuite* host_;
  static AccountServer* server_;
  static SdkLibrary* library_;
  static std::string client_id_;
};

qv::invocations_e2e::HostSuite* Operations::host_ = nullptr;
AccountServer* Operations::server_ = nullptr;
SdkLibrary* Operations::library_ = nullptr;
std::string Operations::client_id_;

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

std::string create_params(std::string_view vault) {
  return R"({"category":"Login","vaultId":)" + str(vault) + R"(,"title":"t"})";
}

std::string create_list(size_t n, std::string_view vault) {
  std::string out = "[";
  for (size_t i = 0; i < n; ++i) out += (i ? "," : "") + create_params(vault);
  return out + "]";
}

std::string item_json(std::string_view id, std::string_view vault,
                      std::string_view category = "Login") {
  return R"({"id":)" + str(id) + R"(,"title":"t","category":)" + str(category) + R"(,"vaultId":)" +
         str(vault) +
         R"(,"fields":[],"sections":[],"notes":"","tags":[],"websites":[],"version":1,)"
         R"("files":[],"createdAt":"2026-01-31T08:15:00Z","updatedAt":"2026-01-31T08:15:00Z"})";
}

std::string document_item_json(std::string_view id, std::string_view vault) {
  std::string item = item_json(id, vault, "Document");
  item.insert(item.size() - 1, R"(,"document":{"name":"d.pdf","id":"f","size":1})");
  return item;
}

struct RefusedCase {
  const char* operation;
  std::string parameters;
  std::string answer;
};

// Every identifier and limit is checked before anything is sent.
TEST_F(Operations, InputIsCheckedBeforeAnythingIsSent) {
  const std::string v = str(kVault), i = str(kItem);
  const std::string upper = str("vvvvvvvvvvvvvvvvvvvvvvvvvV");
  const std::string short_id = str(kVault.substr(1));
  const std::string long_id = str(std::string(kVault) + "v");
  const std::vector<RefusedCase> cases = {
      {"ItemsGet", R"({"vault_id":)" + upper + R"(,"item_id":)" + i + "}", kBadId},
      {"ItemsGet", R"({"vault_id":)" + v + R"(,"item_id":)" + short_id + "}", kBadId},
      {"ItemsGet", R"({"vault_id":)" + long_id + R"(,"item_id":)" + i + "}", kBadId},
      {"ItemsDelete", R"({"vault_id":)" + v + R"(,"item_id":)" + upper + "}", kBadId},
      {"ItemsArchive", R"({"vault_id":"","item_id":)" + i + "}", kBadId},
      {"ItemsList", R"({"vault_id":)" + short_id + R"(,"filters":[]})", kBadId},
      {"ItemsGetAll", R"({"vault_id":)" + v + R"(,"item_ids":)" + id_list(51) + "}",
       invalid_input("you can only retrieve up to 50 items at once")},
      // The vault comes first, then the count.
      {"ItemsGetAll", R"({"vault_id":)" + upper + R"(,"item_ids":)" + id_list(51) + "}", kBadId},
      {"ItemsGetAll", R"({"vault_id":)" + v + R"(,"item_ids":[)" + i + "," + upper + "]}", kBadId},
      {"ItemsGetAll", R"({"vault_id":)" + v + R"(,"item_ids":[)" + i + "," + i + "]}",
       invalid_input("a duplicate item ID was provided: " + std::string(kItem))},
      {"ItemsDeleteAll", R"({"vault_id":)" + v + R"(,"item_ids":)" + id_list(51) + "}",
       invalid_input("you can only delete up to 50 items at once")},
      {"ItemsDeleteAll", R"({"vault_id":)" + v + R"(,"item_ids":[)" + i + "," + i + "]}",
       invalid_input("a duplicate item ID was provided: " + std::string(kItem))},
      // The count comes before the vault.
      {"ItemsCreateAll",
       R"({"vault_id":)" + upper + R"(,"params":)" + create_list(101, kVault) + "}",
       invalid_input("you can't create more than 100 items in one batch")},
      {"ItemsCreateAll", R"({"vault_id":)" + upper + R"(,"params":)" + create_list(1, kVault) + "}",
       kBadId},
      {"ItemsCreateAll",
       R"({"vault_id":)" + v + R"(,"params":[)" + create_params(kVault) + "," +
           create_params("wwwwwwwwwwwwwwwwwwwwwwwwww") + "]}",
       invalid_input("multiple items can be created at once only within the same vault. one of "
                     "the specified items had an inconsistent vault id")},
      {"ItemsPut", R"({"item":)" + item_json(kItem.substr(1), kVault) + "}", kBadId},
      // The item's own rules come first; they look at its vault too.
      {"ItemsPut", R"({"item":)" + item_json(kItem, "VVVVVVVVVVVVVVVVVVVVVVVVVV") + "}",
       kBadVaultInItem},
      {"ItemsFilesRead",
       R"({"vault_id":)" + v + R"(,"item_id":)" + upper +
           R"(,"attr":{"name":"n","id":"f","size":1}})",
       kBadId},
      {"ItemsFilesAttach",
       R"({"item":)" + item_json(kItem, kVault.substr(2)) +
           R"(,"file_params":{"name":"a.txt","content":[1],"sectionId":"s","fieldId":"f"}})",
       kBadVaultInItem},
      {"ItemsFilesDelete",
       R"({"item":)" + item_json(kItem.substr(2), kVault) + R"(,"section_id":"s","field_id":"f"})",
       kBadId},
      // The category is looked at before the identifiers.
      {"ItemsFilesReplaceDocument",
       R"({"item":)" + item_json(kItem.substr(2), kVault) +
           R"(,"doc_params":{"name":"d.pdf","content":[]}})",
       invalid_input("only Document items can have their document replaced")},
      {"ItemsFilesReplaceDocument",
       R"({"item":)" + document_item_json(kItem.substr(2), kVault) +
           R"(,"doc_params":{"name":"d.pdf","content":[]}})",
       kBadId},
  };
  const size_t before = requests();
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(std::string(c.operation) + " " + c.parameters.substr(0, 120));
    HostAnswer a = invoke(c.operation, c.parameters);
    EXPECT_EQ(a.code, -1);
    EXPECT_EQ(a.text, c.answer);
    EXPECT_EQ(a.cap, a.len);
  }
  EXPECT_EQ(requests(), before);
}

std::string item_api_error(std::string_view message) {
  return R"({"name":"ItemApi","message":)" + str(message) + "}";
}

// The client's item operations reach the server: an unknown vault is the
// server's not-found in the vault's context.
TEST_F(Operations, ItemsGetOfAVaultTheServerDoesNotKnow) {
  HostAnswer a =
      invoke("ItemsGet", R"({"vault_id":)" + str(kVault) + R"(,"item_id":)" + str(kItem) + "}");
  EXPECT_EQ(a.code, -1);
  EXPECT_EQ(a.text, item_api_error("vault couldn't be found"));
}

// A request of the wrong form reads as one text whatever its fault, with the
// position where the invocation ended; a request that is no JSON names its
// fault. The causes listed for hosts, each run.
TEST_F(Operations, RequestsOfTheWrongFormFailWithOneText) {
  const std::string c = client_id_;
  auto untagged = [](size_t column) {
    return "data did not match any variant of untagged enum Invocation at line 1 column " +
           std::to_string(column);
  };
  auto wrapped = [](const std::string& invocation) {
    return R"({"invocation":)" + invocation + "}";
  };
  auto op = [&](const std::string& client, const std::string& name, const std::string& params) {
    return wrapped(R"({"clientId":)" + client + R"(,"parameters":{"name":")" + name +
                   R"(","parameters":)" + params + "}}");
  };
  const std::vector<std::string> kWrongForm = {
      op(c, "VaultList", "{}"),
      op(c, "vaultsList", "{}"),
      op(c, "VaultsGetOverview", R"({"vaultId":)" + str(kVault) + "}"),
      wrapped(R"({"clientId":)" + c + R"(,"parameter":{"name":"VaultsList","parameters":{}}})"),
      wrapped(R"({"clientid":)" + c + R"(,"parameters":{"name":"VaultsList","parameters":{}}})"),
      wrapped(R"({"parameters":{"name":"VaultsList","parameters":{}}})"),
      op("-1", "VaultsList", "{}"),
      op("1.0", "VaultsList", "{}"),
      op("\"" + c + "\"", "VaultsList", "{}"),
      op(c, "VaultsGetOverview", R"({"vault_id":5})"),
      op(c, "VaultsGetOverview", R"({"vault_id":"a","vault_id":"b"})"),
  };
  for (const std::string& request : kWrongForm) {
    SCOPED_TRACE(request);
    HostAnswer a = library_->invoke(request);
    EXPECT_EQ(a.code, -1);
    EXPECT_EQ(a.text, untagged(request.size()));
  }
  // The documented example.
  HostAnswer documented = library_->invoke(
      R"({"invocation":{"clientId":0,"parameters":{"name":"ItemGet","parameters":{}}}})");
  EXPECT_EQ(documented.text, untagged(77));
  const struct {
    std::string request, text;
  } kNotJson[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{invocation}", "key must be a string at line 1 column 2"},
      {op(c, "VaultsList", "{}") + "}", "trailing characters at line 1 column " +
                                            std::to_string(op(c, "VaultsList", "{}").size() + 1)},
  };
  for (const auto& n : kNotJson) {
    SCOPED_TRACE(n.request);
    HostAnswer a = library_->invoke(n.request);
    EXPECT_EQ(a.code, -1);
    EXPECT_EQ(a.text, n.text);
  }
  // Of the right form, the same request reaches its operation.
  EXPECT_EQ(library_
                ->invoke(op(c, "ItemsGet",
                            R"({"vault_id":)" + str(kVault) + R"(,"item_id":)" + str(kItem) + "}"))
                .text,
            item_api_error("vault couldn't be found"));
}

// What a host sees of a client id the library never gave out, or released.
TEST_F(Operations, ReleasingAnUnknownClient) {
  const std::string kNotIssued = "18446744073709551615";
  const std::string kAnswer =
      R"({"name":"Internal","message":"internal error: Could not drop SDK client. Invalid client ID"})";
  HostAnswer a = library_->release_client(kNotIssued);
  EXPECT_EQ(a.code, -1);
  EXPECT_EQ(a.text, kAnswer);
  const std::string id = host_->sign_in(kEmail);
  EXPECT_EQ(library_->release_client(id).code, 0);
  HostAnswer again = library_->release_client(id);
  EXPECT_EQ(again.code, -1);
  EXPECT_EQ(again.text, kAnswer);
}

// A client made before the host answers the transport question is refused.
TEST_F(Operations, ClientsNeedTheTransportCallback) {
  library_->unregister_host_callbacks();
  HostAnswer a = library_->init_client(
      qv::invocations_e2e::service_account_config(server_->service_account_token(kEmail)));
  // An operation that needs no client still runs.
  HostAnswer generated = library_->invoke(
      R"({"invocation":{"parameters":{"name":"GeneratePassword","parameters":{"recipe":{"type":"Pin","parameters":{"length":6}}}}}})");
  library_->register_is_stl_v2_enabled(&qv::invocations_e2e::stl_off, nullptr);
  EXPECT_EQ(generated.code, 0) << generated.text;
  EXPECT_EQ(a.code, -1);
  EXPECT_EQ(
      a.text,
      R"({"name":"Auth","message":"authentication error: something went wrong when calling the registered is_stl_v2_enabled function."})");
}

// A sign-in address where nothing listens.
TEST_F(Operations, ClientsOfAServerThatIsGone) {
  std::string token;
  {
    AccountServer gone(AccountServer::Options{
        .fixture_json = qv::invocations_e2e::read_file(QV_STAND_IN_ACCOUNT_FIXTURE)});
    token = gone.service_account_token(kEmail);
  }
  HostAnswer a = library_->init_client(qv::invocations_e2e::service_account_config(token));
  EXPECT_EQ(a.code, -1);
  EXPECT_EQ(
      a.text,
      R"({"name":"Auth","message":"authentication error: request library compatibility issue, check that the your environment uses compatible versions: libcurl HTTP client: error issuing the request with http: Couldn't connect to server"})");
}

}  // namespace
}  // namespace qv::invocations
