// The v4.public cases (4-S-*) of the PASETO test vectors, tests/data/v4.json
// (paseto-standard, ISC licence in tests/data/LICENSE).
#include "qv/paseto/paseto.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "qv/encoding/encoding.h"
#include "qv/json/json.h"

namespace qv::paseto {
namespace {

// One test case as read from the JSON file. public_key, secret_key and secret_key_seed hold
// hexadecimal text, while payload, footer and implicit_assertion go to the functions as they are.
struct Vector {
  std::string name;
  bool expect_fail = false;
  std::string public_key;
  std::string secret_key;
  std::string secret_key_seed;
  std::string secret_key_pem;
  std::string public_key_pem;
  std::string token;
  std::string payload;
  std::string footer;
  std::string implicit_assertion;
};

std::vector<Vector> load_public_vectors() {
  std::ifstream in(QV_PASETO_TESTDATA "/v4.json");
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  json::Reader r(text);
  auto doc = r.read_document();
  EXPECT_TRUE(doc.has_value());
  std::vector<Vector> out;
  for (const json::Value& t : doc->find("tests")->elements()) {
    const std::string name(t.find("name")->as_string());
    // Other cases are skipped before their remaining fields are looked up, so they need not have
    // the fields read below.
    if (!name.starts_with("4-S-")) continue;
    Vector v;
    v.name = name;
    v.expect_fail = t.find("expect-fail")->as_bool();
    auto s = [&](const char* k) { return std::string(t.find(k)->as_string()); };
    v.public_key = s("public-key");
    v.secret_key = s("secret-key");
    v.secret_key_seed = s("secret-key-seed");
    v.token = s("token");
    v.payload = s("payload");
    v.footer = s("footer");
    v.implicit_assertion = s("implicit-assertion");
    out.push_back(std::move(v));
  }
  return out;
}

encoding::Bytes hex(const std::string& s) { return encoding::hex_decode(s).value(); }

TEST(PasetoV4Public, KnownAnswerVectors) {
  const auto vectors = load_public_vectors();
  // The exact count stops a wrong name filter or a shortened data file from passing with a loop
  // that checks nothing.
  ASSERT_EQ(vectors.size(), 3u);
  for (const Vector& v : vectors) {
    SCOPED_TRACE(v.name);
    ASSERT_FALSE(v.expect_fail);
    const auto sk = hex(v.secret_key);
    const auto pk = hex(v.public_key);
    // The seed gives the public half of the secret key.
    auto derived = ed25519_public_from_seed(hex(v.secret_key_seed));
    ASSERT_TRUE(derived.has_value());
    EXPECT_EQ(encoding::hex_encode_lower(*derived), v.public_key);

    auto token = v4_public_sign(sk, v.payload, v.footer, v.implicit_assertion);
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(*token, v.token);  // Ed25519 is deterministic

    // Verification gets the token from the file, not the one just signed, so it is tested
    // independently of the signer.
    auto message = v4_public_verify(v.token, pk, v.footer, v.implicit_assertion);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(*message, v.payload);
  }
}

TEST(PasetoV4Public, VerificationRefusesAlteredTokens) {
  const auto v = load_public_vectors().at(2);  // footer and implicit assertion
  const auto pk = hex(v.public_key);
  // The assertion is not part of the token, so a wrong one shows up only when the signature is
  // checked.
  EXPECT_EQ(v4_public_verify(v.token, pk, v.footer, "other").error(),
            PasetoError::kInvalidSignature);
  EXPECT_EQ(v4_public_verify(v.token, pk, "{}", v.implicit_assertion).error(),
            PasetoError::kFooterMismatch);
  std::string flipped = v.token;
  // The header takes indexes 0 to 9, so index 12 is the third character of the body. Choosing
  // between A and B guarantees a change and keeps the text within the base64url alphabet.
  flipped[12] = flipped[12] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(v4_public_verify(flipped, pk, v.footer, v.implicit_assertion).has_value());
  EXPECT_EQ(v4_public_verify("v4.local." + v.token.substr(10), pk, v.footer, v.implicit_assertion)
                .error(),
            PasetoError::kInvalidToken);
  // AAAA decodes to three bytes, fewer than the 64 of a signature.
  EXPECT_EQ(v4_public_verify("v4.public.AAAA", pk, "", "").error(), PasetoError::kInvalidToken);
}

TEST(PasetoV4Public, SigningRefusesInconsistentKeys) {
  const auto v = load_public_vectors().at(0);
  auto sk = hex(v.secret_key);
  EXPECT_EQ(v4_public_sign(std::span(sk).first(32), "m", "", "").error(), PasetoError::kInvalidKey);
  // Byte 40 lies in the public half, bytes 32 to 63. The seed stays intact, so the key is built
  // and the comparison of the halves does the refusing.
  sk[40] ^= 1;  // public half no longer the seed's
  EXPECT_EQ(v4_public_sign(sk, "m", "", "").error(), PasetoError::kInvalidKey);
}

}  // namespace
}  // namespace qv::paseto
