/*
 * Checks one-time codes at three depths: raw secret bytes and a counter go straight to the
 * generator, a link or bare secret is parsed into parameters, and the same text is turned into a
 * code for a given second. Expected codes are published RFC values, so a change in hashing,
 * truncation or byte order shows up here. Times are passed in as arguments, which keeps each
 * result repeatable. The tests share no state and can run in any order.
 */
#include "qv/totp/totp.h"

#include "qv/encoding/encoding.h"

#include <gtest/gtest.h>

namespace {

using qv::totp::TotpAlgorithm;
using qv::totp::TotpError;

// Unpadded base32 uses only A-Z and 2-7, so the result can be joined into a link's query without
// escaping.
std::string base32(std::string_view ascii) {
  return qv::encoding::base32_encode_nopad(qv::encoding::bytes_of(ascii));
}

// RFC 4226 appendix D: the 6-digit HOTP values for counters 0 to 9.
TEST(Totp, HotpValuesOfRfc4226) {
  constexpr const char* kCodes[] = {"755224", "287082", "359152", "969429", "338314",
                                    "254676", "287922", "162583", "399871", "520489"};
  qv::totp::TotpParams params;
  // The generator takes the raw key bytes; only the text entry points expect base32.
  params.secret = qv::SecretBuffer(std::string_view("12345678901234567890"));
  params.period = 1;  // the counter is then the time itself
  for (std::uint64_t counter = 0; counter < 10; ++counter) {
    SCOPED_TRACE(counter);
    EXPECT_EQ(qv::totp::totp_generate(params, counter), kCodes[counter]);
  }
}

// RFC 6238 appendix B, for each hash with its own seed, as otpauth links.
TEST(Totp, TotpValuesOfRfc6238) {
  const std::string seed20 = "12345678901234567890";
  // The seeds are as long as each hash's output: 20 bytes for SHA-1, 32 for SHA-256 and 64 (three
  // times 20, plus 4) for SHA-512.
  const std::string seed32 = seed20 + "123456789012";
  const std::string seed64 = seed20 + seed20 + seed20 + "1234";
  struct Case {
    // 64 bits are needed: the last row, 20000000000, does not fit in 32.
    std::uint64_t time;
    const char* sha1;
    const char* sha256;
    const char* sha512;
  };
  constexpr Case kCases[] = {
      {59, "94287082", "46119246", "90693936"},
      {1111111109, "07081804", "68084774", "25091201"},
      {1111111111, "14050471", "67062674", "99943326"},
      {1234567890, "89005924", "91819424", "93441116"},
      {2000000000, "69279037", "90698825", "38618901"},
      {20000000000, "65353130", "77737706", "47863826"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.time);
    auto at = [&](const std::string& seed, const char* algorithm) {
      auto code = qv::totp::totp_code_at(
          "otpauth://totp/ACME:me?secret=" + base32(seed) + "&digits=8&algorithm=" + algorithm,
          c.time);
      // A failure comes back as its error name, so a mismatch prints the cause instead of reading
      // an absent code.
      return code ? code->code : std::string(qv::totp::to_text(code.error()));
    };
    EXPECT_EQ(at(seed20, "SHA1"), c.sha1);
    // Lower case here, upper case in the other two: algorithm names match in either.
    EXPECT_EQ(at(seed32, "sha256"), c.sha256);
    EXPECT_EQ(at(seed64, "SHA512"), c.sha512);
    // A bare secret takes the defaults: the last six digits of the SHA-1 code.
    auto bare = qv::totp::totp_code_at(base32(seed20), c.time);
    ASSERT_TRUE(bare.has_value());
    // Both lengths are remainders of one truncated number, so 94287082 at time 59 shortens to
    // 287082, the RFC 4226 value for counter 1 (59 / 30).
    EXPECT_EQ(bare->code, std::string(c.sha1).substr(2));
  }
}

TEST(Totp, ParametersAndTheirDefaults) {
  const std::string secret = base32("12345678901234567890");
  struct Case {
    std::string query;
    std::uint16_t digits;
    std::uint16_t period;
    TotpAlgorithm algorithm;
  };
  // Unusable digits or period values fall back to 6 and 30 without an error: 601 gives 30, while
  // 600 is still accepted. "%2B8" decodes to "+8" and reads as 8. Of a repeated key the first
  // counts.
  const Case kCases[] = {
      {"", 6, 30, TotpAlgorithm::Sha1},
      {"&digits=9", 6, 30, TotpAlgorithm::Sha1},
      {"&digits=0", 6, 30, TotpAlgorithm::Sha1},
      {"&digits=abc", 6, 30, TotpAlgorithm::Sha1},
      {"&digits=%2B8", 8, 30, TotpAlgorithm::Sha1},
      {"&digits=+8", 6, 30, TotpAlgorithm::Sha1},  // "+" reads as a space
      {"&period=601", 6, 30, TotpAlgorithm::Sha1},
      {"&period=600", 6, 600, TotpAlgorithm::Sha1},
      {"&algorithm=sha384&digits=7&digits=8", 7, 30, TotpAlgorithm::Sha384},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.query);
    auto params = qv::totp::parse_totp_params("otpauth://TOTP/x?secret=" + secret + c.query);
    ASSERT_TRUE(params.has_value());
    EXPECT_EQ(params->digits, c.digits);
    EXPECT_EQ(params->period, c.period);
    EXPECT_EQ(params->algorithm, c.algorithm);
  }
  // The first of two secrets counts.
  auto twice = qv::totp::parse_totp_params("otpauth://totp/x?secret=MFRGG&secret=AAAAAAAA");
  ASSERT_TRUE(twice.has_value());
  // Five symbols carry 25 bits: three bytes, with one bit left over.
  EXPECT_EQ(twice->secret.view(), "abc");
}

