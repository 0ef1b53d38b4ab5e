#include "tree_readers.h"

namespace qv::sdk::internal {

json::Error wrong_type(const json::Value& v, std::string_view expected) {
  return json::invalid_type(json::describe(v), expected);
}

json::Result<std::string_view> read_text(const json::Value& v) {
  if (!v.is_string()) return tl::make_unexpected(wrong_type(v, "a string"));
  return v.as_string();
}

json::Result<bool> read_bool(const json::Value& v) {
  if (!v.is_bool()) return tl::make_unexpected(wrong_type(v, "a boolean"));
  return v.as_bool();
}

json::Result<uint32_t> read_u32(const json::Value& v) {
  if (v.is_u64() && v.as_u64() <= 0xffffffffu) return static_cast<uint32_t>(v.as_u64());
  if (v.is_integer()) return tl::make_unexpected(json::invalid_value(json::describe(v), "u32"));
  return tl::make_unexpected(wrong_type(v, "u32"));
}

json::Result<uint64_t> read_u64(const json::Value& v) {
  if (v.is_u64()) return v.as_u64();
  if (v.is_i64()) return tl::make_unexpected(json::invalid_value(json::describe(v), "u64"));
  return tl::make_unexpected(wrong_type(v, "u64"));
}

namespace {

json::Result<size_t> match_name(std::string_view name, std::span<const std::string_view> names) {
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return i;
  return tl::make_unexpected(json::unknown_variant(name, names.data(), names.size()));
}

}  // namespace

json::Result<size_t> read_variant_name(const json::Value& v, std::span<const std::string_view> names,
                                       bool allow_index) {
  if (v.is_string()) return match_name(v.as_string(), names);
  if (allow_index && v.is_u64()) {
    if (v.as_u64() < names.size()) return static_cast<size_t>(v.as_u64());
    return tl::make_unexpected(json::invalid_value(
        json::describe(v), "variant index 0 <= i < " + std::to_string(names.size())));
  }
  if (v.is_object()) {
    if (v.size() != 1)
      return tl::make_unexpected(json::invalid_value(json::describe(v), "map with a single key"));
    const auto& m = v.members()[0];
    auto index = match_name(m.key(), names);
    if (!index) return index;
    if (!m.value.is_null()) return tl::make_unexpected(wrong_type(m.value, "unit"));
    return index;
  }
  return tl::make_unexpected(wrong_type(v, "string or map"));
}

json::Result<Tagged> read_tagged(const json::Value& v, std::string_view tag_key,
                                 std::span<const std::string_view> names) {
  if (v.is_array()) {
    if (v.size() != 2) return tl::make_unexpected(json::invalid_length(v.size(), "tuple of 2 elements"));
    auto index = read_variant_name(v.elements()[0], names, /*allow_index=*/true);
    if (!index) return tl::make_unexpected(index.error());
    return Tagged{*index, &v.elements()[1]};
  }
  if (!v.is_object()) return tl::make_unexpected(wrong_type(v, "enum"));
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
  // A number is no name in the object form.
  if (tag->is_integer() || tag->is_f64()) return tl::make_unexpected(wrong_type(*tag, "string or map"));
  auto index = read_variant_name(*tag, names, /*allow_index=*/false);
  if (!index) return tl::make_unexpected(index.error());
  return Tagged{*index, content};
}

}  // namespace qv::sdk::internal
