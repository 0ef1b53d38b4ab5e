// The stand-in account server as a program, for scripts/demo and tests in
// other languages. It serves on 127.0.0.1 on a free port, prints one line
// "token <email> <service-account token>" and one line "vault <email> <vault
// id>" per fixture account (its demo vault, demo_vault.h), then
//   ready <base URL> <CA file>
// and serves until its standard input ends.
//
//   stand-in-account-server [--fixture FILE] [--http1] [--trust-machine]
//                           [--token-prefix PREFIX] [--verbose]
//
// --verbose writes one line per request to standard error.
//
// --trust-machine adds the CA to the emulated machine's TLS trust anchors
// (the state directory of QV_PLATFORM_STATE_DIR in test builds), so every
// client on that machine trusts the server.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "qv/platform/emulation.h"
#include "demo_vault.h"
#include "qv/stand_in_account/account_server.h"
#include "qv/stand_in_account/vault_store.h"

namespace {

constexpr std::string_view kDemoVault = "demovault00000000000000000";

}  // namespace

int main(int argc, char** argv) {
  std::string fixture = QV_STAND_IN_ACCOUNT_FIXTURE;
  std::string prefix;
  bool http1 = false, trust = false, verbose = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--fixture" && i + 1 < argc) {
      fixture = argv[++i];
    } else if (a == "--token-prefix" && i + 1 < argc) {
      prefix = argv[++i];
    } else if (a == "--http1") {
      http1 = true;
    } else if (a == "--trust-machine") {
      trust = true;
    } else if (a == "--verbose") {
      verbose = true;
    } else {
      std::cerr << "usage: stand-in-account-server [--fixture FILE] [--http1] [--trust-machine] "
                   "[--token-prefix PREFIX] [--verbose]\n";
      return 2;
    }
  }
  std::ifstream in(fixture);
  if (!in) {
    std::cerr << "stand-in-account-server: cannot read " << fixture << "\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  qv::stand_in_account::AccountServer::Options options{.fixture_json = text.str(), .http2 = !http1};
  if (verbose)
    options.log = [](const std::string& line) { std::cerr << "account server: " << line << "\n"; };
  qv::stand_in_account::AccountServer server(std::move(options));
  const std::string& ca = qv::stand_in_account::AccountServer::ca_file();
  if (trust) {
    std::ifstream pem(ca);
    std::stringstream p;
    p << pem.rdbuf();
    if (!qv::platform::add_tls_trust_anchor(p.str())) {
      std::cerr << "stand-in-account-server: cannot add the CA to the machine\n";
      return 1;
    }
  }
  qv::stand_in_account::VaultStore store(server);
  const auto f = nlohmann::json::parse(text.str());
  for (const auto& a : f["accounts"]) {
    std::string email = a["email"].get<std::string>();
    std::cout << "token " << email << " "
              << (prefix.empty() ? server.service_account_token(email)
                                 : server.service_account_token(email, prefix))
              << "\n";
    if (a.contains("muk") && a.contains("userUuid"))
      std::cout << "vault " << email << " "
                << qv::stand_in_account::seed_demo_vault(
                       store, email, a["userUuid"].get<std::string>(), a["muk"].dump(), kDemoVault)
                << "\n";
  }
  std::cout << "ready " << server.base_url() << " " << ca << std::endl;
  char buf[256];
  while (::read(0, buf, sizeof buf) > 0) {
  }
  return 0;
}
