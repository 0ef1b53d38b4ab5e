/*
 * Exercises the generator through its public functions alone. As the output is random, the tests
 * check properties that must hold for every result, such as length, permitted characters and word
 * shape, and repeat the draws where one lucky result could hide a fault. Refused settings and
 * error names are compared exactly, from tables.
 */
#include "qv/passwords/generator.h"

#include "qv/testing/matchers.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qv::passwords {
namespace {

using qv::testing::ErrorIs;

// True for an empty text as well, so callers check the length or emptiness separately.
bool only_of(std::string_view s, std::string_view set) {
  return s.find_first_not_of(set) == std::string_view::npos;
}
bool has_of(std::string_view s, std::string_view set) {
  return s.find_first_of(set) != std::string_view::npos;
}

// Repeated here because the generator's own constants have internal linkage and can't be reached
// from this file.
constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kDigits = "0123456789";

// Checks both directions: an included class must appear in each password and an excluded one must
// not.
TEST(GeneratePassword, CharactersHoldEveryIncludedClass) {
  struct Case {
    uint32_t count;
    bool digits, symbols;
  };
  // The count of 3 with both extras is the tightest legal case, as each class gets exactly one
  // position. Only about one draw in eleven qualifies, so it also exercises the redraw loop.
  constexpr Case kCases[] = {
      {8, false, false}, {8, true, true}, {3, true, true}, {32, true, false}, {100, false, true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.count) + (c.digits ? " digits" : "") +
                 (c.symbols ? " symbols" : ""));
    std::string allowed(kLetters);
    if (c.digits) allowed += kDigits;
    if (c.symbols) allowed += kSymbols;
    // Many draws, so that a missing class would show.
    for (int i = 0; i < 200; ++i) {
      PasswordGeneratorSettings s;
      s.count = c.count;
      s.include_digits = c.digits;
      s.include_symbols = c.symbols;
      auto p = generate_password(s);
      ASSERT_TRUE(p.has_value());
      std::string_view v = p->password.view();
      ASSERT_EQ(v.size(), c.count);
      ASSERT_TRUE(only_of(v, allowed)) << v;
      ASSERT_TRUE(has_of(v, kLetters));
      // Equality with the flag covers presence and absence in a single check.
      ASSERT_EQ(has_of(v, kDigits), c.digits) << v;
      ASSERT_EQ(has_of(v, kSymbols), c.symbols) << v;
    }
  }
}

// Besides the alphabet, this checks that successive calls don't repeat themselves.
TEST(GeneratePassword, DigitsAndDistinctResults) {
  PasswordGeneratorSettings s;
  s.kind = GeneratorKind::kDigits;
  s.count = 12;
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    auto p = generate_password(s);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->password.size(), 12u);
    EXPECT_TRUE(only_of(p->password.view(), kDigits));
    seen.emplace(p->password.view());
  }
  // Twelve digits allow 10^12 values, so even one repeat among 50 is very unlikely. The bound
  // still tolerates a few, while a stuck random source would leave a single entry.
  EXPECT_GT(seen.size(), 45u);
}

// Takes each result apart again and checks the number, shape and case of the words.
TEST(GeneratePassword, WordsUseTheListAndSeparator) {
  struct Case {
    WordList list;
    Separator separator;
    bool capitalize;
    std::string_view separators;  // characters that may stand between words
  };
  // No separator set contains a letter, which is what lets the loop below find the word
  // boundaries. For that reason Separator::kNone can't be tested this way.
  const Case kCases[] = {
      {WordList::kFullWords, Separator::kHyphens, false, "-"},
      {WordList::kThreeLetters, Separator::kSpaces, true, " "},
      {WordList::kSyllables, Separator::kDigits, false, kDigits},
      {WordList::kFullWords, Separator::kDigitsAndSymbols, true, "0123456789!@#$%^&*.-_"},
      {WordList::kThreeLetters, Separator::kUnderscores, false, "_"},
      {WordList::kThreeLetters, Separator::kPeriods, false, "."},
      {WordList::kThreeLetters, Separator::kCommas, false, ","},
  };
  for (const auto& c : kCases) {
    // Names the failing row by the number of its separator.
    SCOPED_TRACE(static_cast<int>(c.separator));
    PasswordGeneratorSettings s;
    s.kind = GeneratorKind::kWords;
    s.count = 5;
    s.word_list = c.list;
    s.separator = c.separator;
    s.capitalize = c.capitalize;
    auto p = generate_password(s);
    ASSERT_TRUE(p.has_value());
    std::string v(p->password.view());
    // Split into words at the separator positions: letters form words.
    std::vector<std::string> words;
    std::string current;
    for (char ch : v) {
      if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) {
        current += ch;
      } else {
        // Any character that is neither a letter nor a permitted separator fails here, including
        // one that came from a word list.
        ASSERT_NE(c.separators.find(ch), std::string_view::npos) << v;
        words.push_back(current);
        current.clear();
      }
    }
    // The last word has no separator after it, so the loop hasn't stored it. A stray trailing
    // separator would make this entry empty and the word count wrong.
    words.push_back(current);
    ASSERT_EQ(words.size(), 5u) << v;
    for (const auto& w : words) {
      ASSERT_FALSE(w.empty()) << v;
      // Compares with the flag, so an unwanted capital fails just as a missing one does.
      EXPECT_EQ(w[0] >= 'A' && w[0] <= 'Z', c.capitalize) << v;
      EXPECT_TRUE(only_of(std::string_view(w).substr(1), "abcdefghijklmnopqrstuvwxyz")) << v;
      if (c.list == WordList::kThreeLetters) {
        EXPECT_EQ(w.size(), 3u);
      }
    }
    // Five words must give more than 30 bits. Where the separator is fixed, the words alone supply
    // them, so the list needs more than 2^6 = 64 entries.
    EXPECT_GT(p->entropy_bits, 5 * 6.0);
  }
}

