// File: qv/crypto/envelope.h
//
// The binary envelope of the session transport layer and of the credential
// broker's messages: format byte 1, kid and purpose (each a 2-byte
// little-endian length and UTF-8 text), the purpose version (2 bytes LE),
// then the content (the rest of the input, no length).
//
//   Envelope e{"kid", "QV_CREDENTIAL_BROKER_MESSAGE", 1, body};
//   QV_ASSIGN_OR_RETURN(std::string text, envelope_to_base64url(e));
//   auto back = envelope_from_base64url(text);  // std::nullopt on any failure
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qv/json/json.h"
#include "qv/result.h"
#include "qv/secret.h"

namespace qv::crypto {

struct Envelope {
  std::string kid;
  std::string purpose;
  std::uint16_t purpose_version = 0;
  std::vector<std::uint8_t> content;
  ~Envelope();  // the kid may be a session id: it is wiped
  Envelope() = default;
  Envelope(std::string k, std::string p, std::uint16_t v, std::vector<std::uint8_t> c)
      : kid(std::move(k)), purpose(std::move(p)), purpose_version(v), content(std::move(c)) {}
  Envelope(Envelope&&) noexcept = default;
  Envelope& operator=(Envelope&&) noexcept = default;
  Envelope(const Envelope&) = default;
  Envelope& operator=(const Envelope&) = default;
};

enum class EnvelopeWriteError { kKidTooLong, kPurposeTooLong };
// "KidTooLong", "PurposeTooLong".
std::string_view to_text(EnvelopeWriteError e);

// Exactly 7 bytes plus the three variable fields; a kid (then a purpose)
// longer than 65535 bytes is refused, nothing truncated.
Result<std::vector<std::uint8_t>, EnvelopeWriteError> envelope_write(const Envelope& e);
// A truncated input, a first byte other than 1, or a kid or purpose that is
// not UTF-8 gives nothing; trailing bytes are content.
std::optional<Envelope> envelope_read(std::span<const std::uint8_t> bytes);
Result<std::string, EnvelopeWriteError> envelope_to_base64url(const Envelope& e);
// base64url with or without padding, then envelope_read.
std::optional<Envelope> envelope_from_base64url(std::string_view text);

// The JSON errors of an envelope member: its text did not decode, or the
// envelope could not be written (a kid or purpose too long).
json::Error envelope_decode_error();
json::Error envelope_encode_error();

// One client-key accessor of the credential broker's answer: the member
// enc_client_key, a base64url envelope ("failed to decode envelope from
// string" when it is not one). Object form or an array of one element.
struct Accessor {
  Envelope enc_client_key;
  static const json::Record<Accessor>& json();
};
// The client_keys array.
json::Result<std::vector<Accessor>> read_client_key_accessor(json::Reader& r);

// Whether a and b are equal, in time that depends only on their lengths.
bool constant_time_eq(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept;

}  // namespace qv::crypto
