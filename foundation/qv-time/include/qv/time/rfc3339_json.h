// File: qv/time/rfc3339_json.h
//
// A date-time written into a JSON text as its RFC 3339 string. A date-time
// that has no such text (format_rfc3339 gives none) is written as null and
// marks the writer failed, so that the caller refuses the whole text.
//
//   qv::time::write_rfc3339(writer, item.created_at);
//   if (writer.failed()) return refuse();
#pragma once

#include "qv/json/writer.h"
#include "qv/time/rfc3339.h"

namespace qv::time {

void write_rfc3339(json::Writer& w, const OffsetDateTime& t);

}  // namespace qv::time