// Each row breaks one rule and names the exact error expected.
TEST(GeneratePassword, RefusesImpossibleSettings) {
  struct Case {
    GeneratorKind kind;
    uint32_t count;
    WordList list;
    bool digits_and_symbols;
    const char* custom;
    PasswordGeneratorError error;
  };
  // The counts 101 and 1001 lie one above the limits for words and characters. Two characters with
  // digits and symbols fall one short of the three required classes. The words row with a zero
  // count has a usable list, so only the count can be the cause.
  constexpr Case kCases[] = {
      {GeneratorKind::kCharacters, 0, WordList::kNone, false, nullptr,
       PasswordGeneratorError::kEmptyLength},
      {GeneratorKind::kWords, 0, WordList::kFullWords, false, nullptr,
       PasswordGeneratorError::kEmptyLength},
      {GeneratorKind::kWords, 101, WordList::kFullWords, false, nullptr,
       PasswordGeneratorError::kMaxWordsExceeded},
      {GeneratorKind::kWords, 3, WordList::kNone, false, nullptr,
       PasswordGeneratorError::kInvalidConfiguration},
      {GeneratorKind::kCharacters, 8, WordList::kNone, false, "",
       PasswordGeneratorError::kNoAllowedCharacters},
      {GeneratorKind::kCharacters, 2, WordList::kNone, true, nullptr,
       PasswordGeneratorError::kMaxRequiredSetsExceeded},
      {GeneratorKind::kCharacters, 1001, WordList::kNone, false, nullptr,
       PasswordGeneratorError::kInvalidConfiguration},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(to_text(c.error));
    PasswordGeneratorSettings s;
    s.kind = c.kind;
    s.count = c.count;
    s.word_list = c.list;
    s.include_digits = s.include_symbols = c.digits_and_symbols;
    // Tests the pointer, not the text: null leaves the built-in classes in use, while any string,
    // even one without characters, is stored as the custom alphabet.
    if (c.custom) s.custom_characters = c.custom;
    EXPECT_THAT(generate_password(s), ErrorIs(c.error));
  }
}

// Lists every variant, so a new one should get a row here along with its case in to_text.
TEST(PasswordGeneratorError, TextIsTheVariantName) {
  constexpr std::pair<PasswordGeneratorError, const char*> kCases[] = {
      {PasswordGeneratorError::kEmptyLength, "EmptyLength"},
      {PasswordGeneratorError::kNoAllowedCharacters, "NoAllowedCharacters"},
      {PasswordGeneratorError::kFailedToGenerate, "FailedToGenerate"},
      {PasswordGeneratorError::kRandomMaxTooLarge, "RandomMaxTooLarge"},
      {PasswordGeneratorError::kEntropy, "Entropy"},
      {PasswordGeneratorError::kUnacceptableFailRate, "UnacceptableFailRate"},
      {PasswordGeneratorError::kMaxWordsExceeded, "MaxWordsExceeded"},
      {PasswordGeneratorError::kMaxRequiredSetsExceeded, "MaxRequiredSetsExceeded"},
      {PasswordGeneratorError::kCouldntCreateBigUint, "CouldntCreateBigUint"},
      {PasswordGeneratorError::kInvalidConfiguration, "InvalidConfiguration"},
      {PasswordGeneratorError::kMaxExclusiveError, "MaxExclusiveError"},
  };
  // One side is a string_view, so the text is compared and not the pointers.
  for (const auto& [e, text] : kCases) EXPECT_EQ(to_text(e), text);
}

}  // namespace
}  // namespace qv::passwords
