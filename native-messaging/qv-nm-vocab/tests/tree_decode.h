// Test helper: a frame body decoded through the whole tree, the way the
// decoders once did it (tree, envelope read from the tree in place, and for an
// unknown message the callback id searched in the tree with repeated keys
// merged). The decoders read the text without a tree; this is their oracle.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qv/json/codec.h"
#include "qv/json/reader.h"
#include "qv/json/value.h"
#include "qv/nm/json.h"

namespace qv::nm::testing {

inline std::optional<std::uint64_t> tree_callback_id(const json::Value& value) {
  constexpr std::uint64_t kMaxSafe = (std::uint64_t{1} << 53) - 1;
  std::vector<const json::Value*> stack{&value};
  while (!stack.empty()) {
    const json::Value* top = stack.back();
    stack.pop_back();
    if (!top->is_object()) return std::nullopt;
    for (const json::Member& m : top->members()) {
      if (m.key() == "callbackId") {
        if (m.value.is_u64() && m.value.as_u64() <= kMaxSafe) return m.value.as_u64();
        break;
      }
      if (m.value.is_object()) stack.push_back(&m.value);
    }
  }
  return std::nullopt;
}

// The syntax error's text, the envelope, or the unknown message's id.
template <class Envelope>
struct TreeDecoded {
  std::optional<std::string> error;
  std::optional<Envelope> envelope;
  std::optional<std::uint64_t> callback_id;
};

template <class Envelope>
TreeDecoded<Envelope> tree_decode(std::string_view body) {
  TreeDecoded<Envelope> out;
  json::Reader reader(body);
  auto tree = reader.read_document();
  if (!tree) {
    out.error = tree.error().to_string();
    return out;
  }
  if (auto env = json::from_value<Envelope>(*tree)) {
    out.envelope = std::move(*env);
    return out;
  }
  tree->merge_repeated_keys();
  out.callback_id = tree_callback_id(*tree);
  return out;
}

}  // namespace qv::nm::testing