TEST(Totp, ErrorsInCheckOrder) {
  struct Case {
    const char* text;
    TotpError error;
  };
  // The first row has a bad scheme and a bad secret, and the scheme is what gets reported. An
  // unknown algorithm is an error, unlike unusable digits. "M" holds 5 bits, less than one byte,
  // and "====" is nothing but padding. Padding between symbols is rejected, whether escaped in a
  // link or in a bare secret.
  constexpr Case kCases[] = {
      {"https://totp/x?secret=!!", TotpError::InvalidScheme},
      {"issuer:account", TotpError::InvalidScheme},  // a URL, not a bare secret
      {"otpauth://hotp/x?secret=MFRGG", TotpError::InvalidUriHost},
      {"otpauth:/x?secret=MFRGG", TotpError::InvalidUriHost},
      {"apple-otpauth://totp/x?issuer=me", TotpError::NoSecret},
      {"yjotp://totp/x?secret=MFRGG&algorithm=MD5", TotpError::InvalidAlgorithm},
      {"otpauth://totp/x?secret=M", TotpError::SecretTooShort},
      {"otpauth://totp/x?secret=MF%3DRGG", TotpError::SecretNotBase32},
      {"====", TotpError::SecretTooShort},
      {"MF=RGG", TotpError::SecretNotBase32},
      {"MFRGG\xC3\xA9", TotpError::SecretNotBase32},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    auto code = qv::totp::totp_code_at(c.text, 0);
    ASSERT_FALSE(code.has_value());
    EXPECT_EQ(code.error(), c.error);
  }
  EXPECT_EQ(qv::totp::to_text(TotpError::SecretNotBase32), "SecretNotBase32");
}

TEST(Totp, SecretCleanUpMatchesTheCanonicalForm) {
  // Mixes lower case, a hyphen, a tab, a newline, a UTF-8 no-break space and end padding, all of
  // which must vanish before decoding.
  auto loose = qv::totp::decode_totp_secret(" \xC2\xA0mfrg-gzdf mz\tt==\n");
  auto canonical = qv::totp::decode_totp_secret("MFRGGZDFMZT");
  ASSERT_TRUE(loose.has_value());
  ASSERT_TRUE(canonical.has_value());
  EXPECT_EQ(loose->view(), canonical->view());
  // The dropped bits are not zero here (0110011), so decoding must not insist that they are.
  EXPECT_EQ(loose->view(), "abcdef");  // 11 symbols give 6 bytes; 7 bits are dropped
}

TEST(Totp, StepBoundariesAndLeadingZeros) {
  auto at = [](std::uint64_t t) {
    return *qv::totp::totp_code_at("otpauth://totp/x?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ", t);
  };
  // On a boundary a full step remains, 30 - 60 % 30 = 30, so the count runs from 30 down to 1 and
  // does not show 0.
  EXPECT_EQ(at(60).seconds_remaining, 30u);
  EXPECT_FALSE(at(60).expiring);
  EXPECT_EQ(at(69).seconds_remaining, 21u);
  // 11 seconds are left at 79, the last second before the flag turns on.
  EXPECT_FALSE(at(79).expiring);
  EXPECT_TRUE(at(80).expiring);  // 10 left
  EXPECT_EQ(at(89).seconds_remaining, 1u);
  EXPECT_TRUE(at(89).expiring);
  // 1111111109 with SHA-1 gives the 8-digit 07081804: its 6-digit form keeps
  // the leading zero.
  EXPECT_EQ(at(1111111109).code, "081804");
}

}  // namespace
