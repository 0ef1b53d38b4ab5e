// The confidential-computing client's fetch errors: the 2xx-body fetch and
// its conversion into the session bridge's error, and the proxied fetcher's
// messages and debug forms.
#include "qv/cc_client/fetch_errors.h"

#include <gtest/gtest.h>

namespace qv::cc_client {
namespace {

// Gives back a copy of the stored answer whatever the request, so a test controls the outcome
// completely without a network.
struct Canned final : http_fetcher::HttpFetcher {
  Result<http_fetcher::HttpResponse, http_fetcher::FetchError> answer;
  Result<http_fetcher::HttpResponse, http_fetcher::FetchError> fetch(std::string_view, std::string,
                                                                     http_fetcher::HeaderMap,
                                                                     Bytes) override {
    return answer;
  }
};

// Returns an equal error on each call, which lets a test compare the carried error with a new one.
// The URL is filled in so that the message test can show it is left out.
http_fetcher::FetchError connect_failure() {
  http_fetcher::FetchError e{http_fetcher::FetchErrorKind::kRequest, "error sending request"};
  e.url = "https://127.0.0.1:1/x";
  e.connect_failure = true;
  return e;
}

TEST(FetchErrors, OnlyA2xxBodyIsKeptAndFailuresBecomeBridgeErrors) {
  // 199 and 200, and 299 and 300, sit on either side of the accepted range; 404 stands for an
  // ordinary failure.
  for (std::uint16_t status : {199, 200, 299, 300, 404}) {
    SCOPED_TRACE(status);
    Canned fetcher;
    // The header and the body are the same for every status, so the outcome depends on the status
    // alone.
    fetcher.answer = http_fetcher::HttpResponse{status, {{"x", "y"}}, Bytes{'o', 'k'}};
    auto body = fetcher_fetch_boxed(fetcher, "https://127.0.0.1/", "GET", {}, {});
    if (status >= 200 && status <= 299) {
      ASSERT_TRUE(body.has_value());
      EXPECT_EQ(*body, (Bytes{'o', 'k'}));
    } else {
      ASSERT_FALSE(body.has_value());
      const SessionBridgeError bridge = to_session_bridge_error(body.error());
      EXPECT_EQ(bridge.kind, SessionBridgeErrorKind::kUnsuccessfulStatus);
      // The fetch itself worked and only its status was refused, so there is no transport error to
      // carry.
      EXPECT_FALSE(bridge.transport.has_value());
    }
  }
  Canned fetcher;
  // Here the fetcher gives no response at all, which must end in a different bridge kind from a
  // bad status.
  fetcher.answer = Err(connect_failure());
  auto body = fetcher_fetch_boxed(fetcher, "https://127.0.0.1/", "GET", {}, {});
  ASSERT_FALSE(body.has_value());
  const SessionBridgeError bridge = to_session_bridge_error(body.error());
  EXPECT_EQ(bridge.kind, SessionBridgeErrorKind::kTransport);
  // Compares the whole error, so the kind, text, URL and connect flag have to survive the
  // conversion.
  EXPECT_EQ(bridge.transport, connect_failure());
  EXPECT_FALSE(bridge.json.has_value());
}

TEST(FetchErrors, MessagesAndDebugForms) {
  // The quotes inside the text tell the two forms apart: the message prints them as they are,
  // while the debug form wraps the text in quotes and escapes the inner ones.
  const http_fetcher::FetchError internal{http_fetcher::FetchErrorKind::kInternal, "body \"x\""};
  const struct {
    CcFetchError error;
    std::string message, debug;
  } cases[] = {
      {CcFetchError::http(CcHttpError::io_error(internal)),
       "Http(IoError(IoError(internal error: body \"x\")))",
       R"(Http(IoError(IoError(Internal("body \"x\"")))))"},
      {CcFetchError::http(CcHttpError{CcHttpErrorKind::kInvalidUri, std::nullopt}),
       "Http(InvalidUri)", "Http(InvalidUri)"},
      {CcFetchError::http(CcHttpError{CcHttpErrorKind::kInsecureRequest, std::nullopt}),
       "Http(InsecureRequest)", "Http(InsecureRequest)"},
      {CcFetchError::of(CcFetchErrorKind::kUnexpectedResponse), "UnexpectedResponse",
       "UnexpectedResponse"},
      {CcFetchError::of(CcFetchErrorKind::kMissingProxyStatusHeader), "MissingProxyStatusHeader",
       "MissingProxyStatusHeader"},
      {CcFetchError::of(CcFetchErrorKind::kInvalidProxyStatusHeader), "InvalidProxyStatusHeader",
       "InvalidProxyStatusHeader"},
      {CcFetchError::of(CcFetchErrorKind::kSessionExpired), "SessionExpired", "SessionExpired"},
      {CcFetchError::of(CcFetchErrorKind::kProxyingFailed), "ProxyingFailed", "ProxyingFailed"},
      {CcFetchError::serialization(json::Error(json::ErrorCode::kExpectedSomeValue, 1, 2)),
       "Serialization(expected value at line 1 column 2)",
       R"(Serialization("expected value at line 1 column 2"))"},
      {CcFetchError::release_verification(release_signing::ReleaseVerificationError::here(
           release_signing::ReleaseVerificationErrorKind::kRevocationParsingError)),
       "ReleaseVerification(RevocationParsingError)",
       R"(ReleaseVerification("RevocationParsingError"))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_EQ(c.error.debug_string(), c.debug);
  }
  // The client error inside is redacted: no URL in the message.
  const auto io = CcFetchError::http(CcHttpError::io_error(connect_failure()));
  EXPECT_EQ(io.message(), "Http(IoError(IoError(error sending request)))");
  // Captured once and used both for the error and for the expected text. Two separate calls to
  // current() would report different lines and the comparison would fail.
  const auto raised = std::source_location::current();
  const auto channel = CcFetchError::secure_channel(cc_channel::SecureChannelError::here(
      cc_channel::SecureChannelErrorKind::kFailedToDecrypt, raised));
  // The escaped bytes are the UTF-8 form of a downward arrow with its tip to the right, U+21B3.
  // The space after the last escape also ends it, because a hex escape takes in every hex digit
  // that follows.
  EXPECT_EQ(channel.message(), "SecureChannel(Error(FailedToDecrypt)\n\xE2\x86\xB3 at " +
                                   std::string(raised.file_name()) + ":" +
                                   std::to_string(raised.line()) + ")");
}

}  // namespace
}  // namespace qv::cc_client
