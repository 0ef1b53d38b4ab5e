// File: qv/cc_client/fetch_errors.h
//
// The errors of the confidential-computing client's HTTP exchanges:
// - HttpFetchError, the failure of a fetch that keeps only the body of a 2xx
//   answer, and its conversion into the session bridge's error;
// - CcFetchError, the failure of one proxied enclave exchange, with its HTTP
//   layer (CcHttpError, CcHttpIoError).
// Every one has its message and a debug form. None of them leaves the
// confidential-computing request, which answers every failure with one fixed
// message; they are what a developer sees while debugging.
//
//   auto body = fetcher_fetch_boxed(fetcher, url, "GET", {}, {});
//   if (!body) return Err(to_session_bridge_error(std::move(body.error())));
//
//   CcFetchError::http(CcHttpError::io(fetch_error)).message()
//   // "Http(IoError(IoError(error issuing the request with http: ...)))"
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/cc_channel/error.h"
#include "qv/cc_client/errors.h"
#include "qv/http_fetcher/http_fetcher.h"
#include "qv/json/error.h"
#include "qv/release_signing/release_signing.h"
#include "qv/result.h"

namespace qv::cc_client {

using Bytes = std::vector<std::uint8_t>;

enum class HttpFetchErrorKind { kFetcher, kUnsuccessfulStatus };
struct HttpFetchError {
  HttpFetchErrorKind kind = HttpFetchErrorKind::kUnsuccessfulStatus;
  std::optional<http_fetcher::FetchError> fetcher;  // kFetcher
};

// The body of an answer whose status is 200 to 299 (headers dropped); any
// other status is kUnsuccessfulStatus (body dropped); a transport failure
// passes through as kFetcher.
Result<Bytes, HttpFetchError> fetcher_fetch_boxed(http_fetcher::HttpFetcher& fetcher,
                                                  std::string_view url, std::string method,
                                                  http_fetcher::HeaderMap headers, Bytes body);

// kFetcher becomes kTransport with the same failure, kUnsuccessfulStatus
// stays itself; never kJson.
SessionBridgeError to_session_bridge_error(HttpFetchError e);

// One HTTP client error: "IoError(" + its redacted text + ")".
struct CcHttpIoError {
  http_fetcher::FetchError error;
  std::string message() const;
  std::string debug_string() const;
};

enum class CcHttpErrorKind { kIoError, kInvalidUri, kInsecureRequest };
struct CcHttpError {
  CcHttpErrorKind kind = CcHttpErrorKind::kInvalidUri;
  std::optional<CcHttpIoError> io;  // kIoError
  static CcHttpError io_error(http_fetcher::FetchError e) {
    return {CcHttpErrorKind::kIoError, CcHttpIoError{std::move(e)}};
  }
  // "IoError(IoError(...))", "InvalidUri", "InsecureRequest".
  std::string message() const;
  std::string debug_string() const;
};

enum class CcFetchErrorKind {
  kHttp,
  kUnexpectedResponse,
  kSecureChannel,
  kCreateSession,
  kSerialization,
  kReleaseVerification,
  kMissingProxyStatusHeader,
  kInvalidProxyStatusHeader,
  kSessionExpired,
  kProxyingFailed,
};
std::string_view to_text(CcFetchErrorKind kind);  // the variant's name

class CcFetchError {
 public:
  // One of the kinds without a payload.
  static CcFetchError of(CcFetchErrorKind kind);
  static CcFetchError http(CcHttpError e);
  static CcFetchError secure_channel(const cc_channel::SecureChannelError& e);
  static CcFetchError create_session(const CreateSessionError& e);
  static CcFetchError serialization(const json::Error& e);
  static CcFetchError release_verification(const release_signing::ReleaseVerificationError& e);

  CcFetchErrorKind kind() const noexcept { return kind_; }
  // The name, and for the kinds that wrap an error "(" its message ")".
  std::string message() const;
  // The name, and for the kinds that wrap an error "(" its debug form ")".
  std::string debug_string() const;

 private:
  explicit CcFetchError(CcFetchErrorKind kind) : kind_(kind) {}
  CcFetchErrorKind kind_;
  std::optional<CcHttpError> http_;
  std::string inner_;        // the wrapped error's message
  std::string inner_debug_;  // and its debug form
};

}  // namespace qv::cc_client
