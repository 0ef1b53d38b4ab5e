/*
 * Serialises an Envelope to bytes and back, and carries it in JSON as unpadded base64url text. The
 * layout is a leading byte of 1, the kid and the purpose each behind a 16-bit length, a 16-bit
 * purpose version, then the content up to the end. Writing reports an error for an over-long kid
 * or purpose, while reading answers malformed input with nothing. The JSON adapter turns these
 * outcomes into a JSON error or a failed writer.
 */
#include "qv/crypto/envelope.h"

#include "qv/encoding/encoding.h"
#include "qv/text.h"

namespace qv::crypto {

// Wipes the whole capacity, not just the current length, so bytes left from a longer earlier value
// go too.
Envelope::~Envelope() { secure_wipe(kid.data(), kid.capacity()); }

std::string_view to_text(EnvelopeWriteError e) {
  switch (e) {
    case EnvelopeWriteError::kKidTooLong:
      return "KidTooLong";
    case EnvelopeWriteError::kPurposeTooLong:
      return "PurposeTooLong";
  }
  return {};
}

namespace {

// Low byte first: 0x1234 is written as 34 12. Bits above the sixteenth are dropped, which is why
// envelope_write checks the lengths beforehand.
void put_u16(std::vector<std::uint8_t>& out, std::size_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xff));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
}

}  // namespace

Result<std::vector<std::uint8_t>, EnvelopeWriteError> envelope_write(const Envelope& e) {
  if (e.kid.size() > 0xffff) return Err(EnvelopeWriteError::kKidTooLong);
  if (e.purpose.size() > 0xffff) return Err(EnvelopeWriteError::kPurposeTooLong);
  std::vector<std::uint8_t> out;
  // 7 is the leading byte plus three 16-bit numbers; a 2-byte kid, a 1-byte purpose and 4 bytes of
  // content give 14.
  out.reserve(7 + e.kid.size() + e.purpose.size() + e.content.size());
  out.push_back(1);
  put_u16(out, e.kid.size());
  out.insert(out.end(), e.kid.begin(), e.kid.end());
  put_u16(out, e.purpose.size());
  out.insert(out.end(), e.purpose.begin(), e.purpose.end());
  put_u16(out, e.purpose_version);
  out.insert(out.end(), e.content.begin(), e.content.end());
  return out;
}

std::optional<Envelope> envelope_read(std::span<const std::uint8_t> b) {
  std::size_t i = 0;
  auto u16 = [&](std::uint16_t& v) {
    // i never passes b.size(), so the subtraction cannot wrap, and comparing what remains avoids
    // an overflowing i + 2.
    if (b.size() - i < 2) return false;
    v = static_cast<std::uint16_t>(b[i] | (b[i + 1] << 8));
    i += 2;
    return true;
  };
  auto text = [&](std::string& out) {
    std::uint16_t n = 0;
    if (!u16(n) || b.size() - i < n) return false;
    out.assign(reinterpret_cast<const char*>(b.data() + i), n);
    i += n;
    return true;
  };
  if (b.empty() || b[0] != 1) return std::nullopt;
  i = 1;
  Envelope e;
  if (!text(e.kid) || !text(e.purpose) || !u16(e.purpose_version)) return std::nullopt;
  // The lengths count raw bytes, so the text has to be checked for UTF-8 separately.
  if (!is_valid_utf8(e.kid) || !is_valid_utf8(e.purpose)) return std::nullopt;
  // The content has no length of its own: it is whatever remains, possibly nothing.
  e.content.assign(b.begin() + static_cast<std::ptrdiff_t>(i), b.end());
  return e;
}

Result<std::string, EnvelopeWriteError> envelope_to_base64url(const Envelope& e) {
  QV_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes, envelope_write(e));
  return encoding::base64url_encode_nopad(bytes);
}

std::optional<Envelope> envelope_from_base64url(std::string_view text) {
  auto bytes = encoding::base64url_decode(text);
  if (!bytes) return std::nullopt;
  return envelope_read(*bytes);
}

json::Error envelope_decode_error() {
  return json::Error::data("failed to decode envelope from string");
}
json::Error envelope_encode_error() {
  return json::Error::data("failed to encode envelope as string");
}

namespace {

struct EnvelopeText {
  static json::Status decode(std::string_view text, Envelope& out) {
    auto e = envelope_from_base64url(text);
    if (!e) return Err(envelope_decode_error());
    out = std::move(*e);
    return {};
  }
  static json::Status read(json::Value& v, json::Mode, Envelope& out) {
    if (!v.is_string()) return Err(json::invalid_type(json::describe(v), "a string"));
    return decode(v.as_string(), out);
  }
  static json::Status read(json::Reader& r, Envelope& out) {
    QV_ASSIGN_OR_RETURN(std::string_view text, r.read_string());
    auto s = decode(text, out);
    // The Reader path adds the position in the input; the Value overload returns the error without
    // one.
    if (!s) return Err(r.with_position(std::move(s).error()));
    return {};
  }
  static void write(json::Writer& w, const Envelope& e) {
    // An envelope that cannot be written fails the writer rather than
    // standing in as null.
    auto text = envelope_to_base64url(e);
    if (text) {
      w.string(*text);
      return;
    }
    w.fail();
    w.null();
  }
};

}  // namespace

const json::Record<Accessor>& Accessor::json() {
  static const auto r = json::Record<Accessor>("Accessor")
                            .field<EnvelopeText>("enc_client_key", &Accessor::enc_client_key);
  return r;
}

json::Result<std::vector<Accessor>> read_client_key_accessor(json::Reader& r) {
  std::vector<Accessor> out;
  QV_TRY(json::Codec<std::vector<Accessor>>::read(r, out));
  return out;
}

bool constant_time_eq(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept {
  return constant_time_equal(a, b);
}

}  // namespace qv::crypto
