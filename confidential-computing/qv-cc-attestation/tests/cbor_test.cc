// CBOR decoding: RFC 8949 Appendix A examples, malformed and truncated
// input, indefinite lengths (refused) and the nesting limit.
#include "qv/cc_attestation/cbor.h"

#include <gtest/gtest.h>

#include <cmath>

#include "qv/encoding/encoding.h"

namespace qv::cc_attestation {
namespace {

using T = CborValue::Type;

// Unwraps the decode result at once, so the literals handed to it must be valid hex. A typo in a
// table fails here and never reaches the CBOR decoder.
std::vector<std::uint8_t> hex(std::string_view h) { return encoding::hex_decode(h).value(); }

TEST(Cbor, AppendixAExamples) {
  const struct {
    const char* hex;
    T type;
    // What number() holds depends on the type: the value itself for kUnsigned, the simple value
    // for kSimple, the tag number for kTag. For kNegative it is the raw argument n of the value -1
    // - n, so 3863 gives 99 for -100. Keeping n unsigned lets -2^64 fit, which no signed 64-bit
    // integer could hold.
    std::uint64_t number;
  } scalars[] = {
      {"00", T::kUnsigned, 0},
      {"17", T::kUnsigned, 23},
      {"1818", T::kUnsigned, 24},
      {"1903e8", T::kUnsigned, 1000},
      {"1b000000e8d4a51000", T::kUnsigned, 1000000000000},
      {"1bffffffffffffffff", T::kUnsigned, 18446744073709551615u},
      {"20", T::kNegative, 0},                                      // -1
      {"3863", T::kNegative, 99},                                   // -100
      {"3bffffffffffffffff", T::kNegative, 18446744073709551615u},  // -2^64
      {"f4", T::kSimple, 20},
      {"f6", T::kSimple, 22},
      {"f820", T::kSimple, 32},
      {"c11a514b67b0", T::kTag, 1},
  };
  for (const auto& c : scalars) {
    SCOPED_TRACE(c.hex);
    auto v = decode_cbor(hex(c.hex));
    // ASSERT rather than EXPECT, because the lines after it dereference v. A failure ends the
    // whole test, so later rows do not run.
    ASSERT_TRUE(v.has_value()) << v.error().to_string();
    EXPECT_EQ(v->type(), c.type);
    EXPECT_EQ(v->number(), c.number);
  }
  const struct {
    const char* hex;
    double value;
  } floats[] = {
      {"f93c00", 1.0},          {"f97bff", 65504.0},         {"f90001", 5.960464477539063e-8},
      {"fa47c35000", 100000.0}, {"fb3ff199999999999a", 1.1}, {"f9c400", -4.0}};
  for (const auto& c : floats) {
    SCOPED_TRACE(c.hex);
    auto v = decode_cbor(hex(c.hex));
    ASSERT_TRUE(v.has_value());
    // Exact equality is sound here: every half and single converts to double without rounding. For
    // example, f97bff is (1 + 1023/1024) * 2^15 = 65504, and f90001 is the smallest half
    // subnormal, 2^-24.
    EXPECT_EQ(v->floating_value(), c.value);
  }
  // Kept out of the table because NaN compares unequal even to itself.
  EXPECT_TRUE(std::isinf(decode_cbor(hex("f97c00"))->floating_value()));
  EXPECT_TRUE(std::isnan(decode_cbor(hex("f97e00"))->floating_value()));

  // The length in a text head counts bytes, not characters: 62 announces two bytes, which together
  // encode one character.
  auto text = decode_cbor(hex("62c3bc"));
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->text_string(), "\xc3\xbc");
  auto bytes = decode_cbor(hex("4401020304"));
  EXPECT_EQ(bytes->byte_string(), (std::vector<std::uint8_t>{1, 2, 3, 4}));
  // {"a": 1, "b": [2, 3]}
  auto map = decode_cbor(hex("a26161016162820203"));
  ASSERT_TRUE(map.has_value());
  // The head a2 counts pairs, so four items follow it. Entries are then read by position, which
  // pins that they keep their encoded order.
  ASSERT_EQ(map->entries().size(), 2u);
  EXPECT_EQ(map->entries()[1].first.text_string(), "b");
  EXPECT_EQ(map->entries()[1].second.items()[1].number(), 3u);
  // Repeated keys are kept for the record readers to refuse.
  EXPECT_EQ(decode_cbor(hex("a2616101616102"))->entries().size(), 2u);
}

TEST(Cbor, MalformedInputIsRefused) {
  const struct {
    const char* hex;
    // The exact kind matters where two could seem to fit. A break after a complete item (a0ff) is
    // trailing data, while one where an array still expects an element (8201ff) is an unexpected
    // break. Additional info 31 is reserved for integers and tags, but means indefinite length for
    // strings, arrays and maps.
    CborErrorKind kind;
  } cases[] = {
      {"", CborErrorKind::kTruncated},
      {"18", CborErrorKind::kTruncated},
      {"1b00000000", CborErrorKind::kTruncated},
      {"62c3", CborErrorKind::kTruncated},                  // text shorter than its length
      {"5bffffffffffffffff00", CborErrorKind::kTruncated},  // a hostile length
      {"9bffffffffffffffff", CborErrorKind::kTruncated},
      {"a2616101", CborErrorKind::kTruncated},  // map missing an entry
      {"8301", CborErrorKind::kTruncated},
      {"c1", CborErrorKind::kTruncated},  // tag without content
      {"1c", CborErrorKind::kReservedInfo},
      {"5d", CborErrorKind::kReservedInfo},
      {"fe", CborErrorKind::kReservedInfo},
      {"1f", CborErrorKind::kReservedInfo},  // no indefinite integer
      {"df00", CborErrorKind::kReservedInfo},
      {"ff", CborErrorKind::kUnexpectedBreak},
      {"8201ff", CborErrorKind::kUnexpectedBreak},
      {"5f4101ff", CborErrorKind::kIndefiniteLength},
      {"7f6161ff", CborErrorKind::kIndefiniteLength},
      {"9f01ff", CborErrorKind::kIndefiniteLength},
      {"bf616101ff", CborErrorKind::kIndefiniteLength},
      {"8301029f03ff", CborErrorKind::kIndefiniteLength},  // nested
      {"f800", CborErrorKind::kInvalidSimple},
      {"f81f", CborErrorKind::kInvalidSimple},
      {"62c328", CborErrorKind::kInvalidUtf8},
      {"63eda080", CborErrorKind::kInvalidUtf8},  // a surrogate
      {"0000", CborErrorKind::kTrailingData},
      {"a0ff", CborErrorKind::kTrailingData},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hex);
    auto v = decode_cbor(hex(c.hex));
    ASSERT_FALSE(v.has_value());
    EXPECT_EQ(v.error().kind, c.kind) << v.error().to_string();
  }
  // Offsets count from zero and name the offending byte: 82 is at 0, 01 at 1 and ff at 2.
  EXPECT_EQ(decode_cbor(hex("8201ff")).error().to_string(), "unexpected break at offset 2");
}

