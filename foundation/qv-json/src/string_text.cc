#include "qv/json/string_text.h"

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

Status Codec<StringText>::read(Reader& r, StringText& out) {
  bool plain = false;
  QV_ASSIGN_OR_RETURN(std::string_view s, r.read_string("a string", &plain));
  // Without escapes the text is the value, and the writer writes it as it is.
  if (plain) {
    out.text_ = SecretString(s);
  } else {
    out = StringText(s);
  }
  return {};
}

void Codec<StringText>::write(Writer& w, const StringText& v) { w.escaped_string(v.escaped()); }

}  // namespace qv::json
