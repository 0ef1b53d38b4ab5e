#include "qv/text.h"

#include "qv/internal/icu.h"

#include <gtest/gtest.h>

namespace {

TEST(Text, Utf8AtEachLengthBoundary) {
  struct Case {
    char32_t cp;
    const char* utf8;
  };
  constexpr Case kCases[] = {
      {U'\0', ""},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFD, "\xEF\xBF\xBD"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(static_cast<unsigned>(c.cp));
    std::string out;
    qv::append_utf8(out, c.cp);
    EXPECT_EQ(out, c.cp == 0 ? std::string(1, '\0') : std::string(c.utf8));
  }
}

TEST(Text, AsciiCaseOnly) {
  EXPECT_TRUE(qv::equals_ignoring_ascii_case("\\\\.\\PIPE\\", "\\\\.\\pipe\\"));
  EXPECT_FALSE(qv::equals_ignoring_ascii_case("pipe", "pipes"));
  EXPECT_FALSE(qv::equals_ignoring_ascii_case("\xC3\x89", "\xC3\xA9"));  // É vs é: not ASCII
  EXPECT_FALSE(qv::equals_ignoring_ascii_case("[", "{"));
}

}  // namespace

TEST(Text, Utf8Validation) {
  struct Case {
    std::string_view in;
    std::string_view valid;  // the lossy reading; equal to `in` when well-formed
  };
  const Case kCases[] = {
      {"plain ascii text, longer than eight", "plain ascii text, longer than eight"},
      {"abc", "abc"},  // shorter than the eight-byte fast path
      {"\xC3\xA9\xF0\x9F\x98\x80", "\xC3\xA9\xF0\x9F\x98\x80"},
      {"a\xff", "a\xEF\xBF\xBD"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"12345678\xE2\x82", "12345678\xEF\xBF\xBD\xEF\xBF\xBD"},  // cut off after the fast path
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.in)));
    EXPECT_EQ(qv::is_valid_utf8(c.in), c.in == c.valid);
    EXPECT_EQ(qv::to_valid_utf8(c.in), c.valid);
  }
}
namespace {

TEST(Text, Utf16BothWays) {
  struct Case {
    std::string_view utf8;
    std::u16string_view utf16;
  };
  const Case kCases[] = {
      {"", u""},
      {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"a\u00E9\u20AC\U0001F600"},
      {"a\xC3\xA9\xF0\x9F\x98\x80\xFF", u"a\u00E9\U0001F600\uFFFD"},  // bad byte at the end
      {"\xC3\x28", u"\uFFFD("},                           // the byte after a bad lead stays
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong '/'
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xF0\x9F\x98", u"\uFFFD\uFFFD\uFFFD"},            // cut short
      {std::string_view("a\0b", 3), std::u16string_view(u"a\0b", 3)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.utf8));
    EXPECT_EQ(qv::to_utf16(c.utf8), c.utf16);
    EXPECT_EQ(qv::to_utf8(c.utf16), qv::to_valid_utf8(c.utf8));
  }
  // Unpaired surrogates, alone, reversed or at the end.
  const char16_t lone[] = {0xD800, u'x', 0xDC00, 0xD83D, 0xDE00, 0xDE00, 0xD83D};
  EXPECT_EQ(qv::to_utf8(std::u16string_view(lone, 7)),
            "\xEF\xBF\xBDx\xEF\xBF\xBD\xF0\x9F\x98\x80\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Text, DebugQuotedEscapesAndRepairs) {
  struct Case {
    std::string_view in;
    std::string_view quoted;
  };
  using namespace std::string_view_literals;
  const Case kCases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\n\r\t", R"("\n\r\t")"},
      {"a\0b"sv, R"("a\0b")"},
      {"\x01\x1b\x1f\x7f", R"("\u{1}\u{1b}\u{1f}\u{7f}")"},
      {"' ~", R"("' ~")"},
      // Other characters as they are, invisible or not: only ASCII controls are escaped.
      {"\xC3\xA9\xC2\x85\xE2\x80\x8B\xF0\x9F\x98\x80",
       "\"\xC3\xA9\xC2\x85\xE2\x80\x8B\xF0\x9F\x98\x80\""},
      {"a\xff", "\"a\xEF\xBF\xBD\""},
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},        // overlong
      {"\xE2\x82\"", "\"\xEF\xBF\xBD\xEF\xBF\xBD\\\"\""},  // cut off before a quote
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.in)));
    std::string out = "x=";
    qv::append_debug_quoted(out, c.in);
    EXPECT_EQ(out, "x=" + std::string(c.quoted));
  }
}

