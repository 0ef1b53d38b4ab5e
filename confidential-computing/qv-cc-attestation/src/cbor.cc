/*
 * Reads one CBOR item into an owned tree of CborValue and writes the few item forms needed for
 * signature input. decode_cbor runs a recursive reader over the input and then requires that
 * nothing is left. The reader moves a single position forward through the buffer, so nested items
 * continue where the previous one stopped and error offsets count from the start of the whole
 * input. Strings are copied into the tree, which therefore does not depend on the input
 * afterwards.
 */
#include "qv/cc_attestation/cbor.h"

#include <cmath>
#include <cstring>

#include "qv/text.h"

namespace qv::cc_attestation {

std::string_view to_text(CborErrorKind kind) {
  switch (kind) {
    case CborErrorKind::kTruncated:
      return "unexpected end of input";
    case CborErrorKind::kReservedInfo:
      return "reserved additional information";
    case CborErrorKind::kIndefiniteLength:
      return "indefinite length not supported";
    case CborErrorKind::kUnexpectedBreak:
      return "unexpected break";
    case CborErrorKind::kInvalidSimple:
      return "invalid simple value";
    case CborErrorKind::kInvalidUtf8:
      return "invalid UTF-8 in text string";
    case CborErrorKind::kDepthLimit:
      return "recursion limit exceeded";
    case CborErrorKind::kTrailingData:
      return "trailing data";
  }
  return "";
}

std::string CborError::to_string() const {
  return std::string(to_text(kind)) + " at offset " + std::to_string(offset);
}

CborValue CborValue::unsigned_int(std::uint64_t n) {
  // A default CborValue is null, simple value 22. The factories therefore set the type, and those
  // without an argument also reset number_ to 0.
  CborValue v;
  v.type_ = Type::kUnsigned;
  v.number_ = n;
  return v;
}
CborValue CborValue::negative_int(std::uint64_t n) {
  // The argument is the wire form: for -7 pass 6, since -1 - 6 = -7.
  CborValue v = unsigned_int(n);
  v.type_ = Type::kNegative;
  return v;
}
CborValue CborValue::bytes(std::vector<std::uint8_t> b) {
  CborValue v;
  v.type_ = Type::kBytes;
  v.number_ = 0;
  v.bytes_ = std::move(b);
  return v;
}
CborValue CborValue::text(std::string t) {
  CborValue v;
  v.type_ = Type::kText;
  v.number_ = 0;
  v.text_ = std::move(t);
  return v;
}
CborValue CborValue::array(std::vector<CborValue> items) {
  CborValue v;
  v.type_ = Type::kArray;
  v.number_ = 0;
  v.items_ = std::move(items);
  return v;
}
CborValue CborValue::map(std::vector<std::pair<CborValue, CborValue>> entries) {
  CborValue v;
  v.type_ = Type::kMap;
  v.number_ = 0;
  v.entries_ = std::move(entries);
  return v;
}
CborValue CborValue::tag(std::uint64_t number, CborValue content) {
  CborValue v;
  v.type_ = Type::kTag;
  v.number_ = number;
  // The content sits in items_ as its only element, because a class cannot hold a member of its
  // own type directly.
  v.items_.push_back(std::move(content));
  return v;
}
CborValue CborValue::simple(std::uint8_t value) {
  CborValue v;
  v.type_ = Type::kSimple;
  v.number_ = value;
  return v;
}
CborValue CborValue::floating(double d) {
  CborValue v;
  v.type_ = Type::kFloat;
  v.number_ = 0;
  v.float_ = d;
  return v;
}

std::string_view CborValue::type_name() const noexcept {
  switch (type_) {
    case Type::kUnsigned:
      return "unsigned integer";
    case Type::kNegative:
      return "negative integer";
    case Type::kBytes:
      return "byte string";
    case Type::kText:
      return "text string";
    case Type::kArray:
      return "array";
    case Type::kMap:
      return "map";
    case Type::kTag:
      return "tag";
    case Type::kSimple:
      return "simple value";
    case Type::kFloat:
      return "float";
  }
  return "";
}

namespace {

// Holds the read position shared by the recursive calls of item(). After an error the position is
// somewhere inside the failed item, so reading cannot resume.
class Decoder {
 public:
  explicit Decoder(std::span<const std::uint8_t> in) : in_(in) {}

