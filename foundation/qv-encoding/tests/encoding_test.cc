#include "qv/encoding/encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "qv/testing/matchers.h"

namespace {

using namespace qv::encoding;
using qv::testing::ErrorIs;
using qv::testing::IsOkAndHolds;
using ::testing::Field;

Bytes b(std::string_view s) { return Bytes(s.begin(), s.end()); }

// RFC 4648 section 10 test vectors, as the RFC prints them (padded, upper case).
struct Rfc4648Vector {
  std::string_view input, base16, base32, base64;
};
constexpr Rfc4648Vector kRfc4648[] = {
    {"", "", "", ""},
    {"f", "66", "MY======", "Zg=="},
    {"fo", "666F", "MZXQ====", "Zm8="},
    {"foo", "666F6F", "MZXW6===", "Zm9v"},
    {"foob", "666F6F62", "MZXW6YQ=", "Zm9vYg=="},
    {"fooba", "666F6F6261", "MZXW6YTB", "Zm9vYmE="},
    {"foobar", "666F6F626172", "MZXW6YTBOI======", "Zm9vYmFy"},
};

std::string unpadded(std::string_view s) { return std::string(s.substr(0, s.find('='))); }
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

TEST(Rfc4648, EncodersWriteTheVectorsWithoutPadding) {
  for (const auto& v : kRfc4648) {
    SCOPED_TRACE(v.input);
    EXPECT_EQ(hex_encode_lower(bytes_of(v.input)), lower(v.base16));
    EXPECT_EQ(base32_encode_nopad(bytes_of(v.input)), unpadded(v.base32));
    EXPECT_EQ(base64_encode_nopad(bytes_of(v.input)), unpadded(v.base64));
    EXPECT_EQ(base64url_encode_nopad(bytes_of(v.input)), unpadded(v.base64));
    // The one padded encoder, for key material.
    EXPECT_EQ(base64_encode_padded_secret(bytes_of(v.input)).view(), v.base64);
  }
}

TEST(Rfc4648, DecodersReadPaddedAndUnpaddedVectors) {
  for (const auto& v : kRfc4648) {
    SCOPED_TRACE(v.input);
    const Bytes want = b(v.input);
    EXPECT_THAT(hex_decode(v.base16), IsOkAndHolds(want));
    EXPECT_THAT(hex_decode(lower(v.base16)), IsOkAndHolds(want));
    EXPECT_THAT(base32_decode_lenient(v.base32), IsOkAndHolds(want));
    EXPECT_THAT(base32_decode_lenient(unpadded(v.base32)), IsOkAndHolds(want));
    EXPECT_THAT(base64_decode(v.base64), IsOkAndHolds(want));
    EXPECT_THAT(base64_decode(unpadded(v.base64)), IsOkAndHolds(want));
    EXPECT_THAT(base64url_decode(v.base64), IsOkAndHolds(want));
    EXPECT_THAT(base64_decode_canonical(v.base64), IsOkAndHolds(want));
  }
}

TEST(Encoding, RoundTripsEveryByteValueAndLength) {
  Bytes all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(255 - i));
  for (std::size_t n = 0; n <= all.size(); n += 1 + n / 8) {
    SCOPED_TRACE(n);
    std::span<const std::uint8_t> in(all.data(), n);
    const Bytes want(in.begin(), in.end());
    EXPECT_EQ(base32_encode_nopad(in).size(), (8 * n + 4) / 5);
    EXPECT_EQ(base64_encode_nopad(in).size(), (4 * n + 2) / 3);
    EXPECT_THAT(base32_decode_lenient(base32_encode_nopad(in)), IsOkAndHolds(want));
    EXPECT_THAT(base64_decode(base64_encode_nopad(in)), IsOkAndHolds(want));
    EXPECT_THAT(base64url_decode(base64url_encode_nopad(in)), IsOkAndHolds(want));
    EXPECT_THAT(hex_decode(hex_encode_lower(in)), IsOkAndHolds(want));
  }
  EXPECT_EQ(base64_encode_nopad(bytes_of("\xfb\xff")), "+/8");
  EXPECT_EQ(base64url_encode_nopad(bytes_of("\xfb\xff")), "-_8");
}

