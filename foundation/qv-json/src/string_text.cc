#include "qv/json/string_text.h"

#include <cstdint>
#include <string>

#include "qv/json/error.h"
#include "qv/json/reader.h"
#include "qv/json/writer.h"

namespace qv::json {

StringText::StringText(std::string_view value) {
  // Room for the longest escaping (\u00xx per byte) up front, so that the
  // text is never copied by growth before it is wiped.
  std::string quoted;
  quoted.reserve(6 * value.size() + 2);
  write_escaped(quoted, value);
  text_ = SecretString(std::string_view(quoted).substr(1, quoted.size() - 2));
  secure_wipe(quoted.data(), quoted.size());
}

SecretString StringText::value() const {
  SecretString quoted;
  quoted.reserve(text_.size() + 2);
  quoted.push_back('"');
  quoted.append(text_.view());
  quoted.push_back('"');
  Reader r(quoted.view(), Reader::Utf8::kTrusted);
  auto s = r.read_string();
  return SecretString(s ? *s : std::string_view());
}

Status Codec<StringText>::read(Value& v, Mode, StringText& out) {
  if (!v.is_string()) return Err(invalid_type(describe(v), "a string"));
  out = StringText(v.as_string());
  return {};
}

namespace {

bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Whether every escape of a checked string's text is the one the writer
// writes for its character: \" \\ \b \f \n \r \t, and \u00xx (lower case)
// for the other bytes below 0x20. Bytes that are not escaped the writer
// writes as they are.
bool in_writers_form(std::string_view text) {
  for (size_t i = text.find('\\'); i != std::string_view::npos; i = text.find('\\', i)) {
    const char c = text[i + 1];
    if (c == '"' || c == '\\' || c == 'b' || c == 'f' || c == 'n' || c == 'r' || c == 't') {
      i += 2;
      continue;
    }
    if (c != 'u' || text.substr(i + 2, 2) != "00" || (text[i + 4] != '0' && text[i + 4] != '1') ||
        !is_lower_hex(text[i + 5]))
      return false;
    const char low = text[i + 5];
    if (text[i + 4] == '0' && (low == '8' || low == '9' || low == 'a' || low == 'c' || low == 'd'))
      return false;  // \b \t \n \f \r
    i += 6;
  }
  return true;
}

thread_local BorrowedText* t_borrowed = nullptr;

bool within(std::string_view part, std::string_view whole) {
  const auto at = reinterpret_cast<std::uintptr_t>(part.data());
  const auto from = reinterpret_cast<std::uintptr_t>(whole.data());
  return at >= from && at - from <= whole.size() && part.size() <= whole.size() - (at - from);
}

}  // namespace

BorrowedText::BorrowedText(std::shared_ptr<const void> owner, std::string_view input)
    : owner_(std::move(owner)), input_(input), outer_(t_borrowed) {
  t_borrowed = this;
}
BorrowedText::~BorrowedText() { t_borrowed = outer_; }

Status Codec<StringText>::read(Reader& r, StringText& out) {
  bool escaped = false;
  QV_ASSIGN_OR_RETURN(std::string_view text, r.read_string_source(escaped, "a string"));
  // Kept as it came where that is how the writer writes it; else as the
  // writer writes the string's value.
  if (!escaped || in_writers_form(text)) {
    const BorrowedText* scope = t_borrowed;
    if (scope && scope->owner_ && within(text, scope->input_)) {
      out.text_ = SecretString();
      out.owner_ = scope->owner_;
      out.borrowed_ = text;
      return {};
    }
    out.text_ = SecretString(text);
    out.owner_.reset();
    out.borrowed_ = {};
    return {};
  }
  StringText arrived;
  arrived.text_ = SecretString(text);
  out = StringText(arrived.value().view());
  return {};
}

void Codec<StringText>::write(Writer& w, const StringText& v) { w.escaped_string(v.escaped()); }

}  // namespace qv::json
