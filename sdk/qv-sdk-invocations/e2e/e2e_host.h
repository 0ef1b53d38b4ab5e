// What each end-to-end test of the operations does as the library's host:
// reads the stand-in's files and signs a client in with a service-account
// token, so the suites differ only in what they seed and ask.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qv/platform/emulation.h"
#include "qv/stand_in_account/account_server.h"
#include "qv/stand_in_sdk_host/sdk_library.h"

namespace qv::invocations_e2e {

inline std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The host's answer to "is STL v2 enabled": these tests run without it.
inline std::uint8_t stl_off(void*) { return 0; }

// A client configuration signing in with `token`.
inline std::string service_account_config(std::string_view token) {
  return R"({"serviceAccountToken":)" + nlohmann::json(std::string(token)).dump() +
         R"(,"programmingLanguage":"C","sdkVersion":"1.0.0","integrationName":"e2e",)"
         R"("integrationVersion":"1.0","requestLibraryName":"curl","requestLibraryVersion":"8",)"
         R"("os":"linux","osVersion":"6","architecture":"x86_64"})";
}

// Trusts the stand-in's certificate and loads the built library, as a host
// would; the caller owns the result.
inline stand_in_sdk_host::SdkLibrary* load_library() {
  EXPECT_TRUE(platform::add_tls_trust_anchor(
                  read_file(stand_in_account::AccountServer::ca_file()))
                  .has_value());
  auto* library = new stand_in_sdk_host::SdkLibrary(QV_SDK_LIBRARY);
  library->register_is_stl_v2_enabled(&stl_off, nullptr);
  return library;
}

}  // namespace qv::invocations_e2e
