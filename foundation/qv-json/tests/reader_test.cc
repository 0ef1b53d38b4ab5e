#include "qv/json/reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "qv/json/writer.h"

namespace qv::json {
namespace {

struct Case {
  std::string_view input;
  std::string_view expected;  // compact re-serialisation, or the error text
};

// Checking without a tree must come to the same verdict and error as reading
// the tree; every case that goes through parse() checks that too.
std::string parse(std::string_view in) {
  Reader r(in);
  auto v = r.read_document();
  auto checked = Reader(in).check_document();
  EXPECT_EQ(checked ? std::string("ok") : checked.error().to_string(),
            v ? std::string("ok") : v.error().to_string())
      << "check_document and read_document differ on: " << in;
  return v ? to_json(*v) : v.error().to_string();
}

std::string skip(std::string_view in) {
  Reader r(in);
  auto s = r.skip_value();
  if (s) s = r.finish();
  return s ? "ok" : s.error().to_string();
}

TEST(ReaderTest, SyntaxMessagesAndPositions) {
  static constexpr Case kCases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[,1]", "expected value at line 1 column 2"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {R"({"a")", "EOF while parsing an object at line 1 column 4"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
      {R"({"a":1,})", "trailing comma at line 1 column 8"},
      {R"({"a":1,)", "EOF while parsing a value at line 1 column 7"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {R"({"a":})", "expected value at line 1 column 6"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"nulL", "expected ident at line 1 column 4"},
      {"fals", "EOF while parsing a value at line 1 column 4"},
      {"x", "expected value at line 1 column 1"},
      {"\x0c"
       "1",
       "expected value at line 1 column 1"},
      {"\xc2\xa0"
       "1",
       "expected value at line 1 column 1"},
      {R"("abc)", "EOF while parsing a string at line 1 column 4"},
      {R"("\x")", "invalid escape at line 1 column 3"},
      {"\"\\\n\"", "invalid escape at line 2 column 0"},
      {R"("\u12G4")", "invalid escape at line 1 column 7"},
      {R"("\u12)", "EOF while parsing a string at line 1 column 5"},
      {R"("\ud800")", "unexpected end of hex escape at line 1 column 8"},
      {R"("\ud800\n")", "unexpected end of hex escape at line 1 column 9"},
      {R"("\ud800\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
      {R"("\udc00")", "lone leading surrogate in hex escape at line 1 column 7"},
      {R"("\ud800)", "EOF while parsing a string at line 1 column 7"},
      // Failing after an escape the string could have been kept in its value.
      {R"("\n)", "EOF while parsing a string at line 1 column 3"},
      {"\"\\n\x01\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
      {R"(["\n","\n)"
       "\x1f"
       R"("])",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 10"},
      {R"("\n\x")", "invalid escape at line 1 column 5"},
      {R"("\n\u12")", "EOF while parsing a string at line 1 column 8"},
      {R"(["ab\n\)", "EOF while parsing a string at line 1 column 7"},
      {"\"\\n\xff\"", "invalid unicode code point at line 1 column 5"},
      {"[\"\\n\xc3\"]", "invalid unicode code point at line 1 column 6"},
      {R"("\t\ud800")", "unexpected end of hex escape at line 1 column 10"},
      {R"("\t\udc00")", "lone leading surrogate in hex escape at line 1 column 9"},
      {R"({"k":"\n\ud83d\u0041"})", "lone leading surrogate in hex escape at line 1 column 20"},
      {"\"a\nb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"\"a\tb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xed\xa0\x80\"", "invalid unicode code point at line 1 column 5"},
      {"01", "invalid number at line 1 column 2"},
      {"[1,00]", "invalid number at line 1 column 5"},
      {"[12.]", "invalid number at line 1 column 5"},
      {"[7e]", "invalid number at line 1 column 4"},
      {"[1x]", "expected `,` or `]` at line 1 column 3"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.a", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
      {"1ea", "invalid number at line 1 column 3"},
      {"+1", "expected value at line 1 column 1"},
      {".5", "expected value at line 1 column 1"},
      {"1e400", "number out of range at line 1 column 5"},
      {"[1, -1e400]", "number out of range at line 1 column 10"},
      {"{} x", "trailing characters at line 1 column 4"},
      {R"({"a":"b"} x)", "trailing characters at line 1 column 11"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"[1]]", "trailing characters at line 1 column 4"},
      {"\xc3\xa9 1", "expected value at line 1 column 1"},
      {"[\"\xc3\xa9\" x]", "expected `,` or `]` at line 1 column 7"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(parse(c.input), c.expected);
  }
}

TEST(ReaderTest, AcceptsEveryConstruct) {
  static constexpr Case kCases[] = {
      {" \t\r\n1 \t\r\n", "1"},
      {"null", "null"},
      {"[true,false]", "[true,false]"},
      {"0", "0"},
      {"-0", "-0.0"},
      {"-0.0", "-0.0"},
      {"18446744073709551615", "18446744073709551615"},
      {"18446744073709551616", "1.8446744073709552e19"},
      {"[9999999999999999999,10000000000000000000,0,7]",
       "[9999999999999999999,10000000000000000000,0,7]"},
      {"[0.5,10e1,3E0,0e0]", "[0.5,100.0,3.0,0.0]"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"-9223372036854775809", "-9.223372036854776e18"},
      {"1.5", "1.5"},
      {"1E2", "100.0"},
      {"1e-2", "0.01"},
      {"2.5e+3", "2500.0"},
      {"1e-400", "0.0"},
      {"-1e-400", "-0.0"},
      {"0e99999999999999", "0.0"},
      {"123456789012345678901234567890", "1.2345678901234568e29"},
      {R"("")", R"("")"},
      {R"("\"\\\/\b\f\n\r\t")", R"("\"\\/\b\f\n\r\t")"},
      {R"("\u0041\u00e9\u20AC")", "\"A\xc3\xa9\xe2\x82\xac\""},
      {R"("\ud83d\ude00")", "\"\xf0\x9f\x98\x80\""},
      {"\"\xf0\x9f\x98\x80\x7f\"", "\"\xf0\x9f\x98\x80\x7f\""},
      {"[]", "[]"},
      {"{}", "{}"},
      {"[[],{},[{}]]", "[[],{},[{}]]"},
      {R"({"a":1,"a":2,"b":[null]})", R"({"a":1,"a":2,"b":[null]})"},
      {R"( { "a" : [ 1 , 2 ] } )", R"({"a":[1,2]})"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(parse(c.input), c.expected);
  }
}

TEST(ReaderTest, NumberKinds) {
  struct K {
    std::string_view in;
    Kind kind;
  };
  static constexpr K kCases[] = {
      {"0", Kind::kU64},   {"18446744073709551615", Kind::kU64},
      {"-1", Kind::kI64},  {"-9223372036854775808", Kind::kI64},
      {"-0", Kind::kF64},  {"1.0", Kind::kF64},
      {"1e3", Kind::kF64}, {"18446744073709551616", Kind::kF64},
  };
  for (const K& c : kCases) {
    SCOPED_TRACE(c.in);
    Reader r(c.in);
    auto v = r.read_document();
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->kind(), c.kind);
  }
  auto v = Reader("-0").read_document();
  EXPECT_TRUE(std::signbit(v->as_f64()));
}

TEST(ReaderTest, StringsBorrowUnlessEscaped) {
  std::string text = R"(["plain","esc\naped",{"k\u0065y":"v"}])";
  Reader r(text);
  auto v = r.read_document();
  ASSERT_TRUE(v.has_value());
  auto e = v->elements();
  EXPECT_TRUE(e[0].is_borrowed_string());
  EXPECT_EQ(e[0].as_string().data(), text.data() + 2);
  EXPECT_FALSE(e[1].is_borrowed_string());
  EXPECT_EQ(e[1].as_string(), "esc\naped");
  EXPECT_EQ(e[2].members()[0].key(), "key");
  EXPECT_FALSE(e[2].members()[0].key_text.is_borrowed());
  EXPECT_TRUE(e[2].members()[0].value.is_borrowed_string());
}

// Plain runs are scanned many bytes at a time: whatever ends or interrupts
// one is found at every offset, before and after a byte above 0x7F, and with
// more input after it.
TEST(ReaderTest, StringContentAtEveryOffset) {
  struct C {
    std::string_view stop;   // after `k` plain bytes, then `m` more
    std::string_view value;  // what the stop reads as, or empty for an error
    bool borrowed;
  };
  const C cases[] = {
      {"\\\"", "\"", false},       {"\\n", "\n", false}, {"\xc3\xa9", "\xc3\xa9", true},
      {"\x7f", "\x7f", true},      {" ", " ", true},     {"\xc3\xa9\\t", "\xc3\xa9\t", false},
      {"\x01", "", false},         {"\x1f", "", false},  {"\xff", "", false},
      {"\xc3\xa9\x01", "", false},
  };
  const std::string pad(40, 'p');
  for (const C& c : cases) {
    for (size_t k = 0; k <= 140; ++k) {
      for (size_t m : {0, 3, 20, 100}) {
        const std::string a(k, 'a'), b(m, 'b');
        const std::string text = "[\"" + a + std::string(c.stop) + b + "\",\"" + pad + "\"]";
        SCOPED_TRACE(testing::Message()
                     << "stop " << testing::PrintToString(c.stop) << " k " << k << " m " << m);
        auto v = Reader(text).read_document();
        EXPECT_EQ(bool(Reader(text).check_document()), v.has_value());
        if (c.value.empty()) {
          ASSERT_FALSE(v.has_value());
          const bool control = c.stop.back() == '\x01' || c.stop.back() == '\x1f';
          // A control byte is placed just after it; bad UTF-8 at the closing quote.
          const size_t column = control ? 2 + k + c.stop.size() : 2 + k + c.stop.size() + m + 1;
          EXPECT_EQ(v.error().to_string(),
                    std::string(control ? "control character (\\u0000-\\u001F) found while "
                                          "parsing a string"
                                        : "invalid unicode code point") +
                        " at line 1 column " + std::to_string(column));
          continue;
        }
        ASSERT_TRUE(v.has_value()) << v.error().to_string();
        const Value& s = v->elements()[0];
        EXPECT_EQ(s.as_string(), a + std::string(c.value) + b);
        EXPECT_EQ(s.is_borrowed_string(), c.borrowed);
        EXPECT_EQ(v->elements()[1].as_string(), pad);
      }
    }
  }
  // A plain string cut off by the end of the input, at every length.
  for (size_t k = 0; k <= 40; ++k) {
    EXPECT_EQ(parse("\"" + std::string(k, 'a')),
              "EOF while parsing a string at line 1 column " + std::to_string(k + 1));
  }
}

// Floats come out as the correctly rounded conversion of their text (the
// standard library's), whether the reader takes its exact shortcut (few
// digits, a small exponent) or not: the edges of both, and many at random.
TEST(ReaderTest, FloatsRoundAsTheirText) {
  std::vector<std::string> texts = {"0.1",
                                    "-0.0",
                                    "0e5",
                                    "-0e-5",
                                    "1.5",
                                    "2.5e-3",
                                    "9007199254740992.0",
                                    "9007199254740993.0",
                                    "9007199254740991e1",
                                    "900719925474099.3",
                                    "0.1e23",
                                    "1e22",
                                    "1e23",
                                    "-1e-22",
                                    "1e-23",
                                    "4.9406564584124654e-324",
                                    "1.7976931348623157e308",
                                    "123456789012345678901234567890.5",
                                    "0.000000000000000000000000001",
                                    "1.00000000000000000000",
                                    "561843.8545802357",
                                    "0.708529088555738",
                                    "-3.5e-12",
                                    "6.02e+23",
                                    "1E2",
                                    "1e+0"};
  std::mt19937_64 rng(7);
  for (int k = 0; k < 3000; ++k) {
    std::string t = (rng() % 2) ? "-" : "";
    t += std::to_string(rng() % 1000000);
    t += "." + std::to_string(rng() >> (rng() % 64));
    if (rng() % 2) t += "e" + std::to_string(static_cast<int>(rng() % 61) - 30);
    texts.push_back(t);
  }
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    double want = 0;
    ASSERT_EQ(std::from_chars(t.data(), t.data() + t.size(), want).ec, std::errc());
    auto v = Reader("[" + t + "]").read_document();
    ASSERT_TRUE(v.has_value()) << v.error().to_string();
    const Value& d = v->elements()[0];
    ASSERT_TRUE(d.is_f64());
    EXPECT_EQ(std::bit_cast<uint64_t>(d.as_f64()), std::bit_cast<uint64_t>(want));
  }
}

// Integers after bare commas in an array are read in a run of their own:
// whatever ends or breaks the run reads as anywhere else.
TEST(ReaderTest, IntegerRunsInArrays) {
  static constexpr Case kCases[] = {
      {"[1,2,3]", "[1,2,3]"},
      {"[0,10,9999999999999999999,7]", "[0,10,9999999999999999999,7]"},
      {"[1,2,18446744073709551615,3]", "[1,2,18446744073709551615,3]"},
      {"[1,2,18446744073709551616,3]", "[1,2,1.8446744073709552e19,3]"},
      {"[1,2,-3,4.5,6e1,7]", "[1,2,-3,4.5,60.0,7]"},
      {"[1,2, 3,\n4]", "[1,2,3,4]"},
      {"[1,2,[3,4],5,{\"a\":6},7]", "[1,2,[3,4],5,{\"a\":6},7]"},
      {"[1,2,3", "EOF while parsing a list at line 1 column 6"},
      {"[1,2,", "EOF while parsing a value at line 1 column 5"},
      {"[1,2,]", "trailing comma at line 1 column 6"},
      {"[1,2,03]", "invalid number at line 1 column 7"},
      {"[1,2,3.]", "invalid number at line 1 column 8"},
      {"[1,2,3x]", "expected `,` or `]` at line 1 column 7"},
      {"[1,2,,3]", "expected value at line 1 column 6"},
      {"{\"a\":1,\"b\":2}", "{\"a\":1,\"b\":2}"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(parse(c.input), c.expected);
  }
  std::string many = "[";
  for (int i = 0; i < 3000; ++i) many += std::to_string(i * 7) + ",";
  many.back() = ']';
  EXPECT_EQ(parse(many), many);
}

// So are null, true and false: a run of one of them ends where the next
// value is not that literal right after a comma, and reads on from there.
TEST(ReaderTest, LiteralRunsInArrays) {
  static constexpr Case kCases[] = {
      {"[null,null,null]", "[null,null,null]"},
      {"[true,true,false,false,null,true]", "[true,true,false,false,null,true]"},
      {"[null, null,\nnull]", "[null,null,null]"},
      {"[null,null,[null,null],{\"a\":null,\"b\":null},true]",
       "[null,null,[null,null],{\"a\":null,\"b\":null},true]"},
      {"[null,null", "EOF while parsing a list at line 1 column 10"},
      {"[null,null,", "EOF while parsing a value at line 1 column 11"},
      {"[null,null,]", "trailing comma at line 1 column 12"},
      {"[null,nul]", "expected ident at line 1 column 10"},
      {"[null,nul", "EOF while parsing a value at line 1 column 9"},
      {"[true,tru", "EOF while parsing a value at line 1 column 9"},
      {"[null,nullx]", "expected `,` or `]` at line 1 column 11"},
      {"[false,falsey]", "expected `,` or `]` at line 1 column 13"},
      {"[null,,null]", "expected value at line 1 column 7"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(parse(c.input), c.expected);
  }
}

TEST(ReaderTest, EmptyContainerRunsInArrays) {
  static constexpr Case kCases[] = {
      {"[{},{},{}]", "[{},{},{}]"},
      {"[[],{},[],{}]", "[[],{},[],{}]"},
      {"[{}, {},\n[]]", "[{},{},[]]"},
      {"[{},{},[{},{}],{\"a\":{},\"b\":[]},[]]", "[{},{},[{},{}],{\"a\":{},\"b\":[]},[]]"},
      {"[{},[],1,{},null]", "[{},[],1,{},null]"},
      {"[{},{}", "EOF while parsing a list at line 1 column 6"},
      {"[{},{},", "EOF while parsing a value at line 1 column 7"},
      {"[{},{},]", "trailing comma at line 1 column 8"},
      {"[{},{]", "key must be a string at line 1 column 6"},
      {"[[],[}]", "expected value at line 1 column 6"},
      {"[{},{}x]", "expected `,` or `]` at line 1 column 7"},
      {"[{},,{}]", "expected value at line 1 column 5"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(parse(c.input), c.expected);
  }
  // Siblings at the deepest level allowed read; one level deeper, none.
  const std::string deepest = std::string(126, '[') + "[],{},[]" + std::string(126, ']');
  EXPECT_EQ(parse(deepest), deepest);
  EXPECT_EQ(parse(std::string(127, '[') + "[],[]"),
            "recursion limit exceeded at line 1 column 128");
}

// Arrays holding only an empty container, as in [[[]],[{}]], read as any
// array does: their errors, the nesting limit at either of their brackets,
// and what a check reports.
TEST(ReaderTest, ArraysOfOneEmptyContainerRunsInArrays) {
  static constexpr Case kCases[] = {
      {"[[]]", "[[]]"},
      {"[{}]", "[{}]"},
      {"[[[]],[{}],[[]]]", "[[[]],[{}],[[]]]"},
      {"[[[]], [{}],\n[[]] ]", "[[[]],[{}],[[]]]"},
      {"[[[]],1,[{}],[[],[]],[[[]]],{\"a\":[[]]},[{}]]",
       "[[[]],1,[{}],[[],[]],[[[]]],{\"a\":[[]]},[{}]]"},
      {"[[[]],[ []],[[] ],[{} ]]", "[[[]],[[]],[[]],[{}]]"},
      {"[[[]],[[]]", "EOF while parsing a list at line 1 column 10"},
      {"[[[]],[[]],]", "trailing comma at line 1 column 12"},
      {"[[[]],[[]]x]", "expected `,` or `]` at line 1 column 11"},
      {"[[[]],[[}]]", "expected value at line 1 column 9"},
      {"[[[]],[{]]]", "key must be a string at line 1 column 9"},
      {"[[[]],[[]]]]", "trailing characters at line 1 column 12"},
      {"[[]", "EOF while parsing a list at line 1 column 3"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(parse(c.input), c.expected);
  }
  // The deepest ones allowed read; one level deeper fails at the inner
  // bracket, and two at the outer one.
  const std::string deepest = std::string(125, '[') + "[[]],[{}]" + std::string(125, ']');
  EXPECT_EQ(parse(deepest), deepest);
  EXPECT_EQ(parse(std::string(126, '[') + "[[]]" + std::string(126, ']')),
            "recursion limit exceeded at line 1 column 128");
  EXPECT_EQ(parse(std::string(127, '[') + "[[]]" + std::string(127, ']')),
            "recursion limit exceeded at line 1 column 128");

  // A run long enough to be staged in a block of its size.
  std::string many = "[";
  for (int k = 0; k < 1000; ++k) many += k == 0 ? "[[]]" : k % 3 ? ",[[]]" : ",[{}]";
  many += "]";
  EXPECT_EQ(parse(many), many);
}

// Small objects in compact text read as any object does, whatever stops
// them being read in one step: too many members, whitespace, escapes, bytes
// above ASCII, numbers other than small unsigned integers, nesting, and
// every syntax error. Each case stands among padding, so that what comes
// after it is long enough for that step to be tried.
TEST(ReaderTest, SmallFlatObjectsReadAsAnyObject) {
  const std::string pad = ",\"" + std::string(80, 'p') + "\"]";
  static constexpr Case kCases[] = {
      {R"({"a":1})", R"({"a":1})"},
      {R"({"id":0,"v":"x","t":true,"f":false,"n":null,"e":"","":7})",
       R"({"id":0,"v":"x","t":true,"f":false,"n":null,"e":"","":7})"},
      {R"({"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8})",
       R"({"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8})"},
      {R"({"a":1,"a":2})", R"({"a":1,"a":2})"},
      {R"({"a" :1})", R"({"a":1})"},
      {R"({"a": 1 ,"b":2})", R"({"a":1,"b":2})"},
      {R"({"a\n":1})", R"({"a\n":1})"},
      {R"({"a":"\t"})", R"({"a":"\t"})"},
      {"{\"\xc3\xa9\":\"\xc3\xa9\"}", "{\"\xc3\xa9\":\"\xc3\xa9\"}"},
      {R"({"a":-1,"b":1.5,"c":1e2,"d":576460752303423488})",
       R"({"a":-1,"b":1.5,"c":100.0,"d":576460752303423488})"},
      {R"({"a":01})", "invalid number at line 1 column 8"},
      {R"({"a":1,})", "trailing comma at line 1 column 9"},
      {R"({"a":1 x})", "expected `,` or `}` at line 1 column 9"},
      {R"({"a":1,,"b":2})", "key must be a string at line 1 column 9"},
      {R"({"a":tru})", "expected ident at line 1 column 10"},
      {R"({"a":nul,"b":1})", "expected ident at line 1 column 10"},
      {R"({"a"1})", "expected `:` at line 1 column 6"},
      {R"({"a":})", "expected value at line 1 column 7"},
      {R"({1:1})", "key must be a string at line 1 column 3"},
      {"{\"a\":\"\x01\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 8"},
      {"{\"a\":\"\xff\"}", "invalid unicode code point at line 1 column 9"},
  };
  // Each also after flat objects of a run, and before one: the run stops
  // at it, and its errors stand that much further on.
  const std::string run = R"({"a":1},{"b":2},)";
  auto further = [&run](std::string_view error) {
    const size_t at = error.rfind(' ') + 1;
    return std::string(error.substr(0, at)) +
           std::to_string(std::stoul(std::string(error.substr(at))) + run.size());
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    const std::string got = parse("[" + std::string(c.input) + pad);
    const std::string in_run = parse("[" + run + std::string(c.input) + R"(,{"c":3})" + pad);
    if (c.expected.substr(0, 1) == "{") {
      EXPECT_EQ(got, "[" + std::string(c.expected) + pad);
      EXPECT_EQ(in_run, "[" + run + std::string(c.expected) + R"(,{"c":3})" + pad);
    } else {
      EXPECT_EQ(got, c.expected);
      EXPECT_EQ(in_run, further(c.expected));
    }
  }
  // At the deepest level allowed it reads; one deeper, it fails at its '{'.
  const std::string spaces(80, ' ');
  const std::string deepest = std::string(126, '[') + R"({"a":1})" + std::string(126, ']');
  EXPECT_EQ(parse(deepest + spaces), deepest);
  EXPECT_EQ(parse(std::string(127, '[') + R"({"a":1})" + std::string(127, ']') + spaces),
            "recursion limit exceeded at line 1 column 128");
}

// Escaped strings of every length, short ones by the thousand and long ones
// past what a chunk holds, decode whole; a failure after many escapes, and
// the strings after one, come out as for any string.
TEST(ReaderTest, EscapedStringsOfEveryLengthReadWhole) {
  const std::string piece = R"(ab\n\"\\\/\b\f\r\t\u00e9\u20AC\ud83d\ude00\u0000)";
  const std::string decoded("ab\n\"\\/\b\f\r\t\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\0", 20);
  for (size_t k : {1, 2, 100, 400, 1000, 3000}) {
    SCOPED_TRACE(k);
    std::string text = "[", want;
    for (size_t i = 0; i < k; ++i) text += piece, want += decoded;
    text = "[\"" + text.substr(1) + "\"";
    for (int copies = 0; copies < 40; ++copies) text += ",\"\\n" + std::to_string(copies) + "\"";
    text += ",\"\xc3\xa9\\t\xc3\xa9\"]";
    auto v = Reader(text).read_document();
    ASSERT_TRUE(v.has_value()) << v.error().to_string();
    const auto e = v->elements();
    ASSERT_EQ(e.size(), 42u);
    EXPECT_EQ(e[0].as_string(), want);
    for (int copies = 0; copies < 40; ++copies)
      EXPECT_EQ(e[1 + copies].as_string(), "\n" + std::to_string(copies));
    EXPECT_EQ(e[41].as_string(), "\xc3\xa9\t\xc3\xa9");

    std::string bad = "[\"";
    for (size_t i = 0; i < k; ++i) bad += piece;
    const size_t column = bad.size() + 1;
    EXPECT_EQ(parse(bad + "\x01\"]"),
              "control character (\\u0000-\\u001F) found while parsing a string at line 1 column " +
                  std::to_string(column));
    EXPECT_EQ(
        parse(bad + "\\ud800\\u0041\"]"),
        "lone leading surrogate in hex escape at line 1 column " + std::to_string(column + 11));
    EXPECT_EQ(parse(bad + "\xff\"]"),
              "invalid unicode code point at line 1 column " + std::to_string(column + 1));
    EXPECT_EQ(parse(bad),
              "EOF while parsing a string at line 1 column " + std::to_string(column - 1));
  }
}

TEST(ReaderTest, NestingLimit) {
  auto nested = [](int n) {
    return std::string(static_cast<size_t>(n), '[') + std::string(static_cast<size_t>(n), ']');
  };
  EXPECT_EQ(parse(nested(127)), nested(127));
  EXPECT_EQ(parse(nested(128)), "recursion limit exceeded at line 1 column 128");
  std::string objects;
  for (int i = 0; i < 128; ++i) objects += R"({"a":)";
  EXPECT_EQ(parse(objects), "recursion limit exceeded at line 1 column 636");
  // Skipping has no nesting budget.
  EXPECT_EQ(skip(nested(5000)), "ok");
}

TEST(ReaderTest, SkippingRules) {
  static constexpr Case kCases[] = {
      {R"({"a":[1,{"b":null}],"c":"\u00e9"})", "ok"},
      {"[1e400, -0, 18446744073709551616]", "ok"},
      {R"("\ud800")", "ok"},
      {R"("\udc00x")", "ok"},
      {"\"\xff\"", "ok"},
      {"[1,]", "expected value at line 1 column 4"},
      {R"({"a":1,})", "key must be a string at line 1 column 8"},
      {"-", "invalid number at line 1 column 1"},
      {"1.", "invalid number at line 1 column 2"},
      {"1e", "invalid number at line 1 column 2"},
      {"01", "invalid number at line 1 column 2"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {R"({"a" 1})", "expected `:` at line 1 column 6"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
      {R"("\q")", "invalid escape at line 1 column 3"},
      // A skipped string reports a control character at the position before it.
      {"\"a\nb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 2"},
      {"{\"x\":\"a\tb\",\"y\":1}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 7"},
      {"{\"x\":\"a\nb\",\"y\":1}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 7"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"[] x", "trailing characters at line 1 column 4"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(skip(c.input), c.expected);
  }
}

// Strings that run past the scan's 8- and 16-byte steps, with the byte that
// ends the run at each offset in and around them.
TEST(ReaderTest, SkippedLongStringsStopAtTheirFirstSpecialByte) {
  for (size_t k = 0; k < 40; ++k) {
    SCOPED_TRACE(k);
    const std::string run(k, 'a');
    const std::string column = std::to_string(k + 1);
    EXPECT_EQ(skip("\"" + run + "\""), "ok");
    EXPECT_EQ(skip("\"" + run + "\\n" + run + "\\u00e9" + run + "\""), "ok");
    EXPECT_EQ(skip("\"" + run + "\xc3\xa9" + run + "\""), "ok");
    EXPECT_EQ(skip("\"" + run + "\x01" + run + "\""),
              "control character (\\u0000-\\u001F) found while parsing a string at line 1 column " +
                  column);
    EXPECT_EQ(skip("\"" + run + "\\q" + run + "\""),
              "invalid escape at line 1 column " + std::to_string(k + 3));
    EXPECT_EQ(skip("\"" + run), "EOF while parsing a string at line 1 column " + column);
  }
}

TEST(ReaderTest, DeepAndHugeInputNeverCrash) {
  std::string deep(100000, '[');
  EXPECT_EQ(parse(deep), "recursion limit exceeded at line 1 column 128");
  EXPECT_EQ(skip(deep), "EOF while parsing a list at line 1 column 100000");
  std::string deep_objects;
  for (int i = 0; i < 100000; ++i) deep_objects += R"({"":)";
  EXPECT_EQ(skip(deep_objects), "EOF while parsing a value at line 1 column 400000");

  std::string big_number = "1" + std::string(100000, '0');
  EXPECT_EQ(parse(big_number), "number out of range at line 1 column 100001");
  EXPECT_EQ(parse("0." + std::string(100000, '0') + "1"), "0.0");

  std::string big_string = "\"" + std::string(10 * 1024 * 1024, 'x') + "\"";
  auto v = Reader(big_string).read_document();
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->as_string().size(), 10u * 1024 * 1024);
  big_string.pop_back();
  EXPECT_EQ(parse(big_string), "EOF while parsing a string at line 1 column 10485761");
}

// Containers around the size from which the reader counts the entries still
// to come, with others open below and inside them, read back whole; text
// that does not read and whose count misleads keeps its verdict.
TEST(ReaderTest, LargeContainersReadWhole) {
  for (size_t n : {1023, 1024, 1025, 2049, 5000}) {
    SCOPED_TRACE(n);
    std::string elements, members;
    for (size_t i = 0; i < n; ++i) {
      const std::string e = i % 7 == 0   ? R"([1,{"k":[]},"a\"b"])"
                            : i % 3 == 0 ? "{}"
                                         : std::to_string(i);
      elements += (i ? "," : "") + e;
      members += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + e;
    }
    const std::string text = R"({"a":[)" + elements + R"(],"o":{)" + members + R"(},"b":[[)" +
                             elements + "]," + elements + "]}";
    EXPECT_EQ(parse(text), text);
    const std::string at = "expected value at line 1 column " + std::to_string(elements.size() + 3);
    EXPECT_EQ(parse("[" + elements + ",,1]"), at);
    EXPECT_EQ(parse("[" + elements + std::string(100000, ',')), at);
  }
}

TEST(ReaderTest, StepwiseObjectAndArray) {
  Reader r(R"( {"a" : [1, "x"], "b":true} )");
  ASSERT_EQ(r.peek_value().value(), '{');
  ASSERT_TRUE(r.begin_object());
  auto k = r.next_key();
  ASSERT_EQ(k.value(), "a");
  ASSERT_TRUE(r.begin_array());
  ASSERT_TRUE(r.next_element().value());
  EXPECT_EQ(r.read_u64().value(), 1u);
  ASSERT_TRUE(r.next_element().value());
  EXPECT_EQ(r.read_string().value(), "x");
  ASSERT_FALSE(r.next_element().value());
  ASSERT_TRUE(r.end_array());
  ASSERT_EQ(r.next_key().value(), "b");
  EXPECT_EQ(r.read_bool().value(), true);
  ASSERT_EQ(r.next_key().value(), std::nullopt);
  ASSERT_TRUE(r.end_object());
  EXPECT_TRUE(r.finish());
}

// A map of strings read a plain pair at a time, each other member by the
// steps: the same pairs, and the same error at the same place, as by the
// steps alone.
TEST(ReaderTest, PlainStringMembersAreTakenAsTheStepsTakeThem) {
  auto read = [](std::string_view text, bool pairs) {
    Reader r(text);
    std::string out;
    Status s = [&]() -> Status {
      QV_TRY(r.peek_value());
      QV_TRY(r.begin_object());
      for (;;) {
        std::string_view k, v;
        if (pairs && r.next_plain_string_member(k, v)) {
          out += std::string(k) + "=" + std::string(v) + ";";
          continue;
        }
        QV_ASSIGN_OR_RETURN(std::optional<std::string_view> key, r.next_key());
        if (!key) break;
        const std::string kept(*key);
        QV_ASSIGN_OR_RETURN(std::string_view value, r.read_string());
        out += kept + "=" + std::string(value) + ";";
      }
      QV_TRY(r.end_object());
      return r.finish();
    }();
    return s ? out : s.error().to_string();
  };
  const std::string_view kCases[] = {
      R"({"a":"b","data-qa":"user name"})",
      R"({})",
      R"({ "a":"b" , "c" : "d"})",
      "{\"a\":\"b\",\n\"c\":\"d\"}",
      R"({"a\u0062":"c","d":"e\"f"})",
      "{\"\xc3\xa9\":\"b\",\"c\":\"\xc3\xa9\"}",
      "{\"a\":\"\xff\"}",
      "{\"\xff\":\"b\"}",
      "{\"a\":\"b\tc\"}",
      R"({"a":1})",
      R"({"a":"b","c":null})",
      R"({"a""b"})",
      R"({"a":"b",})",
      R"({"a":"b""c":"d"})",
      R"({"a":"b)",
      R"({"a":"b")",
      R"({"a":"b",)",
      R"({"a":)",
      R"({"a)",
      R"({"a":"b","a":"c"})",
      R"({"a":"b"} x)",
  };
  for (std::string_view text : kCases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(read(text, true), read(text, false));
  }
  EXPECT_EQ(read(R"({"a":"b","data-qa":"user name"})", true), "a=b;data-qa=user name;");
  EXPECT_EQ(read("{\"a\":\"\xff\"}", true), "invalid unicode code point at line 1 column 8");
}

