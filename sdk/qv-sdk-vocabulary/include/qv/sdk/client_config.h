// File: qv/sdk/client_config.h
//
// The configuration text of init_client and its checks.
//
//   auto config = qv::sdk::read_client_config(text);   // plain reader failure text
//   if (auto messages = qv::sdk::validate_client_config(*config)) refuse(*messages);
//
// A configuration is a ClientConfigAuth (tried first) or a
// ClientConfigInjectedSession, each an object or an array of its values in
// field order.
#pragma once

#include "qv/json/error.h"
#include "qv/secret.h"

#include "qv/service_account/service_account_error.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qv::sdk {

// The four characters that begin every service-account token.
inline constexpr std::string_view kServiceAccountTokenPrefix = service_account::kTokenPrefix;

struct WorkloadDetails {
  SecretString customer_managed_secret;
  std::string workload_uuid;
};

struct ClientConfigAuth {
  SecretString service_account_token;  // empty: none given
  std::string programming_language;
  std::string sdk_version;
  std::string integration_name;
  std::string integration_version;
  std::string request_library_name;
  std::string request_library_version;
  std::string os;
  std::string os_version;
  std::string architecture;
  std::optional<WorkloadDetails> workload_details;
};

struct ClientConfigInjectedSession {
  std::string qv_user_agent;
  std::string user_agent;
  std::string x_marrowind_client;
  std::string sign_in_address;  // kept as given
};

using ClientConfig = std::variant<ClientConfigAuth, ClientConfigInjectedSession>;

// Syntax failures carry their position; "data did not match any variant of
// untagged enum ClientConfig" carries none.
json::Result<ClientConfig> read_client_config(std::string_view text);

// The messages of every failed check, in order; none when the configuration
// passes.
std::optional<std::vector<std::string>> validate_client_config(const ClientConfig& config);

// "integration <label> was not specified" / "... was too long. Max allowed: N
// chars" / "... contained unallowed char: 'c'" (one per character).
std::vector<std::string> validate_integration_field(std::string_view label, std::string_view text,
                                                    size_t limit);

}  // namespace qv::sdk
