// File: qv/json/string_text.h
//
// `StringText`: a JSON string kept as its text rather than its value, for a
// string that is read only to be written on unchanged (a payload relayed
// between two peers). It holds the characters between the quotes exactly as
// Writer::string() writes the value, so writing it is one copy, with no
// escaping pass; reading a string without escapes is one copy too, with no
// unescaping. A string read with escapes is kept as the writer writes its
// value ("\u00e9" as "é", "\/" as "/", "\u0008" as "\b"): what goes out is
// byte for byte what writing the value gives, whatever form it came in.
// Wiped when released, as it may carry key material.
//
//   struct Bundle { qv::json::StringText psk; };
//   ... .field("psk", &Bundle::psk)   // read from {"psk":"a\/b"}
//   bundle.psk.escaped();             // "a/b"
//   bundle.psk.value().view();        // "a/b"
#pragma once

#include <string_view>

#include "qv/json/codec.h"
#include "qv/secret.h"

namespace qv::json {

class StringText {
 public:
  StringText() = default;
  // The text of `value`, escaped as the writer escapes it.
  explicit StringText(std::string_view value);
  StringText(const StringText& other) : text_(other.text_.clone()) {}
  StringText& operator=(const StringText& other) {
    if (this != &other) text_ = other.text_.clone();
    return *this;
  }
  StringText(StringText&&) noexcept = default;
  StringText& operator=(StringText&&) noexcept = default;

  // What is written between the quotes.
  std::string_view escaped() const { return text_.view(); }
  // The string itself, unescaped.
  SecretString value() const;

  // Texts in the writer's form are equal exactly when their strings are.
  friend bool operator==(const StringText& a, const StringText& b) { return a.text_ == b.text_; }

 private:
  friend struct Codec<StringText>;
  SecretString text_;
};

// Read as a string (the same errors as std::string), written as the text kept.
template <>
struct Codec<StringText> {
  static Status read(Value& v, Mode m, StringText& out);
  static Status read(Reader& r, StringText& out);
  static void write(Writer& w, const StringText& v);
};

}  // namespace qv::json
