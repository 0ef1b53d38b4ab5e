// File: qv/cc_client/session.h
//
// The confidential-computing session of a workload client: a Noise channel
// to the credential-broker enclave, opened through the session bridge,
// with the enclave's attestation and signed release verified before any
// request is sealed.
//
//   SessionManager manager({.base_url = *url::parse("https://" + host + "/"),
//                           .fetcher = fetcher, .trust = trust_material});
//   auto answer = cc_request(manager, "POST", "/credential-broker/v1/variables", headers, body);
//   // answer: status, headers (without proxy-status) and the opened body,
//   // or the message error "confidential computing request failed".
//
// Establishment (establish_session), in order: start the handshake; send its
// first message to "/session-bridge/api/v1/create/session"; read the
// enclave's answer and verify its attestation (complete_handshake); collect
// the release bundle's revocation addresses and download them side by side;
// verify the release (verify_release); compare the declared trust roots.
// Any failure leaves no session.
//
// Safety limits beyond the wire rules: at most kMaxRevocationUrls distinct
// revocation addresses, http or https only, each answer at most
// kMaxRevocationListBytes (a breach is a Fetch error); the transport's own
// time-out bounds every exchange. Trust material comes from configuration;
// an empty TrustMaterial verifies nothing, so every session fails.
//
// Threading: cc_request may be called from any thread; one API client's
// requests run one at a time under the manager's lock, which is held from
// the session check until the answer is opened.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qv/api_client/api_client_error.h"
#include "qv/cc_channel/noise.h"
#include "qv/cc_client/errors.h"
#include "qv/http_fetcher/http_fetcher.h"
#include "qv/release_signing/release_signing.h"
#include "qv/result.h"
#include "qv/sdk/server_values.h"
#include "qv/url/url.h"

namespace qv::cc_client {

using Bytes = std::vector<std::uint8_t>;
using ServiceEnvironment = release_signing::ServiceEnvironment;
using SessionUuid = std::array<std::uint8_t, 16>;

inline constexpr std::size_t kMaxRevocationUrls = 16;
inline constexpr std::size_t kMaxRevocationListBytes = 1 << 20;
inline constexpr std::string_view kSessionBridgePath = "/session-bridge/api/v1/create/session";
inline constexpr std::string_view kReleaseServiceId = "session-bridge";

// The host's class by its domain (api_client::classify_service_host).
ServiceEnvironment service_environment_from_url(const url::Url& url);

// "01234567-89ab-cdef-0123-456789abcdef"
std::string uuid_text(const SessionUuid& uuid);
// Hyphenated, 32 digits, braced or "urn:uuid:" forms.
std::optional<SessionUuid> parse_uuid(std::string_view text);

struct EnclaveSession {
  cc_channel::TransportChannel channel;
  SessionUuid session_uuid{};
};

// ---- the session bridge ----

struct CreateClientSessionResponse {
  Bytes handshake_message;
  SessionUuid session_uuid{};
};
json::Result<CreateClientSessionResponse> read_create_session_response(std::string_view body);
Result<CreateClientSessionResponse, SessionBridgeError> session_bridge_create_session(
    const url::Url& base, http_fetcher::HttpFetcher& fetcher,
    std::span<const std::uint8_t> first_message);
Result<Bytes, SessionBridgeError> download_revocation_list(http_fetcher::HttpFetcher& fetcher,
                                                           const url::Url& url);

// ---- the handshake and its attestation ----

struct StartedHandshake {
  cc_channel::HandshakeState noise;
  ServiceEnvironment environment;
};
// The first message (empty payload) and the state.
Result<std::pair<Bytes, StartedHandshake>, CreateSessionError> start_handshake(
    ServiceEnvironment env);

struct TrustRootFingerprints {
  sdk::Fingerprint root_ca;
  sdk::Fingerprint tlog;
};

struct HandshakeOutcome {
  std::string signature_bundle;  // the bundle's JSON, compact
  EnclaveSession session;
  TrustRootFingerprints fingerprints;
  release_signing::Measurements measurements;
  std::uint64_t start_time = 0;
  ServiceEnvironment environment = ServiceEnvironment::kOther;
};

Result<HandshakeOutcome, CreateSessionError> complete_handshake(
    StartedHandshake state, std::span<const std::uint8_t> answer, SessionUuid session_uuid,
    std::uint64_t start_time, const release_signing::TrustMaterial& trust);

Status<CreateSessionError> verify_release(const std::string& signature_bundle,
                                          const std::vector<Bytes>& revocation_lists,
                                          const release_signing::Measurements& measurements,
                                          std::uint64_t start_time, ServiceEnvironment env,
                                          const release_signing::TrustMaterial& trust);

// ---- establishment and requests ----

struct SessionOptions {
  url::Url base_url;
  std::shared_ptr<http_fetcher::HttpFetcher> fetcher;
  release_signing::TrustMaterial trust;
  // Seconds since 1970; the wall clock unless a test sets it.
  std::function<std::uint64_t()> clock;
};

Result<EnclaveSession, CreateSessionError> establish_session(const SessionOptions& options,
                                                             ServiceEnvironment env);

// One per API client; holds at most one established session.
class SessionManager {
 public:
  explicit SessionManager(SessionOptions options);
  ServiceEnvironment environment() const noexcept { return environment_; }
  const SessionOptions& options() const noexcept { return options_; }
  bool has_session();  // for tests

 private:
  friend struct Attempt;
  SessionOptions options_;
  ServiceEnvironment environment_;
  std::mutex mutex_;
  std::optional<EnclaveSession> slot_;
};

// How an answer of the enclave service came back, from its proxy-status
// header (RFC 9209, an RFC 8941 list) and its status.
enum class ProxyVerdict { kSealed, kExpired, kForeign };
ProxyVerdict proxy_status_verdict(const std::optional<std::string>& proxy_status,
                                  std::uint16_t status);

struct CcResponse {
  std::uint16_t status = 0;
  http_fetcher::HeaderMap headers;
  SecretBuffer body;
};

// A request to the enclave service over the session (established first
// when there is none); a bridge that reports the session expired gets one
// new session and one resend. Every failure is the message error
// "confidential computing request failed".
Result<CcResponse, api_client::ApiClientError> cc_request(SessionManager& manager,
                                                          std::string method, std::string_view path,
                                                          const http_fetcher::HeaderMap& headers,
                                                          std::span<const std::uint8_t> body);

}  // namespace qv::cc_client
