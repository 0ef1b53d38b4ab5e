#include "tree_readers.h"

namespace qv::sdk::internal {

json::Status SecretText::read(json::Value& v, json::Mode, SecretString& out) {
  if (!v.is_string()) return tl::make_unexpected(json::invalid_type(json::describe(v), "a string"));
  out = SecretString(v.as_string());
  return {};
}

json::Status SecretText::read(json::Reader& r, SecretString& out) {
  QV_ASSIGN_OR_RETURN(std::string_view text, r.read_string("a string"));
  out = SecretString(text);
  return {};
}

// Kept by hand rather than an adjacently tagged description: repeats and
// missing members are refused before the tag is read, the array form must
// have exactly two elements ("tuple of 2 elements") and its tag may also be
// a one-key map.
json::Result<Tagged> read_tagged(const json::Value& v, std::string_view tag_key,
                                 const NameTag& names) {
  if (v.is_array()) {
    if (v.size() != 2) return tl::make_unexpected(json::invalid_length(v.size(), "tuple of 2 elements"));
    QV_ASSIGN_OR_RETURN(size_t index, names.read_tag(v.elements()[0], /*allow_index=*/true));
    return Tagged{index, &v.elements()[1]};
  }
  if (!v.is_object()) return tl::make_unexpected(json::invalid_type(json::describe(v), "enum"));
  const json::Value* tag = nullptr;
  const json::Value* content = nullptr;
  for (const auto& m : v.members()) {
    if (m.key() == tag_key) {
      if (tag) return tl::make_unexpected(json::duplicate_field(tag_key));
      tag = &m.value;
    } else if (m.key() == "parameters") {
      if (content) return tl::make_unexpected(json::duplicate_field("parameters"));
      content = &m.value;
    }
  }
  if (!tag) return tl::make_unexpected(json::missing_field(tag_key));
  if (!content) return tl::make_unexpected(json::missing_field("parameters"));
  QV_ASSIGN_OR_RETURN(size_t index, names.read_tag(*tag, /*allow_index=*/false));
  return Tagged{index, content};
}

}  // namespace qv::sdk::internal
