/*
 * Gives error codes their fixed wording and category, renders an Error as one line of text, and
 * builds the data errors that describe a value of the wrong shape. The builders put the whole
 * message together and pass it to Error::data() without a position; the reader adds one later, in
 * with_position(). A per-thread flag, set for the lifetime of a DroppedErrors, makes
 * unknown_variant() skip its detailed message.
 */
#include "qv/json/error.h"

#include "qv/json/value.h"

#include <ostream>

namespace qv::json {

// The views point at string literals, so they stay valid for the whole run of the program.
std::string_view to_text(ErrorCode code) {
  switch (code) {
    case ErrorCode::kEofWhileParsingList:
      return "EOF while parsing a list";
    case ErrorCode::kEofWhileParsingObject:
      return "EOF while parsing an object";
    case ErrorCode::kEofWhileParsingString:
      return "EOF while parsing a string";
    case ErrorCode::kEofWhileParsingValue:
      return "EOF while parsing a value";
    case ErrorCode::kExpectedColon:
      return "expected `:`";
    case ErrorCode::kExpectedListCommaOrEnd:
      return "expected `,` or `]`";
    case ErrorCode::kExpectedObjectCommaOrEnd:
      return "expected `,` or `}`";
    case ErrorCode::kExpectedSomeIdent:
      return "expected ident";
    case ErrorCode::kExpectedSomeValue:
      return "expected value";
    case ErrorCode::kInvalidEscape:
      return "invalid escape";
    case ErrorCode::kInvalidNumber:
      return "invalid number";
    case ErrorCode::kNumberOutOfRange:
      return "number out of range";
    case ErrorCode::kInvalidUnicodeCodePoint:
      return "invalid unicode code point";
    case ErrorCode::kControlCharacterWhileParsingString:
      return "control character (\\u0000-\\u001F) found while parsing a string";
    case ErrorCode::kKeyMustBeAString:
      return "key must be a string";
    case ErrorCode::kLoneLeadingSurrogateInHexEscape:
      return "lone leading surrogate in hex escape";
    case ErrorCode::kTrailingComma:
      return "trailing comma";
    case ErrorCode::kTrailingCharacters:
      return "trailing characters";
    case ErrorCode::kUnexpectedEndOfHexEscape:
      return "unexpected end of hex escape";
    case ErrorCode::kRecursionLimitExceeded:
      return "recursion limit exceeded";
    case ErrorCode::kData:
      // No fixed wording: errors of this kind are built with a message of their own, as the
      // builders below do.
      return "";
    case ErrorCode::kIo:
      return "";
  }
  // Reached only by a value outside the enumerators. With no default case, a compiler can warn
  // when a new code is left out of the switch.
  return "";
}

ErrorCategory category_of(ErrorCode code) {
  switch (code) {
    case ErrorCode::kEofWhileParsingList:
    case ErrorCode::kEofWhileParsingObject:
    case ErrorCode::kEofWhileParsingString:
    case ErrorCode::kEofWhileParsingValue:
      // Input that ended too early, kept apart from malformed input. The split follows the code
      // alone: a number cut off while being skipped is reported as kInvalidNumber, and so counts
      // as syntax.
      return ErrorCategory::kEof;
    case ErrorCode::kExpectedColon:
    case ErrorCode::kExpectedListCommaOrEnd:
    case ErrorCode::kExpectedObjectCommaOrEnd:
    case ErrorCode::kExpectedSomeIdent:
    case ErrorCode::kExpectedSomeValue:
    case ErrorCode::kInvalidEscape:
    case ErrorCode::kInvalidNumber:
    case ErrorCode::kNumberOutOfRange:
    case ErrorCode::kInvalidUnicodeCodePoint:
    case ErrorCode::kControlCharacterWhileParsingString:
    case ErrorCode::kKeyMustBeAString:
    case ErrorCode::kLoneLeadingSurrogateInHexEscape:
    case ErrorCode::kTrailingComma:
    case ErrorCode::kTrailingCharacters:
    case ErrorCode::kUnexpectedEndOfHexEscape:
    case ErrorCode::kRecursionLimitExceeded:
      return ErrorCategory::kSyntax;
    case ErrorCode::kData:
      return ErrorCategory::kData;
    case ErrorCode::kIo:
      return ErrorCategory::kIo;
  }
  return ErrorCategory::kData;
}

std::string Error::to_string() const {
  std::string s(message());
  if (line_ != 0) {
    s += " at line ";
    s += std::to_string(line_);
    s += " column ";
    s += std::to_string(column_);
  }
  return s;
}

std::ostream& operator<<(std::ostream& os, const Error& e) { return os << e.to_string(); }

Error invalid_type(std::string_view found, std::string_view expected) {
  std::string s = "invalid type: ";
  s += found;
  s += ", expected ";
  s += expected;
  return Error::data(std::move(s));
}

// For a value of an acceptable kind that does not fit: read_u32() reports 4294967296 this way, but
// 1.5 through invalid_type().
Error invalid_value(std::string_view found, std::string_view expected) {
  std::string s = "invalid value: ";
  s += found;
  s += ", expected ";
  s += expected;
  return Error::data(std::move(s));
}

Error invalid_length(uint64_t length, std::string_view expected) {
  std::string s = "invalid length ";
  s += std::to_string(length);
  s += ", expected ";
  s += expected;
  return Error::data(std::move(s));
}

Error missing_field(std::string_view key) {
  std::string s = "missing field `";
  s += key;
  s += '`';
  return Error::data(std::move(s));
}

Error duplicate_field(std::string_view key) {
  std::string s = "duplicate field `";
  s += key;
  s += '`';
  return Error::data(std::move(s));
}

std::string one_of(const std::string_view* names, size_t count) {
  std::string s;
  auto quoted = [&](std::string_view n) {
    s += '`';
    s += n;
    s += '`';
  };
  // Returns before `names` is touched, so it may be null when the count is zero.
  if (count == 0) return "there are no variants";
  if (count == 1) {
    quoted(names[0]);
  } else if (count == 2) {
    quoted(names[0]);
    s += " or ";
    quoted(names[1]);
  } else {
    // Three names a, b and c give "one of `a`, `b`, `c`".
    s += "one of ";
    for (size_t i = 0; i < count; ++i) {
      if (i) s += ", ";
      quoted(names[i]);
    }
  }
  return s;
}

namespace {
// One flag per thread: a scope on one thread leaves the messages of the others whole.
thread_local bool t_dropped = false;
}  // namespace

// The old value is saved before the flag is set, so scopes nest: the end of an inner one leaves
// the flag on for the outer one.
internal::DroppedErrors::DroppedErrors() : saved_(t_dropped) { t_dropped = true; }
internal::DroppedErrors::~DroppedErrors() { t_dropped = saved_; }

Error unknown_variant(std::string_view name, const std::string_view* names, size_t count) {
  // Neither the name nor the list of variants is formatted here, which saves that work for an
  // error about to be discarded.
  if (t_dropped) return Error::data("unknown variant");
  std::string s = "unknown variant `";
  if (name.size() > BoundedQuotes::current()) {
    size_t cut = BoundedQuotes::current();
    // Steps back while the first byte left out is a UTF-8 continuation byte. With a limit of 4,
    // "abc€" (six bytes) has one at index 4, so the cut moves to 3 and the quote reads "abc...".
    // Reading name[cut] stays in range, as the name is longer than the limit.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
      --cut;  // whole characters
    s += name.substr(0, cut);
    s += "...";
  } else {
    s += name;
  }
  s += "`, expected ";
  s += one_of(names, count);
  return Error::data(std::move(s));
}

}  // namespace qv::json
