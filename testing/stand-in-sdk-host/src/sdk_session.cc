// A session of a host program with the SDK core library (test-only, for
// scripts/demo): it loads the library with dlopen, signs a service-account
// client in, and runs the chosen steps one after another through invoke,
// printing each request and answer.
//
//   stand-in-sdk-session LIBRARY TOKEN VAULT_ID [STEP...]
//
// The steps (all of them, in this order, when none is named):
//   vaults  VaultsList with the vaults' details, then the overview of the
//           vault to work in (its first one, else VAULT_ID)
//   items   ItemsList, then an item created, edited, read and deleted
//   secrets qv:// references to the vault's items resolved one and many at a
//           time (one of them names no item, to show its own error entry)
// A new step is one function and one line of kSteps.
//
// Exit status 0 when every step answered as a host expects, 1 otherwise.
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qv/stand_in_sdk_host/sdk_library.h"

namespace {

using nlohmann::json;
using qv::stand_in_sdk_host::HostAnswer;
using qv::stand_in_sdk_host::SdkLibrary;

uint8_t stl_off(void*) { return 0; }

class Session {
 public:
  Session(const SdkLibrary& lib, std::string client, std::string vault)
      : lib_(lib), client_(std::move(client)), vault_(std::move(vault)) {}

  // Prints the request and the answer; the answer's JSON, or null when it
  // failed or was empty.
  json invoke(const std::string& name, const json& parameters) {
    const std::string request = R"({"invocation":{"clientId":)" + client_ +
                                R"(,"parameters":{"name":")" + name + R"(","parameters":)" +
                                parameters.dump() + "}}}";
    std::cout << "invoke " << name << " " << parameters.dump() << "\n";
    HostAnswer a = lib_.invoke(request);
    std::cout << "  answered " << a.code << (a.text.empty() ? " (empty)" : ": " + a.text) << "\n";
    if (a.code != 0) failed_ = true;
    if (a.code != 0 || a.text.empty()) return nullptr;
    return json::parse(a.text, nullptr, false);
  }
  bool failed() const { return failed_; }
  void fail() { failed_ = true; }
  const std::string& vault() const { return vault_; }
  void use_vault(std::string vault) { vault_ = std::move(vault); }

 private:
  const SdkLibrary& lib_;
  std::string client_;
  std::string vault_;
  bool failed_ = false;
};

void vaults_step(Session& s) {
  json vaults = s.invoke("VaultsList", {{"params", {{"decryptDetails", true}}}});
  if (!vaults.is_array()) return;
  if (!vaults.empty() && vaults[0].contains("id")) s.use_vault(vaults[0]["id"]);
  s.invoke("VaultsGetOverview", {{"vault_id", s.vault()}});
}

void items_step(Session& s) {
  const std::string& vault = s.vault();
  s.invoke("ItemsList", {{"vault_id", vault}, {"filters", json::array()}});
  json created =
      s.invoke("ItemsCreate",
               {{"params",
                 {{"category", "Login"},
                  {"vaultId", vault},
                  {"title", "Demo login"},
                  {"fields", json::array({{{"id", "username"},
                                           {"title", "username"},
                                           {"fieldType", "Text"},
                                           {"value", "demo-user"}},
                                          {{"id", "password"},
                                           {"title", "password"},
                                           {"fieldType", "Concealed"},
                                           {"value", "correct horse battery staple"}}})},
                  {"websites", json::array({{{"url", "https://demo.example"},
                                             {"label", "website"},
                                             {"autofillBehavior", "AnywhereOnWebsite"}}})}}}});
  if (!created.is_object() || !created.contains("id")) {
    s.fail();
    return;
  }
  const std::string item = created["id"];
  json edited = created;
  edited["title"] = "Demo login (edited)";
  edited["notes"] = "changed through ItemsPut";
  s.invoke("ItemsPut", {{"item", edited}});
  s.invoke("ItemsGet", {{"vault_id", vault}, {"item_id", item}});
  s.invoke("ItemsDelete", {{"vault_id", vault}, {"item_id", item}});
  s.invoke("ItemsList", {{"vault_id", vault}, {"filters", json::array()}});
}

void secrets_step(Session& s) {
  // The vault by its name, then by its identifier; items by title.
  const std::string vault = "qv://" + s.vault() + "/";
  s.invoke("SecretsResolve", {{"secret_reference", "qv://Demo/Mail/password"}});
  s.invoke("SecretsResolveAll",
           {{"secret_references", json::array({vault + "Mail/username", vault + "Bank/password",
                                               vault + "No such item/password"})}});
}

struct Step {
  std::string_view name;
  void (*run)(Session&);
};
constexpr Step kSteps[] = {
    {"vaults", vaults_step},
    {"items", items_step},
    {"secrets", secrets_step},
};

}  // namespace

constexpr const char* kUsage =
    "usage: stand-in-sdk-session LIBRARY TOKEN VAULT_ID [STEP...]\n"
    "       stand-in-sdk-session --help\n"
    "Loads the SDK core library LIBRARY, signs a client in with the service-account\n"
    "TOKEN and runs the STEPs (vaults, items, secrets; all when none is named)\n"
    "through invoke in the vault VAULT_ID, printing each request and answer.\n";

int main(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') {
      std::cerr << "stand-in-sdk-session: unknown option \"" << argv[i] << "\"\n" << kUsage;
      return 2;
    }
  }
  if (argc < 4) {
    std::cerr << "stand-in-sdk-session: a library, a token and a vault id are needed\n" << kUsage;
    return 2;
  }
  std::vector<const Step*> chosen;
  for (int i = 4; i < argc; ++i) {
    const Step* found = nullptr;
    for (const Step& step : kSteps)
      if (step.name == argv[i]) found = &step;
    if (!found) {
      std::cerr << "stand-in-sdk-session: no step " << argv[i] << "\n";
      return 2;
    }
    chosen.push_back(found);
  }
  if (chosen.empty())
    for (const Step& step : kSteps) chosen.push_back(&step);
  try {
    SdkLibrary lib(argv[1]);
    lib.register_is_stl_v2_enabled(&stl_off, nullptr);
    json config{{"serviceAccountToken", argv[2]},
                {"programmingLanguage", "C++"},
                {"sdkVersion", "0010001"},
                {"integrationName", "demo"},
                {"integrationVersion", "1"},
                {"requestLibraryName", "libcurl"},
                {"requestLibraryVersion", "7"},
                {"os", "linux"},
                {"osVersion", "6"},
                {"architecture", "x86_64"}};
    HostAnswer made = lib.init_client(config.dump());
    std::cout << "init_client answered " << made.code << ": " << made.text << "\n";
    if (made.code != 0) return 1;
    Session s(lib, made.text, argv[3]);
    for (const Step* step : chosen) step->run(s);
    const bool failed = s.failed();
    HostAnswer released = lib.release_client(made.text);
    std::cout << "release_client answered " << released.code << "\n";
    return failed || released.code != 0 ? 1 : 0;
  } catch (const std::exception& e) {
    std::cerr << "stand-in-sdk-session: " << e.what() << "\n";
    return 1;
  }
}
