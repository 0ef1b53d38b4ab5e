#include "qv/ipc/message_codec.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "qv/json/reader.h"
#include "qv/log/redact.h"

namespace qv::ipc {

std::string debug_string(const MessageCodecError& e) {
  switch (e.kind()) {
    case MessageCodecErrorKind::kIo:
      return "Io(" + log::io_error_debug(*e.io_error()) + ")";
    case MessageCodecErrorKind::kJson: {
      std::string out = "Json(\"";
      for (char c : e.json_error()->to_string()) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
      }
      return out + "\")";
    }
    case MessageCodecErrorKind::kMsgTooBig:
      return "MsgTooBig";
  }
  return "MsgTooBig";
}

std::ostream& operator<<(std::ostream& os, const MessageCodecError& e) {
  return os << debug_string(e);
}

json::Result<json::Value> parse_body(std::string_view body) {
  json::Reader reader(body);
  return reader.read_document();
}

json::Status check_body(std::string_view body) { return json::Reader(body).check_document(); }

namespace {

constexpr std::uint64_t kMaxSafe = (std::uint64_t{1} << 53) - 1;
constexpr std::string_view kCallbackKey = "callbackId";

// The callback id as the tree would give it with repeated keys merged (each
// key at its first position with its last value): an object's own
// `callbackId` when it holds an integer 0..2^53-1; else the id of the nested
// object whose key comes last among those before the object's `callbackId`
// (all of them when it has none). Arrays are not searched.
//
// Read as the text goes by: an object keeps the offset of every key, and each
// member whose object value has an id; only then, once the object is closed,
// are its keys read again to settle repeats. Memory is 4 bytes per member of
// the objects open at once, and 16 per member with an id.
class CallbackSearch final : public json::Reader::Events {
 public:
  explicit CallbackSearch(std::string_view body) : body_(body) {}

  std::optional<std::uint64_t> result() const { return result_; }

  void begin_object() override {
    const bool searched = containers_.empty() || (containers_.back().object &&
                                                  containers_.back().searched && !value_is_id());
    if (!containers_.empty()) member_is_not_an_id();
    containers_.push_back(Container{true, searched});
    if (!searched) return;
    if (depth_ == objects_.size()) objects_.emplace_back();
    objects_[depth_++].reset();
  }
  void begin_array() override {
    if (!containers_.empty()) member_is_not_an_id();
    containers_.push_back(Container{false, false});
  }
  void end_array() override { containers_.pop_back(); }

  void key(std::string_view k, size_t offset) override {
    if (!containers_.back().searched) return;
    Object& o = objects_[depth_ - 1];
    const auto index = static_cast<std::uint32_t>(o.keys.size());
    o.keys.push_back(static_cast<std::uint32_t>(offset));
    o.member_is_id = k == kCallbackKey;
    if (o.member_is_id && !o.has_id_key) {
      o.has_id_key = true;
      o.id_key_first = index;
    }
  }

  void scalar(const json::Value& v) override {
    if (containers_.empty() || !value_is_id()) return;
    Object& o = objects_[depth_ - 1];
    o.id = v.is_u64() && v.as_u64() <= kMaxSafe ? std::optional<std::uint64_t>(v.as_u64())
                                                : std::nullopt;
  }

  void end_object() override {
    const bool searched = containers_.back().searched;
    containers_.pop_back();
    if (!searched) return;
    const std::optional<std::uint64_t> found = settle(objects_[--depth_]);
    if (containers_.empty()) {
      result_ = found;
      return;
    }
    if (!found) return;
    Object& parent = objects_[depth_ - 1];
    const auto index = static_cast<std::uint32_t>(parent.keys.size() - 1);
    parent.nested.push_back(Nested{parent.keys.back(), index, *found});
  }

