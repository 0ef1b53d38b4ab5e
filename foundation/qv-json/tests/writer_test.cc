#include "qv/json/writer.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "qv/json/reader.h"

namespace qv::json {
namespace {

TEST(WriterTest, EscapesStrings) {
  struct C {
    std::string_view in, out;
  };
  static constexpr C kCases[] = {
      {"", R"("")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\t\x1f", R"("\t\u001f")"},
      {std::string_view("\x00\x01\x08\x0a\x0c\x0d", 6), R"("\u0000\u0001\b\n\f\r")"},
      {"\xc3\xa9/\x7f", "\"\xc3\xa9/\x7f\""},
      {"\"\\\n\x01/\xc3\xa9", "\"\\\"\\\\\\n\\u0001/\xc3\xa9\""},
  };
  for (const C& c : kCases) {
    SCOPED_TRACE(c.out);
    std::string out;
    write_escaped(out, c.in);
    EXPECT_EQ(out, c.out);
  }
}

// Strings long enough for the bulk scan: each byte that needs escaping, and
// its neighbours that do not, at every place around the 8- and 16-byte steps.
TEST(WriterTest, EscapesAtEveryPlaceOfALongString) {
  struct C {
    char in;
    std::string_view out;
  };
  static constexpr C kCases[] = {
      {'"', R"(\")"},
      {'\\', R"(\\)"},
      {'\x00', R"(\u0000)"},
      {'\x1f', R"(\u001f)"},
      {'\n', R"(\n)"},
      {'\x08', R"(\b)"},
      {' ', " "},
      {'\x7f', "\x7f"},
      {'\x80', "\x80"},
      {'\xff', "\xff"},
      {'/', "/"},
      {'!', "!"},
  };
  for (const C& c : kCases) {
    for (size_t at = 0; at < 40; ++at) {
      SCOPED_TRACE(testing::Message() << c.out << " at " << at);
      std::string in(40, 'a');
      in[at] = c.in;
      std::string out = "x";
      write_escaped(out, in);
      EXPECT_EQ(out, "x\"" + std::string(at, 'a') + std::string(c.out) + std::string(39 - at, 'a') +
                         "\"");
    }
  }
  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  std::string out;
  write_escaped(out, every + every);
  Value back = Reader(out, Reader::Utf8::kTrusted).read_document().value();
  EXPECT_EQ(back.as_string(), every + every);
}

// Text where most bytes are escaped, the output up to six times the input:
// the room the writer makes ahead grows as the escapes need, after whatever
// the output held before.
TEST(WriterTest, EscapesTextDenseWithEscapes) {
  const auto expected = [](std::string_view in) {
    std::string e = "\"";
    for (char c : in) {
      switch (c) {
        case '"':
          e += "\\\"";
          break;
        case '\n':
          e += "\\n";
          break;
        case '\x01':
          e += "\\u0001";
          break;
        default:
          e += c;
      }
    }
    return e + "\"";
  };
  for (std::string_view unit : {"\x01", "\"", "a\n", "{\n  \"k\": \"v\"",
                                "\x01\x01"
                                "abc"}) {
    for (size_t repeat : {0, 1, 5, 16, 17, 40, 1000}) {
      SCOPED_TRACE(testing::Message() << repeat << " x " << testing::PrintToString(unit));
      std::string in;
      for (size_t k = 0; k < repeat; ++k) in += unit;
      std::string out = "prefix";
      write_escaped(out, in);
      EXPECT_EQ(out, "prefix" + expected(in));
    }
  }
}

TEST(WriterTest, NumbersAndLiterals) {
  std::string out;
  Writer w(out);
  w.begin_array();
  w.u64(0);
  w.u64(4294967295u);
  w.u64(std::numeric_limits<uint64_t>::max());
  w.i64(std::numeric_limits<int64_t>::min());
  w.i64(-1);
  w.f64(1.0);
  w.f64(0.5);
  w.f64(1e16);
  w.f64(std::numeric_limits<double>::infinity());
  w.boolean(true);
  w.null();
  w.end_array();
  EXPECT_EQ(out,
            "[0,4294967295,18446744073709551615,-9223372036854775808,-1,1.0,0.5,"
            "1e16,null,true,null]");
}

TEST(WriterTest, CompactAndPretty) {
  std::string text = R"({"a":[1,{"b":null}],"c":{},"d":[],"e":"x"})";
  Value v = Reader(text).read_document().value();
  EXPECT_EQ(to_json(v), text);
  EXPECT_EQ(to_json(v, Style::kPretty),
            "{\n"
            "  \"a\": [\n"
            "    1,\n"
            "    {\n"
            "      \"b\": null\n"
            "    }\n"
            "  ],\n"
            "  \"c\": {},\n"
            "  \"d\": [],\n"
            "  \"e\": \"x\"\n"
            "}");
}

// Each level indents two more spaces, however deep (the break and the
// indentation are taken from a table up to some depth).
TEST(WriterTest, IndentsAtAnyDepth) {
  for (size_t depth : {1, 31, 32, 33, 34, 70}) {
    SCOPED_TRACE(depth);
    std::string text, expected;
    for (size_t d = 0; d < depth; ++d) {
      text += '[';
      expected += (d ? "\n" + std::string(2 * d, ' ') : "") + "[";
    }
    text += '1';
    expected += "\n" + std::string(2 * depth, ' ') + "1";
    for (size_t d = depth; d-- > 0;) {
      text += ']';
      expected += "\n" + std::string(2 * d, ' ') + "]";
    }
    Value v = Reader(text).read_document().value();
    EXPECT_EQ(to_json(v, Style::kPretty), expected);
  }
}

// Keys and strings of every length around the ones that go out whole, with
// and without an escape, in each style and each target.
TEST(WriterTest, KeysAndStringsOfAnyLength) {
  for (size_t n : {0, 1, 63, 64, 65, 100}) {
    for (const char* tail : {"", "\n"}) {
      const std::string k = std::string(n, 'k') + tail, v = std::string(n, 'v') + tail;
      const std::string ke = std::string(n, 'k') + (*tail ? "\\n" : "");
      const std::string ve = std::string(n, 'v') + (*tail ? "\\n" : "");
      const std::string kee = std::string(n, 'k') + (*tail ? "\\\\n" : "");
      const std::string vee = std::string(n, 'v') + (*tail ? "\\\\n" : "");
      struct C {
        Style style;
        Target target;
        std::string expected;
      };
      const C cases[] = {
          {Style::kCompact, Target::kText, "{\"" + ke + "\":\"" + ve + "\"}"},
          {Style::kPretty, Target::kText, "{\n  \"" + ke + "\": \"" + ve + "\"\n}"},
          {Style::kCompact, Target::kInString, "{\\\"" + kee + "\\\":\\\"" + vee + "\\\"}"},
          {Style::kPretty, Target::kInString, "{\\n  \\\"" + kee + "\\\": \\\"" + vee + "\\\"\\n}"},
      };
      for (const C& c : cases) {
        SCOPED_TRACE(c.expected);
        std::string out;
        Writer w(out, c.style, c.target);
        w.begin_object();
        w.key(k);
        w.string(v);
        w.end_object();
        EXPECT_EQ(out, c.expected);
      }
    }
  }
}

// Written into a string, the output is exactly what escaping the text it
// would otherwise be gives, in either style: strings and keys escaped twice.
TEST(WriterTest, WritesIntoAString) {
  static constexpr std::string_view kTexts[] = {
      R"({"a":[1,{"b":null}],"c":{},"d":[],"e":"x"})",
      R"(["q\"uote","back\\slash","line\nfeed","\u0001\u001f\b\f\r\t","/\u007f\u00e9"])",
      R"({"k\"ey\n":{"\\":[-1,0.5,1e16,true,false]},"\u0000":""})",
      R"("only a \"string\"")",
      "[]",
      "7",
  };
  std::vector<std::string> texts(std::begin(kTexts), std::end(kTexts));
  texts.push_back(std::string(40, '[') + R"("\n")" + std::string(40, ']'));
  for (const std::string& text : texts) {
    Value v = Reader(text).read_document().value();
    for (Style style : {Style::kCompact, Style::kPretty}) {
      SCOPED_TRACE(testing::Message() << text << (style == Style::kPretty ? " pretty" : ""));
      std::string literal;
      write_escaped(literal, to_json(v, style));
      std::string out;
      Writer w(out, style, Target::kInString);
      w.value(v);
      EXPECT_EQ('"' + out + '"', literal);
    }
  }
  // Text given already written: raw JSON and an escaped string.
  std::string out;
  Writer w(out, Style::kCompact, Target::kInString);
  w.begin_array();
  w.raw(R"({"r":"a\"b"})");
  w.escaped_string(R"(c\nd)");
  w.end_array();
  EXPECT_EQ(out, R"([{\"r\":\"a\\\"b\"},\"c\\nd\"])");
}

}  // namespace
}  // namespace qv::json
