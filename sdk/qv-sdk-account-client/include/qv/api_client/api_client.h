// File: qv/api_client/api_client.h
//
// Building blocks of the client of the newer services (token exchange,
// credential broker, confidential-computing services): the client record,
// its base URL, the bearer header, the mapping of statuses and transport
// failures to ApiClientError, and two small vocabularies of service records.
//
//   ApiClient client(qv::url::parse(api_base_url_from_host(host)).value(), fetcher);
//   api_request_add_bearer_authorization(headers, token);
//   QV_TRY(api_status_to_error(response.status));
//   auto status = read_device_status("device-deleted");   // DeviceStatus::kDeleted
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "qv/api_client/api_client_error.h"
#include "qv/http_fetcher/http_fetcher.h"
#include "qv/json/json.h"
#include "qv/result.h"
#include "qv/secret.h"
#include "qv/url/url.h"

namespace qv::api_client {

// 2 for the production service domains, 1 for test and development
// domains, 0 for any other host.
int classify_service_host(const url::Url& url);

class ApiClient {
 public:
  ApiClient(url::Url base_url, std::shared_ptr<http_fetcher::HttpFetcher> fetcher);

  const url::Url& base_url() const noexcept { return base_url_; }
  int host_class() const;
  // The access token obtained through the token exchange, if any.
  std::optional<std::string> access_token() const;
  void set_access_token(std::string token);

 private:
  struct State {
    url::Url base_url;
    std::shared_ptr<http_fetcher::HttpFetcher> fetcher;
    int host_class = 0;
    std::optional<SecretString> access_token;
  };
  url::Url base_url_;
  std::shared_ptr<http_fetcher::HttpFetcher> fetcher_;
  mutable std::mutex mu_;  // one permit over the state
  State state_;
};

// "https://" + host + "/".
std::string api_base_url_from_host(std::string_view host);
// "Authorization" = "Bearer <token>", replacing a value of that name.
void api_request_add_bearer_authorization(http_fetcher::HeaderMap& headers,
                                          std::string_view access_token);
Status<ApiClientError> api_status_to_error(uint16_t status);
ApiClientError api_client_error_from_message(std::string text);
ApiClientError injected_fetch_error_2(const http_fetcher::FetchError& e);

// The token-exchange client's error.
struct AuthnTokenError {
  enum class Kind { kClient, kFetch, kStatus };
  Kind kind = Kind::kClient;
  std::string client;                             // kClient
  std::optional<http_fetcher::FetchError> fetch;  // kFetch
  uint16_t status = 0;                            // kStatus
};
ApiClientError authn_token_status_error(const AuthnTokenError& e);

// The status of this device in the account server's sign-in lookup.
enum class DeviceStatus { kOk, kNotRegistered, kDeleted };
// "ok", "device-not-registered", "device-deleted", compared exactly; another
// text is the reader's unknown-variant error.
json::Result<DeviceStatus> read_device_status(std::string_view text);
std::string_view device_status_text(DeviceStatus s);

// The credential broker's one capability.
enum class CapabilityType { kEnvironmentVariables };
std::string_view capability_type_name(CapabilityType t = CapabilityType::kEnvironmentVariables);

}  // namespace qv::api_client
