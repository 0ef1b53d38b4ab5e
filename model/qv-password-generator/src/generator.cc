/*
 * Turns a settings struct into a random password and an entropy figure. The entry point refuses a
 * zero count, creates one source of random draws for that call and hands both to the routine for
 * the chosen kind. That routine checks its own limits, fills a SecretString by picking indices
 * into an alphabet or word list, and looks at the source's failure flag before it returns
 * anything. The word lists are the state that outlives a call: they are built once and then only
 * read.
 */
#include "qv/passwords/generator.h"

#include "qv/random/random.h"

#include <array>
#include <cmath>
#include <vector>

namespace qv::passwords {

namespace internal {
// These arrays are declared without a size, so turning them into a string_view measures them up to
// the terminating NUL. Their definitions must therefore end in one.
extern const char kFullWordsText[];
extern const char kThreeLetterWordsText[];
}  // namespace internal

std::string_view to_text(PasswordGeneratorError error) {
  switch (error) {
    case PasswordGeneratorError::kEmptyLength:
      return "EmptyLength";
    case PasswordGeneratorError::kNoAllowedCharacters:
      return "NoAllowedCharacters";
    case PasswordGeneratorError::kFailedToGenerate:
      return "FailedToGenerate";
    case PasswordGeneratorError::kRandomMaxTooLarge:
      return "RandomMaxTooLarge";
    case PasswordGeneratorError::kEntropy:
      return "Entropy";
    case PasswordGeneratorError::kUnacceptableFailRate:
      return "UnacceptableFailRate";
    case PasswordGeneratorError::kMaxWordsExceeded:
      return "MaxWordsExceeded";
    case PasswordGeneratorError::kMaxRequiredSetsExceeded:
      return "MaxRequiredSetsExceeded";
    case PasswordGeneratorError::kCouldntCreateBigUint:
      return "CouldntCreateBigUint";
    case PasswordGeneratorError::kInvalidConfiguration:
      return "InvalidConfiguration";
    case PasswordGeneratorError::kMaxExclusiveError:
      return "MaxExclusiveError";
  }
  // Reached only by a value outside the enum, for instance one made by a cast. A new variant needs
  // its own case above, or it would be reported under this name.
  return "InvalidConfiguration";
}

namespace {

constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::string_view kDigits = "0123456789";
// Bounds the redraws in characters(). The hardest default case is 3 characters with all three
// classes: 6 * 52 * 10 * 11 of the 73^3 strings qualify, about 8.8 %, so 1000 misses in a row are
// practically impossible.
constexpr int kMaxAttempts = 1000;

// The views point into the given text, which must outlive the result.
std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() &&
           (text[i] == ' ' || text[i] == '\n' || text[i] == '\t' || text[i] == '\r'))
      ++i;
    size_t start = i;
    while (i < text.size() &&
           !(text[i] == ' ' || text[i] == '\n' || text[i] == '\t' || text[i] == '\r'))
      ++i;
    // Trailing white space leaves start at the end of the text, and this test then keeps an empty
    // word out. words() depends on that, since it reads word[0] unchecked.
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

std::vector<std::string> make_syllables() {
  static constexpr std::string_view kConsonants = "bcdfghjklmnprstvwz";
  static constexpr std::string_view kVowels = "aeiou";
  static constexpr std::string_view kFinals = "nrst";
  std::vector<std::string> out;
  for (char c : kConsonants)
    for (char v : kVowels) {
      out.push_back(std::string{c, v});
      for (char f : kFinals) out.push_back(std::string{c, v, f});
    }
  return out;
}

// The first call builds all the lists, whichever one is asked for. Later calls return references
// to the same vectors.
const std::vector<std::string_view>& word_list(WordList list) {
  static const std::vector<std::string_view> full = split_words(internal::kFullWordsText);
  static const std::vector<std::string_view> three = split_words(internal::kThreeLetterWordsText);
  // The views in the next vector point into these strings, so the storage has to be static too, be
  // initialized first and stay unmodified.
  static const std::vector<std::string> syllable_storage = make_syllables();
  static const std::vector<std::string_view> syllables(syllable_storage.begin(),
                                                       syllable_storage.end());
  static const std::vector<std::string_view> none;
  switch (list) {
    case WordList::kFullWords:
      return full;
    case WordList::kSyllables:
      return syllables;
    case WordList::kThreeLetters:
      return three;
    case WordList::kNone:
      return none;
  }
  return none;
}

// Uniform draws below n from a buffer of system random bytes, refilled in
// blocks so that one password costs few system calls.
class Draws {
 public:
  // Once false it stays false, so a caller may make all its draws and check once at the end,
  // before it uses the result.
  bool ok() const { return ok_; }
  uint32_t below(uint32_t n) {
    // With a single possible outcome no random byte is consumed.
    if (n < 2) return 0;
    // Builds the smallest all-ones mask that covers n - 1. For n = 10 it grows 1, 3, 7, 15; draws
    // of 10 to 15 are thrown away and repeated. Taking a remainder instead would favour the low
    // values.
    uint32_t mask = 1;
    while (mask < n - 1) mask = (mask << 1) | 1;
    for (;;) {
      uint32_t v = next_u32(mask) & mask;
      // A failed source ends the loop as well; otherwise a buffer that no longer changes could
      // supply rejected values forever. The 0 returned then is a placeholder, to be discarded
      // after checking ok().
      if (v < n || !ok_) return ok_ ? v : 0;
    }
  }

