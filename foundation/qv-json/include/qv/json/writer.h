// File: qv/json/writer.h
//
// Streaming JSON output into a std::string, compact or pretty.
//
//   std::string out;
//   qv::json::Writer w(out);
//   w.begin_object();
//   w.key("type");  w.string("NmLockState");
//   w.key("ids");   w.begin_array(); w.u64(1); w.u64(2); w.end_array();
//   w.end_object();
//   // out == R"({"type":"NmLockState","ids":[1,2]})"
//
// Compact output has no whitespace at all. Pretty output indents by two
// spaces, writes ": " after keys and keeps "{}" and "[]" for empty ones.
// Strings: `"` and `\` escaped, \b \t \n \f \r, other bytes below 0x20 as
// \u00xx (lower case); everything else, "/" and 0x7F included, as it is.
// Integers in plain decimal; floats as format_float() (value.h) prints them,
// non-finite floats as null. Separators are placed by the writer.
//
// A text that travels as a string of another (a tool's JSON result in its
// text field) is written with Target::kInString: the output is then the
// characters of that string, what write_escaped() would make of the text
// without the quotes, made in the same pass instead of the text first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qv/json/value.h"

namespace qv::json {

enum class Style { kCompact, kPretty };
enum class Target { kText, kInString };

class Writer {
 public:
  explicit Writer(std::string& out, Style style = Style::kCompact, Target target = Target::kText)
      : out_(out), style_(style), in_string_(target == Target::kInString) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view k);  // inside an object, before each value

  void null();
  void boolean(bool b);
  void u64(uint64_t n);
  void i64(int64_t n);
  void f64(double d);
  void string(std::string_view s);
  void value(const Value& v);
  // A value that is already JSON text, written as it is.
  void raw(std::string_view json);
  // A string whose characters are already escaped as string() escapes them,
  // written between quotes as it is.
  void escaped_string(std::string_view escaped);

  std::string& out() { return out_; }
  // A codec that cannot write its value marks the output failed; the caller
  // must then discard the text (it is left incomplete).
  void fail() { failed_ = true; }
  bool failed() const { return failed_; }

 private:
  void before_value();
  void newline_indent(size_t depth, bool comma);
  void quoted(std::string_view s, std::string_view tail);

  std::string& out_;
  Style style_;
  bool in_string_;
  // Per open container, whether it has an item yet (bytes: a vector<bool>
  // costs more to look at than its bytes take).
  std::vector<uint8_t> has_items_;
  bool after_key_ = false;
  bool failed_ = false;
};

// Appends `s` as a JSON string literal (quotes included).
void write_escaped(std::string& out, std::string_view s);
// Appends the decimal digits of `n`.
void write_u64(std::string& out, uint64_t n);

std::string to_json(const Value& v, Style style = Style::kCompact);

}  // namespace qv::json
