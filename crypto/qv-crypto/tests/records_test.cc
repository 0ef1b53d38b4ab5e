// JSON Web Key and encrypted-data records: forms, messages, round trips.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "qv/crypto/jweb.h"
#include "qv/crypto/jwk.h"

namespace {

using namespace qv::crypto;

// Reads key and encrypted-data records from JSON text and compares either the text written back or
// the error message with a table. What is accepted is then written and read again, to show that
// the written form is stable. Further tests cover enum names with error positions, writing into a
// larger document, and a record held as an optional member.
std::string message_of(const qv::json::Error& e) { return std::string(e.message()); }

// "<ok>" matches none of the expected messages, so an unexpected success shows up as a plain
// mismatch.
template <class R>
std::string fails(const R& r) {
  return r.has_value() ? std::string("<ok>") : message_of(r.error());
}

TEST(Jwk, ReadsObjectAndArrayForms) {
  struct Case {
    const char* json;
    const char* result;  // the written form, or the error message
  };
  // Only kid is required, and names are case-sensitive. k and ext are written as null when absent,
  // while kty, alg and key_ops are left out. Padding is accepted and dropped ("AQI=" becomes
  // "AQI"), but "+" is outside the base64url alphabet. In array form the length in the error is
  // the first position, from zero, that may not be missing: [] fails at 1, the kid, and [null,"a"]
  // at 3, so four elements are enough.
  constexpr Case cases[] = {
      {R"({"kid":"mp"})", R"({"kid":"mp","k":null,"ext":null})"},
      {R"({"use":"enc","kid":"a","x":[{"y":[1,{}]}],"kty":{"oct":null}})",
       R"({"kty":"oct","kid":"a","k":null,"ext":null})"},
      {R"({"KID":"a"})", "missing field `kid`"},
      {R"({"kid":"a","k":null,"k":"AQI"})", "duplicate field `k`"},
      {R"({"kid":"a","kty":"Oct"})",
       "unknown variant `Oct`, expected one of `RSA`, `oct`, `EC`, `OKP`"},
      {R"({"kid":"a","kty":5})", "expected value"},
      {R"({"kid":"a","alg":"x"})",
       "unknown variant `x`, expected one of `RSA-OAEP`, `RSA-OAEP-256`, `A256GCM`, `ECDH-ES`, "
       "`ES256`"},
      {R"({"kid":"a","k":"AQI="})", R"({"kid":"a","k":"AQI","ext":null})"},
      {R"({"kid":"a","k":"A+I"})", "JwkBadEncoding"},
      {R"({"kid":"a","k":5})", "data did not match any variant of untagged enum MaybeOwnedStr"},
      {R"({"kid":"a","k":""})", R"({"kid":"a","k":"","ext":null})"},
      {R"({"kid":"a","ext":"yes"})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"kid":"a","ext":null})", R"({"kid":"a","k":null,"ext":null})"},
      {R"({"kid":"a","key_ops":[]})", R"({"kid":"a","k":null,"ext":null,"key_ops":[]})"},
      {R"({"kid":"a","key_ops":["sign","sign"]})",
       R"({"kid":"a","k":null,"ext":null,"key_ops":["sign","sign"]})"},
      {R"({"kid":"a","key_ops":"sign"})", "invalid type: string \"sign\", expected a sequence"},
      {R"({"kid":"a","key_ops":[null]})", "expected value"},
      {R"({"kid":""})", R"({"kid":"","k":null,"ext":null})"},
      {R"({"kid":null})", "invalid type: null, expected a string"},
      {"null", "invalid type: null, expected struct Jwk"},
      {"[]", "invalid length 1, expected struct Jwk with 6 elements"},
      {R"(["RSA"])", "invalid length 1, expected struct Jwk with 6 elements"},
      {R"([null,"a"])", "invalid length 3, expected struct Jwk with 6 elements"},
      {R"([null,"a",null,null])", R"({"kid":"a","k":null,"ext":null})"},
      {R"([null,"a",null,null,null,null,null])", "trailing characters"},
      {"{\"kid\":\"a\"} \n\r\t", R"({"kid":"a","k":null,"ext":null})"},
      {R"({"kid":"a"} x)", "trailing characters"},
      {"", "EOF while parsing a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto jwk = read_jwk(c.json);
    // Success and failure share one string, so a row passes only if it ends the way the table
    // says, with the exact text.
    const std::string got = jwk ? std::string(write_jwk(*jwk).view()) : message_of(jwk.error());
    EXPECT_EQ(got, c.result);
    if (jwk) {
      // Written and read again, the record is the same.
      auto again = read_jwk(write_jwk(*jwk).view());
      ASSERT_TRUE(again.has_value());
      // Compares written texts: the input may differ from got, but got must reproduce itself.
      EXPECT_EQ(std::string(write_jwk(*again).view()), got);
    }
  }
  const Jwk mp = read_jwk(R"({"kid":"mp","kty":"RSA"})").value();
  // The text "mp" read from JSON must equal the built-in kid, not merely print like it.
  EXPECT_EQ(mp.kid, Kid::mp());
  EXPECT_EQ(mp.kty, JwkKeyType::kRsa);
}

TEST(Jwk, CurveAndAlgorithmNamesFromText) {
  struct Case {
    const char* json;
    const char* result;  // the name read, or the error with its place
  };
  auto curve = [](const char* text) {
    // to_string adds the line and column to the message, which the record tests leave out by using
    // message().
    auto c = qv::json::from_json<JwkCurve>(text);
    return c ? std::string(json_name(*c)) : c.error().to_string();
  };
  // A name may be a string or the only key of an object whose value is null. For an unknown name
  // the column is that of the closing quote: "x25519" with its quotes is 8 characters, so column
  // 8. A second member is reported at column 13, the last character of the null before the comma.
  constexpr Case kCurves[] = {
      {R"("X25519")", "X25519"},
      {R"( {"P-256" : null} )", "P-256"},
      {R"("x25519")", "unknown variant `x25519`, expected `P-256` or `X25519` at line 1 column 8"},
      {R"({"P-256":null,"X25519":null})", "expected value at line 1 column 13"},
      {R"({"P-256":1})", "invalid type: integer `1`, expected unit at line 1 column 10"},
      {R"({"P-256":nul})", "expected ident at line 1 column 13"},
      {R"({"P-256":null)", "EOF while parsing an object at line 1 column 13"},
      {R"({5:null})", "invalid type: integer `5`, expected variant identifier at line 1 column 2"},
      {"5", "expected value at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const Case& c : kCurves) EXPECT_EQ(curve(c.json), c.result) << c.json;

  auto alg = [](const char* text) {
    auto a = qv::json::from_json<JwkAlg>(text);
    return a ? std::string(json_name(*a)) : a.error().to_string();
  };
  // Matching is exact, so the lower-case spelling is refused although it differs in case alone.
  constexpr Case kAlgs[] = {
      {R"("RSA-OAEP-256")", "RSA-OAEP-256"},
      {R"("RSA-OAEP")", "RSA-OAEP"},
      {R"("ES256")", "ES256"},
      {R"("rsa-oaep")",
       "unknown variant `rsa-oaep`, expected one of `RSA-OAEP`, `RSA-OAEP-256`, `A256GCM`, "
       "`ECDH-ES`, `ES256` at line 1 column 10"},
  };
  for (const Case& c : kAlgs) EXPECT_EQ(alg(c.json), c.result) << c.json;
}

TEST(JweB, ReadsWritesAndNormalises) {
  struct Case {
    const char* json;
    const char* result;
  };
  // cty, kid and enc are required and looked for in that order, so {} names cty. An iv that does
  // not decode is dropped without an error, unlike k in a Jwk, but an iv of another type is
  // refused. p2c stops at 4294967295, the largest u32, and 1.0 is not taken as an integer. Members
  // are written in a fixed order whatever the input order, and absent ones are left out rather
  // than written as null.
  constexpr Case cases[] = {
      {R"({"kid":"k","enc":"A256GCM"})", "missing field `cty`"},
      {"{}", "missing field `cty`"},
      {R"({"cty":"c","enc":"A256GCM"})", "missing field `kid`"},
      {R"({"cty":"c","kid":"k"})", "missing field `enc`"},
      {R"(["c","k","A256GCM"])", R"({"cty":"c","kid":"k","enc":"A256GCM"})"},
      {R"(["c","k"])", "invalid length 2, expected struct JweB with 8 elements"},
      {R"(["c","k","A256GCM",null,null,null,null,null,null])", "trailing characters"},
      {R"(["c","k","A256GCM",])", "trailing comma"},
      {R"({"cty":"","kid":"","enc":"A256GCM"})", R"({"cty":"","kid":"","enc":"A256GCM"})"},
      {R"({"cty":"c","kid":"k","enc":"A256GCM","iv":"*!"})",
       R"({"cty":"c","kid":"k","enc":"A256GCM"})"},
      {R"({"cty":"c","kid":"k","enc":"A256GCM","iv":5})",
       "invalid type: integer `5`, expected a string"},
      {R"({"cty":"c","kid":"k","enc":"A256GCM","iv":null,"iv":"AA"})", "duplicate field `iv`"},
      {R"({"cty":"c","kid":"k","enc":{"A256GCM":null},"x":{"y":[[]]}})",
       R"({"cty":"c","kid":"k","enc":"A256GCM"})"},
      {R"({"cty":"c","kid":"k","enc":"a256gcm"})",
       "unknown variant `a256gcm`, expected one of `RSA-OAEP`, `RSA-OAEP-256`, `A256GCM`, "
       "`ECDH-ES`, `ES256`"},
      {R"({"cty":"c","kid":"k","enc":null})", "expected value"},
      {R"({"cty":"c","kid":"k","enc":"A256GCM","p2c":4294967295})",
       R"({"cty":"c","kid":"k","enc":"A256GCM","p2c":4294967295})"},
      {R"({"cty":"c","kid":"k","enc":"A256GCM","p2c":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"cty":"c","kid":"k","enc":"A256GCM","p2c":-1})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"cty":"c","kid":"k","enc":"A256GCM","p2c":1.0})",
       "invalid type: floating point `1.0`, expected u32"},
      {R"({"p2s":"AQ==","p2c":7,"alg":"any text","data":"AQI","iv":"AA","enc":"RSA-OAEP","kid":"mp","cty":"c"})",
       R"({"cty":"c","kid":"mp","enc":"RSA-OAEP","iv":"AA","data":"AQI","alg":"any text","p2c":7,"p2s":"AQ"})"},
      {"  {\"cty\":\"c\",\"kid\":\"k\",\"enc\":\"A256GCM\"}\n ",
       R"({"cty":"c","kid":"k","enc":"A256GCM"})"},
      {R"({"cty":"c","kid":"k","enc":"A256GCM"}x)", "trailing characters"},
      {"null", "invalid type: null, expected struct JweB"},
      {" ", "EOF while parsing a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto rec = JweB::from_json_bytes(c.json);
    EXPECT_EQ(rec ? rec->to_json() : message_of(rec.error()), c.result);
    if (rec) {
      // Compares the records themselves, so a member lost in writing would show here even if the
      // text looked right.
      EXPECT_EQ(JweB::from_json_bytes(rec->to_json()).value(), *rec);
    }
  }
}

TEST(JweB, WritesPresentMembersOnlyAndRefusesACekKid) {
  JweB rec;
  // A quote, a backslash and a control character: each needs its own escape in the output. enc is
  // not set at all, so the A256GCM expected below is its default.
  rec.cty = "a\"b\\c\x1f";
  rec.kid = Kid::from_str("k");
  rec.data = std::vector<std::uint8_t>{1, 2};
  // The writer appends to what the string already holds, so the record can be placed as a member
  // value; the closing brace is added by hand afterwards.
  std::string out = "{\"encVaultKey\":";
  qv::json::Writer w(out);
  rec.write_json(w);
  out += "}";
  EXPECT_FALSE(w.failed());
  EXPECT_EQ(out,
            R"({"encVaultKey":{"cty":"a\"b\\c\u001f","kid":"k","enc":"A256GCM","data":"AQI"}})");

  // Nothing but the kid changes, so the failure is due to it. A second writer and string keep the
  // first result apart.
  rec.kid = Kid::cek();
  std::string cek;
  qv::json::Writer cek_writer(cek);
  rec.write_json(cek_writer);
  EXPECT_TRUE(cek_writer.failed());
}

TEST(JweB, OptionalMemberOfAnotherRecord) {
  // from_json finds the members through the static json() function. The description is built on
  // the first call and then shared, as a function-local static.
  struct Holder {
    std::optional<JweB> enc;
    static const qv::json::Record<Holder>& json() {
      static const auto r = qv::json::Record<Holder>("Holder").field("enc", &Holder::enc);
      return r;
    }
  };
  // null gives an empty optional instead of the "expected struct JweB" error that the record alone
  // would report.
  EXPECT_FALSE(qv::json::from_json<Holder>(R"({"enc":null})").value().enc.has_value());
  // The leading n commits the reader to null, so a broken literal is an error and is not passed on
  // to the JweB reader.
  EXPECT_EQ(fails(qv::json::from_json<Holder>(R"({"enc":nul})")), "expected ident");
  EXPECT_TRUE(
      qv::json::from_json<Holder>(R"({"enc":["c","k","A256GCM"]})").value().enc.has_value());
}

}  // namespace
