// File: qv/item_conversion/otp_details.h
//
// The details shown with a one-time-password field: its current code, or why
// none could be computed. A bad setup never fails the item's conversion.
//
//   auto d = qv::item_conversion::otp_field_details(setup, qv::timer::unix_time_now_secs());
//   // d.code: "123456", or d.error_message:
//   // "unable to generate one-time password: SecretNotBase32"
#pragma once

#include "qv/sdk/records.h"

#include <cstdint>
#include <string_view>

namespace qv::item_conversion {

sdk::OtpFieldDetails otp_field_details(std::string_view setup_text, std::uint64_t unix_seconds);

// The same at the wall clock's current second (0 before 1970).
sdk::OtpFieldDetails otp_field_details_now(std::string_view setup_text);

}  // namespace qv::item_conversion