TEST(ReaderTest, ScanCountsTheOpenArraysElements) {
  struct ScanCase {
    std::string_view input;  // an array; the scan starts after its '['
    size_t elements;
    size_t bytes;  // from after '[' to before its ']', or to the end
  };
  static constexpr ScanCase kCases[] = {
      {"[]", 0, 0},
      {"[ \n ]", 0, 3},
      {"[1]", 1, 1},
      {"[1, 2 ,3]", 3, 7},
      {R"([[1,2],{"a":[3,4],"b":{}},"x,]}"])", 3, 31},
      {R"(["a\"],[", "b\\", "\\\"]"])", 3, 24},
      {"[1,2]  ,3]", 2, 3},  // stops at its own bracket
      {"[1,[2,3", 2, 6},     // cut short: what is there
      {R"([1,"ab)", 2, 5},
      {"[1,,]", 3, 3},  // does not read; still only a bound by its length
  };
  for (const ScanCase& c : kCases) {
    SCOPED_TRACE(c.input);
    Reader r(c.input);
    ASSERT_EQ(r.peek_value().value(), '[');
    ASSERT_TRUE(r.begin_array());
    const size_t at = r.offset();
    const Reader::Ahead ahead = r.scan_elements();
    EXPECT_EQ(ahead.elements, c.elements);
    EXPECT_EQ(ahead.bytes, c.bytes);
    EXPECT_EQ(r.offset(), at);  // nothing consumed
  }
  // The scan takes the text in blocks: each case again behind 0 to 130 bytes
  // of whitespace puts its quotes, escapes and brackets on every side of a
  // block's edge.
  static constexpr ScanCase kShifted[] = {
      {R"([ "a\"],[\\", {"k":[1,"]",{"}":2}]} , "\\\"]" ,[[],{}],"x\\\\"])", 5, 61},
      {R"([ "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa,]" ])", 1, 77},
      {R"([[],[[]],{},[{}],"[]",[ ],{"":[]}])", 7, 32},
      // Runs of one to seven backslashes: an odd one escapes the quote after it.
      {R"([ "\\", "\\\"]", "\\\\", "\\\\\",]", "\\\\\\", "\"\\\\\\\"" ])", 6, 59},
      {R"([1,[2,"\",]"])", 2, 12},  // cut short
      // Objects one after another, some with brackets inside them.
      {R"([{"a":1},{"b":[2,3]},{"c":"}{,"},{"d":{},"e":[[]]},[1,2],{"f":"\"],"},{"g":1,"h":2},{"i":[{}]}])",
       8, 93},
      {R"([{"a":1},{"a":1},{"a":1},{"a":1},{"a":1},{"a":1},{"a":1},{"a":1},{"a":1},{"a":1},{"a":1},{"a":1},{"a":1},{"a":1},{"a":1},{"a":1},{"a":1},{"a":1},{"a":1},{"a":1}])",
       20, 159},
  };
  for (const ScanCase& c : kShifted) {
    for (size_t shift = 0; shift <= 130; ++shift) {
      std::string input(c.input.substr(0, 1));
      input.append(shift, shift % 2 ? ' ' : '\n');
      input.append(c.input.substr(1));
      SCOPED_TRACE(input);
      Reader r(input);
      ASSERT_TRUE(r.begin_array());
      const Reader::Ahead ahead = r.scan_elements();
      EXPECT_EQ(ahead.elements, c.elements);
      EXPECT_EQ(ahead.bytes, c.bytes + shift);
    }
  }
  // From the middle: the elements still to come.
  Reader r("[10, 20, [30, 31], 40]");
  ASSERT_TRUE(r.begin_array());
  ASSERT_TRUE(r.next_element().value());
  ASSERT_EQ(r.read_u64().value(), 10u);
  ASSERT_TRUE(r.next_element().value());
  EXPECT_EQ(r.scan_elements().elements, 3u);
}