  // Reads the item at the current position and leaves the position just behind it. depth is the
  // number of arrays, maps and tags around the item, 0 at the top.
  Result<CborValue, CborError> item(std::size_t depth) {
    if (at_ >= in_.size()) return fail(CborErrorKind::kTruncated, at_);
    const std::size_t start = at_;
    const std::uint8_t initial = in_[at_++];
    // The top three bits give the major type and the low five the additional information: 0x43 is
    // major 2 with 3, a byte string of three bytes.
    const std::uint8_t major = initial >> 5;
    const std::uint8_t info = initial & 0x1f;
    if (info >= 28 && info <= 30) return fail(CborErrorKind::kReservedInfo, start);
    // With 31 the major type picks the error: 0xff is a stray break, 0x9f an array of indefinite
    // length and 0x1f an integer form that does not exist.
    if (info == 31) {
      if (major == 7) return fail(CborErrorKind::kUnexpectedBreak, start);
      if (major >= 2 && major <= 5) return fail(CborErrorKind::kIndefiniteLength, start);
      return fail(CborErrorKind::kReservedInfo, start);  // integers and tags have no such form
    }
    std::uint64_t arg = info;
    if (info >= 24) {
      // Values 24, 25, 26 and 27 announce 1, 2, 4 and 8 argument bytes.
      const std::size_t n = std::size_t{1} << (info - 24);
      if (in_.size() - at_ < n) return fail(CborErrorKind::kTruncated, in_.size());
      arg = 0;
      // Most significant byte first: 0x19 0x01 0x00 gives 256. Longer forms than needed are
      // accepted, so 0x18 0x05 reads as 5 just like 0x05.
      for (std::size_t i = 0; i < n; ++i) arg = (arg << 8) | in_[at_ + i];
      at_ += n;
    }
    switch (major) {
      case 0:
        return CborValue::unsigned_int(arg);
      case 1:
        return CborValue::negative_int(arg);
      case 2:
      case 3: {
        // Compares with what is left instead of adding arg to at_, which could wrap for a 64-bit
        // length. Once this holds, arg also fits in size_t.
        if (arg > in_.size() - at_) return fail(CborErrorKind::kTruncated, in_.size());
        const auto body = in_.subspan(at_, static_cast<std::size_t>(arg));
        at_ += body.size();
        if (major == 2) return CborValue::bytes({body.begin(), body.end()});
        std::string text(reinterpret_cast<const char*>(body.data()), body.size());
        // The offset is that of the string's head, not of the offending byte.
        if (!is_valid_utf8(text)) return fail(CborErrorKind::kInvalidUtf8, start);
        return CborValue::text(std::move(text));
      }
      case 4:
      case 5: {
        // Containers may open at depths 0 to 255, which makes 256 levels. A scalar is not tested,
        // so it may still sit inside the innermost one.
        if (depth >= kMaxDepth) return fail(CborErrorKind::kDepthLimit, start);
        // Every item takes at least one byte, every entry two.
        const std::uint64_t per = major == 4 ? 1 : 2;
        // Dividing avoids the overflow of arg * 2. A map head that claims 5 entries with 8 bytes
        // left fails, as 8 / 2 = 4. This test has to stay ahead of the reserve() calls.
        if (arg > (in_.size() - at_) / per) return fail(CborErrorKind::kTruncated, in_.size());
        if (major == 4) {
          std::vector<CborValue> items;
          items.reserve(static_cast<std::size_t>(arg));
          for (std::uint64_t i = 0; i < arg; ++i) {
            auto v = item(depth + 1);
            if (!v) return tl::make_unexpected(v.error());
            items.push_back(std::move(*v));
          }
          return CborValue::array(std::move(items));
        }
        std::vector<std::pair<CborValue, CborValue>> entries;
        entries.reserve(static_cast<std::size_t>(arg));
        for (std::uint64_t i = 0; i < arg; ++i) {
          auto k = item(depth + 1);
          if (!k) return tl::make_unexpected(k.error());
          auto v = item(depth + 1);
          if (!v) return tl::make_unexpected(v.error());
          entries.emplace_back(std::move(*k), std::move(*v));
        }
        return CborValue::map(std::move(entries));
      }
      case 6: {
        if (depth >= kMaxDepth) return fail(CborErrorKind::kDepthLimit, start);
        auto content = item(depth + 1);
        if (!content) return tl::make_unexpected(content.error());
        return CborValue::tag(arg, std::move(*content));
      }
      default:
        break;
    }
    // Major type 7.
    switch (info) {
      case 24:
        // The two-byte form is valid only from 32 up; 0xf8 0x16 is not another spelling of null.
        if (arg < 32) return fail(CborErrorKind::kInvalidSimple, start);
        return CborValue::simple(static_cast<std::uint8_t>(arg));
      case 25:
        return CborValue::floating(half_to_double(static_cast<std::uint16_t>(arg)));
      case 26: {
        const auto bits = static_cast<std::uint32_t>(arg);
        float f;
        // Copies the bit pattern; a cast would convert the integer's value instead.
        std::memcpy(&f, &bits, sizeof f);
        return CborValue::floating(f);
      }
      case 27: {
        double d;
        std::memcpy(&d, &arg, sizeof d);
        return CborValue::floating(d);
      }
      default:
        // Only 0 to 23 arrive here, where the value is the information itself: 0xf6 gives 22,
        // null.
        return CborValue::simple(static_cast<std::uint8_t>(arg));
    }
  }

