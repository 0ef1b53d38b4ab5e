// What a host of the built library does before its first request: reads the
// stand-in's files, trusts its certificate, loads the library and configures
// a service-account client. Shared by the end-to-end tests and the benches.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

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

// The host's answer to "is STL v2 enabled": these hosts run without it.
inline std::uint8_t stl_off(void*) { return 0; }

// A client configuration signing in with `token`, as integration
// `integration`.
inline std::string service_account_config(std::string_view token,
                                          std::string_view integration = "e2e") {
  return R"({"serviceAccountToken":)" + nlohmann::json(std::string(token)).dump() +
         R"(,"programmingLanguage":"C","sdkVersion":"1.0.0","integrationName":)" +
         nlohmann::json(std::string(integration)).dump() +
         R"(,"integrationVersion":"1.0","requestLibraryName":"curl","requestLibraryVersion":"8",)"
         R"("os":"linux","osVersion":"6","architecture":"x86_64"})";
}

// Makes this process trust the stand-in account server's certificate.
inline bool trust_stand_in() {
  return platform::add_tls_trust_anchor(read_file(stand_in_account::AccountServer::ca_file()))
      .has_value();
}

// The built library, loaded as a host loads it, its STL question answered.
inline std::unique_ptr<stand_in_sdk_host::SdkLibrary> new_library() {
  auto library = std::make_unique<stand_in_sdk_host::SdkLibrary>(QV_SDK_LIBRARY);
  library->register_is_stl_v2_enabled(&stl_off, nullptr);
  return library;
}

}  // namespace qv::invocations_e2e
