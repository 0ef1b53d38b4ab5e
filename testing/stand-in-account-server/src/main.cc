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
// (the state directory of QV_PLATFORM_STATE_DIR, which it needs), so every
// client on that machine trusts the server, and takes it out again when the
// server ends (its input ends, or SIGINT or SIGTERM).
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "qv/platform/emulation.h"
#include "qv/platform/tls_trust.h"
#include "demo_vault.h"
#include "qv/stand_in_account/account_server.h"
#include "qv/stand_in_account/vault_store.h"

namespace {

constexpr std::string_view kDemoVault = "demovault00000000000000000";
constexpr std::string_view kTlsAnchors = "tls-roots.pem";

// The CA among the machine's TLS anchors while the server runs: the anchors
// are put back as they were when it ends.
class TrustedWhileServing {
 public:
  static std::optional<TrustedWhileServing> add(std::string pem) {
    if (!pem.empty() && pem.back() != '\n') pem += '\n';
    auto before = qv::platform::machine_trust_text(kTlsAnchors);
    if (!qv::platform::add_tls_trust_anchor(pem)) return std::nullopt;
    return TrustedWhileServing(std::move(pem), before.has_value());
  }
  TrustedWhileServing(TrustedWhileServing&& other) noexcept
      : pem_(std::move(other.pem_)), had_anchors_(other.had_anchors_) {
    other.pem_.clear();
  }
  ~TrustedWhileServing() {
    if (pem_.empty()) return;
    std::string anchors = qv::platform::machine_trust_text(kTlsAnchors).value_or("");
    if (auto at = anchors.find(pem_); at != std::string::npos) anchors.erase(at, pem_.size());
    if (!anchors.empty() || had_anchors_) {
      (void)qv::platform::set_machine_trust_text(kTlsAnchors, anchors);
    } else if (auto file = qv::platform::tls_trust_anchor_file()) {
      std::error_code ignored;
      std::filesystem::remove(*file, ignored);
    }
  }

 private:
  TrustedWhileServing(std::string pem, bool had_anchors)
      : pem_(std::move(pem)), had_anchors_(had_anchors) {}
  std::string pem_;
  bool had_anchors_ = false;
};

constexpr const char* kUsage =
    "usage: stand-in-account-server [--fixture FILE] [--http1] [--trust-machine]\n"
    "                               [--token-prefix PREFIX] [--verbose]\n"
    "       stand-in-account-server --help\n"
    "Serves the account server's routes over HTTPS on 127.0.0.1 with a throwaway\n"
    "CA, prints \"token EMAIL TOKEN\" and \"vault EMAIL ID\" per account, then\n"
    "\"ready BASE-URL CA-FILE\", and serves until its standard input ends.\n"
    "  --fixture FILE         the accounts (default: the demo accounts)\n"
    "  --http1                HTTP/1.1 only\n"
    "  --trust-machine        the CA joins the TLS anchors of the test machine in\n"
    "                         QV_PLATFORM_STATE_DIR while the server runs\n"
    "  --token-prefix PREFIX  the tokens' prefix\n"
    "  --verbose              one line per request on standard error\n";

// Ends the wait for the end of input, so that what was added is taken out.
void on_stop_signal(int) {}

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
    } else if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else {
      std::cerr << "stand-in-account-server: "
                << (a == "--fixture" || a == "--token-prefix" ? a + " needs a value"
                                                              : "unknown option \"" + a + "\"")
                << "\n"
                << kUsage;
      return 2;
    }
  }
  // Without a machine of its own the anchors would be the user's.
  const char* machine = std::getenv("QV_PLATFORM_STATE_DIR");
  if (trust && (machine == nullptr || *machine == '\0')) {
    std::cerr << "stand-in-account-server: --trust-machine needs the test machine's state folder "
                 "in QV_PLATFORM_STATE_DIR\n";
    return 2;
  }
  errno = 0;
  std::ifstream in(fixture);
  if (!in) {
    std::cerr << "stand-in-account-server: cannot read " << fixture << ": "
              << std::strerror(errno != 0 ? errno : ENOENT) << "\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  qv::stand_in_account::AccountServer::Options options{.fixture_json = text.str(), .http2 = !http1};
  if (verbose)
    options.log = [](const std::string& line) { std::cerr << "account server: " << line << "\n"; };
  qv::stand_in_account::AccountServer server(std::move(options));
  const std::string& ca = qv::stand_in_account::AccountServer::ca_file();
  const auto ca_text = [&ca] {
    std::ifstream pem(ca);
    std::stringstream p;
    p << pem.rdbuf();
    return p.str();
  };
  const std::optional<TrustedWhileServing> trusted =
      trust ? TrustedWhileServing::add(ca_text()) : std::nullopt;
  if (trust) {
    if (!trusted) {
      std::cerr << "stand-in-account-server: cannot add the CA to the machine\n";
      return 1;
    }
    struct sigaction stop {};
    stop.sa_handler = on_stop_signal;  // no SA_RESTART: the read below returns
    ::sigaction(SIGINT, &stop, nullptr);
    ::sigaction(SIGTERM, &stop, nullptr);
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
