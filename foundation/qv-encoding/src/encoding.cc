/*
 * Converts bytes to and from base32, base64 and hex with one bit accumulator in each direction.
 * The public functions mostly just choose an alphabet or table, the bits per symbol, whether
 * trailing "=" is dropped, whether leftover bits must be zero, and the buffer type. Decoding
 * checks the length first, sizes the buffer from it, then fills it through decode_into, which
 * relies on that size. base64_decode_canonical makes its own symbol and padding checks before
 * decode_into, because it reports finer errors.
 */
#include "qv/encoding/encoding.h"

#include <array>
#include <optional>
#include <string>

namespace qv::encoding {
namespace {

// A symbol's value is its position in the string, so the order must not change, and each length
// must be two to the power of the bits per symbol.
constexpr std::string_view kBase32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr std::string_view kBase64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kBase64Url =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::string_view kHexLower = "0123456789abcdef";

using Table = std::array<std::int8_t, 256>;

// Inverts an alphabet. The 256 entries cover every unsigned byte, so lookups need no range check;
// -1 marks a byte outside the alphabet.
constexpr Table make_table(std::string_view alphabet) {
  Table t{};
  for (auto& v : t) v = -1;
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    t[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return t;
}

// Adds the upper-case digits to the lower-case table: 'B' gets 10 + 1 = 11, the same as 'b'.
constexpr Table make_hex_table() {
  Table t = make_table(kHexLower);
  for (int i = 0; i < 6; ++i) t['A' + i] = static_cast<std::int8_t>(10 + i);
  return t;
}

constexpr Table kBase32Table = make_table(kBase32);
constexpr Table kBase64Table = make_table(kBase64);
constexpr Table kBase64UrlTable = make_table(kBase64Url);
constexpr Table kHexTable = make_hex_table();

// `padded`: "=" up to a whole number of four-symbol groups (base64 only).
template <class Text = std::string>
Text encode(std::span<const std::uint8_t> bytes, std::string_view alphabet, int bits,
            bool padded = false) {
  Text out;
  // Rounds up: two bytes in base64 give (16 + 5) / 6 = 3 symbols, or 4 with padding.
  const std::size_t symbols = (bytes.size() * 8 + bits - 1) / bits;
  out.reserve(padded ? (symbols + 3) / 4 * 4 : symbols);
  const std::uint32_t mask = (1u << bits) - 1;
  std::uint32_t acc = 0;
  int held = 0;
  for (std::uint8_t b : bytes) {
    // Fewer than `bits` bits are held here, so at most 5 + 8 = 13 are in use and the accumulator
    // cannot overflow.
    acc = (acc << 8) | b;
    held += 8;
    while (held >= bits) {
      held -= bits;
      out.push_back(alphabet[(acc >> held) & mask]);
    }
    // Clears the bits already written. For the byte 0x66 in base64, 25 ("Z") is written and the
    // two bits with value 2 remain.
    acc &= (1u << held) - 1;
  }
  // The remaining bits go to the top of a last symbol filled up with zeros: 2 << 4 = 32, which is
  // "g", so 0x66 becomes "Zg".
  if (held > 0) out.push_back(alphabet[(acc << (bits - held)) & mask]);
  while (padded && out.size() % 4 != 0) out.push_back('=');
  return out;
}

// A length is valid when its extra bits fit in the last symbol.
std::optional<DecodeError> check_length(std::size_t symbols, int bits) {
  // Refuses a last symbol that adds no byte. Five base64 symbols hold 30 bits, which is 3 bytes
  // and 6 spare bits, a whole symbol too many; three symbols leave only 2.
  std::size_t whole = symbols * bits / 8;
  if (symbols * bits - whole * 8 >= static_cast<std::size_t>(bits))
    return DecodeError{DecodeErrorKind::kWrongLength, symbols};
  return std::nullopt;
}

std::size_t decoded_size(std::size_t symbols, int bits) { return symbols * bits / 8; }

// Decodes symbols of `bits` bits each into `out` (decoded_size bytes).
std::optional<DecodeError> decode_into(std::string_view text, const Table& table, int bits,
                                       bool check_trailing, std::uint8_t* out) {
  // The caller must have passed check_length and provided decoded_size bytes, as nothing here
  // checks `out`.
  std::uint32_t acc = 0;
  int held = 0;
  std::size_t o = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::int8_t v = table[static_cast<unsigned char>(text[i])];
    if (v < 0) return DecodeError{DecodeErrorKind::kInvalidCharacter, i};
    acc = (acc << bits) | static_cast<std::uint32_t>(v);
    held += bits;
    // A single test is enough, since a symbol adds at most six bits and so completes at most one
    // byte.
    if (held >= 8) {
      held -= 8;
      out[o++] = static_cast<std::uint8_t>(acc >> held);
    }
    acc &= (1u << held) - 1;
  }
  // acc now holds just the unused low bits. "Zg" leaves 0, while "Zh" gives the same byte but
  // leaves 1 and is refused. Empty text leaves 0, so size() - 1 is not computed for it.
  if (check_trailing && acc != 0)
    return DecodeError{DecodeErrorKind::kNonZeroTrailingBits, text.size() - 1};
  return std::nullopt;
}

template <class Buffer>
Result<Buffer, DecodeError> decode(std::string_view text, const Table& table, int bits,
                                   bool check_trailing) {
  // Length comes before content, so a text with both faults reports kWrongLength.
  if (auto e = check_length(text.size(), bits)) return Err(*e);
  Buffer out(decoded_size(text.size(), bits));
  if (auto e = decode_into(text, table, bits, check_trailing, out.data())) return Err(*e);
  return out;
}

// Drops any number of "=", so "Zg", "Zg==" and "Zg=====" are the same to the callers that do not
// count them.
std::string_view strip_trailing_padding(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  return text;
}

}  // namespace

std::string_view to_text(DecodeErrorKind kind) {
  switch (kind) {
    case DecodeErrorKind::kWrongLength:
      return "wrong length";
    case DecodeErrorKind::kInvalidCharacter:
      return "invalid character";
    case DecodeErrorKind::kNonZeroTrailingBits:
      return "non-zero trailing bits";
  }
  return "unknown decode error";
}

std::string base32_encode_nopad(std::span<const std::uint8_t> bytes) {
  return encode(bytes, kBase32, 5);
}
std::string base64_encode_nopad(std::span<const std::uint8_t> bytes) {
  return encode(bytes, kBase64, 6);
}
std::string base64url_encode_nopad(std::span<const std::uint8_t> bytes) {
  return encode(bytes, kBase64Url, 6);
}
SecretString base64_encode_padded_secret(std::span<const std::uint8_t> bytes) {
  return encode<SecretString>(bytes, kBase64, 6, true);
}
std::string hex_encode_lower(std::span<const std::uint8_t> bytes) {
  return encode(bytes, kHexLower, 4);
}

Result<Bytes, DecodeError> base32_decode_lenient(std::string_view text) {
  // One copy, filtered in place.
  std::string symbols(text);
  // kept never passes the reading position, so writing in place does not overwrite unread
  // characters. "mz xw-6===" shrinks to "MZXW6", the bytes of "foo".
  std::size_t kept = 0;
  for (char c : symbols) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (kBase32Table[static_cast<unsigned char>(c)] >= 0) symbols[kept++] = c;
  }
  symbols.resize(kept);
  return decode<Bytes>(symbols, kBase32Table, 5, true);
}

