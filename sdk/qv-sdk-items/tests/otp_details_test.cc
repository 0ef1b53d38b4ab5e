/*
 * Checks that an otpauth setup text and a time in seconds give either a code or an error message.
 * The fixed times have known codes, so a change in period, digits or counter shows up.
 */
#include "qv/item_conversion/otp_details.h"

#include <gtest/gtest.h>

namespace qv::item_conversion {
namespace {

// RFC 6238's SHA-1 secret "12345678901234567890" in base 32.
constexpr const char* kSetup = "otpauth://totp/x?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&digits=8";

TEST(OtpFieldDetails, CodeOfThePeriodOrTheReason) {
  // With 30-second periods, 59 is the last second of the second period, counter 1.
  auto at59 = otp_field_details(kSetup, 59);
  ASSERT_TRUE(at59.code);
  EXPECT_EQ(at59.code->view(), "94287082");
  EXPECT_FALSE(at59.error_message);
  auto later = otp_field_details(kSetup, 1111111109);
  ASSERT_TRUE(later.code);
  EXPECT_EQ(later.code->view(), "07081804");
  // Time 0 is the first period.
  EXPECT_EQ(otp_field_details(kSetup, 0).code->view(), otp_field_details(kSetup, 29).code->view());

  // %3D decodes to "=", which puts padding in the middle of the secret and makes it invalid base
  // 32.
  auto bad = otp_field_details("otpauth://totp/x?secret=MF%3DRGG", 59);
  EXPECT_FALSE(bad.code);
  EXPECT_EQ(bad.error_message, "unable to generate one-time password: SecretNotBase32");
  EXPECT_EQ(otp_field_details("", 59).error_message,
            "unable to generate one-time password: SecretTooShort");

  // The code depends on the clock, so only its presence can be checked.
  auto now = otp_field_details_now(kSetup);
  EXPECT_TRUE(now.code);
}

}  // namespace
}  // namespace qv::item_conversion
