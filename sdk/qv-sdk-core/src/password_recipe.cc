#include "qv/sdk/password_recipe.h"

#include "tree_readers.h"

#include <array>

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

}  // namespace qv::json

namespace qv::sdk {

namespace {

constexpr std::array<std::string_view, 3> kRecipeNames = {"Memorable", "Pin", "Random"};

// The record of a recipe is an object only (no array form).
const json::Record<MemorableRecipe>& memorable_record() {
  static const auto r = json::Record<MemorableRecipe>("Memorable")
                            .field("separatorType", &MemorableRecipe::separator_type)
                            .field("capitalize", &MemorableRecipe::capitalize)
                            .field("wordListType", &MemorableRecipe::word_list_type)
                            .field("wordCount", &MemorableRecipe::word_count)
                            .expecting("struct variant PasswordRecipe::Memorable")
                            .object_only();
  return r;
}

const json::Record<PinRecipe>& pin_record() {
  static const auto r = json::Record<PinRecipe>("Pin")
                            .field("length", &PinRecipe::length)
                            .expecting("struct variant PasswordRecipe::Pin")
                            .object_only();
  return r;
}

const json::Record<RandomRecipe>& random_record() {
  static const auto r = json::Record<RandomRecipe>("Random")
                            .field("includeDigits", &RandomRecipe::include_digits)
                            .field("includeSymbols", &RandomRecipe::include_symbols)
                            .field("length", &RandomRecipe::length)
                            .expecting("struct variant PasswordRecipe::Random")
                            .object_only();
  return r;
}

}  // namespace

json::Result<PasswordRecipe> read_password_recipe(const json::Value& value) {
  static const internal::NameTag names("PasswordRecipe", kRecipeNames);
  QV_ASSIGN_OR_RETURN(auto tagged, internal::read_tagged(value, "type", names));
  const json::Value& body = *tagged.content;
  switch (tagged.index) {
    case 0: {
      QV_ASSIGN_OR_RETURN(auto r, internal::read_record(memorable_record(), body));
      return PasswordRecipe(r);
    }
    case 1: {
      QV_ASSIGN_OR_RETURN(auto r, internal::read_record(pin_record(), body));
      return PasswordRecipe(r);
    }
    default: {
      QV_ASSIGN_OR_RETURN(auto r, internal::read_record(random_record(), body));
      return PasswordRecipe(r);
    }
  }
}

}  // namespace qv::sdk
