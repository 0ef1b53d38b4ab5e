/*
 * Writes a date-time as a JSON string; one without a text form fails the writer and leaves null.
 */
#include "qv/time/rfc3339_json.h"

namespace qv::time {

void write_rfc3339(json::Writer& w, const OffsetDateTime& t) {
  auto text = format_rfc3339(t);
  if (!text) {
    w.fail();
    w.null();
    return;
  }
  w.string(*text);
}

}  // namespace qv::time
