#include "qv/sdk/unauthenticated.h"

#include "qv/item_api/to_sdk_error.h"
#include "qv/json/writer.h"
#include "qv/passwords/generator.h"
#include "qv/secret_reference/secret_reference.h"

namespace qv::sdk {

namespace {

passwords::PasswordGeneratorSettings settings_for(const PasswordRecipe& recipe) {
  passwords::PasswordGeneratorSettings s;
  if (const auto* m = std::get_if<MemorableRecipe>(&recipe)) {
    s.kind = passwords::GeneratorKind::kWords;
    s.count = m->word_count;
    s.capitalize = m->capitalize;
    s.word_list = static_cast<passwords::WordList>(m->word_list_type);
    s.separator = static_cast<passwords::Separator>(m->separator_type);
  } else if (const auto* p = std::get_if<PinRecipe>(&recipe)) {
    s.kind = passwords::GeneratorKind::kDigits;
    s.count = p->length;
  } else {
    const auto& r = std::get<RandomRecipe>(recipe);
    s.kind = passwords::GeneratorKind::kCharacters;
    s.count = r.length;
    s.include_digits = r.include_digits;
    s.include_symbols = r.include_symbols;
  }
  return s;
}

}  // namespace

std::optional<std::string> check_password_recipe(const PasswordRecipe& recipe) {
  if (const auto* m = std::get_if<MemorableRecipe>(&recipe)) {
    if (m->word_count < 3 || m->word_count > 15) return "Word count must be between 3 and 15";
  } else if (const auto* p = std::get_if<PinRecipe>(&recipe)) {
    if (p->length < 4 || p->length > 12) return "PIN length must be between 4 and 12";
  } else {
    const auto& r = std::get<RandomRecipe>(recipe);
    if (r.length < 8 || r.length > 100) return "Password length must be between 8 and 100";
  }
  return std::nullopt;
}

Result<std::string, SdkError> handle_unauthenticated_invocation(
    const UnauthenticatedInvocation& op) {
  if (const auto* v = std::get_if<ValidateSecretReferenceInvocation>(&op)) {
    auto ok = secret_reference::validate_secret_reference(v->secret_reference);
    if (!ok) return Err(secret_reference::to_sdk_error(ok.error()));
    return std::string();
  }
  const auto& recipe = std::get<GeneratePasswordInvocation>(op).recipe;
  if (auto message = check_password_recipe(recipe))
    return Err(SdkError::invalid_configuration({*message}));
  auto generated = passwords::generate_password(settings_for(recipe));
  if (!generated) return Err(SdkError::generating_password(generated.error()));
  std::string out;
  out.reserve(generated->password.size() + 16);
  out += "{\"password\":";
  json::write_escaped(out, generated->password.view());
  out += '}';
  return out;
}

}  // namespace qv::sdk
