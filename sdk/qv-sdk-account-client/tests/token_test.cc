/*
 * Tests how a service account token is turned into credentials: prefix check, base64 decoding,
 * then a strict JSON read of eight members. The helpers build a good document, swap or drop one
 * member and wrap the text as a token, so each case differs from a valid token in one known place.
 * The outcome helper reduces a parse to "ok" or the reader's message, which the tables compare
 * exactly. The error kind tells failures before the JSON read from those inside it.
 */
#include "qv/service_account/token.h"

#include <gtest/gtest.h>

#include <map>

#include "qv/crypto/secret_key.h"
#include "qv/encoding/encoding.h"

namespace qv::service_account {
namespace {

// A 32-byte key in unpadded base64url, the form the muk cases expect for k.
const std::string kKeyB64 = encoding::base64url_encode_nopad(std::vector<uint8_t>(32, 7));
const std::string kSeed(64, 'a');

// The members of a good token, as JSON texts, in record order.
std::vector<std::pair<std::string, std::string>> good_members() {
  // The order matters, because the array form is read by position. Some values have outer blanks,
  // capitals or dashes on purpose, so that a good parse also shows the normalising.
  return {
      {"signInAddress", R"("  Example.Quorvane.TEST ")"},
      {"email", R"(" Robot@Example.com ")"},
      {"secretKey", R"("a3-abcdef-23456-789ab-cdefg-hjklm-npqrs-t")"},
      {"srpX", R"("abc123")"},
      {"muk", R"({"kty":"oct","kid":"mp","alg":"A256GCM","k":")" + kKeyB64 + R"("})"},
      {"userAuth",
       R"({"alg":"PBES2g-HS256","iterations":100000,"method":"SRPg-4096","salt":"AAAA"})"},
      {"deviceUuid", R"("devuuid1")"},
      {"throttleSecret", R"({"seed":")" + kSeed + R"(","uuid":"t1"})"},
  };
}

std::string object_of(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string out = "{";
  for (const auto& [k, v] : members) {
    // The text is longer than the opening brace only once a member is in, so the first one gets no
    // comma.
    if (out.size() > 1) out += ",";
    out += "\"" + k + "\":" + v;
  }
  return out + "}";
}

// The document with one member replaced (or removed when `value` is empty).
std::string with_member(const std::string& key, const std::string& value) {
  // A key that is not in the list leaves the document unchanged.
  auto members = good_members();
  for (auto it = members.begin(); it != members.end(); ++it) {
    if (it->first != key) continue;
    if (value.empty())
      members.erase(it);
    else
      it->second = value;
    // Erasing invalidates the iterator, so the loop must not go on to its increment.
    break;
  }
  return object_of(members);
}

std::string token_of(std::string_view json) {
  // The payload uses the standard base64 alphabet without padding, unlike the keys and salts
  // inside it, which use base64url.
  return std::string(kTokenPrefix) + encoding::base64_encode_nopad(encoding::bytes_of(json));
}

// "ok" or the JSON reader's message inside a Deserialization failure.
std::string outcome(const std::string& json) {
  auto r = parse_service_account_token(token_of(json));
  if (r) return "ok";
  // Only this kind is taken to carry a reader error, so the kind is checked before json is
  // dereferenced.
  if (r.error().kind != ServiceAccountTokenErrorKind::kDeserialization) return "not json";
  return std::string(r.error().json->message());
}

TEST(ServiceAccountToken, ReadsObjectAndArrayForms) {
  auto creds = parse_service_account_token(token_of(object_of(good_members())));
  ASSERT_TRUE(creds.has_value()) << creds.error().json->to_string();
  EXPECT_EQ(creds->sign_in_address, "https://example.quorvane.test/");
  EXPECT_EQ(creds->email, "robot@example.com");  // normalised
  EXPECT_EQ(creds->secret_key.version, "A3");
  EXPECT_EQ(creds->secret_key.id.view(), "ABCDEF");
  // The dashes are gone and the letters are capitals; after the 2-character version and the
  // 6-character id, 26 characters remain.
  EXPECT_EQ(creds->secret_key.secret.view(), "23456789ABCDEFGHJKLMNPQRST");
  EXPECT_EQ(creds->srp_x.size(), 512u);
  // The hex text abc123 is three bytes, placed at the end of the 512: index 509 holds 0xab, 510
  // holds 0xc1 and 511 holds 0x23.
  EXPECT_EQ(creds->srp_x[511], 0x23);
  ASSERT_TRUE(creds->muk.has_value());
  EXPECT_EQ(creds->muk->kid().as_str(), "mp");
  EXPECT_EQ(creds->user_auth.iterations, 100000u);
  EXPECT_EQ(creds->device_uuid.view(), "devuuid1");
  ASSERT_TRUE(creds->throttle_secret.has_value());
  EXPECT_EQ(creds->throttle_secret->uuid, "t1");

  std::string array = "[";
  for (const auto& [k, v] : good_members()) array += (array.size() > 1 ? "," : "") + v;
  // Blanks around the JSON text are allowed inside the payload, although a blank before the token
  // prefix is not.
  auto from_array = parse_service_account_token(token_of(" \n" + array + "] \t"));
  ASSERT_TRUE(from_array.has_value());
  EXPECT_EQ(from_array->secret_key.id.view(), "ABCDEF");
  EXPECT_EQ(from_array->srp_x, creds->srp_x);

  // Extra keys and keys in another letter case are skipped.
  auto extra = good_members();
  // Placed in front with a value that could not be an email, so reading it as email would fail the
  // parse.
  extra.insert(extra.begin(), {"Email", "[1,{\"a\":null}]"});
  EXPECT_EQ(outcome(object_of(extra)), "ok");
}

TEST(ServiceAccountToken, PrefixAndBase64) {
  using K = ServiceAccountTokenErrorKind;
  const std::string good = token_of(object_of(good_members()));
  const std::string payload = good.substr(4);
  struct Case {
    std::string token;
    K kind;
  };
  // A bare prefix decodes to an empty text, so it fails in the JSON read and not in base64. The
  // payload takes no padding, no line break and neither - nor _. Five characters leave a single
  // one over, which cannot form a byte. AB holds 12 bits, 8 for the byte and 4 left over as 0001,
  // and leftover bits must be zero.
  const Case cases[] = {
      {"qvs", K::kInvalidFormat},
      {"QVS_" + payload, K::kInvalidFormat},
      {" " + good, K::kInvalidFormat},
      {std::string(kTokenPrefix), K::kDeserialization},  // empty JSON text
      {good + "==", K::kBase64},
      {good.substr(0, 20) + "\n" + good.substr(20), K::kBase64},
      {good.substr(0, 20) + "-" + good.substr(21), K::kBase64},
      {good.substr(0, 20) + "_" + good.substr(21), K::kBase64},
      {std::string(kTokenPrefix) + "AAAAA", K::kBase64},  // 4k+1 characters
      {std::string(kTokenPrefix) + "AB", K::kBase64},     // leftover bits not zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    auto r = parse_service_account_token(c.token);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, c.kind);
  }
  auto r = parse_service_account_token("QVS_x");
  EXPECT_EQ(to_text(r.error()),
            "service account token had invalid format, please create another token: prefix 'qvs_' "
            "was expected but not found");
}

TEST(ServiceAccountToken, DocumentShapes) {
  std::string array = "[";
  for (const auto& [k, v] : good_members()) array += (array.size() > 1 ? "," : "") + v;
  // The throttle secret may be missing or null in an object, but the array still needs its place,
  // so seven elements are refused.
  std::string seven = "[";
  for (const auto& [k, v] : good_members())
    if (k != "throttleSecret") seven += (seven.size() > 1 ? "," : "") + v;
  struct Case {
    std::string json;
    std::string message;
  };
  // A repeated member is reported as soon as it is met, before missing ones are looked for: the
  // document with two emails lacks the other members as well. A ninth array element counts as
  // trailing characters, not as a wrong length.
  const Case cases[] = {
      {"", "EOF while parsing a value"},
      {"5", "invalid type: integer `5`, expected struct ServiceAccountCredentials"},
      {object_of(good_members()) + " x", "trailing characters"},
      {with_member("email", ""), "missing field `email`"},
      {with_member("deviceUuid", ""), "missing field `deviceUuid`"},
      {with_member("throttleSecret", ""), "ok"},
      {with_member("throttleSecret", "null"), "ok"},
      {with_member("throttleSecret", R"({"seed":"abc","uuid":"t"})"),
       "error decoding throttle secret seed"},
      {"{\"email\":\"a@b.co\",\"email\":\"a@b.co\"}", "duplicate field `email`"},
      {seven + "]", "invalid length 7, expected struct ServiceAccountCredentials with 8 elements"},
      {array + ",null]", "trailing characters"},
      {with_member("deviceUuid", R"("")"), "ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(outcome(c.json), c.message);
  }
}

TEST(ServiceAccountToken, MemberReaders) {
  // The device id reader gives this one text for a null, a number, an array or a string with an
  // escape. An absent member is reported as a missing field instead, and an empty string is
  // accepted.
  const std::string device = std::string(
      "service account token is invalid: service account token did not contain device uuid");
  struct Case {
    std::string key;
    std::string value;
    std::string message;
  };
  const std::string masked = crypto::mask_secret_key("A3ABCDEF23456789ABCDEFGHJKLMNPQRST");
  std::string masked_upper = masked;
  for (char& c : masked_upper)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  // The loop also turned the ending into oBFus, since b and f lie between a and f. The marker is
  // restored so that only the hex digits before it differ in case.
  masked_upper.replace(masked_upper.size() - 5, 5, "obfus");
  // A masked key is hex digits followed by obfus: nothing before the marker decodes to an empty
  // key, abc is an odd number of digits and abzz is not hex. An A2 key has 33 characters and an A3
  // key 34, so the same length passes for one and fails for the other. The iteration count must
  // only fit in 32 bits here, so 4294967295 is read and 4294967296 is not; the lower limit is
  // applied by validate_user_auth, not by this parse.
  const Case cases[] = {
      {"deviceUuid", "null", device},
      {"deviceUuid", "5", device},
      {"deviceUuid", "[]", device},
      {"deviceUuid", R"("a\u0062")", device},
      {"email", R"("a")", "The address was too short."},
      {"srpX", R"("0")", "SrpBadX"},
      {"srpX", R"("xyz")", "SrpBadDecoding"},
      {"srpX", R"("\u0031")", "invalid type: string \"1\", expected a borrowed string"},
      {"secretKey", "\"" + masked + "\"", "ok"},
      {"secretKey", "\"" + masked_upper + "\"", "ok"},
      {"secretKey", R"("A2ABCDEF23456789ABCDEFGHJKLMNPQRS")", "ok"},
      {"secretKey", R"("A3ABCDEF23456789ABCDEFGHJKLMNPQRS")", "secret key was the wrong length"},
      {"secretKey", R"("obfus")", "secret key was the wrong length"},
      {"secretKey", R"("abcobfus")", "secret key was not encoded correctly"},
      {"secretKey", R"("abzzobfus")", "secret key was not encoded correctly"},
      {"secretKey", "5", "invalid type: integer `5`, expected a string"},
      {"signInAddress", R"("")", "invalid sign-in address"},
      {"signInAddress", R"("   ")", "invalid sign-in address"},
      {"signInAddress", R"("https:\/\/example.com")",
       "invalid type: string \"https://example.com\", expected a borrowed string"},
      {"userAuth", R"({"alg":"a","iterations":4294967295,"method":"m","salt":"s","x":1})", "ok"},
      {"userAuth", R"({"alg":"a","iterations":4294967296,"method":"m","salt":"s"})",
       "invalid value: integer `4294967296`, expected u32"},
      {"userAuth", R"({"alg":"a","iterations":-1,"method":"m","salt":"s"})",
       "invalid value: integer `-1`, expected u32"},
      {"userAuth", R"({"alg":"a","iterations":1.5,"method":"m","salt":"s"})",
       "invalid type: floating point `1.5`, expected u32"},
      {"userAuth", R"({"alg":"a","iterations":"10000","method":"m","salt":"s"})",
       "invalid type: string \"10000\", expected u32"},
      {"userAuth", R"(["a",10000,"m","s"])", "ok"},
      {"userAuth", R"(["m","a",10000,"s"])", "invalid type: string \"a\", expected u32"},
      {"userAuth", R"({"iterations":1,"method":"m"})", "missing field `alg`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key + " " + c.value);
    EXPECT_EQ(outcome(with_member(c.key, c.value)), c.message);
  }
}

TEST(ServiceAccountToken, SignInAddresses) {
  const std::pair<std::string, std::string> cases[] = {
      {"example.quorvane.test", "https://example.quorvane.test/"},
      {"  HTTPS://Example.COM/Path?Q=1 ", "https://example.com/Path?Q=1"},
      {"example.com:8443", "https://example.com:8443/"},
      {"example.com:443", "https://example.com/"},
      {"http://example.com", "http://example.com/"},
      {"localhost:8080", "localhost:8080"},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(normalize_sign_in_address(in).value_or("<none>"), out);
  }
}

TEST(ServiceAccountToken, MasterUnlockKeyForms) {
  const std::string k = "\"" + kKeyB64 + "\"";
  // Reported when the value reads as neither of the two accepted shapes, a JWK or a k with a
  // derivation. The other messages come from a value that did match a shape and then failed to
  // become a key.
  const std::string no_match =
      "data did not match any variant of untagged enum SupportedMukSerializations";
  struct Case {
    std::string muk;
    std::string outcome;  // "ok:<kid>" or the message
  };
  // A kid makes the value a JWK, and any derivation beside it is ignored: with kid but no
  // top-level alg the key fails with SymmetricKeyBadFields. Without a kid the derivation supplies
  // alg and the kid becomes mp. A number can stand for a name by its position, so alg 2 works like
  // A256GCM and key_ops accepts 7 but not 8; inside a derivation a number is refused. The array
  // form is kty, kid, alg, k and up to two more places, so four elements pass and seven do not.
  const Case cases[] = {
      {R"({"kid":"mp","alg":"A256GCM","k":)" + k + "}", "ok:mp"},
      {R"({"kty":"RSA","key_ops":["sign"],"kid":"mp","alg":"A256GCM","k":)" + k + "}", "ok:mp"},
      {R"({"kid":"","alg":"A256GCM","k":)" + k + "}", "ok:"},
      {R"({"kid":"abc","alg":"A256GCM","k":")" + kKeyB64 + "=\"}", "ok:abc"},
      {R"({"kty":"Oct","kid":"mp","alg":"A256GCM","k":)" + k + "}", no_match},
      // Names by their position in the list, from the buffered value only.
      {R"({"kty":1,"kid":"mp","alg":2,"key_ops":[0,7],"k":)" + k + "}", "ok:mp"},
      {R"([3,"mp",2,)" + k + ",null,[3]]", "ok:mp"},
      {R"({"kid":"mp","alg":0,"k":)" + k + "}", "WrongKeyType(Oct)"},
      {R"({"kty":4,"kid":"mp","alg":2,"k":)" + k + "}", no_match},
      {R"({"kid":"mp","alg":5,"k":)" + k + "}", no_match},
      {R"({"kid":"mp","alg":2,"key_ops":[8],"k":)" + k + "}", no_match},
      {R"({"kid":"mp","alg":-1,"k":)" + k + "}", no_match},
      {R"({"k":)" + k + R"(,"derivation":{"alg":2}})", "failed to deserialize to JWK"},
      {R"({"k":)" + k + R"(,"derivation":{"alg":"A256GCM","iterations":5}})", "ok:mp"},
      {R"({"kid":"mp","k":)" + k + R"(,"derivation":{"alg":"A256GCM"}})",
       "SymmetricKeyBadFields(Mp)"},
      {R"({"k":)" + k + R"(,"derivation":null})", "no alg field was found in derivation"},
      {R"({"k":)" + k + R"(,"derivation":"x"})", "no alg field was found in derivation"},
      {R"({"k":)" + k + R"(,"derivation":[1]})", "no alg field was found in derivation"},
      {R"({"k":)" + k + R"(,"derivation":{"alg":null}})", "SymmetricKeyBadFields(Mp)"},
      {R"({"k":)" + k + R"(,"derivation":{"alg":"RSA-OAEP"}})", "WrongKeyType(Oct)"},
      {R"({"k":)" + k + R"(,"derivation":{"alg":5}})", "failed to deserialize to JWK"},
      {R"({"k":)" + k + R"(,"derivation":{"alg":"A128GCM"}})", "failed to deserialize to JWK"},
      {R"({"k":"+/+/","derivation":{"alg":"A256GCM"}})", "failed to deserialize to JWK"},
      {R"({"k":5,"derivation":{"alg":"A256GCM"}})", no_match},
      {R"({"k":)" + k + R"(,"derivation":{},"derivation":{}})", no_match},
      {R"({"kid":"mp","alg":"A256GCM","k":"AAAAAAAAAAAAAAAAAAAAAA"})",
       "SymmetricKeyConstructionParam"},
      {R"([null,"mp","A256GCM",)" + k + "]", "ok:mp"},
      {R"(["mp"])", no_match},
      {R"([null,"mp","A256GCM",)" + k + ",null,null,null]", no_match},
      {"[" + k + R"(,{"alg":"A256GCM"}])", no_match},
      {"null", no_match},
      {"{}", no_match},
      {"\"x\"", no_match},
      {"5", no_match},
      {R"({"kid":"mp","kid":"mp","alg":"A256GCM","k":)" + k + "}", no_match},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.muk);
    auto r = parse_service_account_token(token_of(with_member("muk", c.muk)));
    if (r) {
      // An unexpected success is compared too, so the failure shows the kid beside the message
      // that was due.
      EXPECT_EQ("ok:" + std::string(r->muk->kid().as_str()), c.outcome);
    } else {
      // Stops the test if the token failed before the JSON read, where the next line would have no
      // message to use.
      ASSERT_TRUE(r.error().json.has_value());
      EXPECT_EQ(r.error().json->message(), c.outcome);
    }
  }
}

}  // namespace
}  // namespace qv::service_account
