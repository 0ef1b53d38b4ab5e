#include "qv/sdk/password_recipe.h"

#include "tree_readers.h"

#include <array>

namespace qv::sdk {

namespace {

using internal::FieldSpec;

constexpr std::array<std::string_view, 3> kRecipeNames = {"Memorable", "Pin", "Random"};
constexpr std::array<std::string_view, 7> kSeparatorNames = {
    "digits", "digitsAndSymbols", "spaces", "hyphens", "underscores", "periods", "commas"};
constexpr std::array<std::string_view, 3> kWordListNames = {"fullWords", "syllables",
                                                            "threeLetters"};

// The record of a recipe is an object only (no array form).
json::Status require_object(const json::Value& v, std::string_view variant) {
  if (v.is_object()) return {};
  return tl::make_unexpected(
      internal::wrong_type(v, "struct variant PasswordRecipe::" + std::string(variant)));
}

template <class T, class F>
json::Status assign(json::Result<T> r, F&& set) {
  if (!r) return tl::make_unexpected(r.error());
  set(*r);
  return {};
}

}  // namespace

json::Result<PasswordRecipe> read_password_recipe(const json::Value& value) {
  auto tagged = internal::read_tagged(value, "type", kRecipeNames);
  if (!tagged) return tl::make_unexpected(tagged.error());
  const json::Value& body = *tagged->content;
  QV_TRY(require_object(body, kRecipeNames[tagged->index]));
  switch (tagged->index) {
    case 0: {
      static constexpr FieldSpec kFields[] = {{"separatorType", true}, {"capitalize", true},
                                              {"wordListType", true}, {"wordCount", true}};
      MemorableRecipe r{};
      QV_TRY(internal::read_fields(body, kFields, false, "Memorable", [&](size_t i, const json::Value& v) {
        switch (i) {
          case 0:
            return assign(internal::read_variant_name(v, kSeparatorNames, false),
                          [&](size_t x) { r.separator_type = static_cast<SeparatorType>(x); });
          case 1: return assign(internal::read_bool(v), [&](bool b) { r.capitalize = b; });
          case 2:
            return assign(internal::read_variant_name(v, kWordListNames, false),
                          [&](size_t x) { r.word_list_type = static_cast<WordListType>(x); });
          default: return assign(internal::read_u32(v), [&](uint32_t n) { r.word_count = n; });
        }
      }));
      return PasswordRecipe(r);
    }
    case 1: {
      static constexpr FieldSpec kFields[] = {{"length", true}};
      PinRecipe r{};
      QV_TRY(internal::read_fields(body, kFields, false, "Pin", [&](size_t, const json::Value& v) {
        return assign(internal::read_u32(v), [&](uint32_t n) { r.length = n; });
      }));
      return PasswordRecipe(r);
    }
    default: {
      static constexpr FieldSpec kFields[] = {
          {"includeDigits", true}, {"includeSymbols", true}, {"length", true}};
      RandomRecipe r{};
      QV_TRY(internal::read_fields(body, kFields, false, "Random", [&](size_t i, const json::Value& v) {
        switch (i) {
          case 0: return assign(internal::read_bool(v), [&](bool b) { r.include_digits = b; });
          case 1: return assign(internal::read_bool(v), [&](bool b) { r.include_symbols = b; });
          default: return assign(internal::read_u32(v), [&](uint32_t n) { r.length = n; });
        }
      }));
      return PasswordRecipe(r);
    }
  }
}

}  // namespace qv::sdk
