/*
 * Pins the exact debug text of the transport layer's errors, from bare values to nested ones. The
 * first test sets a kind and the payload field that goes with it, then compares debug_text with a
 * literal; of_envelope and of_crypto wrap an inner error, whose text then appears in parentheses.
 * The second test checks that a carried JSON error prints as a placeholder chosen by its class, as
 * long as the process has not lifted redaction for that category.
 */
#include "qv/crypto_stl/stl_error.h"

#include <gtest/gtest.h>

namespace qv::crypto_stl {
namespace {

// Payload fields stay at their defaults, so a kind that prints a payload shows the default until
// the test fills it in.
StlCryptoError crypto_error(StlCryptoError::Kind kind) {
  StlCryptoError e;
  e.kind = kind;
  return e;
}

TEST(StlError, DebugFormsNest) {
  using C = StlCryptoError::Kind;
  EXPECT_EQ(debug_text(StlError{}), "InvalidProcessId");
  StlError incorrect;
  incorrect.kind = StlError::Kind::kIncorrectSessionUuid;
  EXPECT_EQ(debug_text(incorrect), "IncorrectSessionUuid");
  EXPECT_EQ(debug_text(StlError::of_envelope(StlEnvelopeError::session_id_error(SessionIdError::kCannotBeZero))),
            "Envelope(SessionId(CannotBeZero))");

  StlEnvelopeError purpose;
  purpose.kind = StlEnvelopeError::Kind::kPurpose;
  purpose.purpose = "secret purpose";
  // The purpose prints as its type alone, so the string set above does not reach the output.
  EXPECT_EQ(debug_text(purpose), "Purpose(<String>)");
  StlEnvelopeError version;
  version.kind = StlEnvelopeError::Kind::kPurposeVersion;
  // The largest two-byte value; printed as a signed number it would come out as -1.
  version.version = 65535;
  EXPECT_EQ(debug_text(version), "PurposeVersion(65535)");
  EXPECT_EQ(debug_text(StlEnvelopeError{}), "ContentFormat");

  const struct {
    StlCryptoError e;
    const char* form;
  } cases[] = {
      {crypto_error(C::kRng), "Crypto(Rng)"},
      {crypto_error(C::kSymmetricKeyConstructionParam), "Crypto(SymmetricKeyConstructionParam)"},
      {crypto_error(C::kInvalidDataToDecrypt), "Crypto(InvalidDataToDecrypt)"},
      {crypto_error(C::kGcmFailedToEncrypt), "Crypto(GcmFailedToEncrypt)"},
      {crypto_error(C::kGcmFailedToDecrypt), "Crypto(GcmFailedToDecrypt)"},
  };
  for (const auto& c : cases) EXPECT_EQ(debug_text(StlError::of_crypto(c.e)), c.form);

  StlCryptoError kid = crypto_error(C::kSymmetricKeyBadFields);
  // No kid has been set yet, and a default Kid prints as Mp.
  EXPECT_EQ(debug_text(kid), "SymmetricKeyBadFields(Mp)");
  kid.kid = crypto::Kid::from_str("abc123");
  EXPECT_EQ(debug_text(kid), "SymmetricKeyBadFields(Uuid(abc123))");

  StlCryptoError nonce = crypto_error(C::kNonce);
  nonce.nonce = NonceError{NonceError::Kind::kGcmBadNonceLen, 11};
  EXPECT_EQ(debug_text(nonce), "Nonce(GcmBadNonceLen(11))");
  // A default NonceError is the RngError kind, which prints no length.
  nonce.nonce = NonceError{};
  EXPECT_EQ(debug_text(nonce), "Nonce(RngError)");

  StlCryptoError jwk = crypto_error(C::kJwk);
  jwk.jwk = JwkError{JwkError::Kind::kWrongKeyType, JwkKeyType::kOkp};
  EXPECT_EQ(debug_text(jwk), "Jwk(WrongKeyType(OKP))");
  jwk.jwk = JwkError{JwkError::Kind::kJwkBadEncoding, {}};
  EXPECT_EQ(debug_text(jwk), "Jwk(JwkBadEncoding)");
}

TEST(StlError, JsonErrorsAreRedacted) {
  StlCryptoError json;
  json.kind = StlCryptoError::Kind::kJson;
  json.json = CarriedJsonError{log::JsonErrorClass::kData, "Error(\"secret field\", line: 1, column: 2)"};
  const std::string text = debug_text(json);
  // Unless the process unredacts JSON, the data error's text stays hidden.
  if (!log::unredact_enabled(log::UnredactCategory::kJson)) {
    EXPECT_EQ(text, "Json(<redacted json data error>)");
  }

  StlCryptoError jweb;
  jweb.kind = StlCryptoError::Kind::kJweb;
  jweb.jweb = JwebError{JwebError::Kind::kSerializing, CarriedJsonError{log::JsonErrorClass::kIo, "io"}};
  if (!log::unredact_enabled(log::UnredactCategory::kIo)) {
    EXPECT_EQ(debug_text(jweb), "Jweb(Serializing(<redacted io error>))");
  }
}

}  // namespace
}  // namespace qv::crypto_stl
