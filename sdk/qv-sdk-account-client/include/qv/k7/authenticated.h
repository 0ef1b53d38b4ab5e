// File: qv/k7/authenticated.h
//
// Authenticated account-server requests: the preparation of one request with
// the session (request id, body protection, the MAC), the session layer that
// adds the session id and MAC headers, the authenticated client that sends
// a route's K7Request with one resend after a 401, and the opening of the
// answer. Two protocols, chosen once per client: version 1 (JweB bodies
// under the session key, the version-1 MAC) and the session transport
// layer v2 (a version-2 MAC over the request and sealed envelopes).
//
//   QV_ASSIGN_OR_RETURN(auto client, K7AuthenticatedClient::create(
//       std::move(provider), base_url, throttle, [] { return Result<bool, K7ClientError>(true);
//       }));
//   QV_ASSIGN_OR_RETURN(VaultList vaults, client->send_and_decode<VaultList>(
//       K7Request("GET", {"api", "v1", "vaults"})));
//
// Threading: a client is read only after it is built and may send any number
// of requests at once; concurrent requests take distinct request ids.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "qv/crypto_stl/stl.h"
#include "qv/json/json.h"
#include "qv/k7/k7_client.h"
#include "qv/k7/session.h"
#include "qv/log/redact.h"
#include "qv/result.h"
#include "qv/throttle_token/throttle_token.h"

namespace qv::k7 {

// What opening a sealed answer needs: the request's keys and its seal.
struct StlOpener {
  crypto_stl::StlKeys keys;
  crypto_stl::StlResponseContext context;
};

struct PreparedRequest {
  std::optional<StlOpener> stl_opener;           // an STL v2 body was sealed
  Bytes body;                                    // what is sent
  std::optional<std::string> stl_authorization;  // the version-2 MAC value
};

// STL v2: takes the request id first, then seals the body (POST, PUT and
// PATCH keep theirs; other methods seal an empty one) or, without
// `encrypt_body`, only computes the MAC. Version 1: the body of POST, PUT and
// PATCH becomes a JweB under the session key (with `encrypt_body`); other
// methods send no body.
Result<PreparedRequest, K7ClientError> authenticated_request_encrypt(
    K7Session& session, std::string_view host, std::string_view path_and_query,
    std::string_view method, const Bytes& body, bool encrypt_body, bool stl_v2);

// The answer as received without `decrypt_response` (or, in STL v2, without
// an opener); else opened with the opener (STL v2) or read as a JweB and
// decrypted with the session key (version 1).
Result<Bytes, K7ClientError> authenticated_response_decrypt(const K7Session& session, Bytes body,
                                                            bool decrypt_response, bool stl_v2,
                                                            std::optional<StlOpener> opener);

// "X-Marrowind-Session-Id", then "X-Marrowind-MAC": `mac` when prepared, else
// the version-1 value with a request id taken here; then the transport of
// the session's connection (its answer bounded by `max_body_bytes` when
// not 0).
Result<Bytes, K7ClientError> k7_send_with_session_id(std::string method, const std::string& url,
                                                     HeaderMap headers, Bytes body,
                                                     const std::optional<std::string>& mac,
                                                     K7Session& session,
                                                     std::size_t max_body_bytes = 0);

// The transport's bound for an answer that opens to at most `opened` bytes:
// room for the base64 of a JweB (or the smaller sealed envelope) and its
// framing.
std::size_t protected_body_bound(std::size_t opened);

class K7AuthenticatedClient {
 public:
  using StlSwitch = std::function<Result<bool, K7ClientError>()>;

  // Asks the switch once; its error is returned and no client is made.
  static Result<std::shared_ptr<K7AuthenticatedClient>, K7ClientError> create(
      std::unique_ptr<SessionProvider> provider, std::string base_url,
      std::shared_ptr<throttle_token::ThrottleToken> throttle, const StlSwitch& is_stl_v2_enabled);

  // Checks, throttle token, session, URL, default headers, preparation,
  // send; after a 401 one refresh, a new session, a new preparation and one
  // more send whose answer is final; then the opening of the answer.
  Result<Bytes, K7ClientError> send(K7Request request);

  // send(), then the answer read as one JSON document of R.
  template <class R>
  Result<R, K7ClientError> send_and_decode(K7Request request) {
    QV_ASSIGN_OR_RETURN(Bytes body, send(std::move(request)));
    auto value = json::from_json<R>(
        std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    if (!value)
      return Err(
          with_context(kAuthenticatedDecodeContext, log::redacted_json_error(value.error())));
    return std::move(*value);
  }
  // An answer {"success": true}; false is "unexpected success response from server".
  Status<K7ClientError> send_expect_success(K7Request request);

  static constexpr std::string_view kAuthenticatedDecodeContext =
      "when deserializing HTTP responses into the corresponding types in authenticated requests";

  bool stl_v2() const noexcept { return stl_v2_; }
  const std::string& base_url() const noexcept { return base_url_; }
  SessionProvider& session_provider() noexcept { return *provider_; }

 private:
  K7AuthenticatedClient(std::unique_ptr<SessionProvider> provider, std::string base_url,
                        std::shared_ptr<throttle_token::ThrottleToken> throttle, bool stl_v2)
      : provider_(std::move(provider)),
        base_url_(std::move(base_url)),
        throttle_(std::move(throttle)),
        stl_v2_(stl_v2) {}

  std::unique_ptr<SessionProvider> provider_;
  std::string base_url_;
  HeaderMap headers_;  // defaults merged into every request; empty here
  std::shared_ptr<throttle_token::ThrottleToken> throttle_;
  bool stl_v2_;
};

}  // namespace qv::k7
