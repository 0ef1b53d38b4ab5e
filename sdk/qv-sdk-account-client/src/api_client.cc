/*
 * Sorts service hosts into classes, keeps an API client's state behind a mutex, and maps HTTP
 * statuses, fetch failures and token failures to ApiClientError. The constructor derives the host
 * class from the base URL, and the accessors below read or replace parts of the state under the
 * lock. The error mappers either keep a recognised status, label the failure as the request
 * library's, or fall back to a plain message.
 */
#include "qv/api_client/api_client.h"

#include <array>

namespace qv::api_client {

namespace {

// Indexed by DeviceStatus: read_device_status casts a position to the enum and device_status_text
// goes the other way, so the order must match the enumerators.
constexpr std::array<std::string_view, 3> kDeviceStatusNames = {"ok", "device-not-registered",
                                                                "device-deleted"};

// The deployment's service domains.
constexpr std::array<std::string_view, 2> kProductionDomains = {"quorvane.com", "quorvane.eu"};
constexpr std::array<std::string_view, 2> kTestDomains = {"quorvane.dev", "quorvane.test"};

// Matches the domain itself or a subdomain, at a label boundary. For domain "example.com" (11
// characters), "api.example.com" (15) has '.' at index 3 and matches, while "badexample.com" (14)
// has 'd' at index 2 and does not. The strict size comparison keeps that index from wrapping below
// zero.
bool has_domain_suffix(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  return host.size() > domain.size() && host.ends_with(domain) &&
         host[host.size() - domain.size() - 1] == '.';
}

ApiClientError request_library(std::string text) {
  return {ApiClientErrorKind::kRequestLibrary, std::move(text)};
}

}  // namespace

// Yields 2 for a production domain, 1 for a test domain and 0 for any other host.
int classify_service_host(const url::Url& url) {
  const std::string& host = url.hostname();
  for (std::string_view d : kProductionDomains)
    if (has_domain_suffix(host, d)) return 2;
  for (std::string_view d : kTestDomains)
    if (has_domain_suffix(host, d)) return 1;
  return 0;
}

ApiClient::ApiClient(url::Url base_url, std::shared_ptr<http_fetcher::HttpFetcher> fetcher)
    : base_url_(base_url), fetcher_(fetcher) {
  // The members above took copies, so the parameters are still whole here. After this move only
  // state_.base_url holds the URL, which is why the classification reads it from there.
  state_.base_url = std::move(base_url);
  state_.fetcher = std::move(fetcher);
  state_.host_class = classify_service_host(state_.base_url);
}

int ApiClient::host_class() const {
  std::lock_guard lock(mu_);
  return state_.host_class;
}

// Returns a copy made under the lock, so a concurrent set_access_token cannot change the text the
// caller holds.
std::optional<std::string> ApiClient::access_token() const {
  std::lock_guard lock(mu_);
  if (!state_.access_token) return std::nullopt;
  return std::string(state_.access_token->view());
}

void ApiClient::set_access_token(std::string token) {
  std::lock_guard lock(mu_);
  state_.access_token.emplace(token);
  // Wipes this function's own copy, which must wait until emplace has read it.
  secure_wipe(token.data(), token.capacity());
}

std::string api_base_url_from_host(std::string_view host) {
  return "https://" + std::string(host) + "/";
}

void api_request_add_bearer_authorization(http_fetcher::HeaderMap& headers,
                                          std::string_view access_token) {
  headers.insert_or_assign("Authorization", "Bearer " + std::string(access_token));
}

// Anything outside 200..299 is an error, a redirect such as 302 included; a status without a kind
// of its own becomes a message.
Status<ApiClientError> api_status_to_error(uint16_t status) {
  if (status >= 200 && status <= 299) return {};
  if (auto kind = http_fetcher::http_status_kind(status)) return Err(ApiClientError::of(*kind));
  return Err(api_client_error_from_message(http_fetcher::http_status_message(status)));
}

ApiClientError api_client_error_from_message(std::string text) {
  return {ApiClientErrorKind::kMessage, std::move(text)};
}

ApiClientError injected_fetch_error_2(const http_fetcher::FetchError& e) {
  switch (e.kind) {
    case http_fetcher::FetchErrorKind::kRequest:
      return request_library("libcurl HTTP client: " + e.redacted_display());
    case http_fetcher::FetchErrorKind::kInjectedRequest:
      // A fixed text replaces whatever the error carries.
      return request_library(std::string(http_fetcher::kInjectedRequestFailed));
    case http_fetcher::FetchErrorKind::kInternal:
      return api_client_error_from_message(e.message);
  }
  return api_client_error_from_message(e.message);
}

ApiClientError authn_token_status_error(const AuthnTokenError& e) {
  switch (e.kind) {
    case AuthnTokenError::Kind::kClient:
      return api_client_error_from_message("authn token client: " + e.client);
    case AuthnTokenError::Kind::kFetch:
      // The fetch error is optional; without one, the fixed text below stands in.
      if (e.fetch) return injected_fetch_error_2(*e.fetch);
      return request_library(
          "the request function injected through the host's plug-in runtime caused an issue");
    case AuthnTokenError::Kind::kStatus:
      return api_client_error_from_message("authn token service returned status " +
                                           std::to_string(e.status));
  }
  return api_client_error_from_message(e.client);
}

// The match is exact: "device-not-registered" is at index 1 and gives the enumerator of value 1.
// Other text is an error that lists the known names.
json::Result<DeviceStatus> read_device_status(std::string_view text) {
  for (size_t i = 0; i < kDeviceStatusNames.size(); ++i)
    if (text == kDeviceStatusNames[i]) return static_cast<DeviceStatus>(i);
  return Err(json::unknown_variant(text, kDeviceStatusNames.data(), kDeviceStatusNames.size()));
}

std::string_view device_status_text(DeviceStatus s) {
  return kDeviceStatusNames[static_cast<size_t>(s)];
}

std::string_view capability_type_name(CapabilityType) { return "environment-variables"; }

}  // namespace qv::api_client