enum class Decoder { kBase32Lenient, kBase64, kBase64Url, kHex };

struct DecodeCase {
  Decoder decoder;
  std::string_view text;
  bool ok;
  std::string_view bytes;  // when ok
  DecodeErrorKind kind;    // when not ok
};

qv::Result<Bytes, DecodeError> run(Decoder d, std::string_view text) {
  switch (d) {
    case Decoder::kBase32Lenient:
      return base32_decode_lenient(text);
    case Decoder::kBase64:
      return base64_decode(text);
    case Decoder::kBase64Url:
      return base64url_decode(text);
    case Decoder::kHex:
      return hex_decode(text);
  }
  return base64_decode(text);
}

using K = DecodeErrorKind;
constexpr DecodeCase kDecodeCases[] = {
    // The lenient decoder upper-cases and drops everything outside the alphabet.
    {Decoder::kBase32Lenient, "MZXW6", true, "foo", {}},
    {Decoder::kBase32Lenient, "mzxw6===", true, "foo", {}},
    {Decoder::kBase32Lenient, "-MZXW6", true, "foo", {}},
    {Decoder::kBase32Lenient, "MZ-XW6", true, "foo", {}},
    {Decoder::kBase32Lenient, "MZX W6", true, "foo", {}},
    {Decoder::kBase32Lenient, "MZXW6 ", true, "foo", {}},
    {Decoder::kBase32Lenient,
     "M0Z1X8W9\xc3\xa9"
     "6!",
     true,
     "foo",
     {}},
    {Decoder::kBase32Lenient, "", true, "", {}},
    {Decoder::kBase32Lenient, "---- ==== 0189", true, "", {}},
    {Decoder::kBase32Lenient, "MZXW7", false, {}, K::kNonZeroTrailingBits},
    {Decoder::kBase32Lenient, "MZXW6A", false, {}, K::kWrongLength},
    {Decoder::kBase32Lenient, "M", false, {}, K::kWrongLength},
    {Decoder::kBase32Lenient, "MZX", false, {}, K::kWrongLength},
    // base64: any trailing "=" run dropped, everything else strict.
    {Decoder::kBase64, "QQ", true, "A", {}},
    {Decoder::kBase64, "QQ=", true, "A", {}},
    {Decoder::kBase64, "QQ====", true, "A", {}},
    {Decoder::kBase64, "====", true, "", {}},
    {Decoder::kBase64, "Q", false, {}, K::kWrongLength},
    {Decoder::kBase64, "QQ=A", false, {}, K::kInvalidCharacter},
    {Decoder::kBase64, "QR", false, {}, K::kNonZeroTrailingBits},
    {Decoder::kBase64, "QQ A", false, {}, K::kInvalidCharacter},
    {Decoder::kBase64, "-_8", false, {}, K::kInvalidCharacter},
    {Decoder::kBase64, "+/8", true, "\xfb\xff", {}},
    // base64url ignores trailing bits.
    {Decoder::kBase64Url, "QR", true, "A", {}},
    {Decoder::kBase64Url, "Pz8_", true, "???", {}},
    {Decoder::kBase64Url, "Pz8/", false, {}, K::kInvalidCharacter},
    {Decoder::kBase64Url, "Pz8+", false, {}, K::kInvalidCharacter},
    {Decoder::kBase64Url, "QQ==", true, "A", {}},
    {Decoder::kBase64Url, "Q", false, {}, K::kWrongLength},
    // hex
    {Decoder::kHex, "0A", true, "\x0a", {}},
    {Decoder::kHex, "0a", true, "\x0a", {}},
    {Decoder::kHex, "fF00", true, std::string_view("\xff\x00", 2), {}},
    {Decoder::kHex, "a", false, {}, K::kWrongLength},
    {Decoder::kHex, "0x0a", false, {}, K::kInvalidCharacter},
    {Decoder::kHex, "0a 0b", false, {}, K::kWrongLength},
    {Decoder::kHex, "0a:b", false, {}, K::kInvalidCharacter},
    {Decoder::kHex, "0g", false, {}, K::kInvalidCharacter},
};