TEST(Text, TrimsUnicodeWhiteSpaceAtBothEnds) {
  struct Case {
    const char* in;
    const char* out;
  };
  constexpr Case kCases[] = {
      {"  abc\t\n", "abc"},
      {"\xC2\xA0"
       "a b"
       "\xE3\x80\x80",
       "a b"},  // NBSP, ideographic space
      {"\xE2\x80\x8A"
       "x"
       "\xC2\x85",
       "x"},  // hair space, NEL
      {"\xE2\x80\x8B"
       "x",
       "\xE2\x80\x8B"
       "x"},             // zero-width space is not white space
      {"\xC2", "\xC2"},  // a cut-off character stays
      {" \t ", ""},
      {"", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(qv::trim_unicode_white_space(c.in), c.out);
  }
}

TEST(Text, SplitsAtRunsOfUnicodeWhiteSpace) {
  using Pieces = std::vector<std::string_view>;
  EXPECT_EQ(qv::split_unicode_white_space(" City  State\xE2\x80\x83ZIP "),
            (Pieces{"City", "State", "ZIP"}));
  EXPECT_EQ(qv::split_unicode_white_space("\xC3\xA9t\xC3\xA9"), (Pieces{"\xC3\xA9t\xC3\xA9"}));
  EXPECT_TRUE(qv::split_unicode_white_space(" \t\n").empty());
}

TEST(Text, ParsesUnsigned16BitDecimal) {
  EXPECT_EQ(qv::parse_u16_decimal("8"), 8);
  EXPECT_EQ(qv::parse_u16_decimal("+8"), 8);
  EXPECT_EQ(qv::parse_u16_decimal("0065535"), 65535);
  for (const char* bad : {"", "+", "65536", "-1", " 1", "1x", "++1", "99999999999999999999"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(qv::parse_u16_decimal(bad), std::nullopt);
  }
}

}  // namespace

TEST(UnicodeLower, FullMappingNotLocaleTailored) {
  EXPECT_EQ(qv::unicode_lower("ABC xyz"), "abc xyz");
  EXPECT_EQ(qv::unicode_lower("\u00c9COLE \u0394"), "\u00e9cole \u03b4");
  EXPECT_EQ(qv::unicode_lower("I\u0130"), "ii\u0307");  // root locale, not Turkish
  EXPECT_EQ(qv::unicode_lower("a\xff"), "a\uFFFD");
  EXPECT_EQ(qv::unicode_lower(""), "");
}

TEST(UnicodeUpper, MapsBeyondAscii) {
  EXPECT_EQ(qv::unicode_upper("abc XYZ"), "ABC XYZ");
  EXPECT_EQ(qv::unicode_upper("\u00e9cole \u03b4"), "\u00c9COLE \u0394");
  EXPECT_EQ(qv::unicode_upper("s"), "S");
  EXPECT_EQ(qv::unicode_upper(""), "");
}

TEST(UnicodeUpper, MappingsThatGrowTheText) {
  EXPECT_EQ(qv::unicode_upper("stra\u00dfe"), "STRASSE");
  // Far more UTF-16 units out than in.
  std::string many, expected;
  for (int i = 0; i < 300; ++i) {
    many += "\u00df\u0390";
    expected += "SS\u0399\u0308\u0301";
  }
  EXPECT_EQ(qv::unicode_upper(many), expected);
}

// ASCII text is mapped and classified without ICU; the answers must be ICU's.
TEST(UnicodeText, AsciiAgreesWithIcu) {
  const qv::internal::Icu& icu = qv::internal::icu();
  for (char32_t c = 0; c < 0x80; ++c) {
    SCOPED_TRACE(static_cast<unsigned>(c));
    const std::string ascii(1, static_cast<char>(c));
    // A non-ASCII letter after it takes the text through ICU.
    EXPECT_EQ(qv::unicode_lower(ascii) + "\u00e9", qv::unicode_lower(ascii + "\u00c9"));
    EXPECT_EQ(qv::unicode_upper(ascii) + "\u00c9", qv::unicode_upper(ascii + "\u00e9"));
    const auto type = icu.char_type(static_cast<UChar32>(c));
    const bool icu_printable =
        c == U' ' || (type != U_CONTROL_CHAR && type != U_SPACE_SEPARATOR && type != U_FORMAT_CHAR);
    EXPECT_EQ(qv::unicode_printable(c), icu_printable);
  }
}

TEST(UnicodePrintable, ControlsMarksAndSeparatorsAreNot) {
  struct Case {
    char32_t cp;
    bool printable;
  };
  constexpr Case cases[] = {
      {U' ', true},           {U'a', true},          {U'\u00e9', true},
      {U'\u4e2d', true},      {U'\U0001F600', true}, {U'\u0001', false},
      {U'\u007f', false},     {U'\u0085', false},    {U'\u00a0', false},
      {U'\u00ad', false},     {U'\u0301', false},    {U'\u200b', false},
      {U'\u200d', false},     {U'\u2028', false},    {U'\u2029', false},
      {U'\u3000', false},     {U'\ue000', false},    {U'\ufeff', false},
      {U'\U000E0041', false}, {U'\u0378', false},  // unassigned
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.cp));
    EXPECT_EQ(qv::unicode_printable(c.cp), c.printable);
  }
}