 private:
  uint32_t next_u32(uint32_t mask) {
    // Takes only as many bytes as the mask needs, so an alphabet of up to 256 characters costs one
    // byte per try.
    const int bytes = mask <= 0xff ? 1 : mask <= 0xffff ? 2 : 4;
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | next_byte();
    return v;
  }
  uint8_t next_byte() {
    if (pos_ == buf_.size()) {
      if (!qv::random::random_bytes(buf_).has_value()) ok_ = false;
      // Reset even after a failure, so that the read below stays inside the buffer.
      pos_ = 0;
    }
    return buf_[pos_++];
  }
  std::array<uint8_t, 256> buf_{};
  // Starting at the end makes the first draw fill the buffer.
  size_t pos_ = buf_.size();
  bool ok_ = true;
};

bool contains_any(std::string_view s, std::string_view set) {
  return s.find_first_of(set) != std::string_view::npos;
}

// Draws whole passwords until one holds every required class. Redrawing everything, rather than
// patching in a missing digit, keeps all accepted passwords equally likely.
Result<GeneratedPassword, PasswordGeneratorError> characters(const PasswordGeneratorSettings& s,
                                                             Draws& draws) {
  if (s.count > kMaxCharacters) return Err(PasswordGeneratorError::kInvalidConfiguration);
  std::string alphabet;
  std::vector<std::string_view> required;
  // A custom alphabet replaces the built-in classes entirely: the include flags are ignored and
  // nothing is required, so the first attempt is accepted.
  if (s.custom_characters) {
    alphabet = *s.custom_characters;
    if (alphabet.empty()) return Err(PasswordGeneratorError::kNoAllowedCharacters);
    // The alphabet is indexed by byte, so a multi-byte UTF-8 character would be torn into invalid
    // pieces.
    for (char c : alphabet)
      if (static_cast<unsigned char>(c) >= 0x80)
        return Err(PasswordGeneratorError::kInvalidConfiguration);
  } else {
    alphabet = kLetters;
    required.push_back(kLetters);
    if (s.include_digits) {
      alphabet += kDigits;
      required.push_back(kDigits);
    }
    if (s.include_symbols) {
      alphabet += kSymbols;
      required.push_back(kSymbols);
    }
  }
  // Each class needs a position of its own. Two characters can't hold a letter, a digit and a
  // symbol, and without this check all attempts would be spent in vain.
  if (required.size() > s.count) return Err(PasswordGeneratorError::kMaxRequiredSetsExceeded);
  const auto n = static_cast<uint32_t>(alphabet.size());
  SecretString out;
  out.reserve(s.count);
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    out.clear();
    for (uint32_t i = 0; i < s.count; ++i) out.push_back(alphabet[draws.below(n)]);
    // Checked before the class test, because after a failure the text consists partly of
    // placeholder picks.
    if (!draws.ok()) return Err(PasswordGeneratorError::kFailedToGenerate);
    bool all = true;
    for (auto set : required) all = all && contains_any(out.view(), set);
    if (all) {
      GeneratedPassword g;
      g.password = std::move(out);
      g.entropy_bits = s.count * std::log2(static_cast<double>(n));
      return g;
    }
  }
  return Err(PasswordGeneratorError::kUnacceptableFailRate);
}

