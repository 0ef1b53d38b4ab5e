// File: qv/cc_attestation/cbor.h
//
// A strict CBOR (RFC 8949) decoder into an owned tree, and the few encoder
// steps that COSE signature input needs.
//
//   auto v = qv::cc_attestation::decode_cbor(bytes);   // one item, nothing after it
//   if (!v) return Err(...v.error().to_string());
//   if (const CborValue* m = v->find_text_key("pcrs")) ...
//
// Decoding rules:
// - well-formedness as RFC 8949 section 3 defines it; reserved additional
//   information (28-30), a stray "break" and a one-byte simple value below
//   32 are malformed;
// - indefinite lengths (strings, arrays, maps) are refused: COSE and the
//   attestation document use definite lengths only, and refusing them keeps
//   memory bounded by the input;
// - text strings must be valid UTF-8;
// - nesting (arrays, maps, tags) is limited to kMaxDepth levels;
// - a length is checked against the remaining input before anything is
//   allocated, so a hostile header cannot reserve memory;
// - map keys are kept in order with repetitions; readers of records refuse
//   repeated keys themselves.
// Integers are kept as their unsigned argument and sign (a negative integer
// n is stored as -1 - n, the wire form), so the whole 64-bit range of both
// kinds survives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qv/result.h"

namespace qv::cc_attestation {

inline constexpr std::size_t kMaxDepth = 256;

enum class CborErrorKind {
  kTruncated,         // the input ends inside an item
  kReservedInfo,      // additional information 28-30
  kIndefiniteLength,  // refused, see above
  kUnexpectedBreak,   // a "break" byte outside an indefinite item
  kInvalidSimple,     // a one-byte simple value below 32
  kInvalidUtf8,       // a text string that is not UTF-8
  kDepthLimit,        // more than kMaxDepth levels
  kTrailingData,      // bytes after the item
};
std::string_view to_text(CborErrorKind kind);

struct CborError {
  CborErrorKind kind;
  std::size_t offset;  // of the byte that made the input unreadable
  // "<kind text> at offset N"
  std::string to_string() const;
};

class CborValue {
 public:
  enum class Type { kUnsigned, kNegative, kBytes, kText, kArray, kMap, kTag, kSimple, kFloat };

  static CborValue unsigned_int(std::uint64_t n);
  // The negative integer -1 - n.
  static CborValue negative_int(std::uint64_t n);
  static CborValue bytes(std::vector<std::uint8_t> b);
  static CborValue text(std::string t);
  static CborValue array(std::vector<CborValue> items);
  static CborValue map(std::vector<std::pair<CborValue, CborValue>> entries);
  static CborValue tag(std::uint64_t number, CborValue content);
  static CborValue simple(std::uint8_t value);  // 20 false, 21 true, 22 null, 23 undefined
  static CborValue floating(double d);

  Type type() const noexcept { return type_; }
  bool is_null() const noexcept { return type_ == Type::kSimple && number_ == 22; }
  // The argument: the unsigned value, the encoded n of a negative integer,
  // the tag number or the simple value.
  std::uint64_t number() const noexcept { return number_; }
  double floating_value() const noexcept { return float_; }
  const std::vector<std::uint8_t>& byte_string() const noexcept { return bytes_; }
  std::string_view text_string() const noexcept { return text_; }
  const std::vector<CborValue>& items() const noexcept { return items_; }  // array; tag content
  const std::vector<std::pair<CborValue, CborValue>>& entries() const noexcept { return entries_; }
  // Type names for messages: "unsigned integer", "byte string", ...
  std::string_view type_name() const noexcept;

 private:
  Type type_ = Type::kSimple;
  std::uint64_t number_ = 22;
  double float_ = 0;
  std::vector<std::uint8_t> bytes_;
  std::string text_;
  std::vector<CborValue> items_;
  std::vector<std::pair<CborValue, CborValue>> entries_;
};

// One item that spans the whole input.
Result<CborValue, CborError> decode_cbor(std::span<const std::uint8_t> input);

// Encoder steps (preferred serialisation): an item head, a byte string, a
// text string.
void cbor_append_head(std::vector<std::uint8_t>& out, std::uint8_t major, std::uint64_t argument);
void cbor_append_bytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes);
void cbor_append_text(std::vector<std::uint8_t>& out, std::string_view text);

}  // namespace qv::cc_attestation
