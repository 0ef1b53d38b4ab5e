// Internal: small readers over the buffered JSON tree shared by the request,
// recipe, configuration and session readers.
#pragma once

#include "qv/json/error.h"
#include "qv/json/value.h"

#include <span>
#include <string>
#include <string_view>

namespace qv::sdk::internal {

json::Error wrong_type(const json::Value& v, std::string_view expected);

json::Result<std::string_view> read_text(const json::Value& v);
json::Result<bool> read_bool(const json::Value& v);
json::Result<uint32_t> read_u32(const json::Value& v);
json::Result<uint64_t> read_u64(const json::Value& v);

// A name of `names`: a JSON string, or an object of one member whose key is
// the name and whose value is null; with `allow_index` also an unsigned
// integer below the number of names.
json::Result<size_t> read_variant_name(const json::Value& v, std::span<const std::string_view> names,
                                       bool allow_index);

struct Tagged {
  size_t index;
  const json::Value* content;
};
// A choice with data: an object whose members `tag_key` and "parameters" come
// in either order (other members passed over, repeats refused) or an array of
// exactly [tag, content].
json::Result<Tagged> read_tagged(const json::Value& v, std::string_view tag_key,
                                 std::span<const std::string_view> names);

struct FieldSpec {
  std::string_view key;
  bool required;
};

// Reads a record: an object (unknown keys passed over, a repeated key refused,
// null for an optional key skipped, the first missing required key reported)
// or, with `allow_array`, an array of exactly as many values as fields.
// `read(index, value)` reads one field.
template <class F>
json::Status read_fields(const json::Value& v, std::span<const FieldSpec> fields, bool allow_array,
                         std::string_view struct_name, F&& read) {
  if (v.is_object()) {
    uint64_t seen = 0;
    for (const auto& m : v.members()) {
      for (size_t i = 0; i < fields.size(); ++i) {
        if (m.key() != fields[i].key) continue;
        if (seen & (uint64_t{1} << i)) return tl::make_unexpected(json::duplicate_field(fields[i].key));
        seen |= uint64_t{1} << i;
        if (!(m.value.is_null() && !fields[i].required)) {
          auto st = read(i, m.value);
          if (!st) return st;
        }
        break;
      }
    }
    for (size_t i = 0; i < fields.size(); ++i)
      if (fields[i].required && !(seen & (uint64_t{1} << i)))
        return tl::make_unexpected(json::missing_field(fields[i].key));
    return {};
  }
  if (allow_array && v.is_array()) {
    if (v.size() != fields.size())
      return tl::make_unexpected(json::invalid_length(
          v.size(), "struct " + std::string(struct_name) + " with " + std::to_string(fields.size()) +
                        " elements"));
    auto elements = v.elements();
    for (size_t i = 0; i < fields.size(); ++i) {
      if (elements[i].is_null() && !fields[i].required) continue;
      auto st = read(i, elements[i]);
      if (!st) return st;
    }
    return {};
  }
  return tl::make_unexpected(wrong_type(v, "struct " + std::string(struct_name)));
}

}  // namespace qv::sdk::internal