Result<GeneratedPassword, PasswordGeneratorError> digits(const PasswordGeneratorSettings& s,
                                                         Draws& draws) {
  if (s.count > kMaxCharacters) return Err(PasswordGeneratorError::kInvalidConfiguration);
  SecretString out;
  out.reserve(s.count);
  for (uint32_t i = 0; i < s.count; ++i) out.push_back(kDigits[draws.below(10)]);
  if (!draws.ok()) return Err(PasswordGeneratorError::kFailedToGenerate);
  GeneratedPassword g;
  g.password = std::move(out);
  g.entropy_bits = s.count * std::log2(10.0);
  return g;
}

// Joins the drawn words, with a separator before each word but the first.
Result<GeneratedPassword, PasswordGeneratorError> words(const PasswordGeneratorSettings& s,
                                                        Draws& draws) {
  if (s.count > kMaxWords) return Err(PasswordGeneratorError::kMaxWordsExceeded);
  const auto& list = word_list(s.word_list);
  if (list.empty()) return Err(PasswordGeneratorError::kInvalidConfiguration);
  static const std::string kDigitsAndSymbols = std::string(kDigits) + std::string(kSymbols);
  SecretString out;
  // Room for about 16 bytes per word and separator; an estimate, not a limit.
  out.reserve(s.count * 16);
  // Sums the bits of each random choice; fixed separators and capitals add none. Five syllables
  // with digit separators give 5 * 8.81 + 4 * 3.32, about 57.4 bits.
  double entropy = 0;
  for (uint32_t i = 0; i < s.count; ++i) {
    if (i > 0) {
      switch (s.separator) {
        case Separator::kDigits:
          out.push_back(kDigits[draws.below(10)]);
          entropy += std::log2(10.0);
          break;
        case Separator::kDigitsAndSymbols:
          out.push_back(
              kDigitsAndSymbols[draws.below(static_cast<uint32_t>(kDigitsAndSymbols.size()))]);
          entropy += std::log2(static_cast<double>(kDigitsAndSymbols.size()));
          break;
        case Separator::kSpaces:
          out.push_back(' ');
          break;
        case Separator::kHyphens:
          out.push_back('-');
          break;
        case Separator::kUnderscores:
          out.push_back('_');
          break;
        case Separator::kPeriods:
          out.push_back('.');
          break;
        case Separator::kCommas:
          out.push_back(',');
          break;
        case Separator::kNone:
          break;
      }
    }
    std::string_view word = list[draws.below(static_cast<uint32_t>(list.size()))];
    char first = word[0];
    // A first character other than a lower-case ASCII letter is kept as it is.
    if (s.capitalize && first >= 'a' && first <= 'z') first = static_cast<char>(first - 'a' + 'A');
    out.push_back(first);
    out.append(word.substr(1));
    entropy += std::log2(static_cast<double>(list.size()));
  }
  if (!draws.ok()) return Err(PasswordGeneratorError::kFailedToGenerate);
  GeneratedPassword g;
  g.password = std::move(out);
  g.entropy_bits = entropy;
  return g;
}

}  // namespace

Result<GeneratedPassword, PasswordGeneratorError> generate_password(
    const PasswordGeneratorSettings& settings) {
  // Comes before the dispatch, so a zero count gives this error for every kind, whatever else is
  // wrong with the settings.
  if (settings.count == 0) return Err(PasswordGeneratorError::kEmptyLength);
  Draws draws;
  switch (settings.kind) {
    case GeneratorKind::kCharacters:
      return characters(settings, draws);
    case GeneratorKind::kDigits:
      return digits(settings, draws);
    case GeneratorKind::kWords:
      return words(settings, draws);
  }
  // Only a kind outside the enum gets here.
  return Err(PasswordGeneratorError::kInvalidConfiguration);
}

}  // namespace qv::passwords
