// What each end-to-end test of the operations does as the library's host:
// makes a machine, reads the stand-in's files and signs clients in with
// service-account tokens, so the suites differ only in what they seed and ask.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qv/testing/temp_dir.h"
#include "sdk_host.h"

namespace qv::invocations_e2e {

// Trusts the stand-in's certificate and loads the built library, as a host
// would; the caller owns the result.
inline stand_in_sdk_host::SdkLibrary* load_library() {
  EXPECT_TRUE(trust_stand_in());
  return new_library().release();
}

// What a suite holds for its run as the library's host: an emulated machine
// in a fresh folder, the stand-in account server with the demo fixture, and
// the loaded library with the clients it signed in, released at the end.
class HostSuite {
  qv::testing::TempDir machine_;  // outlives everything that uses it

 public:
  HostSuite() {
    platform::set_state_directory(machine_.path());
    server =
        std::make_unique<stand_in_account::AccountServer>(stand_in_account::AccountServer::Options{
            .fixture_json = read_file(QV_STAND_IN_ACCOUNT_FIXTURE)});
    library = load_library();
  }
  ~HostSuite() {
    for (const std::string& id : clients_) (void)library->release_client(id);
  }
  HostSuite(const HostSuite&) = delete;
  HostSuite& operator=(const HostSuite&) = delete;

  // A service-account client of `email`, signed in with its token; its id,
  // or "" when the library refused it (the test failing).
  std::string sign_in(std::string_view email) {
    auto made = library->init_client(service_account_config(server->service_account_token(email)));
    EXPECT_EQ(made.code, 0) << made.text;
    if (made.code != 0) return {};
    clients_.push_back(made.text);
    return made.text;
  }

  std::unique_ptr<stand_in_account::AccountServer> server;
  stand_in_sdk_host::SdkLibrary* library = nullptr;  // stays loaded

 private:
  std::vector<std::string> clients_;
};

}  // namespace qv::invocations_e2e
