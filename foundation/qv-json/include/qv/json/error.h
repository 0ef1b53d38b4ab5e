// File: qv/json/error.h
//
// The one error type of the JSON engine. An error is a message plus, when the
// rules ask for it, the place in the text where it was found:
//
//   qv::json::Reader r(R"({"a":tru})");
//   auto v = r.read_document();
//   // v.error().message()   == "expected ident"
//   // v.error().to_string() == "expected ident at line 1 column 9"
//   // v.error().category()  == qv::json::ErrorCategory::kSyntax
//
// Syntax and end-of-input errors always carry a position. Data errors (a value
// of the wrong kind, a missing key, ...) made while reading a buffered tree
// carry none (line 0); when they leave a reader over text, the reader attaches
// the position it has reached (see reader.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "qv/result.h"

namespace qv::json {

// What kind of failure this is; log redaction decides by it.
enum class ErrorCategory { kSyntax, kEof, kData, kIo };

enum class ErrorCode {
  kEofWhileParsingList,
  kEofWhileParsingObject,
  kEofWhileParsingString,
  kEofWhileParsingValue,
  kExpectedColon,
  kExpectedListCommaOrEnd,
  kExpectedObjectCommaOrEnd,
  kExpectedSomeIdent,
  kExpectedSomeValue,
  kInvalidEscape,
  kInvalidNumber,
  kNumberOutOfRange,
  kInvalidUnicodeCodePoint,
  kControlCharacterWhileParsingString,
  kKeyMustBeAString,
  kLoneLeadingSurrogateInHexEscape,
  kTrailingComma,
  kTrailingCharacters,
  kUnexpectedEndOfHexEscape,
  kRecursionLimitExceeded,
  kData,  // a reader's message: invalid type, missing field, ...
  kIo,    // the input could not be had
};

// The fixed text of a code; empty for kData and kIo, whose text is their own.
std::string_view to_text(ErrorCode code);
ErrorCategory category_of(ErrorCode code);

class Error {
 public:
  // A syntax or end-of-input error at a position.
  Error(ErrorCode code, uint32_t line, uint32_t column)
      : code_(code), line_(line), column_(column) {}
  // A data error (no position yet).
  static Error data(std::string message) { return Error(ErrorCode::kData, std::move(message)); }
  static Error io(std::string message) { return Error(ErrorCode::kIo, std::move(message)); }
  // A data error that stays without a position even when it leaves a reader
  // over text (a decoding failure whose rules ask for the bare message).
  static Error unplaced(std::string message) {
    Error e = data(std::move(message));
    e.placeable_ = false;
    return e;
  }

  // The message without position, e.g. "missing field `name`".
  std::string_view message() const {
    return text_.empty() ? to_text(code_) : std::string_view(text_);
  }
  // The message followed by " at line L column C" when the error has a
  // position (line > 0).
  std::string to_string() const;

  ErrorCode code() const { return code_; }
  ErrorCategory category() const { return category_of(code_); }
  uint32_t line() const { return line_; }      // 1-based; 0 = no position
  uint32_t column() const { return column_; }  // bytes of the line read
  bool has_position() const { return line_ != 0; }
  // False for an unplaced() error: Reader::with_position() leaves it be.
  bool placeable() const { return placeable_; }
  void set_position(uint32_t line, uint32_t column) {
    line_ = line;
    column_ = column;
  }

  friend bool operator==(const Error& a, const Error& b) {
    return a.code_ == b.code_ && a.line_ == b.line_ && a.column_ == b.column_ &&
           a.message() == b.message();
  }

 private:
  Error(ErrorCode code, std::string text) : code_(code), text_(std::move(text)) {}

  ErrorCode code_;
  std::string text_;
  uint32_t line_ = 0;
  uint32_t column_ = 0;
  bool placeable_ = true;
};

// For gtest and logs: same as to_string().
std::ostream& operator<<(std::ostream& os, const Error& e);

template <class T>
using Result = qv::Result<T, Error>;
using Status = qv::Result<void, Error>;

// The standard data messages.
Error invalid_length(uint64_t length, std::string_view expected);
Error missing_field(std::string_view key);
Error duplicate_field(std::string_view key);
// "unknown variant `name`, expected " + the list of `names`.
Error unknown_variant(std::string_view name, const std::string_view* names, size_t count);
// "`A`", "`A` or `B`", "one of `A`, `B`, `C`"; "there are no variants" for none.
std::string one_of(const std::string_view* names, size_t count);

namespace internal {
// While one lives, on its thread, the errors made are only tried and then
// dropped (an untagged choice trying its alternatives): unknown_variant()
// leaves out the names the variant could have been, which is most of what a
// failed try would cost.
class DroppedErrors {
 public:
  DroppedErrors();
  ~DroppedErrors();
  DroppedErrors(const DroppedErrors&) = delete;
  DroppedErrors& operator=(const DroppedErrors&) = delete;

 private:
  bool saved_;
};
}  // namespace internal

}  // namespace qv::json

namespace qv::json {
// "invalid type: <found>, expected <expected>" where `found` is a description
// made by describe() (value.h), e.g. "integer `5`", "map".
Error invalid_type(std::string_view found, std::string_view expected);
// "invalid value: <found>, expected <expected>".
Error invalid_value(std::string_view found, std::string_view expected);
}  // namespace qv::json
