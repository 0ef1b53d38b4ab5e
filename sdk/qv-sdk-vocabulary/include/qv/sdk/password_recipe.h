// File: qv/sdk/password_recipe.h
//
// The recipe of GeneratePassword, read from the buffered request:
//   {"type":"Random","parameters":{"includeDigits":true,"includeSymbols":false,"length":32}}
// or [2, {...}]; the tag may follow the content. Readers check form and kinds
// only; the limits are checked when the operation runs.
#pragma once

#include "qv/json/describe.h"
#include "qv/json/error.h"
#include "qv/json/value.h"

#include <cstdint>
#include <variant>

namespace qv::sdk {

enum class SeparatorType : uint8_t {
  kDigits,
  kDigitsAndSymbols,
  kSpaces,
  kHyphens,
  kUnderscores,
  kPeriods,
  kCommas,
};
enum class WordListType : uint8_t { kFullWords, kSyllables, kThreeLetters };

struct MemorableRecipe {
  SeparatorType separator_type;
  bool capitalize;
  WordListType word_list_type;
  uint32_t word_count;
};
struct PinRecipe {
  uint32_t length;
};
struct RandomRecipe {
  bool include_digits;
  bool include_symbols;
  uint32_t length;
};
using PasswordRecipe = std::variant<MemorableRecipe, PinRecipe, RandomRecipe>;

json::Result<PasswordRecipe> read_password_recipe(const json::Value& value);

}  // namespace qv::sdk

// Adjacently tagged with "type" and "parameters"; each recipe's record is an
// object only.
template <>
struct qv::json::Description<qv::sdk::MemorableRecipe> {
  static const Record<qv::sdk::MemorableRecipe>& get();
};
template <>
struct qv::json::Description<qv::sdk::PinRecipe> {
  static const Record<qv::sdk::PinRecipe>& get();
};
template <>
struct qv::json::Description<qv::sdk::RandomRecipe> {
  static const Record<qv::sdk::RandomRecipe>& get();
};
template <>
struct qv::json::Description<qv::sdk::PasswordRecipe> {
  static const Adjacent<qv::sdk::PasswordRecipe>& get();
};
