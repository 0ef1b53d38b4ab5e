// Internal: payloads kept as raw JSON, and the readers that need the raw source.
#pragma once

#include "qv/nm/raw_json.h"
#include "qv/nm/read.h"
#include "read_kit.h"

namespace qv::nm {

// The exact bytes of `node` inside `raw->body`; without a source, the node
// written compactly.
RawJson cut_raw(const json::Value& node, const kit::RawSource* raw);

// A tagged payload kept raw: it must at least be an object or an array.
json::Result<RawJson> read_raw_tagged(const json::Value& v, const kit::RawSource* raw);
// A list kept raw: it must be an array.
json::Result<RawJson> read_raw_list(const json::Value& v, const kit::RawSource* raw);

json::Result<NmInvocation> read_invocation_with(const json::Value& v, ReadForm form,
                                                const kit::RawSource* raw);
json::Result<NmResponse> read_response_with(const json::Value& v, ReadForm form,
                                            const kit::RawSource* raw);

}  // namespace qv::nm
