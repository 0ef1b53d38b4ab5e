// File: qv/cc_client/workload.h
//
// The workload client of the newer services: its access token from the
// token exchange, the request sender with its one refresh after a 401, and
// the EnvironmentsGetVariables operation, whose variables come from the
// credential-broker enclave over the attested session.
//
//   auto client = WorkloadApiClient::create({.host = "my.quorvane.com", .fetcher = fetcher,
//                                            .account_id = a, .workload_id = w, .oidc = oidc,
//                                            .trust = trust_material});
//   auto vars = environments_get_variables(**client, customer_managed_key, environment_id);
//
// Token refresh: a sender whose request was refused with 401 asks for a
// refresh with the token it used. A refresh that finds another one running
// waits for it; an exchange is skipped only when the stored token is no
// longer the one that was refused, so a recoverable 401 is always retried
// with a fresh token.
//
// Threading: every function may be called from any thread; a client's
// enclave requests run one at a time (SessionManager).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "qv/api_client/api_client.h"
#include "qv/cc_client/session.h"
#include "qv/crypto/symmetric_key.h"
#include "qv/http_fetcher/http_request.h"
#include "qv/sdk/answers.h"
#include "qv/sdk/sdk_error.h"

namespace qv::cc_client {

// Supplies subject tokens; implemented by the host.
class OidcTokenFetcher {
 public:
  virtual ~OidcTokenFetcher() = default;
  virtual Result<std::string, api_client::ApiClientError> fetch_token(std::string_view host) = 0;
};

// One exchange at "quorvane.authntoken.v1beta1.AuthTokenService/ExchangeToken".
Result<std::string, api_client::ApiClientError> authn_token_exchange(
    http_fetcher::HttpFetcher& fetcher, const url::Url& base_url, std::string_view host,
    std::string_view account_id, std::string_view workload_id, OidcTokenFetcher& oidc);

struct WorkloadClientOptions {
  std::string host;  // no scheme, no slash
  std::shared_ptr<http_fetcher::HttpFetcher> fetcher;
  std::string account_id;
  std::string workload_id;
  std::shared_ptr<OidcTokenFetcher> oidc;
  release_signing::TrustMaterial trust;
  std::function<std::uint64_t()> clock;  // for the enclave session; the wall clock if unset
};

class WorkloadApiClient {
 public:
  // Parses the base URL ("parsing base URL: ..."), runs the first exchange.
  static Result<std::shared_ptr<WorkloadApiClient>, api_client::ApiClientError> create(
      WorkloadClientOptions options);

  const WorkloadClientOptions& options() const noexcept { return options_; }
  const url::Url& base_url() const noexcept { return api_.base_url(); }
  std::string access_token() const { return api_.access_token().value_or(""); }
  SessionManager& sessions() noexcept { return *sessions_; }
  // Replaces the token unless it is no longer `refused` (see above).
  Status<api_client::ApiClientError> ensure_access_token(const std::string& refused);
  int exchanges() const noexcept { return exchanges_; }  // for tests

 private:
  WorkloadApiClient(WorkloadClientOptions options, url::Url base);
  WorkloadClientOptions options_;
  api_client::ApiClient api_;
  std::unique_ptr<SessionManager> sessions_;
  std::mutex refresh_;
  int exchanges_ = 0;
};

// One request to the newer services on the client's host: the method and
// body checks, the bearer token, the status mapping, one refresh and resend
// after a 401. The answer's body on success.
Result<Bytes, api_client::ApiClientError> api_send_request(WorkloadApiClient& client,
                                                           http_fetcher::HttpRequest request);

// EnvironmentsGetVariables: the workload keyset, the configurations, the
// client keys, then the variables from the enclave.
Result<std::vector<sdk::EnvironmentVariable>, sdk::SdkError> environments_get_variables(
    WorkloadApiClient& client, const crypto::SymmetricKey& customer_managed_key,
    std::string_view environment_id);

}  // namespace qv::cc_client
