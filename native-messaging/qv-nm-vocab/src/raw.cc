#include "raw.h"

#include <vector>

#include "qv/json/reader.h"
#include "qv/json/writer.h"

namespace qv::nm {

namespace {

// The child positions from `root` down to `target`, or false when it is not inside.
bool path_to(const json::Value& root, const json::Value* target, std::vector<std::size_t>& path) {
  if (&root == target) return true;
  if (root.is_array()) {
    auto elements = root.elements();
    for (std::size_t i = 0; i < elements.size(); ++i) {
      path.push_back(i);
      if (path_to(elements[i], target, path)) return true;
      path.pop_back();
    }
  } else if (root.is_object()) {
    auto members = root.members();
    for (std::size_t i = 0; i < members.size(); ++i) {
      path.push_back(i);
      if (path_to(members[i].value, target, path)) return true;
      path.pop_back();
    }
  }
  return false;
}

// Walks the text along `path` with the pull reader and returns the byte span of
// the value it ends at.
std::optional<std::pair<std::size_t, std::size_t>> span_of(std::string_view body,
                                                            const std::vector<std::size_t>& path) {
  json::Reader r(body, json::Reader::Utf8::kTrusted);
  for (std::size_t step : path) {
    auto c = r.peek_value();
    if (!c) return std::nullopt;
    if (*c == '[') {
      if (!r.begin_array()) return std::nullopt;
      for (std::size_t j = 0;; ++j) {
        auto more = r.next_element();
        if (!more || !*more) return std::nullopt;
        if (j == step) break;
        if (!r.skip_value()) return std::nullopt;
      }
    } else if (*c == '{') {
      if (!r.begin_object()) return std::nullopt;
      for (std::size_t j = 0;; ++j) {
        auto key = r.next_key();
        if (!key || !*key) return std::nullopt;
        if (j == step) break;
        if (!r.skip_value()) return std::nullopt;
      }
    } else {
      return std::nullopt;
    }
  }
  if (!r.peek_value()) return std::nullopt;
  std::size_t begin = r.offset();
  if (!r.skip_value()) return std::nullopt;
  return std::make_pair(begin, r.offset());
}

}  // namespace

RawJson cut_raw(const json::Value& node, const kit::RawSource* raw) {
  if (raw && raw->root) {
    std::vector<std::size_t> path;
    if (path_to(*raw->root, &node, path)) {
      if (auto span = span_of(raw->body, path))
        return RawJson(std::string(raw->body.substr(span->first, span->second - span->first)));
    }
  }
  return RawJson(json::to_json(node));
}

json::Result<RawJson> read_raw_tagged(const json::Value& v, const kit::RawSource* raw) {
  if (!v.is_object() && !v.is_array())
    return kit::fail<RawJson>(kit::invalid_type(v, "adjacently tagged enum"));
  return cut_raw(v, raw);
}

json::Result<RawJson> read_raw_list(const json::Value& v, const kit::RawSource* raw) {
  if (!v.is_array()) return kit::fail<RawJson>(kit::invalid_type(v, "a sequence"));
  return cut_raw(v, raw);
}

}  // namespace qv::nm