  std::size_t position() const { return at_; }

 private:
  static tl::unexpected<CborError> fail(CborErrorKind kind, std::size_t offset) {
    return tl::make_unexpected(CborError{kind, offset});
  }

  // Splits the 16 bits into sign, 5 exponent bits and 10 mantissa bits. 0xc000 has exponent 16 and
  // mantissa 0: 1024 * 2^(16 - 25) = 2, then negated to -2. Exponent 0 has no implied leading bit,
  // and 31 stands for infinity or NaN.
  static double half_to_double(std::uint16_t h) {
    const int exp = (h >> 10) & 0x1f;
    const int mant = h & 0x3ff;
    double v;
    if (exp == 0)
      v = std::ldexp(mant, -24);
    else if (exp != 31)
      v = std::ldexp(mant + 1024, exp - 25);
    else
      v = mant == 0 ? INFINITY : NAN;
    return (h & 0x8000) ? -v : v;
  }

  std::span<const std::uint8_t> in_;
  std::size_t at_ = 0;
};

}  // namespace

Result<CborValue, CborError> decode_cbor(std::span<const std::uint8_t> input) {
  Decoder d(input);
  auto v = d.item(0);
  if (!v) return v;
  // The offset is that of the first byte not consumed. Empty input never gets here, since item()
  // reports it as truncated at 0.
  if (d.position() != input.size())
    return tl::make_unexpected(CborError{CborErrorKind::kTrailingData, d.position()});
  return v;
}

// Writes the shortest head for the argument. major has to be 0 to 7, because it is shifted into
// the top three bits.
void cbor_append_head(std::vector<std::uint8_t>& out, std::uint8_t major, std::uint64_t argument) {
  const auto m = static_cast<std::uint8_t>(major << 5);
  if (argument < 24) {
    out.push_back(static_cast<std::uint8_t>(m | argument));
    return;
  }
  // For major 2 and argument 500, n is 2 and info 25, so the output is 0x59 0x01 0xf4.
  int n = argument <= 0xff ? 1 : argument <= 0xffff ? 2 : argument <= 0xffffffffu ? 4 : 8;
  const std::uint8_t info = n == 1 ? 24 : n == 2 ? 25 : n == 4 ? 26 : 27;
  out.push_back(static_cast<std::uint8_t>(m | info));
  for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(argument >> (8 * i)));
}

void cbor_append_bytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
  cbor_append_head(out, 2, bytes.size());
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// The text is written as it is, with no UTF-8 test; decode_cbor would refuse the result if it were
// invalid.
void cbor_append_text(std::vector<std::uint8_t>& out, std::string_view text) {
  cbor_append_head(out, 3, text.size());
  out.insert(out.end(), text.begin(), text.end());
}

}  // namespace qv::cc_attestation
