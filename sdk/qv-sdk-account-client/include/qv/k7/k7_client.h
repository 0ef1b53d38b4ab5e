// File: qv/k7/k7_client.h
//
// What every account-server request needs: the client's identification and
// transport (K7Connection), the client of the sign-in steps that run before
// a session exists (K7Client), a request under construction (K7Request), the
// one send step that adds the identification headers and maps the HTTP
// status, and the unauthenticated sender that reads the answer as JSON.
//
//   K7Client client{connection, "https://example.com/", throttle_holder};
//   auto answer = send_unauthenticated_request<AuthResponse>(
//       client, "POST", {"api", "v3", "auth", "start"}, {}, body);
//
// Headers on the wire, weakest first (a later one replaces an equal name,
// names compared without regard to letter case): the route's, the throttle
// token, the authenticated client's defaults, the session id, the MAC, the
// three identification headers, the connection's own headers.
//
// Threading: the records are read only once built; any number of requests
// may use one connection at once. The senders block the calling thread
// while the transport works.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qv/http_fetcher/http_fetcher.h"
#include "qv/http_fetcher/http_request.h"
#include "qv/json/json.h"
#include "qv/k7/k7_error.h"
#include "qv/log/redact.h"
#include "qv/result.h"
#include "qv/throttle_token/throttle_token.h"

namespace qv::k7 {

using http_fetcher::HeaderMap;
using Bytes = std::vector<std::uint8_t>;

struct K7Connection {
  std::string qv_user_agent;  // "QV-User-Agent"
  std::string user_agent;     // "User-Agent"
  std::string client_header;  // "X-Marrowind-Client"
  std::shared_ptr<http_fetcher::HttpFetcher> fetcher;
  HeaderMap headers;  // added to every request, over everything else
};

struct K7Client {
  K7Connection connection;
  std::string sign_in_address;  // the base URL of the sign-in requests
  std::shared_ptr<throttle_token::ThrottleToken> throttle_secret;  // may be null
};

struct K7Request {
  K7Request(std::string method, std::vector<std::string> path_segments)
      : request(std::move(method), std::move(path_segments)) {}
  K7Request with_headers(HeaderMap more) &&;
  K7Request with_query(http_fetcher::QueryPairs more) &&;
  K7Request with_body(Bytes bytes) &&;

  http_fetcher::HttpRequest request;
  bool decrypt_response = true;  // open the answer with the session
  bool encrypt_body = true;      // protect the body with the session
  // The largest answer body the route accepts once opened (0: the
  // transport's own limit). The transport is bounded to what the session's
  // protection of that many bytes can take.
  std::size_t max_response_bytes = 0;
};

// GET, POST, PUT, DELETE and PATCH only ("unsupported http method"); a body
// only with POST, PUT and PATCH ("request body unsupported for http method").
Status<K7ClientError> check_method_and_body(std::string_view method, bool has_body);

// With a holder: "QV-Throttling-Token" = its current token; a token that
// cannot be made is kBadServiceAccountToken with the token error's text and
// the map stays as it was. Without a holder nothing happens.
Status<K7ClientError> add_throttling_token_header(throttle_token::ThrottleToken* holder,
                                                  HeaderMap& headers);

// Identification headers, then the connection's headers; the fetch; the
// status mapping. The answer's body on success (its headers are dropped);
// with `max_body_bytes`, a longer body fails while it arrives.
Result<Bytes, K7ClientError> k7_send_http_request(const K7Connection& connection, std::string url,
                                                  std::string method, HeaderMap headers, Bytes body,
                                                  std::size_t max_body_bytes = 0);

// (host, path with "?query" when there is one) of an absolute URL, or
// kMessage "malformed request URL: <reason>".
Result<std::pair<std::string, std::string>, K7ClientError> request_url_parts(std::string_view url);

// The unauthenticated send without the reading of the answer.
Result<Bytes, K7ClientError> send_unauthenticated_bytes(const K7Client& client, std::string method,
                                                        std::vector<std::string> segments,
                                                        HeaderMap headers, Bytes body);

inline constexpr std::string_view kUnauthenticatedDecodeContext =
    "when deserializing HTTP responses into the corresponding types in unauthenticated request";

// One JSON document of T in the answer (whitespace around it only), or
// kMessage kUnauthenticatedDecodeContext + ": " + the redacted reader error.
template <class T>
Result<T, K7ClientError> decode_unauthenticated(const Bytes& body) {
  auto value =
      json::from_json<T>(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
  if (!value)
    return Err(
        with_context(kUnauthenticatedDecodeContext, log::redacted_json_error(value.error())));
  return std::move(*value);
}

template <class T>
Result<T, K7ClientError> send_unauthenticated_request(const K7Client& client, std::string method,
                                                      std::vector<std::string> segments,
                                                      HeaderMap headers, Bytes body) {
  QV_ASSIGN_OR_RETURN(Bytes answer,
                      send_unauthenticated_bytes(client, std::move(method), std::move(segments),
                                                 std::move(headers), std::move(body)));
  return decode_unauthenticated<T>(answer);
}

inline Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

}  // namespace qv::k7
