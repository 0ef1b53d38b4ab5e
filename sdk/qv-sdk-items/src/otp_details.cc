/*
 * Computes a one-time password for a given or the current time and fills in either the code or an
 * error message, so a bad setup text shows up in the returned details rather than as a failed
 * call.
 */
#include "qv/item_conversion/otp_details.h"

#include "qv/timer/wall_clock.h"
#include "qv/totp/totp.h"

#include <string>

namespace qv::item_conversion {

sdk::OtpFieldDetails otp_field_details(std::string_view setup_text, std::uint64_t unix_seconds) {
  sdk::OtpFieldDetails out;
  auto code = totp::totp_code_at(setup_text, unix_seconds);
  if (code) {
    out.code = SecretString(code->code);
  } else {
    out.error_message =
        "unable to generate one-time password: " + std::string(totp::to_text(code.error()));
  }
  return out;
}

sdk::OtpFieldDetails otp_field_details_now(std::string_view setup_text) {
  return otp_field_details(setup_text, timer::unix_time_now_secs());
}

}  // namespace qv::item_conversion