Result<Bytes, DecodeError> base64_decode(std::string_view text) {
  return decode<Bytes>(strip_trailing_padding(text), kBase64Table, 6, true);
}

// Because leftover bits are ignored, "Zg" and "Zh" both decode to 0x66; different texts can mean
// equal bytes.
Result<Bytes, DecodeError> base64url_decode(std::string_view text) {
  return decode<Bytes>(strip_trailing_padding(text), kBase64UrlTable, 6, false);
}

Result<Bytes, DecodeError> base64url_decode_strict(std::string_view text) {
  return decode<Bytes>(strip_trailing_padding(text), kBase64UrlTable, 6, true);
}

// Nothing is stripped, so a "=" fails here. An even number of digits leaves no spare bits.
Result<Bytes, DecodeError> hex_decode(std::string_view text) {
  return decode<Bytes>(text, kHexTable, 4, true);
}

Result<SecretBuffer, DecodeError> base64_decode_secret(std::string_view text) {
  return decode<SecretBuffer>(strip_trailing_padding(text), kBase64Table, 6, true);
}

Result<SecretBuffer, DecodeError> base64url_decode_secret(std::string_view text) {
  return decode<SecretBuffer>(strip_trailing_padding(text), kBase64UrlTable, 6, false);
}

Result<SecretBuffer, DecodeError> hex_decode_secret(std::string_view text) {
  return decode<SecretBuffer>(text, kHexTable, 4, true);
}

