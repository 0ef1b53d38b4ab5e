#include "read_kit.h"

#include <limits>

#include "qv/encoding/encoding.h"

namespace qv::nm::kit {

namespace {
constexpr std::uint64_t kMaxSafe = (std::uint64_t{1} << 53) - 1;
}  // namespace

Error invalid_type(const Value& v, std::string_view expected) {
  return json::invalid_type(json::describe(v), expected);
}
Error invalid_value(const Value& v, std::string_view expected) {
  return json::invalid_value(json::describe(v), expected);
}
Error integer_conversion_error() { return Error::data("Integer type conversion fail"); }

R<std::string> read_string(const Value& v) {
  if (!v.is_string()) return fail<std::string>(invalid_type(v, "a string"));
  return std::string(v.as_string());
}

R<SharedString> read_shared_str(const Value& v) {
  if (!v.is_string()) return fail<SharedString>(invalid_type(v, "a string"));
  if (v.as_string().empty()) return SharedString();
  return shared_str_from_str(v.as_string());
}

R<bool> read_bool(const Value& v) {
  if (!v.is_bool()) return fail<bool>(invalid_type(v, "a boolean"));
  return v.as_bool();
}

R<std::uint32_t> read_u32(const Value& v) {
  if (v.is_u64()) {
    if (v.as_u64() > std::numeric_limits<std::uint32_t>::max())
      return fail<std::uint32_t>(invalid_value(v, "u32"));
    return static_cast<std::uint32_t>(v.as_u64());
  }
  if (v.is_i64()) return fail<std::uint32_t>(invalid_value(v, "u32"));
  return fail<std::uint32_t>(invalid_type(v, "u32"));
}

R<std::uint64_t> read_u64(const Value& v) {
  if (v.is_u64()) return v.as_u64();
  if (v.is_i64()) return fail<std::uint64_t>(invalid_value(v, "u64"));
  return fail<std::uint64_t>(invalid_type(v, "u64"));
}

R<std::int64_t> read_i64(const Value& v) {
  if (v.is_i64()) return v.as_i64();
  if (v.is_u64()) {
    if (v.as_u64() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return fail<std::int64_t>(invalid_value(v, "i64"));
    return static_cast<std::int64_t>(v.as_u64());
  }
  return fail<std::int64_t>(invalid_type(v, "i64"));
}

R<std::uint64_t> read_js_safe_uint(const Value& v) {
  auto n = read_u64(v);
  if (n && *n > kMaxSafe) return fail<std::uint64_t>(integer_conversion_error());
  return n;
}

R<std::int64_t> read_js_safe_int(const Value& v) {
  auto n = read_i64(v);
  if (n && (*n > static_cast<std::int64_t>(kMaxSafe) || *n < -static_cast<std::int64_t>(kMaxSafe)))
    return fail<std::int64_t>(integer_conversion_error());
  return n;
}

R<std::vector<std::string>> read_string_list(const Value& v) {
  return read_list(v, [](const Value& e) { return read_string(e); });
}

R<std::string> read_base64url_bytes(const Value& v) {
  if (!v.is_string()) return fail<std::string>(invalid_type(v, "a string"));
  auto bytes = encoding::base64url_decode(v.as_string());
  if (!bytes) return fail<std::string>(Error::data("not a base64url string"));
  return std::string(bytes->begin(), bytes->end());
}

R<std::unordered_map<std::string, std::string>> read_string_map(const Value& v) {
  using Map = std::unordered_map<std::string, std::string>;
  if (!v.is_object()) return fail<Map>(invalid_type(v, "a map"));
  Map out;
  out.reserve(v.size());
  for (const json::Member& m : v.members()) {
    if (!m.value.is_string()) return fail<Map>(invalid_type(m.value, "a string"));
    out.insert_or_assign(std::string(m.key()), std::string(m.value.as_string()));
  }
  return out;
}

json::Status read_unit_content(const Value& v, std::string_view expecting) {
  if (!v.is_null()) return tl::make_unexpected(invalid_type(v, expecting));
  return {};
}

R<std::size_t> match_name(std::string_view name, Names names) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i].size() == name.size() && names[i] == name) return i;
  return fail<std::size_t>(json::unknown_variant(name, names.data(), names.size()));
}

