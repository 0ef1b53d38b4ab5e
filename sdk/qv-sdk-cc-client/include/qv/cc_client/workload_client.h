// File: qv/cc_client/workload_client.h
//
// The workload kind of the SDK's clients: made by init_client from a
// configuration with workload details when the host supplies subject
// tokens, and answering EnvironmentsGetVariables only.
//
//   auto oidc = std::make_shared<HostOidcTokenFetcher>();   // the host's callback
//   QV_ASSIGN_OR_RETURN(auto client, create_workload_client(details, core.fetcher, oidc,
//                                                           machine_trust_material()));
//   registry.insert(id, client);   // qv/invocations/client_registry.h
//   auto answer = invoke_workload(*client, call.invocation);  // {"variables":[...]}
//
// The enclave's trust material is configuration of the machine, read from
// its trust folder (qv/platform/tls_trust.h, machine_trust_text) by the
// file names below: PEM certificates for the attestation roots and the
// release roots, the transparency log's PEM public key. A file that is
// absent leaves its part empty, and an empty part trusts nothing. Talking to
// the real service needs that service's own roots and key there.
//
// Threading: a client may be used from several threads at once; its enclave
// requests run one at a time (SessionManager).
#pragma once

#include <memory>
#include <string_view>

#include "qv/cc_client/workload.h"
#include "qv/crypto/symmetric_key.h"
#include "qv/release_signing/release_signing.h"
#include "qv/result.h"
#include "qv/sdk/client_config.h"
#include "qv/http_fetcher/http_fetcher.h"
#include "qv/sdk/operations.h"
#include "qv/sdk/sdk_error.h"
#include "qv/secret.h"

namespace qv::cc_client {

inline constexpr std::string_view kAttestationRootProductionFile = "enclave-attestation-root.pem";
inline constexpr std::string_view kAttestationRootTestFile = "enclave-attestation-root-test.pem";
inline constexpr std::string_view kReleaseRootProductionFile = "enclave-release-root.pem";
inline constexpr std::string_view kReleaseRootNonProductionFile = "enclave-release-root-test.pem";
inline constexpr std::string_view kTransparencyLogKeyFile = "enclave-transparency-log-key.pem";
// The common name that release-signing certificates give the credential
// broker's enclave application.
inline constexpr std::string_view kCredentialBrokerIdentity =
    "com.quorvane.enclave.credential-broker";

release_signing::TrustMaterial machine_trust_material();

// Subject tokens from the host's registered callback (qv/sdk/host_callbacks.h);
// its failures are "OIDC token fetcher failed: " and the reason.
class HostOidcTokenFetcher final : public OidcTokenFetcher {
 public:
  Result<std::string, api_client::ApiClientError> fetch_token(std::string_view host) override;
};

class WorkloadClient final {
 public:
  WorkloadClient(crypto::SymmetricKey customer_managed_key, std::shared_ptr<WorkloadApiClient> api)
      : customer_managed_key_(std::move(customer_managed_key)), api_(std::move(api)) {}
  WorkloadApiClient& api() const noexcept { return *api_; }
  const crypto::SymmetricKey& customer_managed_key() const noexcept {
    return customer_managed_key_;
  }

 private:
  crypto::SymmetricKey customer_managed_key_;
  std::shared_ptr<WorkloadApiClient> api_;
};

// Reads the customer managed secret (CustomerManagedSecretParsing), then
// creates the API client with its first token exchange (ItemApi with the
// API-client error).
Result<std::shared_ptr<WorkloadClient>, sdk::SdkError> create_workload_client(
    const sdk::WorkloadDetails& details, std::shared_ptr<http_fetcher::HttpFetcher> fetcher,
    std::shared_ptr<OidcTokenFetcher> oidc, release_signing::TrustMaterial trust);

// EnvironmentsGetVariables answered as {"variables":[...]}; every other
// operation is the Internal error "invocation not supported for Quorvane API
// client".
Result<SecretString, sdk::SdkError> invoke_workload(WorkloadClient& client,
                                                    const sdk::AuthenticatedInvocation& invocation);

}  // namespace qv::cc_client
