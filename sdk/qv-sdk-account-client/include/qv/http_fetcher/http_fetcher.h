// File: qv/http_fetcher/http_fetcher.h
//
// The one HTTP transport of the SDK core library. A ClientHttpFetcher owns a
// libcurl multi handle driven by its own thread (the connection pool, shared by
// every caller); fetch() hands the exchange to that thread and blocks the
// calling thread until the thread reports completion.
//
//   auto fetcher = qv::http_fetcher::ClientHttpFetcher::build();
//   auto resp = fetcher->fetch("https://example.org/api/v1/x", "GET", {}, {});
//   if (resp) use(resp->status, resp->headers, resp->body);
//   else log(resp.error().display());
//
// Behaviour: TLS 1.2 and 1.3 with the system trust store, ALPN "h2" then
// "http/1.1", a 30-second total timeout (connection set-up to the end of the
// body, across redirects), proxies from HTTP_PROXY / HTTPS_PROXY / ALL_PROXY /
// NO_PROXY (also lower case; HTTP_PROXY is ignored when REQUEST_METHOD is set),
// at most 10 redirects in a row, idle pooled connections kept 90 seconds.
// Any status code is a successful fetch.
//
// Safety limits: only http and https URLs are fetched; a response body above
// `max_body_bytes` (128 MiB by default) fails as an unreadable body; while the
// request carries session headers (authorization, cookie, X-Marrowind-Session-Id,
// X-Marrowind-MAC, QV-Throttling-Token) a redirect to another origin or to
// plain http is refused.
//
// Threading: fetch() may be called from any number of threads at once.
#pragma once

#include "qv/result.h"
#include "qv/http_fetcher/http_request.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv::http_fetcher {

enum class FetchErrorKind {
  kRequest,          // the HTTP client failed: URL, connection, TLS, timeout, redirects
  kInjectedRequest,  // a request function injected by a host's plug-in runtime failed
  kInternal,         // a fixed message: invalid header, unreadable body, ...
};
std::string_view to_text(FetchErrorKind kind);  // the display prefix

// What the client errors say of a kInjectedRequest failure.
inline constexpr std::string_view kInjectedRequestFailed =
    "the request function injected through the host's plug-in runtime caused an issue";

// What kind of HTTP client failure a kRequest error is.
enum class ClientErrorKind { kBuilder, kRequest, kRedirect };

struct FetchError {
  FetchErrorKind kind;
  std::string message;
  // kRequest only: the client error's kind, the URL it was about (may be
  // empty), the texts of its causes (outermost first) and whether it is a
  // failure to connect.
  ClientErrorKind client_kind = ClientErrorKind::kRequest;
  std::string url;
  std::vector<std::string> causes;
  bool connect_failure = false;

  // "error issuing the request with http: <client error>[: <cause>...]",
  // "error issuing the request with host plugin" (nothing after it) or
  // "internal error: <message>".
  std::string display() const;
  // The form for messages that reach the host: fixed texts for builder
  // errors, the URL replaced by "<redacted URL>", the causes only when
  // QV_UNREDACT_LOGS unredacts http.
  std::string redacted_display() const;
  // The debug form: Request("<client error>[: <cause>...]"), InjectedRequest
  // or Internal("<message>"), texts quoted and escaped.
  std::string debug_string() const;
  friend bool operator==(const FetchError&, const FetchError&) = default;
};

struct HttpResponse {
  uint16_t status = 0;
  // Lower-case names; the last acceptable value of a repeated header. A value
  // with a byte other than tab or 32..126 is left out.
  std::unordered_map<std::string, std::string> headers;
  std::vector<uint8_t> body;
};

struct ProxySettings {
  std::string http;      // proxy for http URLs
  std::string https;     // proxy for https URLs
  std::string all;       // fallback for both
  std::string no_proxy;  // hosts reached directly
  static ProxySettings from_environment();
};

struct FetcherOptions {
  std::chrono::milliseconds total_timeout{30'000};
  size_t max_body_bytes = size_t{128} << 20;
  int max_redirects = 10;
  ProxySettings proxies = ProxySettings::from_environment();
  // Trust anchors (PEM file) used instead of the system store. Empty: the
  // machine's TLS anchors when it has them (qv/platform/tls_trust.h), else
  // the system store.
  std::string ca_file;
};

class HttpFetcher {
 public:
  virtual ~HttpFetcher() = default;
  // Blocks until the response body is read or the exchange failed.
  virtual Result<HttpResponse, FetchError> fetch(std::string_view url, std::string method,
                                                 HeaderMap headers, std::vector<uint8_t> body) = 0;
  // The same with the response body bounded to `max_body_bytes` (and to the
  // fetcher's own limit): a longer body fails as an unreadable one. This
  // default checks the finished body; a transport that streams stops
  // reading at the bound.
  virtual Result<HttpResponse, FetchError> fetch_bounded(std::string_view url, std::string method,
                                                         HeaderMap headers,
                                                         std::vector<uint8_t> body,
                                                         size_t max_body_bytes);
};

class ClientHttpFetcher final : public HttpFetcher {
 public:
  static std::shared_ptr<ClientHttpFetcher> build(FetcherOptions options = {});
  ~ClientHttpFetcher() override;

  Result<HttpResponse, FetchError> fetch(std::string_view url, std::string method,
                                         HeaderMap headers, std::vector<uint8_t> body) override;
  Result<HttpResponse, FetchError> fetch_bounded(std::string_view url, std::string method,
                                                 HeaderMap headers, std::vector<uint8_t> body,
                                                 size_t max_body_bytes) override;

  struct Transport;  // internal

 private:
  explicit ClientHttpFetcher(FetcherOptions options);
  FetcherOptions options_;
  std::unique_ptr<Transport> transport_;
};

}  // namespace qv::http_fetcher