R<std::size_t> read_bare_name(const Value& v, Form form, Names names) {
  if (v.is_string()) return match_name(v.as_string(), names);
  if (v.is_object()) {
    if (v.size() != 1) return fail<std::size_t>(invalid_value(v, "map with a single key"));
    const json::Member& m = v.members()[0];
    auto index = match_name(m.key(), names);
    if (!index) return index;
    bool empty_object = m.value.is_object() && m.value.size() == 0;
    if (m.value.is_null() || (form == Form::kConsuming && empty_object)) return index;
    return fail<std::size_t>(invalid_type(m.value, "unit"));
  }
  return fail<std::size_t>(invalid_type(v, "string or map"));
}

R<std::size_t> read_variant_id(const Value& v, Names names) {
  if (v.is_string()) return match_name(v.as_string(), names);
  if (v.is_u64()) {
    if (v.as_u64() >= names.size())
      return fail<std::size_t>(
          invalid_value(v, "variant index 0 <= i < " + std::to_string(names.size())));
    return static_cast<std::size_t>(v.as_u64());
  }
  return fail<std::size_t>(invalid_type(v, "variant identifier"));
}

json::Status read_tagged(const Value& v, Form form, const TaggedShape& shape,
                         const ContentReader& content) {
  if (v.is_array()) {
    if (v.size() != 2)
      return tl::make_unexpected(json::invalid_length(v.size(), shape.expecting));
    auto index = read_variant_id(v.elements()[0], shape.names);
    if (!index) return tl::make_unexpected(std::move(index).error());
    return content(*index, &v.elements()[1], form);
  }
  if (!v.is_object()) return tl::make_unexpected(invalid_type(v, shape.expecting));
  std::optional<std::size_t> tag;
  const Value* kept = nullptr;  // content met before the tag
  bool content_seen = false;
  for (const json::Member& m : v.members()) {
    std::string_view key = m.key();
    if (key == shape.tag_key) {
      if (tag) return tl::make_unexpected(json::duplicate_field(shape.tag_key));
      auto index = read_bare_name(m.value, form, shape.names);
      if (!index) return tl::make_unexpected(std::move(index).error());
      tag = *index;
      if (kept) {
        // Content that had to be set aside is read by the consuming rules.
        auto st = content(*tag, kept, Form::kConsuming);
        if (!st) return st;
        kept = nullptr;
      }
    } else if (key == shape.content_key) {
      if (content_seen) return tl::make_unexpected(json::duplicate_field(shape.content_key));
      content_seen = true;
      if (tag) {
        auto st = content(*tag, &m.value, form);
        if (!st) return st;
      } else {
        kept = &m.value;
      }
    }
  }
  if (!tag) return tl::make_unexpected(json::missing_field(shape.tag_key));
  if (!content_seen) return content(*tag, nullptr, form);
  return {};
}

json::Status read_record(const Value& v, const RecordShape& shape, const FieldReader& read_field) {
  const std::size_t count = shape.fields.size();
  if (v.is_object()) {
    std::uint64_t seen = 0;
    std::size_t next = 0;  // senders mostly keep one key order: try the following key first
    for (const json::Member& m : v.members()) {
      std::string_view key = m.key();
      // Search from the key after the last one matched, wrapping around.
      std::size_t i = count;
      for (std::size_t k = 0; k < count; ++k) {
        std::size_t j = next + k < count ? next + k : next + k - count;
        std::string_view name = shape.fields[j];
        if (name.size() == key.size() && name[0] == key[0] && name == key) {
          i = j;
          break;
        }
      }
      if (i == count) continue;  // unknown key: its value is not looked at
      next = i + 1 < count ? i + 1 : 0;
      std::uint64_t bit = std::uint64_t{1} << i;
      if (seen & bit) return tl::make_unexpected(json::duplicate_field(shape.fields[i]));
      seen |= bit;
      auto st = read_field(i, m.value);
      if (!st) return st;
    }
    for (std::size_t i = 0; i < count; ++i)
      if ((shape.required >> i & 1) && !(seen >> i & 1))
        return tl::make_unexpected(json::missing_field(shape.fields[i]));
    return {};
  }
  if (v.is_array() && !shape.object_only) {
    auto elements = v.elements();
    std::size_t n = elements.size();
    for (std::size_t i = 0; i < n && i < count; ++i) {
      auto st = read_field(i, elements[i]);
      if (!st) return st;
    }
    std::size_t min = std::min(shape.min_array, count);
    if (n < min) {
      return tl::make_unexpected(json::invalid_length(
          n, std::string(shape.name) + " with " + std::to_string(count) +
                 (count == 1 ? " element" : " elements")));
    }
    if (n > count)
      return tl::make_unexpected(
          json::invalid_length(n, std::to_string(count) + " elements in sequence"));
    return {};
  }
  return tl::make_unexpected(invalid_type(v, shape.name));
}

}  // namespace qv::nm::kit