TEST(Cbor, NestingLimit) {
  // Each opener adds one level and the final 0 closes the innermost, so depth 2 with 0x81 gives 81
  // 81 00, or [[0]]. The input is complete at every depth, which leaves the nesting as the only
  // reason to refuse it.
  auto nested = [](std::size_t depth, std::uint8_t opener) {
    std::vector<std::uint8_t> b(depth, opener);  // arrays of one element, or tags
    b.push_back(0);
    return b;
  };
  for (std::uint8_t opener : {std::uint8_t{0x81}, std::uint8_t{0xc1}}) {
    // Widened to int because a std::uint8_t would be streamed as a character.
    SCOPED_TRACE(int{opener});
    // The limit is inclusive, tags use it up just as arrays do, and the integer at the centre does
    // not count as a level.
    EXPECT_TRUE(decode_cbor(nested(kMaxDepth, opener)).has_value());
    auto over = decode_cbor(nested(kMaxDepth + 1, opener));
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().kind, CborErrorKind::kDepthLimit);
  }
  // Far deeper input fails the same way without exhausting the stack.
  EXPECT_EQ(decode_cbor(nested(100000, 0x81)).error().kind, CborErrorKind::kDepthLimit);
}

TEST(Cbor, EncoderHeadsUsePreferredForm) {
  const struct {
    std::uint64_t arg;
    const char* hex;
  } cases[] = {{0, "40"},
               {23, "57"},
               {24, "5818"},
               {255, "58ff"},
               {256, "590100"},
               {65536, "5a00010000"},
               {4294967296, "5b0000000100000000"}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> out;
    // Major type 2 sits in the top three bits, giving 0x40. Arguments up to 23 go into the low
    // five bits (0x40 + 23 = 0x57); from 24 on, those bits select 1, 2, 4 or 8 following bytes.
    // The rows sit around the points where the width changes.
    cbor_append_head(out, 2, c.arg);
    EXPECT_EQ(encoding::hex_encode_lower(out), c.hex);
  }
  std::vector<std::uint8_t> out;
  cbor_append_text(out, "Signature1");
  // 6a is the text major type 0x60 plus the length 10; the ten characters follow unchanged.
  EXPECT_EQ(encoding::hex_encode_lower(out), "6a5369676e617475726531");
}

}  // namespace
}  // namespace qv::cc_attestation