 private:
  struct Container {
    bool object;
    bool searched;
  };
  struct Nested {
    std::uint32_t key_offset;
    std::uint32_t index;  // of the member
    std::uint64_t id;
  };
  struct Object {
    std::vector<std::uint32_t> keys;  // offset of each member's key, in order
    std::vector<Nested> nested;       // members whose object value has an id
    bool member_is_id = false;        // the member being read is `callbackId`
    bool has_id_key = false;
    std::uint32_t id_key_first = 0;
    std::optional<std::uint64_t> id;  // the last `callbackId` value, when usable
    void reset() {
      keys.clear();
      nested.clear();
      member_is_id = has_id_key = false;
      id.reset();
    }
  };

  bool value_is_id() const {
    return containers_.back().object && containers_.back().searched &&
           objects_[depth_ - 1].member_is_id;
  }
  // An array or object given as `callbackId` is not an id.
  void member_is_not_an_id() {
    if (value_is_id()) objects_[depth_ - 1].id.reset();
  }

  // The key at `offset` (its opening quote), unescaped when it has escapes.
  std::string_view key_at(std::uint32_t offset, std::string& scratch) const {
    const std::string_view rest = body_.substr(offset + 1);
    const size_t end = rest.find_first_of("\"\\");
    if (rest[end] == '"') return rest.substr(0, end);
    json::Reader r(body_.substr(offset), json::Reader::Utf8::kTrusted);
    auto k = r.read_string();
    scratch.assign(k ? *k : std::string_view());
    return scratch;
  }

  std::optional<std::uint64_t> settle(Object& o) {
    if (o.id) return o.id;
    if (o.nested.empty()) return std::nullopt;
    const std::uint32_t limit = o.has_id_key ? o.id_key_first : UINT32_MAX;
    std::string sa, sb;
    auto less = [&](const Nested& a, const Nested& b) {
      const std::string_view ka = key_at(a.key_offset, sa), kb = key_at(b.key_offset, sb);
      return ka != kb ? ka < kb : a.index < b.index;
    };
    // One entry per key: its last member with an id.
    std::sort(o.nested.begin(), o.nested.end(), less);
    size_t n = 0;
    for (size_t i = 0; i < o.nested.size(); ++i) {
      if (n > 0 && key_at(o.nested[n - 1].key_offset, sa) == key_at(o.nested[i].key_offset, sb)) {
        o.nested[n - 1] = o.nested[i];
      } else {
        o.nested[n++] = o.nested[i];
      }
    }
    o.nested.resize(n);
    // Where each of those keys first and last occurs.
    std::vector<std::uint32_t> first(n, UINT32_MAX), last(n, 0);
    for (std::uint32_t j = 0; j < o.keys.size(); ++j) {
      const std::string_view k = key_at(o.keys[j], sa);
      size_t lo = 0, hi = n;
      while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (key_at(o.nested[mid].key_offset, sb) < k) {
          lo = mid + 1;
        } else {
          hi = mid;
        }
      }
      if (lo == n || key_at(o.nested[lo].key_offset, sb) != k) continue;
      if (first[lo] == UINT32_MAX) first[lo] = j;
      last[lo] = j;
    }
    std::optional<std::uint64_t> best;
    std::uint32_t best_first = 0;
    for (size_t i = 0; i < n; ++i) {
      // The merged member holds this value only when no later repeat replaced it.
      if (last[i] != o.nested[i].index || first[i] >= limit) continue;
      if (!best || first[i] > best_first) {
        best = o.nested[i].id;
        best_first = first[i];
      }
    }
    return best;
  }

  std::string_view body_;
  std::vector<Container> containers_;
  std::vector<Object> objects_;  // the searched objects open, reused by depth
  size_t depth_ = 0;
  std::optional<std::uint64_t> result_;
};

}  // namespace

std::optional<std::uint64_t> find_callback_id(std::string_view body) {
  CallbackSearch search(body);
  if (!json::Reader(body, json::Reader::Utf8::kTrusted).check_document(&search)) {
    return std::nullopt;
  }
  return search.result();
}

json::Result<std::optional<std::uint64_t>> check_body_for_callback_id(std::string_view body) {
  CallbackSearch search(body);
  QV_TRY(json::Reader(body).check_document(&search));
  return search.result();
}

}  // namespace qv::ipc