std::string to_text(const Base64CanonicalError& error) {
  switch (error.kind) {
    case Base64CanonicalErrorKind::kInvalidSymbol:
      return "Invalid symbol " + std::to_string(error.symbol) + ", offset " +
             std::to_string(error.offset) + ".";
    // For this kind, offset carries the input length.
    case Base64CanonicalErrorKind::kInvalidLength:
      return "Invalid input length: " + std::to_string(error.offset);
    case Base64CanonicalErrorKind::kInvalidLastSymbol:
      return "Invalid last symbol " + std::to_string(error.symbol) + ", offset " +
             std::to_string(error.offset) + ".";
    case Base64CanonicalErrorKind::kInvalidPadding:
      return "Invalid padding";
  }
  return "Invalid padding";
}

// The checks run in a fixed order: symbols, group length, padding, unused bits. The first failure
// is reported.
Result<Bytes, Base64CanonicalError> base64_decode_canonical(std::string_view text) {
  using Kind = Base64CanonicalErrorKind;
  const std::string_view data = strip_trailing_padding(text);
  const std::size_t padding = text.size() - data.size();
  // Symbols first, in order; a "=" inside the data counts as one.
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (kBase64Table[static_cast<unsigned char>(data[i])] < 0)
      return Err(Base64CanonicalError{Kind::kInvalidSymbol, static_cast<std::uint8_t>(data[i]), i});
  }
  const std::size_t in_group = data.size() % 4;
  // "Z" alone is a length error, whereas "Z=" falls through and reports the "=" at offset 1.
  if (in_group == 1 && padding == 0)
    return Err(Base64CanonicalError{Kind::kInvalidLength, 0, data.size()});
  // Padding may only stand in the third and fourth place of a group.
  if (padding > 0 && in_group < 2)
    return Err(Base64CanonicalError{Kind::kInvalidSymbol, '=', data.size()});
  // in_group can only be 0, 2 or 3 here, asking for 0, 2 or 1 padding characters.
  const std::size_t expected_padding = in_group == 0 ? 0 : 4 - in_group;
  if (padding != expected_padding) return Err(Base64CanonicalError{Kind::kInvalidPadding});

  Bytes out(decoded_size(data.size(), 6));
  // Symbols and length have passed, so only non-zero unused bits can fail here. That also means
  // data is not empty and `last` is valid: "Zh==" reports symbol 104 at offset 1.
  if (decode_into(data, kBase64Table, 6, true, out.data()).has_value()) {
    const std::size_t last = data.size() - 1;
    return Err(Base64CanonicalError{Kind::kInvalidLastSymbol, static_cast<std::uint8_t>(data[last]),
                                    last});
  }
  return out;
}

}  // namespace qv::encoding