// What the scan from `from` (after an array's '[') finds, byte by byte: its
// elements and bytes, and the closes it notes for a held value. Its rules,
// kept here without its blocks' shortcuts: a backslash escapes the byte after
// it, quotes not escaped open and close strings, and a container that is
// empty, or holds only an empty one, within one 64-byte block from `from`
// is passed over with its brackets.
struct Scanned {
  size_t elements = 0;
  size_t bytes = 0;
  std::vector<std::pair<size_t, size_t>> closes;  // from the byte before `from`
};
Scanned scan_byte_by_byte(std::string_view p, size_t from) {
  const size_t n = p.size();
  std::vector<char> kind(n, 0);  // '[', ']' or ',' outside strings
  bool escaped = false, inside = false;
  for (size_t i = from; i < n; ++i) {
    const char c = p[i];
    if (!escaped && c == '"') inside = !inside;
    if (!inside && (c == '[' || c == '{')) kind[i] = '[';
    if (!inside && (c == ']' || c == '}')) kind[i] = ']';
    if (!inside && c == ',') kind[i] = ',';
    escaped = !escaped && c == '\\';
  }
  std::vector<bool> passed(n, false);
  auto in_block = [&](size_t a, size_t b) { return b < n && (a - from) / 64 == (b - from) / 64; };
  for (size_t i = from; i < n; ++i) {
    if (kind[i] == '[' && in_block(i, i + 1) && kind[i + 1] == ']')
      passed[i] = passed[i + 1] = true;
  }
  for (size_t i = from; i < n; ++i) {
    if (kind[i] == '[' && in_block(i, i + 3) && kind[i + 1] == '[' && kind[i + 2] == ']' &&
        kind[i + 3] == ']')
      passed[i] = passed[i + 3] = true;
  }
  Scanned out;
  size_t depth = 0, commas = 0;
  bool content = false;
  size_t opens[8];
  for (size_t i = from; i < n; ++i) {
    if (kind[i] == '[' && !passed[i]) {
      if (depth < 8) opens[depth] = i;
      ++depth;
    } else if (kind[i] == ']' && !passed[i]) {
      if (depth == 0) {
        out.elements = commas + (content ? 1 : 0);
        out.bytes = i - from;
        return out;
      }
      if (--depth < 8 && out.closes.size() < 16)
        out.closes.emplace_back(opens[depth] - (from - 1), i - (from - 1));
    } else if (kind[i] == ',' && depth == 0) {
      ++commas;
    }
    if (std::string_view(" \n\t\r,]}").find(p[i]) == std::string_view::npos) content = true;
  }
  out.elements = commas + (content ? 1 : 0);
  out.bytes = n - from;
  return out;
}

