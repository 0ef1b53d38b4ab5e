// A session of a host program with the SDK core library (test-only, for
// scripts/demo): it loads the library with dlopen, signs a service-account
// client in, and runs the item operations one after another through
// invoke, printing each request and answer.
//
//   stand-in-sdk-session LIBRARY TOKEN VAULT_ID
//
// VAULT_ID is used when VaultsList gives no vault. Exit status 0 when every
// step answered as a host expects, 1 otherwise.
#include <cstdio>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "qv/stand_in_sdk_host/sdk_library.h"

namespace {

using nlohmann::json;
using qv::stand_in_sdk_host::HostAnswer;
using qv::stand_in_sdk_host::SdkLibrary;

uint8_t stl_off(void*) { return 0; }

class Session {
 public:
  Session(const SdkLibrary& lib, std::string client) : lib_(lib), client_(std::move(client)) {}

  // Prints the request and the answer; the answer's JSON, or null when it
  // failed or was empty.
  json step(const std::string& name, const json& parameters) {
    const std::string request = R"({"invocation":{"clientId":)" + client_ +
                                R"(,"parameters":{"name":")" + name +
                                R"(","parameters":)" + parameters.dump() + "}}}";
    std::cout << "invoke " << name << " " << parameters.dump() << "\n";
    HostAnswer a = lib_.invoke(request);
    std::cout << "  answered " << a.code << (a.text.empty() ? " (empty)" : ": " + a.text)
              << "\n";
    if (a.code != 0) failed_ = true;
    if (a.code != 0 || a.text.empty()) return nullptr;
    return json::parse(a.text, nullptr, false);
  }
  bool failed() const { return failed_; }
  void forgive() { failed_ = false; }

 private:
  const SdkLibrary& lib_;
  std::string client_;
  bool failed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: stand-in-sdk-session LIBRARY TOKEN VAULT_ID\n";
    return 2;
  }
  try {
    SdkLibrary lib(argv[1]);
    lib.register_is_stl_v2_enabled(&stl_off, nullptr);
    json config{{"serviceAccountToken", argv[2]}, {"programmingLanguage", "C++"},
                {"sdkVersion", "0010001"},        {"integrationName", "demo"},
                {"integrationVersion", "1"},      {"requestLibraryName", "libcurl"},
                {"requestLibraryVersion", "7"},   {"os", "linux"},
                {"osVersion", "6"},               {"architecture", "x86_64"}};
    HostAnswer made = lib.init_client(config.dump());
    std::cout << "init_client answered " << made.code << ": " << made.text << "\n";
    if (made.code != 0) return 1;
    Session s(lib, made.text);

    std::string vault = argv[3];
    json vaults = s.step("VaultsList", json::object());
    if (vaults.is_array() && !vaults.empty()) vault = vaults[0]["id"];
    s.forgive();  // listing vaults may not be offered by this build

    s.step("ItemsList", {{"vault_id", vault}, {"filters", json::array()}});
    json created = s.step(
        "ItemsCreate",
        {{"params",
          {{"category", "Login"},
           {"vaultId", vault},
           {"title", "Demo login"},
           {"fields",
            json::array({{{"id", "username"}, {"title", "username"}, {"fieldType", "Text"},
                          {"value", "demo-user"}},
                         {{"id", "password"}, {"title", "password"}, {"fieldType", "Concealed"},
                          {"value", "correct horse battery staple"}}})},
           {"websites", json::array({{{"url", "https://demo.example"},
                                      {"label", "website"},
                                      {"autofillBehavior", "AnywhereOnWebsite"}}})}}}});
    if (!created.is_object()) return 1;
    const std::string item = created["id"];
    json edited = created;
    edited["title"] = "Demo login (edited)";
    edited["notes"] = "changed through ItemsPut";
    s.step("ItemsPut", {{"item", edited}});
    s.step("ItemsGet", {{"vault_id", vault}, {"item_id", item}});
    s.step("ItemsDelete", {{"vault_id", vault}, {"item_id", item}});
    s.step("ItemsList", {{"vault_id", vault}, {"filters", json::array()}});
    const bool failed = s.failed();
    HostAnswer released = lib.release_client(made.text);
    std::cout << "release_client answered " << released.code << "\n";
    return failed || released.code != 0 ? 1 : 0;
  } catch (const std::exception& e) {
    std::cerr << "stand-in-sdk-session: " << e.what() << "\n";
    return 1;
  }
}
