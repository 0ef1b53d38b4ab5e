// Internal: a field codec over a reader function, for the session reader.
#pragma once

#include "qv/json/describe.h"
#include "qv/sdk/records.h"
#include "qv/json/error.h"
#include "qv/json/value.h"

#include <string_view>

namespace qv::sdk::internal {

// Field codec over a reader of the SDK's own, `Fn(tree) -> Result<T>`. The
// records that use it are requests: read, never written.
template <class T, json::Result<T> (*Fn)(const json::Value&)>
struct TreeCodec {
  static json::Status read(json::Value& v, json::Mode, T& out) {
    QV_ASSIGN_OR_RETURN(out, Fn(v));
    return {};
  }
  static json::Status read(json::Reader& r, T& out) {
    return json::read_buffered(r, json::Mode::kInPlace,
                               [&](json::Value& v, json::Mode m) { return read(v, m, out); });
  }
  static void write(json::Writer& w, const T&) { w.null(); }
};

}  // namespace qv::sdk::internal
