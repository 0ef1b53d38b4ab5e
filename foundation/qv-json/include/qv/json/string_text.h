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
// Wiped when released, as it may carry key material. Read within a
// BorrowedText scope, a text kept as it came is a view of that input, which it
// keeps alive, rather than a copy: a relayed payload is then copied once, into
// what is written.
//
//   struct Bundle { qv::json::StringText psk; };
//   ... .field("psk", &Bundle::psk)   // read from {"psk":"a\/b"}
//   bundle.psk.escaped();             // "a/b"
//   bundle.psk.value().view();        // "a/b"
#pragma once

#include <memory>
#include <string_view>

#include "qv/json/codec.h"
#include "qv/secret.h"

namespace qv::json {

class StringText {
 public:
  StringText() = default;
  // The text of `value`, escaped as the writer escapes it.
  explicit StringText(std::string_view value);
  StringText(const StringText& other)
      : text_(other.text_.clone()), owner_(other.owner_), borrowed_(other.borrowed_) {}
  StringText& operator=(const StringText& other) {
    if (this != &other) {
      text_ = other.text_.clone();
      owner_ = other.owner_;
      borrowed_ = other.borrowed_;
    }
    return *this;
  }
  StringText(StringText&&) noexcept = default;
  StringText& operator=(StringText&&) noexcept = default;

  // What is written between the quotes.
  std::string_view escaped() const { return owner_ ? borrowed_ : text_.view(); }
  // The string itself, unescaped.
  SecretString value() const;

  // Texts in the writer's form are equal exactly when their strings are.
  friend bool operator==(const StringText& a, const StringText& b) {
    return a.escaped() == b.escaped();
  }

 private:
  friend struct Codec<StringText>;
  SecretString text_;
  // When set, the text is `borrowed_`, a view of the input `owner_` keeps.
  std::shared_ptr<const void> owner_;
  std::string_view borrowed_;
};

// Within its scope, on this thread, a StringText read from a Reader keeps a
// text that lies in `input` and needs no rewriting as a view of it, holding
// `owner` (which keeps `input` alive), instead of a copy. Scopes nest; a null
// owner borrows nothing.
//
//   { qv::json::BorrowedText borrow(body_owner, body);  read(body); }
class BorrowedText {
 public:
  BorrowedText(std::shared_ptr<const void> owner, std::string_view input);
  ~BorrowedText();
  BorrowedText(const BorrowedText&) = delete;
  BorrowedText& operator=(const BorrowedText&) = delete;

 private:
  friend struct Codec<StringText>;
  std::shared_ptr<const void> owner_;
  std::string_view input_;
  BorrowedText* outer_;
};

// Read as a string (the same errors as std::string), written as the text kept.
template <>
struct Codec<StringText> {
  static Status read(Value& v, Mode m, StringText& out);
  static Status read(Reader& r, StringText& out);
  static void write(Writer& w, const StringText& v);
};

}  // namespace qv::json
