// File: qv/passwords/generator.h
//
// The password generator: random characters, digits (PIN) or words.
//
//   qv::passwords::PasswordGeneratorSettings s;
//   s.kind = qv::passwords::GeneratorKind::kCharacters;
//   s.count = 32;
//   s.include_digits = s.include_symbols = true;
//   auto p = qv::passwords::generate_password(s);
//   if (p) use(p->password.view());
//
// Every character and word is drawn uniformly from the operating system's
// random source. A character password holds at least one letter, and at least
// one digit and one symbol when they are included. Word lists are shipped with
// the component (data/*.txt); the syllable list is built from consonant and
// vowel pairs.
#pragma once

#include "qv/result.h"
#include "qv/secret.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::passwords {

enum class PasswordGeneratorError : uint8_t {
  kEmptyLength,
  kNoAllowedCharacters,
  kFailedToGenerate,
  kRandomMaxTooLarge,
  kEntropy,
  kUnacceptableFailRate,
  kMaxWordsExceeded,
  kMaxRequiredSetsExceeded,
  kCouldntCreateBigUint,
  kInvalidConfiguration,
  kMaxExclusiveError,
};
// The variant name: "EmptyLength", "NoAllowedCharacters", ...
std::string_view to_text(PasswordGeneratorError error);

enum class GeneratorKind : uint8_t { kCharacters = 0, kWords = 1, kDigits = 2 };
enum class WordList : uint8_t { kFullWords = 0, kSyllables = 1, kThreeLetters = 2, kNone = 3 };
enum class Separator : uint8_t {
  kDigits = 0,
  kDigitsAndSymbols = 1,
  kSpaces = 2,
  kHyphens = 3,
  kUnderscores = 4,
  kPeriods = 5,
  kCommas = 6,
  kNone = 7,
};

inline constexpr uint32_t kMaxWords = 100;
inline constexpr uint32_t kMaxCharacters = 1000;
inline constexpr std::string_view kSymbols = "!@#$%^&*.-_";

struct PasswordGeneratorSettings {
  GeneratorKind kind = GeneratorKind::kCharacters;
  uint32_t count = 0;  // characters, digits or words
  bool include_digits = false;
  bool include_symbols = false;
  bool capitalize = false;  // words: first letter of each word upper case
  WordList word_list = WordList::kNone;
  Separator separator = Separator::kNone;
  // Characters to draw from instead of the built-in classes.
  std::optional<std::string> custom_characters;
};

struct GeneratedPassword {
  SecretString password;
  double entropy_bits = 0;  // log2 of the number of equally likely outcomes
};

Result<GeneratedPassword, PasswordGeneratorError> generate_password(
    const PasswordGeneratorSettings& settings);

}  // namespace qv::passwords
