// Well-known conformance cases for RFC 8259 texts: every construct of the
// grammar is accepted, every malformed one refused with its message.
#include <gtest/gtest.h>

#include <string>

#include "qv/json/reader.h"
#include "qv/json/writer.h"

namespace qv::json {
namespace {

// One row of a table, aggregate-initialised from literals. Both views point at string literals,
// which live for the whole program, so a row owns nothing and the tables can be constexpr.
struct Case {
  // Taken as raw bytes, which need not be valid UTF-8. A literal converted to a view ends at its
  // first NUL, so an input that contains one must be built with an explicit length.
  std::string_view input;
  // No flag says which of the two it is; the test holding the row decides. Error texts include the
  // position, so a row pins where the reader stops as well as why.
  std::string_view expected;  // compact re-serialisation, or the error
};

// Checking without a tree comes to the same verdict and error as the tree.
std::string parse(std::string_view in) {
  // Each pass gets a Reader of its own, so both start at the first byte and neither sees state
  // left by the other.
  auto v = Reader(in).read_document();
  auto checked = Reader(in).check_document();
  // Both outcomes are reduced to a string: "ok" stands for acceptance, and a refusal keeps its
  // full message. Two refusals therefore agree only if reason, line and column all match. A
  // mismatch is recorded without ending the function, so the caller still gets a result to
  // compare.
  EXPECT_EQ(checked ? std::string("ok") : checked.error().to_string(),
            v ? std::string("ok") : v.error().to_string())
      << "check_document and read_document differ on: " << in;
  // The tree is dereferenced only on success. Accepted input passes through the writer too, so a
  // wrong result can come from either the reader or the writer.
  return v ? to_json(*v) : v.error().to_string();
}

TEST(ConformanceTest, Accepted) {
  static constexpr Case kCases[] = {
      {"[[]   ]", "[[]]"},
      {R"([""])", R"([""])"},
      {"[]", "[]"},
      {R"(["a"])", R"(["a"])"},
      {"[false]", "[false]"},
      {"[null, 1, \"1\", {}]", R"([null,1,"1",{}])"},
      {"[1\n]", "[1]"},
      {" [1]", "[1]"},
      {"[1,null,null,null,2]", "[1,null,null,null,2]"},
      {"[2] ", "[2]"},
      {"[0e+1]", "[0.0]"},
      {"[0e1]", "[0.0]"},
      {"[ 4]", "[4]"},
      {"[-0.000000000000000000000000000000000000000000000000000000000000000000000000000001]\n",
       "[-1e-78]"},
      {"[20e1]", "[200.0]"},
      {"[-0]", "[-0.0]"},
      {"[-123]", "[-123]"},
      {"[-1]", "[-1]"},
      {"[1E22]", "[1e22]"},
      {"[1E-2]", "[0.01]"},
      {"[1E+2]", "[100.0]"},
      {"[123e45]", "[1.23e47]"},
      {"[123.456e78]", "[1.23456e80]"},
      {"[1e-2]", "[0.01]"},
      {"[1e+2]", "[100.0]"},
      {"[123]", "[123]"},
      {"[123.456789]", "[123.456789]"},
      {R"({"asd":"sdf", "dfg":"fgh"})", R"({"asd":"sdf","dfg":"fgh"})"},
      {R"({"a":"b","a":"c"})", R"({"a":"b","a":"c"})"},
      {R"({"":0})", R"({"":0})"},
      {R"({"foo\u0000bar": 42})", "{\"foo\\u0000bar\":42}"},
      {R"({ "min": -1.0e+28, "max": 1.0e+28 })", R"({"min":-1e28,"max":1e28})"},
      {R"({"x":[{"id": "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"}], "id": "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"})",
       R"({"x":[{"id":"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"}],"id":"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"})"},
      {R"(["\u0060\u012a\u12AB"])", "[\"`\xc4\xaa\xe1\x8a\xab\"]"},
      {R"(["\uD801\udc37"])", "[\"\xf0\x90\x90\xb7\"]"},
      {R"(["\"\\\/\b\f\n\r\t"])", R"(["\"\\/\b\f\n\r\t"])"},
      {R"(["\\u0000"])", R"(["\\u0000"])"},
      {R"(["\u0012"])", R"(["\u0012"])"},
      {"[\"\xe2\x80\xa8\"]", "[\"\xe2\x80\xa8\"]"},
      {"[\"\xf4\x8f\xbf\xbf\"]", "[\"\xf4\x8f\xbf\xbf\"]"},
      {R"(["a/*b*/c/*d//e"])", R"(["a/*b*/c/*d//e"])"},
      {R"(["\uFFFF"])", "[\"\xef\xbf\xbf\"]"},
      {"false", "false"},
      {"42", "42"},
      {"-0.1", "-0.1"},
      {R"("asd")", R"("asd")"},
      {" \"\" ", R"("")"},
      {"[1e-400]", "[0.0]"},
  };
  for (const Case& c : kCases) {
    // Adds the input to any failure reported in this iteration, including one raised inside
    // parse(), where the table row would otherwise be unknown.
    SCOPED_TRACE(c.input);
    // A non-fatal check, so one bad row doesn't hide the rows after it.
    EXPECT_EQ(parse(c.input), c.expected);
  }
}

TEST(ConformanceTest, Refused) {
  // The row with a NUL byte passes length 3 explicitly; without it the view would be just `[`, and
  // the case would test early end of input instead.
  static constexpr Case kCases[] = {
      {"[1 true]", "expected `,` or `]` at line 1 column 4"},
      {"[a\xe5]", "expected value at line 1 column 2"},
      {R"(["": 1])", "expected `,` or `]` at line 1 column 4"},
      {R"([""],)", "trailing characters at line 1 column 5"},
      {"[,1]", "expected value at line 1 column 2"},
      {"[1,,2]", "expected value at line 1 column 4"},
      {R"(["x",,])", "expected value at line 1 column 6"},
      {R"(["x"]])", "trailing characters at line 1 column 6"},
      {"[3[4]]", "expected `,` or `]` at line 1 column 3"},
      {R"(["x")", "EOF while parsing a list at line 1 column 4"},
      {"[x", "expected value at line 1 column 2"},
      {R"([1:2])", "expected `,` or `]` at line 1 column 3"},
      {"[\"\\x00\"]", "invalid escape at line 1 column 4"},
      {"[*]", "expected value at line 1 column 2"},
      {"[NaN]", "expected value at line 1 column 2"},
      {"[Infinity]", "expected value at line 1 column 2"},
      {"[-Infinity]", "invalid number at line 1 column 3"},
      {"[++1234]", "expected value at line 1 column 2"},
      {"[0x1]", "expected `,` or `]` at line 1 column 3"},
      {"[012]", "invalid number at line 1 column 3"},
      {"[-012]", "invalid number at line 1 column 4"},
      {"[.123]", "expected value at line 1 column 2"},
      {"[1.]", "invalid number at line 1 column 4"},
      {"[2.e3]", "invalid number at line 1 column 4"},
      {"[1e]", "invalid number at line 1 column 4"},
      {"[1e+]", "invalid number at line 1 column 5"},
      {"[1.5e]", "invalid number at line 1 column 6"},
      {"[- 1]", "invalid number at line 1 column 3"},
      {"[1 000.0]", "expected `,` or `]` at line 1 column 4"},
      {"[\xef\xbc\x91]", "expected value at line 1 column 2"},
      {"['single quote']", "expected value at line 1 column 2"},
      {R"(["\uD800\"])", "unexpected end of hex escape at line 1 column 10"},
      {R"(["\uD800\uD800"])", "lone leading surrogate in hex escape at line 1 column 14"},
      {R"(["\uDFAA"])", "lone leading surrogate in hex escape at line 1 column 8"},
      {R"(["\u00A"])", "invalid escape at line 1 column 8"},
      {R"(["\x15"])", "invalid escape at line 1 column 4"},
      {"[\"\t\"]",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"[\"\x1f\"]",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"[\"\xed\xa0\x80\"]", "invalid unicode code point at line 1 column 6"},
      {"[\"\xc0\xaf\"]", "invalid unicode code point at line 1 column 5"},
      {"[\"\xf4\x90\x80\x80\"]", "invalid unicode code point at line 1 column 7"},
      {"[\"\x80\"]", "invalid unicode code point at line 1 column 4"},
      {R"({"a" "b"})", "expected `:` at line 1 column 6"},
      {R"({"a":"b",})", "trailing comma at line 1 column 10"},
      {R"({"a":"b"}})", "trailing characters at line 1 column 10"},
      {R"({"a":"b"#})", "expected `,` or `}` at line 1 column 9"},
      {"{,}", "key must be a string at line 1 column 2"},
      {"{'a':0}", "key must be a string at line 1 column 2"},
      {"{a:0}", "key must be a string at line 1 column 2"},
      {R"({"a"::0})", "expected value at line 1 column 6"},
      {R"({"a":"a" 123})", "expected `,` or `}` at line 1 column 10"},
      {R"({"a")", "EOF while parsing an object at line 1 column 4"},
      {R"({"a":)", "EOF while parsing a value at line 1 column 5"},
      {"{\"a\":1} /**/", "trailing characters at line 1 column 9"},
      {"/* c */ []", "expected value at line 1 column 1"},
      {"[True]", "expected value at line 1 column 2"},
      {"[nul]", "expected ident at line 1 column 5"},
      {"[fals]", "expected ident at line 1 column 6"},
      {"\xef\xbb\xbf[]", "expected value at line 1 column 1"},
      {std::string_view("[\x00]", 3), "expected value at line 1 column 2"},
      {"<null>", "expected value at line 1 column 1"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    // If the reader wrongly accepts an input, parse() returns its JSON text, which then shows up
    // in the failure in place of the expected message.
    EXPECT_EQ(parse(c.input), c.expected);
  }
}

}  // namespace
}  // namespace qv::json