// Texts of many shapes: deep and shallow nesting, strings holding brackets,
// commas, escaped quotes and runs of backslashes, elements of any size on
// every side of a block's edge, some cut short. The scan, and the closes it
// notes for a held value, are those of the byte-by-byte rules.
TEST(ReaderTest, ScanFindsWhatAByteByByteScanFinds) {
  std::mt19937 rng(7);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // Brackets, commas, escaped quotes and backslashes; texts without brackets
  // come first, and some strings take only those, some long.
  static constexpr std::string_view kPieces[] = {"a", ",", " ", "\\\"", "\\\\", "aaaaaaaaaaaa",
                                                 "]", "}", "[", "{"};
  int deep = 0;  // containers down to this depth
  std::function<void(std::string&, int)> value = [&](std::string& s, int depth) {
    const int k = depth < deep ? pick(2) : depth > 14 ? 4 + pick(3) : pick(7);
    if (k <= 2) {
      const bool object = k == 0;
      s += object ? '{' : '[';
      const int entries = depth < deep ? 1 + pick(3) : pick(5);
      for (int e = 0; e < entries; ++e) {
        if (e) s += pick(4) ? "," : " ,\n";
        if (object) s += "\"k\":";
        value(s, depth + 1);
      }
      s += object ? '}' : ']';
    } else if (k == 3) {
      s += pick(2) ? "[]" : "[[]]";
    } else if (k == 4) {
      s += '"';
      const int pieces = pick(3) ? 6 : static_cast<int>(std::size(kPieces));
      for (int c = pick(pick(4) ? 40 : 120); c > 0; --c) s += kPieces[pick(pieces)];
      s += '"';
    } else {
      s += std::to_string(rng() % 100000);
    }
  };
  for (int t = 0; t < 600; ++t) {
    deep = pick(12);
    std::string text = "[";
    text.append(static_cast<size_t>(pick(70)), pick(2) ? ' ' : '\n');
    const int elements = pick(6);
    for (int e = 0; e < elements; ++e) {
      if (e) text += ',';
      value(text, 1);
    }
    text += ']';
    if (t % 5 == 0) text.resize(text.size() - static_cast<size_t>(pick(20)) % text.size());
    SCOPED_TRACE(text);
    const Scanned want = scan_byte_by_byte(text, 1);
    Reader r(text);
    ASSERT_TRUE(r.begin_array());
    const Reader::Ahead ahead = r.scan_elements();
    EXPECT_EQ(ahead.elements, want.elements);
    EXPECT_EQ(ahead.bytes, want.bytes);
    if (want.bytes + 1 >= text.size()) continue;  // cut short: not held by its brackets
    Reader held_by(text);
    held_by.check_skipped();
    auto held = held_by.hold_value();
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(held->end, text.size());
    std::vector<std::pair<size_t, size_t>> closes;
    for (int k = 0; k < held->closes.n; ++k)
      closes.emplace_back(held->closes.open[k], held->closes.close[k]);
    EXPECT_EQ(closes, want.closes);
  }
}

