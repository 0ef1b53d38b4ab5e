// Test helpers: read a record from text, and its failure as text.
#pragma once

#include "qv/json/json.h"

#include <string>
#include <string_view>

namespace qv::k7_routes::testing {

// The error message of reading a T from `text` (with its position), or ""
// when it reads.
template <class T>
std::string read_error(std::string_view text) {
  auto r = json::from_json<T>(text);
  if (r) return "";
  return r.error().to_string();
}

// The error message without its position, or "".
template <class T>
std::string read_message(std::string_view text) {
  auto r = json::from_json<T>(text);
  if (r) return "";
  return std::string(r.error().message());
}

template <class T>
T read_ok(std::string_view text) {
  auto r = json::from_json<T>(text);
  if (!r) ADD_FAILURE() << "reading " << text << ": " << r.error().to_string();
  return r ? std::move(*r) : T{};
}

}  // namespace qv::k7_routes::testing
