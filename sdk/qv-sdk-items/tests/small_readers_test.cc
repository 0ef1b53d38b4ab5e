// The small value readers the route records use, with the edge cases the
// account server's records depend on.
#include <gtest/gtest.h>

#include "qv/crypto/jweb.h"
#include "qv/crypto/jwk.h"
#include "qv/k7_routes/broker.h"
#include "qv/sdk/server_values.h"
#include "read_helpers.h"

namespace qv::k7_routes {
namespace {

using testing::read_message;
using testing::read_ok;

TEST(SmallReaders, Integers) {
  // Both ends of the range must be read exactly; the first case below is one above the maximum.
  EXPECT_EQ(read_ok<int64_t>("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(read_ok<int64_t>("9223372036854775807"), INT64_MAX);
  struct Case {
    const char* text;
    const char* message;
  };
  // A number with a point or an exponent counts as floating point even when its value is whole, so
  // 1e3 is refused and shown as 1000.0. Quoted digits are a string and aren't converted.
  const Case kI64[] = {
      {"9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
      {"1.0", "invalid type: floating point `1.0`, expected i64"},
      {"1e3", "invalid type: floating point `1000.0`, expected i64"},
      {R"("5")", "invalid type: string \"5\", expected i64"},
  };
  for (const Case& c : kI64) EXPECT_EQ(read_message<int64_t>(c.text), c.message) << c.text;
  EXPECT_EQ(read_ok<uint8_t>("255"), 255);
  EXPECT_EQ(read_message<uint8_t>("256"), "invalid value: integer `256`, expected u8");
  EXPECT_EQ(read_message<uint8_t>("-1"), "invalid value: integer `-1`, expected u8");
}

TEST(SmallReaders, CodesAndOptionalAlgorithms) {
  using sdk::VaultTypeCode;
  struct Case {
    const char* text;
    VaultTypeCode code;
  };
  // A code has to match whole and in the same case. Anything else, such as p or PP, reads as
  // kOther without an error.
  const Case kVaultTypes[] = {
      {R"("P")", VaultTypeCode::kP},     {R"("D")", VaultTypeCode::kD},
      {R"("p")", VaultTypeCode::kOther}, {R"("PP")", VaultTypeCode::kOther},
      {R"("X")", VaultTypeCode::kOther}, {R"("")", VaultTypeCode::kOther},
  };
  for (const Case& c : kVaultTypes) {
    SCOPED_TRACE(c.text);
    json::Reader r(c.text);
    VaultTypeCode out{};
    ASSERT_TRUE(sdk::VaultTypeCodeCodec::read(r, out));
    EXPECT_EQ(out, c.code);
  }
  // Key types are stricter than vault codes: an unknown spelling is an error that lists the
  // accepted names.
  EXPECT_EQ(read_ok<crypto::JwkKeyType>(R"("oct")"), crypto::JwkKeyType::kOct);
  EXPECT_EQ(read_message<crypto::JwkKeyType>(R"("OCT")"),
            "unknown variant `OCT`, expected one of `RSA`, `oct`, `EC`, `OKP`");
  EXPECT_FALSE(read_ok<std::optional<crypto::JwkAlg>>("null"));
  // Text that stops inside null is an early end of input, whereas a wrong letter is a bad
  // identifier.
  EXPECT_EQ(read_message<std::optional<crypto::JwkAlg>>("nul"), "EOF while parsing a value");
  EXPECT_EQ(read_message<std::optional<crypto::JwkAlg>>("nil"), "expected ident");
  EXPECT_FALSE(read_ok<std::optional<crypto::JweB>>(" null"));
}

}  // namespace
}  // namespace qv::k7_routes
