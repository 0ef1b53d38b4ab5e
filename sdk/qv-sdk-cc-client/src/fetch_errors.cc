/*
 * Turns failures of the HTTP fetcher, secure channel, session creation, JSON reading and release
 * check into this client's error values, and renders them as text. fetcher_fetch_boxed reduces an
 * answer to its 2xx body or an HttpFetchError, which to_session_bridge_error converts for the
 * session bridge. The CcFetchError factories render the cause when the error is made, and
 * message() and debug_string() later wrap that stored text in the kind's name. Wrapping nests, so
 * a fetcher failure reads "Http(IoError(IoError(...)))".
 */
#include "qv/cc_client/fetch_errors.h"

#include "qv/crypto/error.h"
#include "qv/json/value.h"
#include "qv/log/redact.h"

namespace qv::cc_client {

namespace {

// A text in the debug notation: double quotes, escaped as the JSON reader
// describes found strings.
std::string quoted(std::string_view text) {
  constexpr std::string_view kPrefix = "string ";
  std::string d = json::describe_string(text);
  // The label is cut so that just the quoted part remains; a description without the label is
  // returned unchanged.
  return d.starts_with(kPrefix) ? d.substr(kPrefix.size()) : d;
}

// The client error's own text, redacted, without the fetcher's prefix.
std::string client_error_text(const http_fetcher::FetchError& e) {
  std::string text = e.redacted_display();
  const std::string_view prefix = http_fetcher::to_text(e.kind);
  // The kind's text is erased for kRequest alone, and only when the display really starts with it,
  // so erase cannot eat into the message itself.
  if (e.kind == http_fetcher::FetchErrorKind::kRequest &&
      std::string_view(text).starts_with(prefix))
    text.erase(0, prefix.size());
  return text;
}

}  // namespace

Result<Bytes, HttpFetchError> fetcher_fetch_boxed(http_fetcher::HttpFetcher& fetcher,
                                                  std::string_view url, std::string method,
                                                  http_fetcher::HeaderMap headers, Bytes body) {
  auto response = fetcher.fetch(url, std::move(method), std::move(headers), std::move(body));
  if (!response)
    return Err(HttpFetchError{HttpFetchErrorKind::kFetcher, std::move(response.error())});
  // Both ends of 200 to 299 count as success, so 204 returns its body while 304 is a failure. The
  // status and body of a refused answer are dropped.
  if (response->status < 200 || response->status > 299)
    return Err(HttpFetchError{HttpFetchErrorKind::kUnsuccessfulStatus, std::nullopt});
  return std::move(response->body);
}

// Takes the error by value so that the fetcher's error can be moved on. The last member stays
// unset here; session_bridge_create_session fills it when the answer is not valid JSON.
SessionBridgeError to_session_bridge_error(HttpFetchError e) {
  switch (e.kind) {
    case HttpFetchErrorKind::kFetcher:
      return SessionBridgeError{SessionBridgeErrorKind::kTransport, std::move(e.fetcher),
                                std::nullopt};
    case HttpFetchErrorKind::kUnsuccessfulStatus:
      return SessionBridgeError{SessionBridgeErrorKind::kUnsuccessfulStatus, std::nullopt,
                                std::nullopt};
  }
  // Reached only when the kind holds none of the enumerators; the function still has to return a
  // value.
  return SessionBridgeError{SessionBridgeErrorKind::kUnsuccessfulStatus, std::nullopt,
                            std::nullopt};
}

// message() goes through the redacted display, while debug_string() below uses the fetcher error's
// own debug form.
std::string CcHttpIoError::message() const { return "IoError(" + client_error_text(error) + ")"; }
std::string CcHttpIoError::debug_string() const { return "IoError(" + error.debug_string() + ")"; }

std::string CcHttpError::message() const {
  switch (kind) {
    case CcHttpErrorKind::kIoError:
      // A kIoError without a stored cause still renders, as "IoError()", instead of dereferencing
      // an empty io.
      return "IoError(" + (io ? io->message() : std::string()) + ")";
    case CcHttpErrorKind::kInvalidUri:
      return "InvalidUri";
    case CcHttpErrorKind::kInsecureRequest:
      return "InsecureRequest";
  }
  return "InvalidUri";
}

std::string CcHttpError::debug_string() const {
  // Only the I/O kind has a debug form of its own; the other kinds read the same in both
  // notations.
  if (kind == CcHttpErrorKind::kIoError) return "IoError(" + (io ? io->debug_string() : "") + ")";
  return message();
}

std::string_view to_text(CcFetchErrorKind kind) {
  switch (kind) {
    case CcFetchErrorKind::kHttp:
      return "Http";
    case CcFetchErrorKind::kUnexpectedResponse:
      return "UnexpectedResponse";
    case CcFetchErrorKind::kSecureChannel:
      return "SecureChannel";
    case CcFetchErrorKind::kCreateSession:
      return "CreateSession";
    case CcFetchErrorKind::kSerialization:
      return "Serialization";
    case CcFetchErrorKind::kReleaseVerification:
      return "ReleaseVerification";
    case CcFetchErrorKind::kMissingProxyStatusHeader:
      return "MissingProxyStatusHeader";
    case CcFetchErrorKind::kInvalidProxyStatusHeader:
      return "InvalidProxyStatusHeader";
    case CcFetchErrorKind::kSessionExpired:
      return "SessionExpired";
    case CcFetchErrorKind::kProxyingFailed:
      return "ProxyingFailed";
  }
  return "UnexpectedResponse";
}

CcFetchError CcFetchError::of(CcFetchErrorKind kind) { return CcFetchError(kind); }

CcFetchError CcFetchError::http(CcHttpError e) {
  CcFetchError out(CcFetchErrorKind::kHttp);
  // Both texts are rendered before e is moved into http_; after the move its cause may be gone.
  out.inner_ = e.message();
  out.inner_debug_ = e.debug_string();
  out.http_ = std::move(e);
  return out;
}

CcFetchError CcFetchError::secure_channel(const cc_channel::SecureChannelError& e) {
  CcFetchError out(CcFetchErrorKind::kSecureChannel);
  out.inner_ = e.to_string();
  // Quotes the text stored one line above, so inner_ must be set first. The same order holds in
  // the factories below.
  out.inner_debug_ = quoted(out.inner_);
  return out;
}

CcFetchError CcFetchError::create_session(const CreateSessionError& e) {
  CcFetchError out(CcFetchErrorKind::kCreateSession);
  out.inner_ = e.to_string();
  out.inner_debug_ = quoted(out.inner_);
  return out;
}

CcFetchError CcFetchError::serialization(const json::Error& e) {
  CcFetchError out(CcFetchErrorKind::kSerialization);
  // Uses the redacted rendering of the JSON error, since this text ends up in message() and
  // debug_string().
  out.inner_ = log::redacted_json_error(e);
  out.inner_debug_ = quoted(out.inner_);
  return out;
}

CcFetchError CcFetchError::release_verification(
    const release_signing::ReleaseVerificationError& e) {
  CcFetchError out(CcFetchErrorKind::kReleaseVerification);
  out.inner_ = e.to_string();
  out.inner_debug_ = quoted(out.inner_);
  return out;
}

std::string CcFetchError::message() const {
  std::string out(to_text(kind_));
  // There is no default case, so a compiler that warns about unhandled enumerators points here
  // when a kind is added. Kinds with a cause get it in parentheses, the rest are the bare name.
  switch (kind_) {
    case CcFetchErrorKind::kHttp:
    case CcFetchErrorKind::kSecureChannel:
    case CcFetchErrorKind::kCreateSession:
    case CcFetchErrorKind::kSerialization:
    case CcFetchErrorKind::kReleaseVerification:
      out += "(" + inner_ + ")";
      break;
    case CcFetchErrorKind::kUnexpectedResponse:
    case CcFetchErrorKind::kMissingProxyStatusHeader:
    case CcFetchErrorKind::kInvalidProxyStatusHeader:
    case CcFetchErrorKind::kSessionExpired:
    case CcFetchErrorKind::kProxyingFailed:
      break;
  }
  return out;
}

std::string CcFetchError::debug_string() const {
  // Errors made by of() carry no cause text and print as the bare name, without empty parentheses.
  if (inner_debug_.empty()) return std::string(to_text(kind_));
  return std::string(to_text(kind_)) + "(" + inner_debug_ + ")";
}

}  // namespace qv::cc_client
