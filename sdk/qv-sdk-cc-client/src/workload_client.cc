/*
 * Sets up a workload client from the caller's details and runs invocations on it. The
 * customer-managed secret supplies the host, the account id and a key; the first two go into the
 * API client's options, while the key stays with the WorkloadClient and is used later to open the
 * workload keyset. Trust material comes from machine files and is passed in by the caller of
 * create_workload_client.
 */
#include "qv/cc_client/workload_client.h"

#include <optional>
#include <string>

#include "qv/platform/tls_trust.h"
#include "qv/sdk/answers.h"
#include "qv/sdk/host_callbacks.h"
#include "qv/service_account/customer_managed_secret.h"
#include "qv/x509/x509.h"

namespace qv::cc_client {

namespace {

constexpr std::string_view kNotSupported = "invocation not supported for Quorvane API client";

// A file that cannot be read or parsed gives empty bytes, with no error from here.
Bytes certificate_der(std::string_view file) {
  auto pem = platform::machine_trust_text(file);
  if (!pem) return {};
  auto cert = x509::Certificate::from_pem(*pem);
  if (!cert) return {};
  return cert->der();
}

std::string trust_text(std::string_view file) {
  return platform::machine_trust_text(file).value_or(std::string());
}

}  // namespace

release_signing::TrustMaterial machine_trust_material() {
  release_signing::TrustMaterial t;
  // The attestation roots are kept as DER, while the release roots and the log key stay as the
  // text of their files.
  t.attestation_root_production = certificate_der(kAttestationRootProductionFile);
  t.attestation_root_test = certificate_der(kAttestationRootTestFile);
  t.release_root_production = trust_text(kReleaseRootProductionFile);
  t.release_root_non_production = trust_text(kReleaseRootNonProductionFile);
  t.transparency_log_key = trust_text(kTransparencyLogKeyFile);
  t.application_identity = std::string(kCredentialBrokerIdentity);
  return t;
}

Result<std::string, api_client::ApiClientError> HostOidcTokenFetcher::fetch_token(
    std::string_view host) {
  auto token = sdk::host_fetch_oidc_token(host);
  // The host's own error text is carried along under the kOidc kind.
  if (!token)
    return Err(api_client::ApiClientError{api_client::ApiClientErrorKind::kOidc,
                                          std::move(token.error())});
  return std::string(token->view());
}

Result<std::shared_ptr<WorkloadClient>, sdk::SdkError> create_workload_client(
    const sdk::WorkloadDetails& details, std::shared_ptr<http_fetcher::HttpFetcher> fetcher,
    std::shared_ptr<OidcTokenFetcher> oidc, release_signing::TrustMaterial trust) {
  auto secret =
      service_account::parse_customer_managed_secret(details.customer_managed_secret.view());
  if (!secret) return Err(sdk::SdkError::customer_managed_secret_parsing(secret.error()));
  // Takes host and account_id out of the secret but leaves key in place, because it is moved into
  // the client only after the API client has been created.
  WorkloadClientOptions options{std::move(secret->host),
                                std::move(fetcher),
                                std::move(secret->account_id),
                                details.workload_uuid,
                                std::move(oidc),
                                std::move(trust),
                                {}};
  auto api = WorkloadApiClient::create(std::move(options));
  if (!api) return Err(sdk::SdkError::item_api(api.error()));
  return std::make_shared<WorkloadClient>(std::move(secret->key), std::move(*api));
}

Result<SecretString, sdk::SdkError> invoke_workload(
    WorkloadClient& client, const sdk::AuthenticatedInvocation& invocation) {
  // get_if yields null for every other kind of invocation, which is answered with an error before
  // any request is sent.
  const auto* params = std::get_if<sdk::EnvironmentsGetVariablesParams>(&invocation);
  if (!params) return Err(sdk::SdkError::internal(std::string(kNotSupported)));
  auto variables = environments_get_variables(client.api(), client.customer_managed_key(),
                                              params->environment_id);
  if (!variables) return Err(std::move(variables.error()));
  sdk::GetEnvironmentVariablesResponse response{std::move(*variables)};
  return sdk::finish(sdk::Answer::kWorkloadVariables, response);
}

}  // namespace qv::cc_client