TEST(ReaderTest, TypedScalarErrorsArePlaced) {
  struct T {
    std::string_view input;
    std::string_view expected;
  };
  static constexpr T kCases[] = {
      {"4294967295", "4294967295"},
      {"4294967296", "invalid value: integer `4294967296`, expected u32 at line 1 column 10"},
      {"-1", "invalid value: integer `-1`, expected u32 at line 1 column 2"},
      {"1.0", "invalid type: floating point `1.0`, expected u32 at line 1 column 3"},
      {"1e3", "invalid type: floating point `1000.0`, expected u32 at line 1 column 3"},
      {R"( "7")", "invalid type: string \"7\", expected u32 at line 1 column 4"},
      {"null", "invalid type: null, expected u32 at line 1 column 4"},
      {"true", "invalid type: boolean `true`, expected u32 at line 1 column 4"},
      {"\n[1]", "invalid type: sequence, expected u32 at line 2 column 0"},
      {" {}", "invalid type: map, expected u32 at line 1 column 1"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"?", "expected value at line 1 column 1"},
  };
  for (const T& c : kCases) {
    SCOPED_TRACE(c.input);
    Reader r(c.input);
    auto n = r.read_u32();
    EXPECT_EQ(n ? std::to_string(*n) : n.error().to_string(), c.expected);
  }
  // Around the short unsigned integers that skip the general parser.
  static constexpr T kWide[] = {
      {"0", "0 0"},
      {"7]", "7 7"},
      {"01", "invalid number at line 1 column 2"},
      {"9223372036854775807", "9223372036854775807 9223372036854775807"},
      {"9223372036854775808",
       "9223372036854775808 invalid value: integer `9223372036854775808`, expected i64 at line 1 "
       "column 19"},
      {"9999999999999999999",
       "9999999999999999999 invalid value: integer `9999999999999999999`, expected i64 at line 1 "
       "column 19"},
      {"18446744073709551615",
       "18446744073709551615 invalid value: integer `18446744073709551615`, expected i64 at line "
       "1 column 20"},
      {"18446744073709551616",
       "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 20"},
      {"-5", "invalid value: integer `-5`, expected u64 at line 1 column 2"},
      {"12.5", "invalid type: floating point `12.5`, expected u64 at line 1 column 4"},
      {"12e0", "invalid type: floating point `12.0`, expected u64 at line 1 column 4"},
  };
  for (const T& c : kWide) {
    SCOPED_TRACE(c.input);
    Reader u(c.input);
    auto n = u.read_u64();
    std::string got = n ? std::to_string(*n) : n.error().to_string();
    if (n) {
      Reader i(c.input);
      auto m = i.read_i64();
      got += " " + (m ? std::to_string(*m) : m.error().to_string());
    }
    EXPECT_EQ(got, c.expected);
  }
}

}  // namespace
}  // namespace qv::json

