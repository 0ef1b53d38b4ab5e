#include "qv/sdk/password_recipe.h"

namespace qv::json {

template <>
struct Description<sdk::SeparatorType> {
  static const UnitEnum<sdk::SeparatorType>& get() {
    static const UnitEnum<sdk::SeparatorType> e(
        "SeparatorType",
        {"digits", "digitsAndSymbols", "spaces", "hyphens", "underscores", "periods", "commas"});
    return e;
  }
};

template <>
struct Description<sdk::WordListType> {
  static const UnitEnum<sdk::WordListType>& get() {
    static const UnitEnum<sdk::WordListType> e("WordListType",
                                               {"fullWords", "syllables", "threeLetters"});
    return e;
  }
};

// The record of a recipe is an object only (no array form).
const Record<sdk::MemorableRecipe>& Description<sdk::MemorableRecipe>::get() {
  using M = sdk::MemorableRecipe;
  static const auto r = Record<M>("Memorable")
                            .field("separatorType", &M::separator_type)
                            .field("capitalize", &M::capitalize)
                            .field("wordListType", &M::word_list_type)
                            .field("wordCount", &M::word_count)
                            .expecting("struct variant PasswordRecipe::Memorable")
                            .object_only();
  return r;
}

const Record<sdk::PinRecipe>& Description<sdk::PinRecipe>::get() {
  static const auto r = Record<sdk::PinRecipe>("Pin")
                            .field("length", &sdk::PinRecipe::length)
                            .expecting("struct variant PasswordRecipe::Pin")
                            .object_only();
  return r;
}

const Record<sdk::RandomRecipe>& Description<sdk::RandomRecipe>::get() {
  using R = sdk::RandomRecipe;
  static const auto r = Record<R>("Random")
                            .field("includeDigits", &R::include_digits)
                            .field("includeSymbols", &R::include_symbols)
                            .field("length", &R::length)
                            .expecting("struct variant PasswordRecipe::Random")
                            .object_only();
  return r;
}

const Adjacent<sdk::PasswordRecipe>& Description<sdk::PasswordRecipe>::get() {
  static const auto a =
      Adjacent<sdk::PasswordRecipe>("PasswordRecipe", {"Memorable", "Pin", "Random"})
          .keys("type", "parameters")
          .tag_needs_null();
  return a;
}

}  // namespace qv::json

namespace qv::sdk {

json::Result<PasswordRecipe> read_password_recipe(const json::Value& value) {
  return json::from_value<PasswordRecipe>(value);
}

}  // namespace qv::sdk