TEST(Decoders, AcceptAndRefuseAsSpecified) {
  for (const auto& c : kDecodeCases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.decoder) << " '" << c.text << "'");
    if (c.ok) {
      EXPECT_THAT(run(c.decoder, c.text), IsOkAndHolds(b(c.bytes)));
    } else {
      EXPECT_THAT(run(c.decoder, c.text), ErrorIs(Field(&DecodeError::kind, c.kind)));
    }
  }
}

TEST(Decoders, SecretVariantsMatchAndRefuseAlike) {
  auto s = base64url_decode_secret("Pz8_");
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->view(), "???");
  auto h = hex_decode_secret("0A0b");
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(h->view(), "\x0a\x0b");
  EXPECT_THAT(base64_decode_secret("QR"),
              ErrorIs(Field(&DecodeError::kind, K::kNonZeroTrailingBits)));
  EXPECT_THAT(hex_decode_secret("0x"), ErrorIs(Field(&DecodeError::kind, K::kInvalidCharacter)));
}

struct CanonicalCase {
  std::string_view text;
  std::string_view message;  // empty: decodes to `bytes`
  std::string_view bytes;
};
constexpr CanonicalCase kCanonical[] = {
    {"", "", ""},
    {"aGk=", "", "hi"},
    {"aGkh", "", "hi!"},
    {"+/8=", "", "\xfb\xff"},
    {"aGk", "Invalid padding", {}},
    {"aG", "Invalid padding", {}},
    {"aG=", "Invalid padding", {}},
    {"aGk==", "Invalid padding", {}},
    {"aG===", "Invalid padding", {}},
    {"aGk!", "Invalid symbol 33, offset 3.", {}},
    {"a", "Invalid input length: 1", {}},
    {"aGkha", "Invalid input length: 5", {}},
    {"a===", "Invalid symbol 61, offset 1.", {}},
    {"aGkh=", "Invalid symbol 61, offset 4.", {}},
    {"====", "Invalid symbol 61, offset 0.", {}},
    {"Zg==Zg==", "Invalid symbol 61, offset 2.", {}},
    {"aGl=", "Invalid last symbol 108, offset 2.", {}},
    {"aR==", "Invalid last symbol 82, offset 1.", {}},
    {"aGk\n", "Invalid symbol 10, offset 3.", {}},
    {"aGk=\n", "Invalid symbol 61, offset 3.", {}},  // the first fault wins
    {"aG k", "Invalid symbol 32, offset 2.", {}},
    {"-_8=", "Invalid symbol 45, offset 0.", {}},
    {"\xc3\xa9QQ=", "Invalid symbol 195, offset 0.", {}},
};

TEST(Base64Canonical, RequiresExactPaddingWithItsMessages) {
  for (const auto& c : kCanonical) {
    SCOPED_TRACE(c.text);
    auto got = base64_decode_canonical(c.text);
    if (c.message.empty()) {
      EXPECT_THAT(got, IsOkAndHolds(b(c.bytes)));
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(to_text(got.error()), c.message);
    }
  }
}

TEST(Decoders, Base64UrlTakesPaddingOrNone) {
  struct Case {
    const char* text;
    bool ok;
    Bytes bytes;
  };
  const Case cases[] = {
      {"", true, {}},
      {"AQID", true, {1, 2, 3}},
      {"AQID==", true, {1, 2, 3}},
      {"-_8", true, {0xFB, 0xFF}},
      {"AQI=", true, {1, 2}},
      {"AQJ", true, {1, 2}},  // unused low bits are not tested
      {"A", false, {}},       // one character in the last group
      {"AQ=D", false, {}},    // "=" inside
      {"AQ+/", false, {}},    // standard alphabet
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = base64url_decode(c.text);
    ASSERT_EQ(r.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*r, c.bytes);
    }
  }
}

}  // namespace