namespace qv::json {
namespace {

// Records check_document()'s events as text.
struct Recorder : Reader::Events {
  std::string out;
  void begin_object() override { out += '{'; }
  void key(std::string_view k, size_t offset) override {
    out += std::string(k) + "@" + std::to_string(offset) + ":";
  }
  void end_object() override { out += '}'; }
  void begin_array() override { out += '['; }
  void end_array() override { out += ']'; }
  void scalar(const Value& v) override { out += to_json(v) + ","; }
};

TEST(ReaderTest, CheckReportsWhatItReads) {
  struct E {
    std::string_view input;
    std::string_view events;
  };
  static constexpr E kCases[] = {
      {R"( {"a":[1,-2,{}],"b\u0041":"x\n","c":{"d":null}} )",
       R"({a@2:[1,-2,{}]bA@16:"x\n",c@32:{d@37:null,}})"},
      {"[[],true,1.5]", "[[]true,1.5,]"},
      {"[[[]],[{}],[ []]]", "[[[]][{}][[]]]"},
      {R"("s")", R"("s",)"},
      // Events up to the failure; the error is that of the tree.
      {R"({"a":1,"b":1e400})", "{a@1:1,b@7:"},
  };
  for (const E& c : kCases) {
    SCOPED_TRACE(c.input);
    Recorder rec;
    (void)Reader(c.input).check_document(&rec);
    EXPECT_EQ(rec.out, c.events);
  }
  Recorder rec;
  EXPECT_EQ(Reader(R"({"a":1,"b":1e400})").check_document(&rec).error().to_string(),
            "number out of range at line 1 column 16");
}

}  // namespace
}  // namespace qv::json
