/*
 * Pins the exact text that to_text gives for client errors. Session transport errors print as
 * nested names in brackets, while most other kinds print a sentence, with any detail added at the
 * end. The errors are built through the factory functions, so the tests cover both how a kind is
 * filled in and how it is rendered.
 */
#include "qv/k7/k7_error.h"

#include <gtest/gtest.h>

namespace qv::k7 {
namespace {

TEST(K7ClientError, SessionTransportLayerNestsTheDebugForm) {
  using namespace crypto_stl;
  // A kind without a payload prints as its bare name inside the outer layer.
  EXPECT_EQ(to_text(session_transport_layer(StlError(StlError::Kind::kInvalidProcessId))),
            "SessionTransportLayer(InvalidProcessId)");
  EnvelopeError zero{EnvelopeErrorKind::kSessionId};
  // The inner reason is set separately from the envelope kind, and the text shows both:
  // CannotBeZero inside SessionId inside Envelope.
  zero.session_id = crypto::K7UuidError::kCannotBeZero;
  EXPECT_EQ(to_text(session_transport_layer(StlError::envelope(zero))),
            "SessionTransportLayer(Envelope(SessionId(CannotBeZero)))");
}

TEST(K7ClientError, Texts) {
  using K = K7ClientErrorKind;
  using S = HttpStatusKind;
  struct Case {
    K7ClientError e;
    const char* text;
  };
  // A message error is printed verbatim, so an empty message gives an empty text with no prefix. A
  // detail follows ": " for the sentence kinds but goes in brackets for the session transport
  // kind.
  const Case kCases[] = {
      {K7ClientError::of(S::kNotFound), "resource not found"},
      {K7ClientError::of(S::kConflict),
       "a conflict occurred on the server. this usually happens due to a race condition in "
       "requests"},
      {K7ClientError::of(S::kForbidden),
       "you don't have the right permissions to access this resource"},
      {K7ClientError::of(S::kUnauthenticated), "you are not authenticated"},
      {K7ClientError::of(S::kTimeout), "request timeout"},
      {K7ClientError::of(S::kRateLimited), "rate limit exceeded"},
      {K7ClientError::with_detail(K::kBadServiceAccountToken, "x"),
       "bad service account token, please rotate it: x"},
      {K7ClientError::with_detail(K::kDeviceSpecific, "y"),
       "the encountered problem is specific to your current device: y"},
      {K7ClientError::with_detail(K::kRequestLibrary, "z"),
       "request library compatibility issue, check that the your environment uses compatible "
       "versions: z"},
      {K7ClientError::of(K::kDesktopSessionExpired), "DesktopSessionExpired"},
      {K7ClientError::message("when starting SRP auth: SRP authentication method unsupported"),
       "when starting SRP auth: SRP authentication method unsupported"},
      {K7ClientError::message(""), ""},
      {K7ClientError::with_detail(K::kSessionTransportLayer, "Decrypt"),
       "SessionTransportLayer(Decrypt)"},
  };
  for (const Case& c : kCases) EXPECT_EQ(to_text(c.e), c.text);
  // The helper adds the "when starting SRP auth: " prefix itself, so callers pass just the reason;
  // the result matches the message row in the table.
  EXPECT_EQ(to_text(srp_start_error("SRP authentication method unsupported")),
            "when starting SRP auth: SRP authentication method unsupported");
}

}  // namespace
}  // namespace qv::k7
